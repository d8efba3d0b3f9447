#pragma once

#include <QString>
#include <memory>

#include "lazy_module.h"
#include "platform/plugins/web_view.h"

// Web views on Qt WebEngine, loaded on first use: Qt WebEngine (Chromium, OpenGL) costs about
// a hundred megabytes and is needed only once the chat opens, so it lives in its own module
// (data/webview.so beside the program) that the first create() loads. Each view has its own
// page with the restrictions of WebView: local pages may not read other local files, pop-ups
// and permission requests are refused. The page gets window.chrome.webview.postMessage(value),
// which hands the JSON text of the value to the message handler over a QWebChannel.
//
// create() gives null when the module can't be loaded (the reason goes to standard error).
class QtWebViewFactory : public WebViewFactory {
public:
    // `modulePath` empty: data/webview.so (data/webview.dll) beside the program.
    explicit QtWebViewFactory(QString modulePath = {});
    std::unique_ptr<WebView> create(QWidget* parent) override;

private:
    LazyModule m_module;
};
