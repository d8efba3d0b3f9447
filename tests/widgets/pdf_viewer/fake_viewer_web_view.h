/*
 * Test double for the viewer-mode web view. It stores every file or URL it loads as a URL in
 * loaded, and it calls the load-finished handler only when the test calls finish. Its factory
 * returns nullptr from create and keeps the last viewer-mode view in last.
 */
#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "platform/plugins/web_view.h"

// A viewer-mode web view that records what it loads; the test ends the load.
class FakeViewerWebView : public WebView {
public:
    explicit FakeViewerWebView(QWidget* parent) : m_widget(new QWidget(parent)) {}
    ~FakeViewerWebView() override { delete m_widget.data(); }

    QWidget* widget() override { return m_widget; }
    // Files are stored as file URLs, so one list holds both kinds of load.
    void loadFile(const QString& path) override { loaded.append(QUrl::fromLocalFile(path)); }
    void loadUrl(const QUrl& url) override { loaded.append(url); }
    // Messages from the page are ignored; no test here sends one.
    void setMessageHandler(std::function<void(const QString&)>) override {}
    void setLoadFinishedHandler(std::function<void(bool)> handler) override {
        m_finished = std::move(handler);
    }

    void finish(bool ok) {
        if (m_finished)
            m_finished(ok);
    }

    QList<QUrl> loaded;

private:
    QPointer<QWidget> m_widget;
    std::function<void(bool)> m_finished;
};

class FakeViewerWebViewFactory : public WebViewFactory {
public:
    std::unique_ptr<WebView> create(QWidget*) override { return nullptr; }
    std::unique_ptr<WebView> createViewer(QWidget* parent) override {
        auto view = std::make_unique<FakeViewerWebView>(parent);
        last = view.get();
        return view;
    }
    FakeViewerWebView* last = nullptr;
};
