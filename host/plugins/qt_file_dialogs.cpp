#include "qt_file_dialogs.h"

#include <QFileDialog>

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

namespace {
QFileDialog* makeDialog(QWidget* parent, const QString& title) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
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
