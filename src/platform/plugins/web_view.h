#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWidget;

// An embedded web view. Local pages may not read other local files; pop-up windows and
// permission requests (camera, microphone, notifications, location) are refused.
// Header-only (see window_manager.h).
class WebView {
public:
    virtual ~WebView() = default;
    // The widget to put in a layout; owned by the view.
    virtual QWidget* widget() = 0;
    virtual void loadFile(const QString& path) = 0;
    virtual void loadUrl(const QUrl& url) = 0;
    // Messages the page posts with window.chrome.webview.postMessage(value), as the JSON
    // text of the value.
    virtual void setMessageHandler(std::function<void(const QString& message)> handler) = 0;
    virtual void setLoadFinishedHandler(std::function<void(bool ok)> handler) = 0;
};

class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    virtual std::unique_ptr<WebView> create(QWidget* parent) = 0;
};
