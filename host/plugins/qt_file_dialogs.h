#pragma once

#include <QIdentityProxyModel>

#include "platform/plugins/file_dialogs.h"

// File dialogs on QFileDialog, opened window-modal and answered asynchronously.
class QtFileDialogs : public FileDialogs {
public:
    void openFile(QWidget* parent, const QString& title, const QList<FileTypeFilter>& filters,
                  std::function<void(std::optional<QString>)> done) override;
    void openFiles(QWidget* parent, const QString& title, const QList<FileTypeFilter>& filters,
                   std::function<void(QStringList)> done) override;
    void pickFolder(QWidget* parent, const QString& title, const QString& confirmButtonText,
                    const QString& initialFolder, std::function<void(std::optional<QString>)> done) override;
};

// "Certificado A1 (*.pfx *.p12)" lines for QFileDialog.
QString qtNameFilters(const QList<FileTypeFilter>& filters);

// The columns of Qt's own file dialog in Portuguese: Qt writes a folder's type in English
// ("Folder") and sizes and dates in the system's locale, not in the application's.
class PortugueseFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // "Nome", "Tamanho", "Tipo", "Data de modificacao".
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};
