/*
 * Builds a labelled single-line input row and a helper that swaps a button's or action's icon for
 * a turning arc. DialogField stacks a label over a fixed-width QLineEdit, attaches an
 * InputFilterValidator when given a rule, and places trailing actions inside the edit. BusyIcon
 * keeps the icon its target had when built; while busy, a timer redraws progressCircle at a new
 * angle on each tick, and setBusy(false) stops the timer and puts the kept icon back.
 */
#include "widgets/dialog_field/dialog_field.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

DialogField::DialogField(const QString& label, int width, QWidget* parent) : QWidget(parent) {
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_label = new QLabel(label, this);
    m_label->setTextFormat(Qt::PlainText);
    m_edit = new QLineEdit(this);
    // The buddy link lets the label's mnemonic move focus into the edit.
    m_label->setBuddy(m_edit);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
}

void DialogField::setFilter(const InputFilterRule& rule) {
    // Parented to the edit, the validator is deleted with it.
    m_edit->setValidator(new InputFilterValidator(rule, m_edit));
}

QAction* DialogField::addSuffix(const QIcon& icon, const QString& toolTip) {
    QAction* action = m_edit->addAction(icon, QLineEdit::TrailingPosition);
    action->setToolTip(toolTip);
    action->setText(toolTip);
    return action;
}

BusyIcon::BusyIcon(QAction* action, QObject* parent) : QObject(parent), m_action(action) {
    // Only the icon at this moment is restored by setBusy(false), so an icon set on the target
    // later is replaced at the next stop.
    m_idle = action->icon();
    m_timer = new QTimer(this);
    // Each 80 ms tick turns the arc 30 degrees, so a full turn takes 12 ticks, 960 ms.
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        show(progressCircle(QColor(0x63, 0x73, 0x81), m_angle));
    });
}

BusyIcon::BusyIcon(QAbstractButton* button, QObject* parent) : QObject(parent), m_button(button) {
    m_idle = button->icon();
    m_timer = new QTimer(this);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        show(progressCircle(QColor(0x63, 0x73, 0x81), m_angle));
    });
}

bool BusyIcon::busy() const {
    return m_timer->isActive();
}

void BusyIcon::setBusy(bool busy) {
    // Repeated calls with the same state return here, so the angle reset and the icon restore
    // happen only on a real change.
    if (busy == m_timer->isActive())
        return;
    if (busy) {
        m_angle = 0;
        // The first frame is drawn at once rather than after the first tick.
        show(progressCircle(QColor(0x63, 0x73, 0x81), m_angle));
        m_timer->start();
    } else {
        m_timer->stop();
        show(m_idle);
    }
}

void BusyIcon::show(const QIcon& icon) {
    // Each constructor sets only one of the two targets.
    if (m_action)
        m_action->setIcon(icon);
    if (m_button)
        m_button->setIcon(icon);
}

QIcon BusyIcon::progressCircle(const QColor& colour, int angle) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree; the 270-degree arc leaves a 90-degree gap, and the
    // negative start moves clockwise as angle grows. The 14-pixel rectangle at 1,1 keeps the
    // 2-pixel stroke inside the 16-pixel image.
    painter.drawArc(QRectF(1, 1, 14, 14), -angle * 16, 270 * 16);
    return QIcon(pixmap);
}
