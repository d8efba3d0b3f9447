#pragma once

#include <QLibrary>
#include <QString>
#include <memory>

// A module of the host's in "data" beside the program, loaded on the first call of entry()
// and kept for the rest of the process: what it links (a web engine, a PDF renderer) costs
// memory and start-up time that most sessions never need. When it cannot be loaded, entry()
// gives null from then on and the reason goes once to standard error.
class LazyModule {
public:
    // `path` empty: data/<baseName>.so (.dll on Windows) beside the program.
    LazyModule(QString path, const char* baseName, const char* entryName);
    ~LazyModule();

    QFunctionPointer entry();
    const QString& path() const { return m_path; }

private:
    QString m_path;
    const char* m_entryName;
    std::unique_ptr<QLibrary> m_library;
    QFunctionPointer m_entry = nullptr;
    bool m_failed = false;
};
