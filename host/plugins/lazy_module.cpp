/*
 * Resolves a module's entry point on its first request and caches either the pointer or the
 * failure, so each object opens its library at most once. The path comes from the constructor or,
 * when empty, from besideProgram.
 */
#include "lazy_module.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

QString besideProgram(const char* baseName) {
#ifdef _WIN32
    const QString suffix = QStringLiteral(".dll");
#else
    const QString suffix = QStringLiteral(".so");
#endif
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("data/") + QLatin1String(baseName) + suffix);
}

}  // namespace

LazyModule::LazyModule(QString path, const char* baseName, const char* entryName)
    : m_path(path.isEmpty() ? besideProgram(baseName) : std::move(path)), m_entryName(entryName) {}

LazyModule::~LazyModule() = default;

QFunctionPointer LazyModule::entry() {
    // Once m_failed is set there is no retry, so later calls return null at once and the error is
    // printed only once.
    if (!m_entry && !m_failed) {
        // Kept loaded also after this object: Chromium and Qt's plugins can't be unloaded.
        m_library = std::make_unique<QLibrary>(m_path);
        // Set before resolve, which performs the load, so the hint applies to that load.
        m_library->setLoadHints(QLibrary::PreventUnloadHint);
        m_entry = m_library->resolve(m_entryName);
        if (!m_entry) {
            m_failed = true;
            std::fprintf(stderr, "OvrinPradelso: o modulo %s nao pode ser carregado: %s\n",
                         m_path.toLocal8Bit().constData(),
                         m_library->errorString().toLocal8Bit().constData());
        }
    }
    return m_entry;
}
