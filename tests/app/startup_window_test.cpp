/*
 * Tests the startup window code through a fake WindowManager that logs each call as text. The
 * tests cover the order of startup calls, centring on the display under the cursor, maximising
 * again when a check finds the window restored, keeping the keyboard on a dialog that is open at
 * start, and the text scale chosen for a window size and system setting.
 */
#include "app/startup_window.h"

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/plugins/window_manager.h"
#include "run_task.h"
#include "widgets/app_message_dialog/app_message_dialog.h"

using namespace std::chrono_literals;

namespace {

// Records every operation; starts maximised, minimised and full screen at once.
class FakeWindow : public WindowManager {
public:
    // Each operation is logged as text, and tests compare the whole sequence.
    QStringList log;
    bool fullScreen = true, maximized = true, minimized = true;
    QSizeF currentSize{800, 600};
    // Un-maximises the window at these check numbers (0-based), as a user would.
    QList<int> userRestoresBeforeCheck;
    int checks = 0;

    QWidget* contentParent() override { return nullptr; }
    void setNormalTitleBar(bool visible) override { log << QStringLiteral("titleBar:%1").arg(visible); }
    bool isFullScreen() override { return fullScreen; }
    void leaveFullScreen() override {
        log << "leaveFullScreen";
        fullScreen = false;
    }
    // Checks are counted only after focus has been logged, so earlier calls do not count. At each
    // listed check number the window is first made unmaximised.
    bool isMaximized() override {
        if (log.contains("focus")) {
            if (userRestoresBeforeCheck.contains(checks))
                maximized = false;
            ++checks;
        }
        return maximized;
    }
    void unmaximize() override {
        log << "unmaximize";
        maximized = false;
    }
    bool isMinimized() override { return minimized; }
    void restore() override {
        log << "restore";
        minimized = false;
    }
    void setSize(QSizeF size) override {
        log << QStringLiteral("size:%1x%2").arg(size.width()).arg(size.height());
        currentSize = size;
    }
    QSizeF size() override { return currentSize; }
    void setPosition(QPointF p) override { log << QStringLiteral("position:%1,%2").arg(p.x()).arg(p.y()); }
    void setMinimumSize(QSizeF s) override {
        log << QStringLiteral("minimum:%1x%2").arg(s.width()).arg(s.height());
    }
    void setTitle(const QString& title) override { log << "title:" + title; }
    void show() override { log << "show"; }
    void maximize() override {
        log << "maximize";
        maximized = true;
    }
    void focus() override { log << "focus"; }
    void close() override { log << "close"; }
};

// The fake over a real top-level widget: show, maximise and focus act on it.
class WidgetWindow : public FakeWindow {
public:
    // The widget is not owned and must outlive the window.
    explicit WidgetWindow(QWidget* widget) : m_widget(widget) {}
    void show() override {
        FakeWindow::show();
        m_widget->show();
    }
    void maximize() override {
        FakeWindow::maximize();
        m_widget->showMaximized();
    }
    void focus() override {
        FakeWindow::focus();
        m_widget->raise();
        m_widget->activateWindow();
    }

private:
    QWidget* m_widget;
};

class FakeScreens : public ScreenInfo {
public:
    QList<DisplayInfo> all;
    QPointF cursor;
    // With no displays, QList::value returns a default-constructed DisplayInfo.
    DisplayInfo primaryDisplay() override { return all.value(0); }
    QList<DisplayInfo> displays() override { return all; }
    QPointF cursorPosition() override { return cursor; }
};

// The window leaves full screen, stops being maximised and is restored before it is sized. Worked:
// 1180x760 on the 1920x1040 work area gives x = (1920 - 1180) / 2 = 370 and y = (1040 - 760) / 2 =
// 140.
TEST(StartupWindow, NormalStateFirstThenSizeCentreMinimumAndTitle) {
    FakeWindow window;
    FakeScreens screens;
    screens.all = {{QSizeF(1920, 1080), QPointF(0, 0), QSizeF(1920, 1040)}};
    screens.cursor = {100, 100};
    startup_window::applyWindowOptions(window, &screens);
    const QStringList expected = {
        "titleBar:1",    "leaveFullScreen",  "unmaximize",       "restore",
        "size:1180x760", "position:370,140", "minimum:1024x680", "title:Ovrin Pradelso - v0.1.11+117"};
    EXPECT_EQ(window.log, expected);
}

// The right display has no work area, so its full size is used: x = 1920 + (1280 - 1180) / 2 =
// 1970 and y = (1024 - 760) / 2 = 132. Without a work area, the 1600x900 display gives (210, 70).
// x = 1920 lies on the right display, and a cursor outside every display falls back to the primary
// display passed as the third argument.
TEST(StartupWindow, CentresOnTheDisplayUnderTheCursor) {
    const DisplayInfo left{QSizeF(1920, 1080), QPointF(0, 0), QSizeF(1920, 1040)};
    const DisplayInfo right{QSizeF(1280, 1024), QPointF(1920, 0), std::nullopt};
    const DisplayInfo noArea{QSizeF(1600, 900), std::nullopt, std::nullopt};
    const QSizeF window(1180, 760);
    const struct {
        const char* name;
        QList<DisplayInfo> displays;
        QPointF cursor;
        QPointF expected;
    } cases[] = {
        {"cursor on the left display", {left, right}, {10, 10}, {370, 140}},
        {"cursor on the right display", {left, right}, {2000, 500}, {1920 + 50, 132}},
        {"right edge belongs to the next display", {left, right}, {1920, 0}, {1920 + 50, 132}},
        {"cursor outside every display: primary", {left, right}, {-50, 5000}, {370, 140}},
        {"display without a work area", {noArea}, {5, 5}, {210, 70}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startup_window::centredPosition(window, c.displays, c.displays.first(), c.cursor),
                  c.expected)
            << c.name;
    }
}

TEST(StartupWindow, MaximisesAgainAtEachCheckThatFindsItRestored) {
    FakeWindow window;
    window.maximized = false;
    // Trace: show, maximize and focus come first. Check 0 finds the window restored and maximises
    // it, check 1 finds it maximised, and check 2 finds it restored and maximises again, giving
    // three checks in all.
    window.userRestoresBeforeCheck = {0, 2};  // restored before the first and the third check
    runTask(startup_window::showMaximized(window, {5ms, {10ms, 10ms, 10ms}}));
    EXPECT_EQ(window.log, (QStringList{"show", "maximize", "focus", "maximize", "maximize"}));
    EXPECT_EQ(window.checks, 3);

    // A window that is never restored gets only the three opening calls.
    FakeWindow stays;
    stays.maximized = false;
    runTask(startup_window::showMaximized(stays, {5ms, {10ms, 10ms, 10ms}}));
    EXPECT_EQ(stays.log, (QStringList{"show", "maximize", "focus"}));
}

// A dialog opened before the window shows (a data folder that can't be made, a refused saved
// login) lost the keyboard to the window, and every key went nowhere.
TEST(StartupWindow, ADialogOpenAtStartKeepsTheFrontAndTheKeyboard) {
    QWidget main;
    main.resize(400, 300);
    WidgetWindow window(&main);
    window.maximized = false;
    auto* dialog = new AppMessageDialog(AppMessageKind::Error, QStringLiteral("Atencao"),
                                        QStringLiteral("Nao foi possivel criar a pasta de dados."),
                                        {{QStringLiteral("OK"), true, false}}, &main);
    dialog->open();
    // With a modal dialog already open, showMaximized skips focus, so the dialog stays active with
    // its first button focused.
    runTask(startup_window::showMaximized(window, {5ms, {10ms, 10ms}}));
    spinFor(20ms);
    EXPECT_FALSE(window.log.contains("focus"));
    EXPECT_EQ(QApplication::activeWindow(), dialog);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), dialog->buttons().value(0));
    // Enter answers it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    delete dialog;

    // Without a dialog the window itself takes the focus.
    WidgetWindow plain(&main);
    plain.maximized = false;
    runTask(startup_window::showMaximized(plain, {5ms, {10ms}}));
    spinFor(20ms);
    EXPECT_TRUE(plain.log.contains("focus"));
    EXPECT_EQ(QApplication::activeWindow(), &main);
}

// At system 1.00, 1450x820 gives 1.10, but 1449x900 and 1450x819 give 1.00, so the larger step
// needs both enough width and enough height. The system setting changes the result without simply
// multiplying it: 1.25 at 1920x1080 gives 1.28, not 1.375.
TEST(TextScale, FollowsTheWindowSizeAndTheSystemSetting) {
    const struct {
        double system;
        QSizeF window;
        double expected;
    } cases[] = {
        {0.90, {1200, 760}, 0.96},  {0.90, {1920, 1080}, 0.99}, {1.00, {1200, 760}, 1.00},
        {1.00, {1920, 1080}, 1.10}, {1.25, {1200, 760}, 1.08},  {1.25, {1920, 1080}, 1.28},
        {1.00, {1449, 900}, 1.00},  {1.00, {1450, 820}, 1.10},  {1.00, {1450, 819}, 1.00},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(textScaleFor(c.window, c.system), c.expected, 1e-9)
            << c.system << " " << c.window.width() << "x" << c.window.height();
    }
}

}  // namespace
