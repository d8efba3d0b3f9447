#pragma once

#include "platform/plugins/web_view.h"

// Web views on Qt WebEngine. Each view has its own page with the restrictions of WebView:
// local pages may not read other local files, pop-ups and permission requests are refused.
// The page gets window.chrome.webview.postMessage(value), which hands the JSON text of the
// value to the message handler over a QWebChannel.
class QtWebViewFactory : public WebViewFactory {
public:
    std::unique_ptr<WebView> create(QWidget* parent) override;
    // As create(), but the local page may read local files (the PDF it frames) and PDFs are
    // shown by the built-in viewer; remote content stays off.
    std::unique_ptr<WebView> createViewer(QWidget* parent) override;
};
