/*
 * Paints the custom pieces of the support chat host with QPainter. These are a round bubble button
 * with a headset, a round close button with an X, a white framed panel with a shadow below, a grey
 * placeholder, and a turning arc. Both buttons darken their fill while pressed. The spinner's
 * timer advances it only while the widget is shown.
 */
#include "widgets/ovrin_support_chat/support_chat_parts.h"

#include <QPainter>
#include <QPainterPath>

SupportChatBubble::SupportChatBubble(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(54, 54);
    setToolTip(QStringLiteral("Atendimento Ovrin"));
    setAccessibleName(QStringLiteral("Atendimento Ovrin"));
    setCursor(Qt::PointingHandCursor);
}

void SupportChatBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // darker(120) gives pressed feedback while the mouse button is held down on the widget.
    painter.setBrush(isDown() ? kSupportChatColor.darker(120) : kSupportChatColor);
    // Inset by one pixel, so the antialiased edge of the circle is not cut off by the widget's
    // bounds.
    painter.drawEllipse(rect().adjusted(1, 1, -1, -1));

    // Headset: a band over the head, two ear pads and a microphone arm.
    const QPointF c = QRectF(rect()).center();
    QPen pen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt angles count sixteenths of a degree, so 0 to 180*16 draws the upper half circle. The
    // rectangle is 22 tall from c.y-12, which puts the arc's centre one pixel above the widget
    // centre.
    painter.drawArc(QRectF(c.x() - 11, c.y() - 12, 22, 22), 0, 180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The pads span c.x-13 to c.x-7 and c.x+7 to c.x+13, so each sits under one end of the band at
    // c.x±11.
    painter.drawRoundedRect(QRectF(c.x() - 13, c.y() - 2, 6, 10), 2, 2);
    painter.drawRoundedRect(QRectF(c.x() + 7, c.y() - 2, 6, 10), 2, 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Starts at 270 degrees (bottom) and sweeps 90 degrees counter-clockwise to the right side of
    // a rectangle centred at (c.x+2, c.y+6). The arm thus runs from (c.x+2, c.y+12) up to (c.x+10,
    // c.y+6). The point below marks the mouthpiece near its lower end.
    painter.drawArc(QRectF(c.x() - 6, c.y() + 0, 16, 12), 270 * 16, 90 * 16);
    painter.drawPoint(QPointF(c.x() + 1, c.y() + 12));
}

SupportChatCloseButton::SupportChatCloseButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(32, 32);
    setToolTip(QStringLiteral("Minimizar atendimento"));
    setAccessibleName(QStringLiteral("Minimizar atendimento"));
    setCursor(Qt::PointingHandCursor);
}

void SupportChatCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? kSupportChatColor.darker(120) : kSupportChatColor);
    painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
    painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = QRectF(rect()).center();
    // Two diagonals of ±5 pixels around the centre form the X.
    painter.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
    painter.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
}

SupportChatPanel::SupportChatPanel(QWidget* parent) : QWidget(parent) {}

void SupportChatPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft shadow under the bottom edge; the host's box leaves no room at the sides.
    for (int step = 3; step >= 1; --step) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 14 * (4 - step)));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2 + step, -2, 0), 14, 14);
    }
    painter.setBrush(Qt::white);
    painter.setPen(QPen(kSupportChatColor, 2));
    // The 2-pixel pen is inset by one pixel so the stroke stays inside the widget. The bottom
    // inset of 4 leaves room for the shadow.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -4), 14, 14);
}

SupportChatPlaceholder::SupportChatPlaceholder(QWidget* parent) : QWidget(parent) {}

void SupportChatPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF2, 0xF4, 0xF5));
    // kInnerRadius is 11, the frame's radius of 14 minus kInset of 3, so these corners follow the
    // frame from inside.
    painter.drawRoundedRect(QRectF(rect()), SupportChatPanel::kInnerRadius, SupportChatPanel::kInnerRadius);
}

SupportChatSpinner::SupportChatSpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(32, 32);
    m_timer.setInterval(40);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        // The modulo keeps the angle in 0..359. At 12 degrees per 40 ms tick, one turn is 30
        // ticks, or 1.2 seconds.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void SupportChatSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kSupportChatColor, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt's positive angles run counter-clockwise, so negating the growing angle turns the arc
    // clockwise. It spans 270 degrees and leaves a 90-degree gap.
    painter.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
}

void SupportChatSpinner::showEvent(QShowEvent*) {
    m_timer.start();
}
void SupportChatSpinner::hideEvent(QHideEvent*) {
    m_timer.stop();
}
