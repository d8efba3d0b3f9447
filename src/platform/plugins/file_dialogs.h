#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// A type filter: "Certificado A1" with {"pfx", "p12"}.
struct FileTypeFilter {
    QString label;
    QStringList extensions;  // without the dot
};

// Native file dialogs. Each call answers through its callback once the user is done, on
// the user-interface thread; none (or an empty list) when the user cancelled. Callback-based
// so that the interface stays header-only (see window_manager.h); `awaitOpenFile` and the
// others in platform/plugins/plugin_registry.h wrap them for coroutines.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual void openFile(QWidget* parent, const QString& title, const QList<FileTypeFilter>& filters,
                          std::function<void(std::optional<QString>)> done) = 0;
    virtual void openFiles(QWidget* parent, const QString& title, const QList<FileTypeFilter>& filters,
                           std::function<void(QStringList)> done) = 0;
    // Starts in `initialFolder`, or where the system chooses when that is empty.
    virtual void pickFolder(QWidget* parent, const QString& title, const QString& confirmButtonText,
                            const QString& initialFolder,
                            std::function<void(std::optional<QString>)> done) = 0;
};
