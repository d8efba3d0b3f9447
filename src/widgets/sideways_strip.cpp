/*
 * Shows a row in a sideways-scrolling area whose height follows the row. Every event that can
 * change that height calls fitHeight: construction, setContent, the strip's own style, layout and
 * resize events, the row's layout and resize events (seen through the event filter), and range
 * changes of the bar. fitHeight keeps the result in m_height and only asks for a new layout,
 * through updateGeometry, when the value differs. sizeHint and minimumSizeHint report that height
 * with the scroll area's own widths, and the parent layout resizes the strip.
 */
#include "widgets/sideways_strip.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

SidewaysStrip::SidewaysStrip(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The range is set whenever the strip or its row is laid out again: the bar comes or goes.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &SidewaysStrip::fitHeight);
    // Sets m_height before the strip is first laid out; with no row yet, the height is the bar's
    // height only if the policy forces the bar.
    fitHeight();
}

void SidewaysStrip::setContent(QWidget* content) {
    setWidget(content);
    if (content)
        content->installEventFilter(this);
    fitHeight();
}

bool SidewaysStrip::scrolls() const {
    switch (horizontalScrollBarPolicy()) {
        case Qt::ScrollBarAlwaysOn:
            return true;
        case Qt::ScrollBarAlwaysOff:
            return false;
        case Qt::ScrollBarAsNeeded:
            break;
    }
    const QWidget* row = widget();
    if (!row)
        return false;
    // Decided from widths alone, as the scroll area decides: the bar's height never changes it.
    const int room = maximumViewportSize().width();
    if (!widgetResizable())
        return row->width() > room;
    // With an Ignored policy the row may be squeezed to its minimum width, so its hint does not
    // count. Example: minimum 0, hint 400, room 300 gives no bar when Ignored, and a bar
    // otherwise.
    const int least = row->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored
                          ? row->minimumWidth()
                          : std::max(row->minimumWidth(), row->minimumSizeHint().width());
    return least > room;
}

QSize SidewaysStrip::sizeHint() const {
    return {QScrollArea::sizeHint().width(), m_height};
}

QSize SidewaysStrip::minimumSizeHint() const {
    return {QScrollArea::minimumSizeHint().width(), m_height};
}

bool SidewaysStrip::event(QEvent* event) {
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

bool SidewaysStrip::eventFilter(QObject* watched, QEvent* event) {
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        fitHeight();
    return handled;
}

void SidewaysStrip::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitHeight();
}

int SidewaysStrip::neededHeight() const {
    const QWidget* row = widget();
    int height = 0;
    if (row) {
        // A resizable row is given at least its hint, its minimum hint and its minimum height, so
        // the largest of the three is what it will take. A fixed row keeps its current height.
        height =
            widgetResizable()
                ? std::max({row->sizeHint().height(), row->minimumSizeHint().height(), row->minimumHeight()})
                : row->height();
    }
    // Example: a row 32 high with a bar hint of 12 needs 44 while it scrolls and 32 once it fits.
    if (scrolls())
        height += horizontalScrollBar()->sizeHint().height();
    return height + 2 * frameWidth();
}

void SidewaysStrip::fitHeight() {
    const int height = neededHeight();
    // Returning early stops the loop where updateGeometry triggers a LayoutRequest, which calls
    // fitHeight again.
    if (height == m_height)
        return;
    m_height = height;
    updateGeometry();
}
