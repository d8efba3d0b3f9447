// A probe the real-window tests load into the application through Qt's generic plugins
// (QT_QPA_GENERIC_PLUGINS=ovrinprobe): on a local socket it answers "dump" with what the
// windows show (titles, texts, where each visible widget, tab, list row and menu entry stands
// on the screen), so that the test can aim its pointer and read what a user reads. It reads
// only; the test's input goes through the X server. "cpu" answers how much CPU time the
// window's thread has used.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGenericPlugin>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>

#include <ctime>

namespace {

QJsonArray rectJson(const QRect& rect) {
    // Always in the order x, y, width, height, the order in which the test side rebuilds its
    // QRect.
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// Where the widget's area stands on the screen, less what its ancestors cut off (a button
// scrolled out of its bar is not there to click).
QRect globalRect(const QWidget* widget, const QRect& local) {
    QRect rect(widget->mapToGlobal(local.topLeft()), local.size());
    // Intersects the widget's screen rect with each ancestor's, up to and including its window. A
    // button at (100,100) of size 50x20, inside a bar that ends at x=130, comes out as
    // (100,100,30,20); a button fully cut off comes out empty.
    for (const QWidget* up = widget; up; up = up->parentWidget()) {
        rect &= QRect(up->mapToGlobal(QPoint()), up->size());
        // Stopping at the window keeps a dialog from being clipped by the window it was shown
        // over.
        if (up->isWindow())
            break;
    }
    return rect;
}

QString plainText(const QString& text) {
    // Only text that Qt judges rich goes through a QTextDocument, so plain text keeps its exact
    // characters while "<b>Sim</b>" becomes "Sim".
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

QString widgetText(const QWidget* widget) {
    // The first matching type wins in this order; widgets of any other type report empty text.
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return plainText(label->text());
    if (auto* field = qobject_cast<const QLineEdit*>(widget))
        return field->text();
    if (auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    // Only the first 200 characters of a plain-text editor are reported.
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return edit->toPlainText().left(200);
    return {};
}

// A row's text: its display texts, else the string roles a painted row keeps its lines in.
QString indexText(const QModelIndex& index) {
    QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) {
        QStringList lines;
        // Only non-empty QString values in these four roles count; other types are ignored. The
        // values are joined with " | ", the same separator that rows use between cells.
        for (int role = Qt::UserRole + 1; role <= Qt::UserRole + 4; ++role) {
            const QVariant value = index.data(role);
            if (value.userType() == QMetaType::QString && !value.toString().isEmpty())
                lines.append(value.toString());
        }
        text = lines.join(QStringLiteral(" | "));
    }
    return text;
}

class Probe : public QObject {
public:
    explicit Probe(const QString& path) {
        // Clears a socket file left at the same path by an earlier run, which would otherwise make
        // listen fail.
        QLocalServer::removeServer(path);
        m_server.listen(path);
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            // Drains every pending connection, since one newConnection signal may cover several
            // clients.
            while (QLocalSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
                // The socket is deleted once its client disconnects, so connections do not pile up
                // on the server.
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    void answer(QLocalSocket* socket) {
        // Handles every complete line already received; a partial line waits for the next
        // readyRead.
        while (socket->canReadLine()) {
            const QByteArray request = socket->readLine().trimmed();
            QJsonObject reply;
            // Any other request gets an empty object, so each line sent still gets exactly one
            // reply line.
            if (request == "dump")
                reply = dump();
            else if (request == "cpu")
                reply = {{"threadCpuMs", threadCpuMs()}};
            // Compact JSON keeps each reply on one line, ended by the newline the reader waits
            // for.
            socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        }
    }

    // What the window's thread has run so far (the probe answers on it).
    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        // Converts seconds and nanoseconds to milliseconds: 2 s and 500000000 ns give 2500.0.
        return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    }

    QJsonObject dump() const {
        QJsonArray windows;
        // Read once, so each window can tell whether it is the active modal widget.
        const QWidget* modal = QApplication::activeModalWidget();
        // Hidden top-level widgets are left out; each visible one reports its frame on screen as
        // rect and its client area as inner.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            QJsonArray entries;
            describe(top, entries);
            windows.append(QJsonObject{{"title", top->windowTitle()},
                                       {"class", top->metaObject()->className()},
                                       {"rect", rectJson(top->frameGeometry())},
                                       {"inner", rectJson(globalRect(top, top->rect()))},
                                       {"active", top->isActiveWindow()},
                                       {"activeModal", top == modal},
                                       {"entries", entries}});
        }
        return {{"windows", windows}};
    }

    static void describe(QWidget* widget, QJsonArray& entries) {
        // A window always gets an entry; any other widget whose screen area is clipped away is
        // skipped along with all its descendants.
        if (!widget->isWindow() && globalRect(widget, widget->rect()).isEmpty())
            return;
        QJsonObject entry{
            {"kind", "widget"},
            {"class", widget->metaObject()->className()},
            {"name", widget->accessibleName().isEmpty() ? widget->objectName() : widget->accessibleName()},
            {"text", widgetText(widget)},
            {"tip", plainText(widget->toolTip())},
            {"rect", rectJson(globalRect(widget, widget->rect()))},
            {"enabled", widget->isEnabled()},
            {"focus", widget->hasFocus()}};
        // Only button entries carry checked, which lets the test tell a button from a label with
        // the same text.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            entry.insert("checked", button->isChecked());
        if (auto* field = qobject_cast<QLineEdit*>(widget))
            entry.insert("hint", field->placeholderText());
        entries.append(entry);

        // Tabs, menu actions and rows are not widgets, so they are added as extra entries right
        // after their owner's entry.
        if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                entries.append(QJsonObject{{"kind", "tab"},
                                           {"text", tabs->tabText(i)},
                                           {"rect", rectJson(globalRect(tabs, tabs->tabRect(i)))},
                                           {"checked", i == tabs->currentIndex()},
                                           {"enabled", tabs->isTabEnabled(i)}});
            }
        }
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            for (QAction* action : menu->actions()) {
                // Separators and hidden actions are left out, so only entries a user could pick
                // appear.
                if (action->isSeparator() || !action->isVisible())
                    continue;
                entries.append(QJsonObject{{"kind", "action"},
                                           {"text", action->text()},
                                           {"rect", rectJson(globalRect(menu, menu->actionGeometry(action)))},
                                           {"enabled", action->isEnabled()}});
            }
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            describeRows(view, entries);
        // Children follow the order of children(), giving a depth-first list with each parent
        // before its children; child windows are left to dump's top-level loop.
        for (QObject* child : widget->children()) {
            auto* sub = qobject_cast<QWidget*>(child);
            if (sub && !sub->isWindow() && sub->isVisible())
                describe(sub, entries);
        }
    }

    // The rows in sight, each with its text and where it stands.
    static void describeRows(QAbstractItemView* view, QJsonArray& entries) {
        const QAbstractItemModel* model = view->model();
        if (!model)
            return;
        // visualRect is in viewport coordinates, so cells are clipped to the viewport's own rect
        // and later mapped to the screen through the viewport.
        const QRect sight = view->viewport()->rect();
        const int columns = model->columnCount(view->rootIndex());
        auto* table = qobject_cast<QTableView*>(view);
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            QRect area;
            QStringList texts;
            for (int column = 0; column < columns; ++column) {
                // Hidden columns are skipped only in table views.
                if (table && table->isColumnHidden(column))
                    continue;
                const QModelIndex index = model->index(row, column, view->rootIndex());
                const QRect cell = view->visualRect(index);
                if (cell.isEmpty() || !cell.intersects(sight))
                    continue;
                // The row's area is the union of its visible cell parts, and its text joins the
                // cell texts that are not empty.
                area = area.united(cell.intersected(sight));
                const QString text = indexText(index);
                if (!text.isEmpty())
                    texts.append(text);
            }
            if (area.isEmpty()) {
                // A row with nothing in sight ends the scan once its first cell starts below the
                // viewport; rows above the sight are only skipped.
                if (view->visualRect(model->index(row, 0, view->rootIndex())).top() > sight.bottom())
                    break;
                continue;
            }
            entries.append(QJsonObject{{"kind", "row"},
                                       {"view", view->objectName()},
                                       {"text", texts.join(QStringLiteral(" | "))},
                                       {"row", row},
                                       {"rect", rectJson(globalRect(view->viewport(), area))}});
        }
    }

    // Owned by the probe, which starts listening when it is constructed.
    QLocalServer m_server;
};

class ProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ovrin_probe.json")
public:
    QObject* create(const QString& key, const QString&) override {
        // With another key, or without OVRIN_REAL_WINDOW_PROBE, no probe is made and nothing
        // listens; the key is compared without regard to case.
        const QString path = qEnvironmentVariable("OVRIN_REAL_WINDOW_PROBE");
        if (key.compare(QLatin1String("ovrinprobe"), Qt::CaseInsensitive) != 0 || path.isEmpty())
            return nullptr;
        return new Probe(path);
    }
};

}  // namespace

#include "ovrin_probe.moc"
