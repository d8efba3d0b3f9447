// The host program: creates the Qt application, loads data/app.so beside itself and hands
// it the command line. All application logic lives in the library.
#include <QApplication>
#include <QDir>
#include <QLibrary>

#include <cstdio>
#include <string>
#include <vector>

#include "main/entry_point.h"

namespace {

QString libraryPath() {
#ifdef _WIN32
    const QString name = QStringLiteral("app.dll");
#else
    const QString name = QStringLiteral("app.so");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/") + name);
}

int fail(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);

    QLibrary library(libraryPath());
    if (!library.load()) {
        return fail(QStringLiteral("OvrinPradelso: nao foi possivel carregar %1: %2")
                        .arg(library.fileName(), library.errorString()));
    }
    auto entry = reinterpret_cast<OvrinAppEntry>(library.resolve(OVRIN_APP_ENTRY_NAME));
    if (!entry) {
        return fail(QStringLiteral("OvrinPradelso: ponto de entrada %1 ausente em %2")
                        .arg(QLatin1String(OVRIN_APP_ENTRY_NAME), library.fileName()));
    }

    // The library gets the arguments less the program name, as UTF-8.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    std::vector<std::string> utf8;
    utf8.reserve(arguments.size());
    for (const QString& argument : arguments) utf8.push_back(argument.toUtf8().toStdString());
    std::vector<const char*> pointers;
    for (const std::string& argument : utf8) pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);

    if (entry(static_cast<int>(utf8.size()), pointers.data()) != 0) {
        return fail(QStringLiteral("OvrinPradelso: a aplicacao nao pode ser iniciada."));
    }
    return application.exec();
}
