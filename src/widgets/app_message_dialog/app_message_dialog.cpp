/*
 * Builds the application's modal message dialog and paints its kind icon. kindColour and kindIcon
 * are static, so the icon can be drawn without a dialog. The constructor stacks a title row (icon
 * and title), the wrapped message and a button row in the order given. Each button click stores
 * its index and accepts the dialog; any other close leaves m_chosen at -1. After the buttons are
 * built, one of them gets the focus.
 */
#include "widgets/app_message_dialog/app_message_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/ovrin_pradelso_palette.h"
#include "theme/ovrin_pradelso_theme.h"
#include "theme/theme_style.h"

namespace {

QLabel* plainLabel(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Messages carry server texts: never let Qt read them as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFont(OvrinPradelsoTheme::font(pixelSize));
    return label;
}

void drawCircle(QPainter& p, const QRectF& r) {
    p.drawEllipse(r);
}

}  // namespace

// Info and Question fall through to the shared kBrandRed below; only the other three kinds have
// their own colour.
QColor AppMessageDialog::kindColour(AppMessageKind kind) {
    switch (kind) {
        case AppMessageKind::Success:
            return QColor::fromRgba(0xFF18794E);
        case AppMessageKind::Warning:
            return QColor::fromRgba(0xFF9A6700);
        case AppMessageKind::Error:
            return QColor::fromRgba(0xFFB42318);
        case AppMessageKind::Info:
        case AppMessageKind::Question:
            break;
    }
    return QColor::fromRgba(kBrandRed);
}

QPixmap AppMessageDialog::kindIcon(AppMessageKind kind, qreal devicePixelRatio) {
    // The pixmap is sized in device pixels but drawn in 24-unit logical coordinates, e.g. a ratio
    // of 2 gives 48x48 pixels.
    QPixmap pixmap(QSize(kIconSize, kIconSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = kindColour(kind);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // A ring from 3 to 21 inside the 24 square, centred at (12,12) and drawn with a 2-unit
    // round-capped pen; the warning triangle uses its own fixed points instead.
    const QRectF ring(3, 3, 18, 18);
    const QPointF c = ring.center();
    switch (kind) {
        case AppMessageKind::Info:
            drawCircle(p, ring);
            // A stroke from y 11 to 17 with a dot above it at 7.5; the error glyph flips this,
            // with a stroke from 7 to 13 and a dot below at 16.5.
            p.drawLine(QPointF(c.x(), c.y() - 1), QPointF(c.x(), c.y() + 5));
            p.drawPoint(QPointF(c.x(), c.y() - 4.5));
            break;
        case AppMessageKind::Success: {
            drawCircle(p, ring);
            QPainterPath mark;
            mark.moveTo(c.x() - 4.5, c.y());
            mark.lineTo(c.x() - 1.5, c.y() + 3);
            mark.lineTo(c.x() + 4.5, c.y() - 3.5);
            p.drawPath(mark);
            break;
        }
        case AppMessageKind::Warning: {
            QPainterPath triangle;
            triangle.moveTo(12, 3);
            triangle.lineTo(22, 20.5);
            triangle.lineTo(2, 20.5);
            triangle.closeSubpath();
            p.drawPath(triangle);
            p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
            p.drawPoint(QPointF(12, 17));
            break;
        }
        case AppMessageKind::Error:
            drawCircle(p, ring);
            p.drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 1));
            p.drawPoint(QPointF(c.x(), c.y() + 4.5));
            break;
        case AppMessageKind::Question: {
            drawCircle(p, ring);
            QPainterPath hook;
            hook.moveTo(c.x() - 3, c.y() - 2.5);
            // Two cubic segments form the hook, ending at the centre's x at y 13.5, with the dot
            // below at 16.5 as in the error glyph.
            hook.cubicTo(c.x() - 3, c.y() - 6.5, c.x() + 3.5, c.y() - 6.5, c.x() + 3, c.y() - 2.5);
            hook.cubicTo(c.x() + 2.5, c.y() - 0.5, c.x(), c.y() - 0.5, c.x(), c.y() + 1.5);
            p.drawPath(hook);
            p.drawPoint(QPointF(c.x(), c.y() + 4.5));
            break;
        }
    }
    return pixmap;
}

constexpr int kMessageMinWidth = 320;

AppMessageDialog::AppMessageDialog(AppMessageKind kind, const QString& title, const QString& message,
                                   QList<AppMessageButton> buttons, QWidget* parent)
    : QDialog(parent), m_kind(kind) {
    setObjectName(QStringLiteral("appMessageDialog"));
    setModal(true);
    setWindowTitle(title);

    auto* icon = new QLabel(this);
    // The ratio is read once, at construction.
    icon->setPixmap(kindIcon(kind, devicePixelRatioF()));
    icon->setFixedSize(kIconSize, kIconSize);
    m_title = plainLabel(title, 20, this);
    m_title->setObjectName(QStringLiteral("appMessageTitle"));
    m_message = plainLabel(message, 13, this);
    m_message->setObjectName(QStringLiteral("appMessageText"));
    m_message->setMaximumWidth(kMessageMaxWidth);
    // A short message made a dialog so narrow that window managers cut its title.
    m_message->setMinimumWidth(kMessageMinWidth);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(icon, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_title, 1);

    // Our own row, not QDialogButtonBox: that one reorders buttons per platform.
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    buttonRow->addStretch(1);
    QPushButton* focused = nullptr;
    bool focusedByDefault = false;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const AppMessageButton& definition = buttons.at(i);
        auto* button = new QPushButton(definition.label, this);
        button->setFocusPolicy(Qt::StrongFocus);
        // With autoDefault, whichever button holds the focus answers Enter.
        button->setAutoDefault(true);
        ThemeStyle::setButtonVariant(
            button, definition.primary ? ThemeStyle::ButtonVariant::Filled : ThemeStyle::ButtonVariant::Text);
        // The index is captured by value, so each button reports its own position in the list it
        // was given.
        connect(button, &QPushButton::clicked, this, [this, i] {
            m_chosen = static_cast<int>(i);
            accept();
        });
        // The first keyboardDefault button wins even if a primary one came earlier; otherwise the
        // first primary or autofocus button wins. For buttons A (autofocus), B (primary), C
        // (keyboardDefault), C gets the focus; without C, A does.
        if (definition.keyboardDefault && !focusedByDefault) {
            focused = button;
            focusedByDefault = true;
        } else if (!focused && (definition.primary || definition.autofocus)) {
            focused = button;
        }
        // Chains Tab in list order, independent of creation or platform order.
        if (!m_buttons.isEmpty())
            QWidget::setTabOrder(m_buttons.last(), button);
        buttonRow->addWidget(button);
        m_buttons.append(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    layout->addLayout(titleRow);
    layout->addWidget(m_message);
    layout->addLayout(buttonRow);
    // The dialog takes its layout's size hint and cannot be resized, so the message width stays
    // between the minimum and 460.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Set only after every button exists, since a later keyboardDefault button can replace the
    // choice.
    if (focused)
        focused->setFocus(Qt::OtherFocusReason);
}
