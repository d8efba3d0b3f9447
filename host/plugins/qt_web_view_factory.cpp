#include "qt_web_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <cstdio>

QtWebViewFactory::QtWebViewFactory(QString modulePath)
    : m_modulePath(modulePath.isEmpty() ? defaultModulePath() : std::move(modulePath)) {}

QString QtWebViewFactory::defaultModulePath() {
#ifdef _WIN32
    const QString name = QStringLiteral("webview.dll");
#else
    const QString name = QStringLiteral("webview.so");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/") + name);
}

std::unique_ptr<WebView> QtWebViewFactory::create(QWidget* parent) {
    return make(parent, false);
}

std::unique_ptr<WebView> QtWebViewFactory::createViewer(QWidget* parent) {
    return make(parent, true);
}

std::unique_ptr<WebView> QtWebViewFactory::make(QWidget* parent, bool viewer) {
    if (!m_create && !m_failed) {
        // Kept loaded for the rest of the process: Chromium can't be unloaded.
        auto* library = new QLibrary(m_modulePath);
        library->setLoadHints(QLibrary::PreventUnloadHint);
        m_create = reinterpret_cast<Create>(library->resolve("ovrin_create_web_view"));
        if (!m_create) {
            m_failed = true;
            std::fprintf(stderr, "OvrinPradelso: o navegador embutido nao pode ser carregado: %s\n",
                         library->errorString().toLocal8Bit().constData());
        }
    }
    return std::unique_ptr<WebView>(m_create ? m_create(parent, viewer) : nullptr);
}
