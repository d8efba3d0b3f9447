#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "platform/plugins/file_dialogs.h"
#include "platform/plugins/pdf_view.h"
#include "platform/plugins/screen_info.h"
#include "platform/plugins/web_view.h"
#include "platform/plugins/window_manager.h"

// The five native plugins, filled in by the host before it calls the entry point (in the
// order file dialogs, screen information, web view, PDF view, window management) and by fakes
// in tests. A missing plugin reads as null: callers say so to the user instead of crashing.
class PlatformPlugins {
public:
    static void setFileDialogs(std::shared_ptr<FileDialogs> plugin);
    static void setScreenInfo(std::shared_ptr<ScreenInfo> plugin);
    static void setWebViewFactory(std::shared_ptr<WebViewFactory> plugin);
    static void setPdfViewFactory(std::shared_ptr<PdfViewFactory> plugin);
    static void setWindowManager(std::shared_ptr<WindowManager> plugin);

    static FileDialogs* fileDialogs();
    static ScreenInfo* screenInfo();
    static WebViewFactory* webViewFactory();
    static PdfViewFactory* pdfViewFactory();
    static WindowManager* windowManager();

    // Tests: forget every plugin.
    static void reset();
};

// Coroutine forms of the file dialogs; none when cancelled or when no plugin is registered.
QCoro::Task<std::optional<QString>> awaitOpenFile(QWidget* parent, QString title,
                                                  QList<FileTypeFilter> filters);
QCoro::Task<QStringList> awaitOpenFiles(QWidget* parent, QString title, QList<FileTypeFilter> filters);
QCoro::Task<std::optional<QString>> awaitPickFolder(QWidget* parent, QString title, QString confirmButtonText,
                                                    QString initialFolder = {});
