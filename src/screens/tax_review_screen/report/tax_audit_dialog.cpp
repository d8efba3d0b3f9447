/*
 * Shows the tax audit trail in a modal dialog. When there are entries, it shows a list view whose
 * rows TaxAuditDelegate paints from the model's display text and SubtitleRole; when there are
 * none, it shows a centred label. An OK button accepts the dialog. The delegate's sizeHint
 * reserves the title plus the full two subtitle lines for every row, which lets the list use
 * uniform item sizes. On construction the dialog sizes itself from the parent's window, or else
 * from the primary screen.
 */
#include "screens/tax_review_screen/report/tax_audit_dialog.h"

#include <QApplication>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "screens/tax_review_screen/report/tax_audit_model.h"

namespace tax_review {

namespace {

constexpr int kIconSize = 20;
constexpr int kPadding = 8;
constexpr int kIconGap = 12;
// Caps the lines subtitleLines returns and also sets the height sizeHint reserves, so the two
// change together.
constexpr int kSubtitleLines = 2;

// A clock face with an arrow round it: the usual "history" mark.
void paintHistoryIcon(QPainter* painter, const QRect& box, const QColor& colour) {
    // Saved and restored so the antialiasing, pen and brush set here do not carry over into the
    // delegate's text drawing.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // For a 20 px box the face is inset 2.5 on every side, giving a 15 x 15 circle.
    const QRectF face = QRectF(box).adjusted(2.5, 2.5, -2.5, -2.5);
    // Qt angles are in sixteenths of a degree. The arc starts at 200 degrees and sweeps 300
    // counter-clockwise, which leaves a 60 degree gap where the arrow head sits.
    painter->drawArc(face, 200 * 16, 300 * 16);
    const QPointF centre = face.center();
    // The two hands: one straight up from the centre, one down and to the right.
    painter->drawLine(centre, centre + QPointF(0, -face.height() * 0.3));
    painter->drawLine(centre, centre + QPointF(face.width() * 0.22, face.height() * 0.15));
    // The arrow head where the arc begins, on the left.
    const QPointF tip(face.left() + 0.6, centre.y() + face.height() * 0.17);
    painter->drawLine(tip, tip + QPointF(-2.2, -2.4));
    painter->drawLine(tip, tip + QPointF(2.8, -1.2));
    painter->restore();
}

QFont titleFont(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont subtitleFont(const QFont& base) {
    // A step below the title; the theme's fonts are sized in pixels, so never by point size.
    QFont font = base;
    // QFontInfo gives the pixel size the font actually resolves to, even when the base was set in
    // points. A 16 px base gives qRound(14.4) = 14, a 12 px base gives 10.8 rounded to 11, and
    // anything smaller is held at 11.
    font.setPixelSize(std::max(11, qRound(QFontInfo(base).pixelSize() * 0.9)));
    return font;
}

}  // namespace

QStringList TaxAuditDelegate::subtitleLines(const QString& subtitle, const QFontMetrics& metrics, int width) {
    QString text = subtitle;
    // QTextLayout breaks lines at U+2028 but not at a plain newline, so the model's newline is
    // turned into one.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text);
    layout.setCacheEnabled(true);
    QTextOption wrapping;
    // A word wider than the width is broken mid-word instead of overflowing the row.
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        // The text ran out before the last allowed line, so a short subtitle yields a single line.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With kSubtitleLines at 2 this is the second line. Instead of the wrapped piece, it takes
        // everything from here on, flattens forced breaks to spaces and elides the result to the
        // width. No further lines are laid out.
        if (lines.size() == kSubtitleLines - 1) {
            // The last line shown takes the rest of the text, shortened.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        QString piece = text.mid(line.textStart(), line.textLength());
        // The forced break character ends the line it closes; it is removed so it is not drawn.
        piece.remove(QChar::LineSeparator);
        lines.append(piece);
    }
    // Reached after the early break as well, so the layout is always closed.
    layout.endLayout();
    // A subtitle that ends in its line break still shows its (empty) second line.
    if (text.endsWith(QChar::LineSeparator) && lines.size() < kSubtitleLines)
        lines.append(QString());
    return lines;
}

void TaxAuditDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The style draws only the item panel (hover or selection background). The text is cleared so
    // the style does not also paint the display text the delegate draws itself.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    // Rows are inset 8 px on the sides and 4 px top and bottom; sizeHint adds the same 8
    // vertically plus 1 for the divider.
    const QRect area = option.rect.adjusted(kPadding, kPadding / 2, -kPadding, -kPadding / 2);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QColor textColour = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QColor mutedColour = textColour;
    // The icon and the subtitle use the text colour at 70 % opacity.
    mutedColour.setAlphaF(0.7);

    // Centred vertically: an area 56 px high puts the 20 px icon 18 px below its top.
    const QRect icon(area.left(), area.top() + (area.height() - kIconSize) / 2, kIconSize, kIconSize);
    paintHistoryIcon(painter, icon, mutedColour);

    // QRect::right() is left + width - 1, so text starts 20 + 12 = 32 px from the area's left
    // edge.
    const int textLeft = icon.right() + 1 + kIconGap;
    // Held at 0 so a very narrow row gives empty elided text rather than a negative width.
    const int textWidth = std::max(0, area.right() - textLeft);
    const QFont title = titleFont(option.font);
    const QFont subtitle = subtitleFont(option.font);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics subtitleMetrics(subtitle);

    painter->save();
    int y = area.top();
    painter->setFont(title);
    painter->setPen(textColour);
    // The title is elided to one line in the available width.
    painter->drawText(
        QRect(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    y += titleMetrics.height();
    painter->setFont(subtitle);
    painter->setPen(mutedColour);
    const QStringList lines =
        subtitleLines(index.data(TaxAuditModel::SubtitleRole).toString(), subtitleMetrics, textWidth);
    // Each line is already fitted or elided by subtitleLines, so it is drawn as is, one subtitle
    // height below the last.
    for (const QString& line : lines) {
        painter->drawText(QRect(textLeft, y, textWidth, subtitleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, line);
        y += subtitleMetrics.height();
    }
    // The divider sits on the row's bottom pixel, the one extra pixel sizeHint adds, and is
    // skipped for the model's last row.
    if (index.row() + 1 < index.model()->rowCount()) {
        QColor divider = option.palette.color(QPalette::Mid);
        divider.setAlphaF(0.5);
        painter->setPen(QPen(divider, 1));
        painter->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(),
                          option.rect.bottom());
    }
    painter->restore();
}

// The height ignores the index, so every row is the same size. For example, a 17 px title and 15
// px subtitle lines give 17 + 30 + 8 + 1 = 56. The width simply echoes the option's rect.
QSize TaxAuditDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int height = QFontMetrics(titleFont(option.font)).height() +
                       kSubtitleLines * QFontMetrics(subtitleFont(option.font)).height() + kPadding + 1;
    return QSize(option.rect.width(), height);
}

TaxAuditDialog::TaxAuditDialog(QList<TaxReviewAuditEntry> entries, QWidget* parent) : QDialog(parent) {
    // Counted before the entries are moved into the model.
    const QString title = taxAuditTitle(entries.size());
    setWindowTitle(title);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(15);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    // Only one of the two views is built: with no entries listView() returns null, otherwise
    // emptyLabel() does.
    if (entries.isEmpty()) {
        m_empty = new QLabel(QStringLiteral("Nenhum registro de auditoria."), this);
        m_empty->setTextFormat(Qt::PlainText);
        m_empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_empty, 1);
    } else {
        m_list = new QListView(this);
        // The entries are moved into the model; the list owns both the model and the delegate.
        m_list->setModel(new TaxAuditModel(std::move(entries), m_list));
        m_list->setItemDelegate(new TaxAuditDelegate(m_list));
        m_list->setUniformItemSizes(true);
        // The list is read only and takes no focus, so keyboard focus stays on OK, the default
        // button that Enter presses.
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(m_list, 1);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    m_ok->setFocus(Qt::OtherFocusReason);

    // The content takes 90 % of the window's width (at most 900) and 75 % of its height
    // (at most 620).
    QRect area;
    // Without a parent, the primary screen's available area is used. If neither gives a valid
    // rect, the dialog keeps its default size.
    if (parent)
        area = parent->window()->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        resize(std::min(int(area.width() * 0.9), 900) + 24, std::min(int(area.height() * 0.75), 620) + 24);
}

}  // namespace tax_review
