/*
 * Asks for a download folder through the awaitable folder picker, with one label as both title and
 * confirm text, and passes its answer through.
 */
#include "widgets/download_folder_picker.h"

#include "platform/plugins/plugin_registry.h"

QCoro::Task<std::optional<QString>> pickDownloadFolder(QWidget* parent, QString initialFolder) {
    const QString confirm = QStringLiteral("Selecionar pasta");
    const std::optional<QString> folder =
        co_await awaitPickFolder(parent, confirm, confirm, initialFolder.trimmed());
    co_return folder;
}
