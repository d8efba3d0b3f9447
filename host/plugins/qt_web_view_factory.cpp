/*
 * Makes web views by calling the module's exported entry; a null entry gives a null view, with no
 * call made.
 */
#include "qt_web_view.h"

QtWebViewFactory::QtWebViewFactory(QString modulePath)
    : m_module(std::move(modulePath), "webview", "ovrin_create_web_view") {}

std::unique_ptr<WebView> QtWebViewFactory::create(QWidget* parent) {
    using Create = WebView* (*)(QWidget*);
    const auto make = reinterpret_cast<Create>(m_module.entry());
    return std::unique_ptr<WebView>(make ? make(parent) : nullptr);
}
