#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A copy of the program in a folder of its own, with or without a library beside it.
struct HostCopy {
    QTemporaryDir folder;
    QString program;
    HostCopy() {
        program = folder.filePath("OvrinPradelso");
        QFile::copy(OVRIN_HOST_PROGRAM, program);
    }
    int run(QByteArray* errors) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.start(program, {"--flag", "a\xC3\xA7"});
        process.waitForFinished(30000);
        *errors = process.readAllStandardError();
        return process.exitCode();
    }
};

TEST(HostProgram, ExitsOneWhenTheLibraryIsMissing) {
    HostCopy host;
    QByteArray errors;
    EXPECT_EQ(host.run(&errors), 1);
    EXPECT_TRUE(errors.contains("data/app.so")) << errors.toStdString();
}

TEST(HostProgram, ExitsOneWhenTheEntryPointIsMissing) {
    HostCopy host;
    QDir(host.folder.path()).mkdir("data");
    // A real shared library without our entry point.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1"), host.folder.filePath("data/app.so")) ||
                QFile::copy(QStringLiteral("/usr/lib/x86_64-linux-gnu/libz.so.1"), host.folder.filePath("data/app.so")));
    QByteArray errors;
    EXPECT_EQ(host.run(&errors), 1);
    EXPECT_TRUE(errors.contains("ovrin_pradelso_main")) << errors.toStdString();
}

}  // namespace

namespace {

// A private X display for the real program; skipped where Xvfb is not installed.
class XvfbDisplay {
public:
    XvfbDisplay() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()) return;
        for (int number = 91; number < 120 && m_name.isEmpty(); ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) continue;
            m_server.start("Xvfb", {QStringLiteral(":%1").arg(number), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
            if (!m_server.waitForStarted(5000)) continue;
            for (int i = 0; i < 100 && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)); ++i) {
                QThread::msleep(50);
            }
            if (m_server.state() == QProcess::Running) m_name = QStringLiteral(":%1").arg(number);
        }
    }
    ~XvfbDisplay() {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    const QString& name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

QString run(const QString& program, const QStringList& arguments, const QString& display) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(HostProgram, ShowsOneTitledWindowThatKeepsItsMinimumSize) {
    XvfbDisplay display;
    if (display.name().isEmpty() || QStandardPaths::findExecutable("xwininfo").isEmpty()) {
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    }
    QTemporaryDir data;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display.name());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("OVRIN_PRADELSO_DATA_DIR", data.path());
    program.setProcessEnvironment(environment);
    program.start(OVRIN_HOST_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(10000));

    QString windowId;
    const QRegularExpression titled(R"re((0x[0-9a-f]+) "Ovrin Pradelso - v0\.1\.11\+117")re");
    for (int i = 0; i < 100 && windowId.isEmpty(); ++i) {
        const QString tree = run("xwininfo", {"-root", "-tree"}, display.name());
        const auto matches = titled.globalMatch(tree);
        int count = 0;
        QString first;
        for (auto it = matches; it.hasNext();) {
            const auto match = it.next();
            if (first.isEmpty()) first = match.captured(1);
            ++count;
        }
        if (count > 0) {
            EXPECT_EQ(count, 1);
            windowId = first;
        } else {
            QThread::msleep(100);
        }
    }
    ASSERT_FALSE(windowId.isEmpty()) << "no window with the application's title";
    if (!QStandardPaths::findExecutable("xprop").isEmpty()) {
        const QString hints = run("xprop", {"-id", windowId, "WM_NORMAL_HINTS"}, display.name());
        EXPECT_TRUE(hints.contains("program specified minimum size: 1024 by 680")) << hints.toStdString();
    }
    program.terminate();
    program.waitForFinished(10000);
}

}  // namespace
