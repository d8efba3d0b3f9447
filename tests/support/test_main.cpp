// Test programs start here: a Qt application on the offscreen platform, and a private data
// folder and configuration folder so that no test touches a real user's files.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("OVRIN_PRADELSO_DATA_DIR")) {
        qputenv("OVRIN_PRADELSO_DATA_DIR", (home.path() + QStringLiteral("/dados")).toUtf8());
    }
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
