#include "screens/next_frame.h"

#include <QTimer>

#include <QCoroTimer>

QCoro::Task<void> nextFrame() {
    // A zero timer fires only after the events already posted, the repaint requests among them.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}
