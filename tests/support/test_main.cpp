// Test programs start here: a Qt application on the offscreen platform, and a private data
// folder and configuration folder so that no test touches a real user's files.
#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// After each test, once its fixture is gone, lets the loop deliver what the fixture's
// destruction queued (a dropped client's cancelled requests resume through the loop), so a
// waiting coroutine never outlives the test that started it.
class DrainEventsAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        const QDeadlineTimer deadline(20);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("OVRIN_PRADELSO_DATA_DIR")) {
        qputenv("OVRIN_PRADELSO_DATA_DIR", (home.path() + QStringLiteral("/dados")).toUtf8());
    }
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainEventsAfterEachTest);
    return RUN_ALL_TESTS();
}
