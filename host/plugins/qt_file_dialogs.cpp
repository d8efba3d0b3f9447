#include "qt_file_dialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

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

namespace {
QFileDialog* makeDialog(QWidget* parent, const QString& title) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // The platform's dialog speaks the system's language: where that is not Portuguese, Qt's
    // own dialog, whose columns then follow the application's pt_BR locale.
    if (QLocale::system().language() != QLocale::Portuguese) {
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setProxyModel(new PortugueseFileColumns(dialog));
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
