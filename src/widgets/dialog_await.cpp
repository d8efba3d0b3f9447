#include "widgets/dialog_await.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QWindow>

namespace {

QWidget* widgetOfWindow(const QWindow* window) {
    if (!window)
        return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == window)
            return top;
    }
    return nullptr;
}

// Keeps a dialog's window over the modal dialog it was opened over, without that dialog
// owning it: when the one below hides or goes, the dialog moves down onto what that one stood
// over, so it goes on blocking the window below and lives until its own flow ends it.
class StandsOver : public QObject {
public:
    StandsOver(QDialog* upper, QWidget* lower) : QObject(upper), m_upper(upper) {
        upper->installEventFilter(this);
        standOn(lower);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_upper) {
            // A window made anew (a web view inside asks for another kind of surface) forgets
            // what it stood over; so would one shown again.
            if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
                anchor();
        } else if (watched == m_lower && event->type() == QEvent::Hide) {
            // It may have moved down itself meanwhile.
            if (QWidget* below = belowOf(m_lower))
                m_below = below;
            moveDown();
        }
        return false;
    }

private:
    static QWidget* belowOf(const QWidget* dialog) {
        const QWindow* handle = dialog->windowHandle();
        if (QWidget* below = widgetOfWindow(handle ? handle->transientParent() : nullptr))
            return below;
        return dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    }

    void standOn(QWidget* lower) {
        m_lower = lower;
        m_below = belowOf(lower);
        lower->installEventFilter(this);
        m_lowerGone = connect(lower, &QObject::destroyed, this, [this] { moveDown(); });
        m_anchor = lower;
        anchor();
    }

    // A window not made yet is anchored when it shows (its Show comes before it is mapped).
    // Never winId(): on a dialog with a parent widget it marks the dialog a native window, and
    // Qt then makes every widget beside it and above it in the window below native too; the
    // support chat, a translucent child of the workspace, then painted as a black block.
    void anchor() {
        if (!m_upper || !m_anchor)
            return;
        if (QWindow* window = m_upper->windowHandle();
            window && window->transientParent() != m_anchor->windowHandle())
            window->setTransientParent(m_anchor->windowHandle());
    }

    void moveDown() {
        if (m_lower)
            m_lower->removeEventFilter(this);
        disconnect(m_lowerGone);
        m_lower = nullptr;
        QWidget* below = m_below.data();
        if (!m_upper || !below)
            return;
        if (below != m_upper && below->isVisible() && below->isModal()) {
            standOn(below);
        } else {
            m_anchor = below;
            anchor();
        }
    }

    // A QWidget pointer: the dialog's own events reach the filter while ~QWidget runs, when it
    // is no longer a QDialog and a QPointer<QDialog> would cast it to one.
    QPointer<QWidget> m_upper;
    QPointer<QWidget> m_lower;
    QPointer<QWidget> m_below;
    QPointer<QWidget> m_anchor;
    QMetaObject::Connection m_lowerGone;
};

}  // namespace

void openModal(QDialog* dialog) {
    QWidget* top = QApplication::activeModalWidget();
    QWidget* parent = dialog->parentWidget();
    if (top && parent && top != dialog && parent->window() != top) {
        const QWidget* base = parent->window();
        for (const QWidget* below = top->parentWidget(); below; below = below->parentWidget()) {
            if (below == base) {
                new StandsOver(dialog, top);
                break;
            }
        }
    }
    dialog->open();
}

QCoro::Task<int> awaitDialog(QDialog* dialog) {
    detail::DialogEnd end;
    QObject::connect(dialog, &QDialog::finished, &end, &detail::DialogEnd::ended);
    QObject::connect(dialog, &QObject::destroyed, &end, [&end] { emit end.ended(QDialog::Rejected); });
    openModal(dialog);
    const std::optional<int> result = co_await qCoro(&end, &detail::DialogEnd::ended);
    co_return result.value_or(static_cast<int>(QDialog::Rejected));
}
