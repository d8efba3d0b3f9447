/*
 * Keeps one process-wide set of native plugins and adapts the callback-based file dialogs to QCoro
 * coroutines. Each setter replaces the shared pointer held in a lazily built static. Each getter
 * hands out the raw pointer without ownership, null until a plugin is set or after reset. The
 * await functions look up the file-dialog plugin and give the dialog a callback that fulfils a
 * QPromise. They then suspend on its QFuture until the dialog answers.
 */
#include "platform/plugins/plugin_registry.h"

#include <QFuture>
#include <QPromise>

#include <QCoroFuture>

namespace {
struct Plugins {
    std::shared_ptr<FileDialogs> fileDialogs;
    std::shared_ptr<ScreenInfo> screenInfo;
    std::shared_ptr<WebViewFactory> webViewFactory;
    std::shared_ptr<PdfViewFactory> pdfViewFactory;
    std::shared_ptr<WindowManager> windowManager;
};

// A function-local static, built on the first call, so a setter that runs before any other use
// still finds it constructed.
Plugins& plugins() {
    static Plugins registered;
    return registered;
}

// Turns a one-shot callback into something a coroutine can await.
template <typename T>
struct CallbackFuture {
    // The callback keeps its own copy of this pointer, so the promise lives as long as the plugin
    // keeps the callback.
    std::shared_ptr<QPromise<T>> promise = std::make_shared<QPromise<T>>();
    // Started at once, so the future is already running when it is awaited.
    CallbackFuture() { promise->start(); }
    std::function<void(T)> callback() const {
        return [promise = promise](T value) {
            // The result is added first, then finish resumes the awaiting coroutine with that
            // value; the callback is meant for a single call.
            promise->addResult(std::move(value));
            promise->finish();
        };
    }
    QFuture<T> future() const { return promise->future(); }
};
}  // namespace

void PlatformPlugins::setFileDialogs(std::shared_ptr<FileDialogs> plugin) {
    plugins().fileDialogs = std::move(plugin);
}
void PlatformPlugins::setScreenInfo(std::shared_ptr<ScreenInfo> plugin) {
    plugins().screenInfo = std::move(plugin);
}
void PlatformPlugins::setWebViewFactory(std::shared_ptr<WebViewFactory> plugin) {
    plugins().webViewFactory = std::move(plugin);
}
void PlatformPlugins::setPdfViewFactory(std::shared_ptr<PdfViewFactory> plugin) {
    plugins().pdfViewFactory = std::move(plugin);
}
void PlatformPlugins::setWindowManager(std::shared_ptr<WindowManager> plugin) {
    plugins().windowManager = std::move(plugin);
}

FileDialogs* PlatformPlugins::fileDialogs() {
    return plugins().fileDialogs.get();
}
ScreenInfo* PlatformPlugins::screenInfo() {
    return plugins().screenInfo.get();
}
WebViewFactory* PlatformPlugins::webViewFactory() {
    return plugins().webViewFactory.get();
}
PdfViewFactory* PlatformPlugins::pdfViewFactory() {
    return plugins().pdfViewFactory.get();
}
WindowManager* PlatformPlugins::windowManager() {
    return plugins().windowManager.get();
}

// Assigning a fresh struct drops every registered pointer; a plugin is destroyed here unless
// something else still shares it.
void PlatformPlugins::reset() {
    plugins() = Plugins{};
}

// Parameters are taken by value, so they live in the coroutine frame across the suspension rather
// than in the caller.
QCoro::Task<std::optional<QString>> awaitOpenFile(QWidget* parent, QString title,
                                                  QList<FileTypeFilter> filters) {
    FileDialogs* dialogs = PlatformPlugins::fileDialogs();
    // Without a plugin the answer is the same as a cancel.
    if (!dialogs)
        co_return std::nullopt;
    CallbackFuture<std::optional<QString>> pending;
    dialogs->openFile(parent, title, filters, pending.callback());
    // Suspends until the plugin calls the callback; `pending` stays in the frame meanwhile.
    co_return co_await pending.future();
}

QCoro::Task<QStringList> awaitOpenFiles(QWidget* parent, QString title, QList<FileTypeFilter> filters) {
    FileDialogs* dialogs = PlatformPlugins::fileDialogs();
    if (!dialogs)
        co_return QStringList();
    CallbackFuture<QStringList> pending;
    dialogs->openFiles(parent, title, filters, pending.callback());
    co_return co_await pending.future();
}

QCoro::Task<std::optional<QString>> awaitPickFolder(QWidget* parent, QString title, QString confirmButtonText,
                                                    QString initialFolder) {
    FileDialogs* dialogs = PlatformPlugins::fileDialogs();
    if (!dialogs)
        co_return std::nullopt;
    CallbackFuture<std::optional<QString>> pending;
    dialogs->pickFolder(parent, title, confirmButtonText, initialFolder, pending.callback());
    co_return co_await pending.future();
}
