// Two displays of different sizes side by side (Qt's offscreen platform, given both by
// two_displays.json), described by the host's own screen-information plugin: a dialog fits
// the display its parent window stands on, not the primary one.
#include "widgets/dialog_fit/dialog_fit.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

#include <gtest/gtest.h>

#include "platform/plugins/plugin_registry.h"
#include "plugins/qt_window_manager.h"
#include "run_task.h"

namespace {

const QRect kPrimary(0, 0, 1366, 768);
const QRect kSecond(1366, 0, 1920, 1080);

QString describe(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

class DialogFitDisplays : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "QT_QPA_PLATFORM must name two_displays.json";
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), kPrimary);
        DialogFit::install(*qApp);
        PlatformPlugins::setScreenInfo(std::make_shared<QtScreenInfo>());
    }
    void TearDown() override { PlatformPlugins::setScreenInfo(nullptr); }

    // The parent window over most of `display`.
    void placeParent(const QRect& display) {
        parent.setGeometry(display.adjusted(40, 60, -40, -40));
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    QDialog* openDialog(QSize asked) {
        auto* dialog = new QDialog(&parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(dialog);
        layout->addStretch();
        layout->addWidget(new QPushButton(QStringLiteral("OK")));
        dialog->resize(asked);
        dialog->open();
        waitUntil([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); });
        return dialog;
    }

    QWidget parent;
};

TEST_F(DialogFitDisplays, ADialogFitsTheDisplayOfItsParentWindow) {
    const struct {
        const char* name;
        QRect parentDisplay;
        QSize asked;
        bool keepsSize;
    } cases[] = {
        // Larger than the primary display: kept whole on the larger second one (it was
        // shrunk to the primary's room and thrown onto it).
        {"on the larger second display", kSecond, {1600, 900}, true},
        // The same dialog over a window on the primary display shrinks to its room.
        {"on the smaller primary display", kPrimary, {1600, 900}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        placeParent(c.parentDisplay);
        EXPECT_EQ(DialogFit::availableArea(&parent), c.parentDisplay);
        EXPECT_EQ(DialogFit::displaySize(&parent), c.parentDisplay.size());
        QDialog* dialog = openDialog(c.asked);
        ASSERT_TRUE(dialog->windowHandle() && dialog->windowHandle()->isExposed());
        const QRect frame = dialog->frameGeometry();
        EXPECT_TRUE(c.parentDisplay.contains(frame)) << qPrintable(describe(frame));
        if (c.keepsSize) {
            EXPECT_EQ(dialog->size(), c.asked);
            // Centred over its parent, on the parent's display.
            EXPECT_LE((frame.center() - parent.frameGeometry().center()).manhattanLength(), 4);
        } else {
            EXPECT_LT(dialog->width(), c.asked.width());
        }
        dialog->close();
        parent.hide();
        spinFor(std::chrono::milliseconds(20));
    }
}

}  // namespace
