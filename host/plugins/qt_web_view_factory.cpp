#include "qt_web_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <cstdio>

QtWebViewFactory::QtWebViewFactory(QString modulePath)
    : m_modulePath(modulePath.isEmpty() ? defaultModulePath() : std::move(modulePath)) {}

QtWebViewFactory::~QtWebViewFactory() = default;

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
        // Kept loaded for the rest of the process, also after the factory: Chromium can't be unloaded.
        m_library = std::make_unique<QLibrary>(m_modulePath);
        m_library->setLoadHints(QLibrary::PreventUnloadHint);
        m_create = reinterpret_cast<Create>(m_library->resolve("ovrin_create_web_view"));
        if (!m_create) {
            m_failed = true;
            std::fprintf(stderr, "OvrinPradelso: o navegador embutido nao pode ser carregado: %s\n",
                         m_library->errorString().toLocal8Bit().constData());
        }
    }
    return std::unique_ptr<WebView>(m_create ? m_create(parent, viewer) : nullptr);
}
