#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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
