#include "platform/link_launcher.h"

#include <QProcess>

std::optional<QString> openLinkInBrowser(const QString& link) {
#ifdef _WIN32
    const QString program = QStringLiteral("rundll32.exe");
    const QStringList arguments = {QStringLiteral("url.dll,FileProtocolHandler"), link};
#else
    const QString program = QStringLiteral("xdg-open");
    const QStringList arguments = {link};
#endif
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    qint64 pid = 0;
    if (process.startDetached(&pid)) return std::nullopt;
    return process.errorString();
}
