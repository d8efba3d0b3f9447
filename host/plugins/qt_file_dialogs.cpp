#include "qt_file_dialogs.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>
#include <algorithm>
#include <iterator>

QString qtNameFilters(const QList<FileTypeFilter>& filters) {
    QStringList lines;
    for (const FileTypeFilter& filter : filters) {
        QStringList patterns;
        for (const QString& extension : filter.extensions)
            patterns.append(QStringLiteral("*.") + extension);
        lines.append(QStringLiteral("%1 (%2)").arg(filter.label, patterns.join(QLatin1Char(' '))));
    }
    return lines.join(QStringLiteral(";;"));
}

QVariant PortugueseFileColumns::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const bool folder = files->isDir(source);
    switch (index.column()) {
        case 1:
            return folder ? QString() : QLocale().formattedDataSize(files->size(source));
        case 2: {
            if (folder)
                return QStringLiteral("Pasta");
            const QString suffix = files->fileInfo(source).suffix();
            return suffix.isEmpty() ? QStringLiteral("Arquivo")
                                    : QStringLiteral("Arquivo ") + suffix.toUpper();
        }
        case 3:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
    }
}

QVariant PortugueseFileColumns::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QStringList titles{QStringLiteral("Nome"), QStringLiteral("Tamanho"), QStringLiteral("Tipo"),
                                    QStringLiteral("Data de modificacao")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles.size())
        return titles.at(section);
    return QIdentityProxyModel::headerData(section, orientation, role);
}

namespace {

// What the dialog holds beside its list of files: the places list, the margins, the scroll bar.
constexpr int kBesideTheView = 260;

// Behind a proxy Qt's detail columns take the default width, which cut "Tamanho" and "Data de
// modificacao": each is widened to its title and to a long value of its kind. The names take
// what is left of the view's width (cut with "…"), so the columns after them stay in sight: at
// Qt's width of the names the date ran past the view's edge, cut without a mark. The dialog
// opens wide enough for all of them where the screen allows (DialogFit bounds it).
void fitDetailColumns(QFileDialog* dialog) {
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    const QFontMetrics metrics(view->font());
    const QLocale locale;
    const QString longest[] = {
        QString(), locale.formattedDataSize(qint64(999) * 1024 * 1024), QStringLiteral("Arquivo XLSX"),
        locale.toString(QDateTime(QDate(2026, 12, 31), QTime(23, 59)), QLocale::ShortFormat)};
    const int count = std::min(header->count(), int(std::size(longest)));
    int details = 0;
    for (int column = 1; column < count; ++column) {
        // The cell's own margins, as the view lays a text out.
        const int content = metrics.horizontalAdvance(longest[column]) + 16;
        const int wanted = std::max({header->sectionSize(column), header->sectionSizeHint(column), content});
        header->resizeSection(column, wanted);
        details += wanted;
    }
    // Room for names of some 40 characters beside the details, the places list and the frame.
    const int namesWidth = metrics.horizontalAdvance(QLatin1Char('x')) * 40;
    dialog->resize(std::max(dialog->width(), details + namesWidth + kBesideTheView), dialog->height());
}

QFileDialog* makeDialog(QWidget* parent, const QString& title) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // The platform's dialog speaks the system's language: where that is not Portuguese, Qt's
    // own dialog, whose columns then follow the application's pt_BR locale.
    if (QLocale::system().language() != QLocale::Portuguese) {
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setProxyModel(new PortugueseFileColumns(dialog));
        fitDetailColumns(dialog);
    }
    return dialog;
}
}  // namespace

void QtFileDialogs::openFile(QWidget* parent, const QString& title, const QList<FileTypeFilter>& filters,
                             std::function<void(std::optional<QString>)> done) {
    QFileDialog* dialog = makeDialog(parent, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!filters.isEmpty())
        dialog->setNameFilter(qtNameFilters(filters));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList files = dialog->selectedFiles();
        done(result == QDialog::Accepted && !files.isEmpty() ? std::optional<QString>(files.first())
                                                             : std::nullopt);
    });
    dialog->open();
}

void QtFileDialogs::openFiles(QWidget* parent, const QString& title, const QList<FileTypeFilter>& filters,
                              std::function<void(QStringList)> done) {
    QFileDialog* dialog = makeDialog(parent, title);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    if (!filters.isEmpty())
        dialog->setNameFilter(qtNameFilters(filters));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        done(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
}

void QtFileDialogs::pickFolder(QWidget* parent, const QString& title, const QString& confirmButtonText,
                               const QString& initialFolder,
                               std::function<void(std::optional<QString>)> done) {
    QFileDialog* dialog = makeDialog(parent, title);
    if (!initialFolder.trimmed().isEmpty())
        dialog->setDirectory(initialFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!confirmButtonText.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, confirmButtonText);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList folders = dialog->selectedFiles();
        done(result == QDialog::Accepted && !folders.isEmpty() ? std::optional<QString>(folders.first())
                                                               : std::nullopt);
    });
    dialog->open();
}
