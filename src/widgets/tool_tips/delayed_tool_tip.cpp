/*
 * Shows a tooltip for one target widget after the pointer has rested on it. Each mouse move stores
 * the position and restarts a single-shot timer. On timeout, show asks textAt for the text at the
 * stored position and hands it to QToolTip. m_shown holds the text on screen, empty when none, and
 * hide clears it. Leaving, hiding, clicking, scrolling or typing stops the timer and hides the
 * tip.
 */
#include "widgets/tool_tips/delayed_tool_tip.h"

#include <QEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

namespace tax_review {

DelayedToolTip::DelayedToolTip(QWidget* target, int delayMs, TextAt textAt)
    : QObject(target), m_target(target), m_textAt(std::move(textAt)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &DelayedToolTip::show);
    // Without tracking, moves only arrive while a button is held, and the wait would never start.
    target->setMouseTracking(true);
    target->installEventFilter(this);
}

bool DelayedToolTip::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_target)
        return false;
    switch (event->type()) {
        case QEvent::ToolTip:
            // Swallowing the widget's own ToolTip event keeps the style's tooltip, with its global
            // delay, from showing too.
            return true;
        case QEvent::MouseMove: {
            const QPoint position = static_cast<QMouseEvent*>(event)->position().toPoint();
            m_position = position;
            // Moving onto another item restarts the wait; moving within the shown one does not.
            if (!m_shown.isEmpty()) {
                if (m_textAt(position) == m_shown)
                    break;
                hide();
            }
            m_timer.start();
            break;
        }
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            m_timer.stop();
            hide();
            break;
        default:
            break;
    }
    // The filter never consumes these events, so the target still handles every one of them.
    return false;
}

void DelayedToolTip::show() {
    // The timer can fire after the widget has been hidden or destroyed.
    if (!m_target || !m_target->isVisible())
        return;
    const QString text = m_textAt(m_position);
    // Nothing under the pointer, or only blanks, also takes down a tip that is still up.
    if (text.trimmed().isEmpty()) {
        hide();
        return;
    }
    m_shown = text;
    QToolTip::showText(m_target->mapToGlobal(m_position), text, m_target);
}

void DelayedToolTip::hide() {
    if (m_shown.isEmpty())
        return;
    m_shown.clear();
    QToolTip::hideText();
}

}  // namespace tax_review
