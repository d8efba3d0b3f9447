/*
 * Floats a busy bar as a sibling over the top edge of another widget, following that widget's
 * moves and resizes through an event filter.
 */
#include "widgets/edge_busy_bar.h"

#include <QEvent>

EdgeBusyBar::EdgeBusyBar(QWidget* over, int height) : QProgressBar(over->parentWidget()), m_over(over) {
    // A range of 0 to 0 makes the bar show indefinite progress.
    setRange(0, 0);
    setTextVisible(false);
    setFixedHeight(height);
    setVisible(false);
    over->installEventFilter(this);
    follow();
}

bool EdgeBusyBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_over && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        follow();
    return QProgressBar::eventFilter(watched, event);
}

void EdgeBusyBar::showEvent(QShowEvent* event) {
    QProgressBar::showEvent(event);
    // Placed again on show, so the bar matches the widget's present geometry.
    follow();
    raise();  // above `over`, and above any sibling made after this bar
}

void EdgeBusyBar::follow() {
    if (m_over)
        setGeometry(m_over->x(), m_over->y(), m_over->width(), height());
}
