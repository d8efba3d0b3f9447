/*
 * Checks that awaiting nextFrame() resumes only once a repaint asked for before the await has run.
 * It does this by counting paintEvent calls on a shown widget across the suspension.
 */
#include "screens/next_frame.h"

#include <QPaintEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "run_task.h"

namespace {

class CountedPaints : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

QCoro::Task<int> paintsAfterNextFrame(CountedPaints* widget) {
    widget->update();
    // Read after update() but before the await, so the difference counts only paints made while
    // the coroutine was suspended.
    const int before = widget->paints;
    co_await nextFrame();
    co_return widget->paints - before;
}

TEST(NextFrame, ResumesAfterTheRepaintAskedBeforeIt) {
    CountedPaints widget;
    widget.resize(120, 80);
    widget.show();
    // The first paint after show() must pass before the test, or that paint alone would satisfy
    // the check.
    ASSERT_TRUE(waitUntil([&] { return widget.paints > 0; }));
    EXPECT_GE(runTask(paintsAfterNextFrame(&widget)), 1);
}

}  // namespace
