/*
 * Checks that WindowResizeWatch calls its callback when the top-level window holding its widget is
 * resized. After the widget is moved to another window, follow() makes only the new window count.
 * A widget that is its own window is not watched. Each check first clears the count of resizes
 * caused by showing the windows.
 */
#include "widgets/window_resize_watch.h"

#include <QWidget>

#include <gtest/gtest.h>

#include "run_task.h"

namespace {

TEST(WindowResizeWatch, FollowsTheWindowTheWidgetIsShownIn) {
    QWidget first;
    first.resize(400, 300);
    QWidget second;
    second.resize(400, 300);
    auto* page = new QWidget(&first);
    int heard = 0;
    auto* watch = new WindowResizeWatch(page, [&heard] { ++heard; });
    first.show();
    second.show();
    watch->follow();
    // Showing the windows may already cause resizes, so the count is cleared after this wait.
    spinFor(std::chrono::milliseconds(50));  // what showing the windows sent
    heard = 0;

    first.resize(500, 320);
    ASSERT_TRUE(waitUntil([&] { return heard >= 1; }));

    // Moved into another window: only that one is heard from now on.
    page->setParent(&second);
    page->show();
    watch->follow();
    spinFor(std::chrono::milliseconds(50));
    heard = 0;
    first.resize(600, 340);
    // Both windows are resized, but only the resize of second, the page's current window, should
    // be counted.
    second.resize(610, 350);
    ASSERT_TRUE(waitUntil([&] { return heard >= 1; }));
    // This waits past the first resize heard, so a second one from the old window would still be
    // counted.
    spinFor(std::chrono::milliseconds(100));  // time for a wrongly heard resize to show
    EXPECT_EQ(heard, 1);
}

TEST(WindowResizeWatch, AWidgetThatIsItsOwnWindowIsNotWatched) {
    QWidget alone;
    int heard = 0;
    auto* watch = new WindowResizeWatch(&alone, [&heard] { ++heard; });
    alone.resize(300, 200);
    alone.show();
    watch->follow();
    alone.resize(320, 220);
    // The test waits until the resize has happened, then gives the watch time to report it
    // wrongly.
    ASSERT_TRUE(waitUntil([&] { return alone.size() == QSize(320, 220); }));
    spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(heard, 0);
}

}  // namespace
