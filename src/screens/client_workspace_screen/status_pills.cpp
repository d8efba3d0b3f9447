/*
 * Paints the rounded pills and chips of the workspace bar. StatusPill draws everything itself in
 * paintEvent: a border, a fill, an optional mark, and a label that is cut with an ellipsis only
 * when it does not fit. Its colours, fonts and label area are worked out again on every paint.
 * sizeHint and labelArea share the same padding and gap constants, so the hint leaves just enough
 * room for the label. CertificatePill feeds a StatusPill from a computed certificate status and
 * emits clicked. MetricChip is a styled widget with two labels instead of a painted pill.
 */
#include "screens/client_workspace_screen/status_pills.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <cmath>

#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"

namespace {
constexpr int kPillHeight = 28;
constexpr int kPadding = 10;
constexpr int kGap = 6;
}  // namespace

StatusPill::StatusPill(QWidget* parent) : QWidget(parent) {
    // Maximum width lets a full row shrink the pill below its hint, and paintEvent then cuts the
    // label.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(kPillHeight);
}

void StatusPill::setLabel(const QString& label) {
    m_label = label;
    updateGeometry();
    update();
}

void StatusPill::setMark(MaterialIcon icon) {
    // The text overload clears m_markIcon, so the icon has to be stored after that call. Done in
    // the other order, markFont() would fall back to the label font.
    setMark(MaterialIcons::glyph(icon));
    m_markIcon = icon;
    updateGeometry();
}

void StatusPill::setMark(const QString& mark) {
    m_markIcon.reset();
    m_mark = mark;
    updateGeometry();
    update();
}

void StatusPill::setColours(std::optional<QColor> foreground, std::optional<QColor> background,
                            std::optional<QColor> border, qreal borderOpacity) {
    m_foreground = foreground;
    m_background = background;
    m_border = border;
    m_borderOpacity = borderOpacity;
    update();
}

QColor StatusPill::foreground() const {
    const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(this);
    if (!m_foreground)
        return palette.textMuted;
    // A dark text chosen for the light look (the clock) would vanish on the gray look's own
    // pill background: the gray look's text takes its place there.
    if (!m_background && palette.surfaceMuted.lightness() < 128 && m_foreground->lightness() < 128)
        return palette.text;
    return *m_foreground;
}

QColor StatusPill::background() const {
    return m_background.value_or(OvrinPradelsoPalette::of(this).surfaceMuted);
}

void StatusPill::setSemiBold(bool semiBold) {
    m_semiBold = semiBold;
    updateGeometry();
    update();
}

QFont StatusPill::labelFont() const {
    QFont f = font();
    if (m_semiBold)
        f.setWeight(QFont::DemiBold);
    return f;
}

QFont StatusPill::markFont() const {
    return m_markIcon ? MaterialIcons::font(16) : labelFont();
}

QSize StatusPill::sizeHint() const {
    // Fractional advances, rounded up: the rounded-down integer width made every label one
    // fraction of a pixel too wide for its own pill, and it was cut although the row had room.
    const QFontMetricsF metrics(labelFont());
    // Example with a mark: a label advance of 57.3 and a mark advance of 16.4 give 20 + 57.3 +
    // 16.4 + 6 = 99.7. That rounds up to 100, and the extra 1 makes 101. labelArea rounds the mark
    // up on its own, to 17, which leaves 101 - 20 - 23 = 58 ≥ 57.3, so the label is not cut.
    // Without the +1 it would have 57 and would be cut.
    qreal width = 2 * kPadding + metrics.horizontalAdvance(m_label);
    if (!m_mark.isEmpty())
        width += QFontMetricsF(markFont()).horizontalAdvance(m_mark) + kGap;
    return {static_cast<int>(std::ceil(width)) + 1, kPillHeight};
}

bool StatusPill::isLabelCut() const {
    // The area width is a whole number and the advance is fractional, so even a fraction of a
    // pixel short counts as cut.
    return labelArea().width() < QFontMetricsF(labelFont()).horizontalAdvance(m_label);
}

QRect StatusPill::labelArea() const {
    QRect area = rect().adjusted(kPadding, 0, -kPadding, 0);
    if (!m_mark.isEmpty())
        area.setLeft(area.left() +
                     static_cast<int>(std::ceil(QFontMetricsF(markFont()).horizontalAdvance(m_mark))) + kGap);
    return area;
}

QSize StatusPill::minimumSizeHint() const {
    // A pill never gets narrower than its padding plus 24 pixels of label.
    return {2 * kPadding + 24, kPillHeight};
}

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fg = foreground();
    QColor border = m_border.value_or(fg);
    // Only a border taken from the foreground gets the opacity. A border colour that was set
    // explicitly is drawn opaque.
    if (!m_border)
        border.setAlphaF(m_borderOpacity);
    // The half-pixel inset puts the 1-pixel pen on pixel centres so the outline is not clipped. A
    // radius of half the height gives fully round ends.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border, 1));
    painter.setBrush(background());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);

    painter.setFont(labelFont());
    painter.setPen(fg);
    const QFontMetrics metrics(labelFont());
    const QRect area = labelArea();
    if (!m_mark.isEmpty()) {
        painter.setFont(markFont());
        // The mark starts at the left padding. labelArea already begins after the mark's
        // rounded-up width plus the gap, so the two do not overlap.
        painter.drawText(rect().adjusted(kPadding, 0, -kPadding, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         m_mark);
        painter.setFont(labelFont());
    }
    // Cut only what does not fit: the row is full.
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                     isLabelCut() ? metrics.elidedText(m_label, Qt::ElideRight, area.width()) : m_label);
}

CertificatePill::CertificatePill(QWidget* parent) : StatusPill(parent) {
    setSemiBold(true);
    setCompact(false);
}

void CertificatePill::showStatus(const PradelsoCompany& company, const QDateTime& now) {
    m_status = certificateStatus(company, now);
    static const MaterialIcon marks[] = {MaterialIcon::VerifiedUser, MaterialIcon::Warning,
                                         MaterialIcon::ErrorOutline, MaterialIcon::HelpOutline};
    // The mark is picked by the tone's integer value, so the tone's order has to match these four
    // marks.
    setMark(marks[static_cast<int>(m_status.tone)]);
    setLabel(m_status.label);
    // No explicit border is given, so the border is the status foreground at 0.38 opacity.
    setColours(m_status.foreground(), m_status.background(), std::nullopt, 0.38);
    setToolTip(
        plainToolTip(QStringLiteral("%1\nClique para atualizar o certificado.").arg(m_status.tooltip)));
}

void CertificatePill::setClickable(bool clickable) {
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CertificatePill::setCompact(bool) {
    // No cap: the label ends in a date, and a date never loses its year. The summary row
    // scrolls sideways when it is full.
}

void CertificatePill::mouseReleaseEvent(QMouseEvent* event) {
    // It emits only for a left-button release inside the pill, so a press that is dragged off the
    // pill and released does not fire.
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    StatusPill::mouseReleaseEvent(event);
}

MetricChip::MetricChip(const QString& label, const QColor& tint, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("metricChip"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(28);
    m_value = new QLabel(QStringLiteral("0"), this);
    m_value->setObjectName(QStringLiteral("metricChipValue"));
    m_value->setTextFormat(Qt::PlainText);
    QFont bold = m_value->font();
    bold.setBold(true);
    m_value->setFont(bold);
    auto* caption = new QLabel(label, this);
    caption->setObjectName(QStringLiteral("metricChipCaption"));
    caption->setTextFormat(Qt::PlainText);
    // Its own light tint and dark ink in the light theme; in the gray one the tint only shades
    // the raised surface, under the palette's light texts.
    ThemeStyle::setThemedStyleSheet(this, [tint](const OvrinPradelsoPalette& palette) {
        const bool dark = isDark(palette);
        // In the gray theme the fill stays close to surfaceMuted and takes only a 0.05 share of
        // the tint. The light theme uses the tint itself.
        const QColor fill = dark ? lerpColour(palette.surfaceMuted, tint, 0.05) : tint;
        // A border radius of 14px is half the fixed height of 28, which gives the chip round ends.
        return QStringLiteral(
                   "#metricChip { background-color: %1; border: 1px solid %2; border-radius: 14px; }"
                   "QLabel { background: transparent; border: none; }"
                   "QLabel#metricChipValue { color: %3; }"
                   "QLabel#metricChipCaption { color: %4; font-size: 11px; }")
            .arg(fill.name(), dark ? palette.border.name() : QStringLiteral("#D0D9E8"),
                 dark ? palette.text.name() : QStringLiteral("#1D2939"),
                 dark ? palette.textMuted.name() : QStringLiteral("#475467"));
    });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(4);
    layout->addWidget(m_value);
    layout->addWidget(caption);
}

void MetricChip::setValue(qsizetype value) {
    m_value->setText(QString::number(value));
}
QString MetricChip::valueText() const {
    return m_value->text();
}
