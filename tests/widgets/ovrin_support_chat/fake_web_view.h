/*
 * Stands in for the platform web view in the support chat tests. It records each file path or URL
 * it is asked to load, and post hands a JSON string to whatever message handler the code under
 * test installed. The factory counts create calls, can refuse by returning null, and keeps a
 * pointer to the last view it made.
 */
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "platform/plugins/web_view.h"

// A web view that records what it loads and lets the test post messages as the page would.
class FakeWebView : public WebView {
public:
    explicit FakeWebView(QWidget* parent) : m_widget(new QWidget(parent)) {}
    // QPointer turns null if the parent already destroyed the widget, so the delete then acts on
    // null instead of freeing it twice.
    ~FakeWebView() override { delete m_widget.data(); }

    QWidget* widget() override { return m_widget; }
    void loadFile(const QString& path) override { loadedFiles.append(path); }
    void loadUrl(const QUrl& url) override { loadedFiles.append(url.toString()); }
    void setMessageHandler(std::function<void(const QString&)> handler) override {
        m_handler = std::move(handler);
    }
    // Load-finished callbacks are dropped, so nothing under test ever hears a load result from
    // this view.
    void setLoadFinishedHandler(std::function<void(bool)>) override {}

    void post(const QString& json) {
        if (m_handler)
            m_handler(json);
    }

    QStringList loadedFiles;

private:
    QPointer<QWidget> m_widget;
    std::function<void(const QString&)> m_handler;
};

class FakeWebViewFactory : public WebViewFactory {
public:
    std::unique_ptr<WebView> create(QWidget* parent) override {
        ++created;
        if (refuse)
            return nullptr;
        auto view = std::make_unique<FakeWebView>(parent);
        last = view.get();
        return view;
    }
    int created = 0;
    bool refuse = false;
    FakeWebView* last = nullptr;
};
