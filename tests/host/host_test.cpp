#include <QDeadlineTimer>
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
    // Puts the recording stand-in in place of the application library.
    bool installRecordingApp() {
        return QDir(folder.path()).mkpath("data") &&
               QFile::copy(OVRIN_RECORDING_APP, folder.filePath("data/app.so"));
    }
    QString recordPath() const { return folder.filePath("record.txt"); }
    QStringList recorded() const {
        QFile file(recordPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QProcessEnvironment environment(const QString& platform) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", platform);
        environment.insert("OVRIN_HOST_TEST_RECORD", recordPath());
        environment.insert("OVRIN_HOST_TEST_ACTION", "close");
        return environment;
    }
    int run(QByteArray* errors, const QStringList& arguments = {"--flag", "a\xC3\xA7"},
            QProcessEnvironment environment = {}) {
        QProcess process;
        process.setProcessEnvironment(environment.isEmpty() ? this->environment("offscreen") : environment);
        process.start(program, arguments);
        process.waitForFinished(30000);
        *errors = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

TEST(HostProgram, HandsTheLibraryTheArgumentsAsUtf8AfterThePluginsAndEndsWithZeroWhenClosed) {
    HostCopy host;
    ASSERT_TRUE(host.installRecordingApp());
    QByteArray errors;
    EXPECT_EQ(host.run(&errors, {QStringLiteral("\u00E7\u00E3o"), "a b", ""}), 0) << errors.toStdString();

    QStringList recorded = host.recorded();
    ASSERT_FALSE(recorded.isEmpty()) << errors.toStdString();
    EXPECT_TRUE(recorded.last().startsWith("native ")) << recorded.join('|').toStdString();
    recorded.removeLast();
    const QStringList expected = {"plugin file_dialogs",   "plugin screen_info",        "plugin web_view",
                                  "plugin pdf_view",       "plugin window_manager",     "arguments 3",
                                  "argument c3a7c3a36f",   "argument 612062",           "argument ",
                                  "window 10 10 1280 720", "icon 16 20 24 32 48 64 256"};
    EXPECT_EQ(recorded, expected) << recorded.join('|').toStdString();
}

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
    ASSERT_TRUE(
        QFile::copy(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1"), host.folder.filePath("data/app.so")) ||
        QFile::copy(QStringLiteral("/usr/lib/x86_64-linux-gnu/libz.so.1"),
                    host.folder.filePath("data/app.so")));
    QByteArray errors;
    EXPECT_EQ(host.run(&errors), 1);
    EXPECT_TRUE(errors.contains("ovrin_pradelso_main")) << errors.toStdString();
}

}  // namespace

namespace {

// A private X display for the real program; skipped where Xvfb is not installed. The server
// picks a free display itself and writes its number once it is ready (-displayfd). It listens
// on the abstract socket alone, which a name claims whole: a socket file could be removed by
// another server that tries the same number while it looks for a free one.
class XvfbDisplay {
public:
    explicit XvfbDisplay(const QString& screen = "1920x1080x24") {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            return;
        m_server.start("Xvfb",
                       {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-nolisten", "unix"});
        if (!m_server.waitForStarted(5000))
            return;
        // As long as the server runs: it starts slowly on a loaded machine.
        const QDeadlineTimer deadline(std::chrono::minutes(1));
        QByteArray written;
        while (!written.contains('\n') && m_server.state() == QProcess::Running && !deadline.hasExpired()) {
            m_server.waitForReadyRead(100);
            written += m_server.readAllStandardOutput();
        }
        bool ok = false;
        const int number = written.trimmed().toInt(&ok);
        if (ok && m_server.state() == QProcess::Running)
            m_name = QStringLiteral(":%1").arg(number);
    }
    ~XvfbDisplay() {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    const QString& name() const { return m_name; }
    QByteArray errors() { return m_server.readAllStandardError(); }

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

// What a program that keeps running without its window is doing: every thread's stack, where
// gdb is installed, so that a failure on a CI machine says where the program waits.
QString stacksOf(const QProcess& program) {
    if (program.state() != QProcess::Running || QStandardPaths::findExecutable("gdb").isEmpty())
        return {};
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start("gdb", {"-p", QString::number(program.processId()), "-batch", "-ex", "thread apply all bt 30"});
    gdb.waitForFinished(120000);
    return QString::fromUtf8(gdb.readAllStandardOutput()).right(20000);
}

TEST(HostProgram, ShowsOneTitledWindowThatKeepsItsMinimumSize) {
    // The suite starts several X servers at once; a start that could not reach its display is
    // tried again on a new one, and only that (the message below tells it).
    for (int attempt = 1;; ++attempt) {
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
        // Waits for the window as long as the program runs: under the sanitizers on a loaded
        // machine the first window can take far longer than usual. The deadline only keeps a
        // hung program from running into the suite's time limit.
        const QDeadlineTimer deadline(std::chrono::minutes(3));
        while (windowId.isEmpty() && program.state() == QProcess::Running && !deadline.hasExpired()) {
            const QString tree = run("xwininfo", {"-root", "-tree"}, display.name());
            const auto matches = titled.globalMatch(tree);
            int count = 0;
            QString first;
            for (auto it = matches; it.hasNext();) {
                const auto match = it.next();
                if (first.isEmpty())
                    first = match.captured(1);
                ++count;
            }
            if (count > 0) {
                EXPECT_EQ(count, 1);
                windowId = first;
            } else {
                // Not a plain sleep: QProcess learns that the program ended, and keeps what it
                // printed, only while it waits on it.
                program.waitForFinished(100);
            }
        }
        const QByteArray errors = program.readAllStandardError();
        const bool ended = program.state() != QProcess::Running;
        if (windowId.isEmpty() && ended && errors.contains("could not connect to display") && attempt < 3)
            continue;
        ASSERT_FALSE(windowId.isEmpty())
            << "no window with the application's title; the program " << (ended ? "ended" : "still runs")
            << ": " << errors.toStdString() << "\nthe X server said: " << display.errors().toStdString()
            << "\nwindows:\n"
            << run("xwininfo", {"-root", "-tree"}, display.name()).toStdString() << "\nstacks:\n"
            << stacksOf(program).toStdString();
        if (!QStandardPaths::findExecutable("xprop").isEmpty()) {
            const QString hints = run("xprop", {"-id", windowId, "WM_NORMAL_HINTS"}, display.name());
            EXPECT_TRUE(hints.contains("program specified minimum size: 1024 by 680")) << hints.toStdString();
        }
        program.terminate();
        program.waitForFinished(10000);
        return;
    }
}

// Counts the windows that get mapped (shown) on a display, watching its root window.
class MapWatcher {
public:
    explicit MapWatcher(const QString& display) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        m_xev.setProcessEnvironment(environment);
        m_xev.start("xev", {"-root", "-event", "substructure", "-event", "property"});
        m_xev.waitForStarted(5000);
        // xev selects the root's events only once it is connected, which takes long on a busy
        // machine: it is watching when it reports a property we set on the root window.
        for (int i = 0; i < 100 && !m_seen.contains("PropertyNotify"); ++i) {
            run("xprop", {"-root", "-f", "OVRIN_WATCH", "8s", "-set", "OVRIN_WATCH", "ready"}, display);
            m_xev.waitForReadyRead(100);
            m_seen += m_xev.readAllStandardOutput();
        }
    }
    int mappedWindows() {
        QThread::msleep(300);
        m_xev.terminate();
        m_xev.waitForFinished(5000);
        m_seen += m_xev.readAllStandardOutput();
        return QString::fromUtf8(m_seen).count("MapNotify event");
    }

private:
    QProcess m_xev;
    QByteArray m_seen;
};

TEST(HostProgram, WithoutTheLibraryExitsOneAndShowsNoWindow) {
    XvfbDisplay display;
    if (display.name().isEmpty() || QStandardPaths::findExecutable("xev").isEmpty()) {
        GTEST_SKIP() << "Xvfb or xev is not installed";
    }
    HostCopy host;
    QProcessEnvironment environment = host.environment("xcb");
    environment.insert("DISPLAY", display.name());
    QByteArray errors;
    MapWatcher missing(display.name());
    EXPECT_EQ(host.run(&errors, {}, environment), 1);
    EXPECT_EQ(missing.mappedWindows(), 0) << errors.toStdString();

    // The same watch sees the window that the library shows when it is there.
    ASSERT_TRUE(host.installRecordingApp());
    MapWatcher present(display.name());
    EXPECT_EQ(host.run(&errors, {}, environment), 0) << errors.toStdString();
    EXPECT_GE(present.mappedWindows(), 1);
}

// Qt scales the logical (10, 10) 1280 x 720 by the screen's factor; at 150 % the native
// window, before the application resizes it, is (15, 15) 1920 x 1080.
TEST(HostProgram, CreatesTheFirstWindowInNativePixelsOfTheScaleFactor) {
    XvfbDisplay display("2560x1600x24");
    if (display.name().isEmpty() || QStandardPaths::findExecutable("xwininfo").isEmpty()) {
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    }
    HostCopy host;
    ASSERT_TRUE(host.installRecordingApp());
    QProcessEnvironment environment = host.environment("xcb");
    environment.insert("DISPLAY", display.name());
    environment.insert("QT_SCALE_FACTOR", "1.5");
    environment.insert("OVRIN_HOST_TEST_ACTION", "stay");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(host.program, {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // A busy machine may take many seconds to start the program under its own display.
    QString windowId;
    const QDeadlineTimer deadline(30000);
    while (windowId.isEmpty() && !deadline.hasExpired()) {
        for (const QString& line : host.recorded()) {
            if (line.startsWith("native "))
                windowId = line.mid(7);
        }
        if (windowId.isEmpty())
            QThread::msleep(100);
    }
    ASSERT_FALSE(windowId.isEmpty()) << host.recorded().join('|').toStdString();
    EXPECT_TRUE(host.recorded().contains("window 10 10 1280 720"));
    const QString info = run("xwininfo", {"-id", windowId}, display.name());
    for (const char* expected :
         {"Absolute upper-left X:  15", "Absolute upper-left Y:  15", "Width: 1920", "Height: 1080"}) {
        EXPECT_TRUE(info.contains(expected)) << expected << "\n" << info.toStdString();
    }
    program.terminate();
    program.waitForFinished(10000);
}

}  // namespace
