/*
 * Attaches gdb to this process in batch mode without its init files, runs a backtrace of every
 * thread, and copies gdb's merged output to stderr. It waits at most two minutes for gdb and does
 * nothing outside Linux.
 */
#include "thread_stacks.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>

void printThreadStacks() {
#ifdef __linux__
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty()) {
        std::fprintf(stderr, "(gdb is not installed: no stacks to show)\n");
        return;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(gdb, {QStringLiteral("-p"), QString::number(QCoreApplication::applicationPid()),
                        QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-ex"),
                        QStringLiteral("thread apply all bt")});
    process.waitForFinished(120'000);
    const QByteArray stacks = process.readAll();
    std::fwrite(stacks.constData(), 1, size_t(stacks.size()), stderr);
    std::fflush(stderr);
#endif
}
