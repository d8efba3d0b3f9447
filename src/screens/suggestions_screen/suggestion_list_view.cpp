/*
 * Shows suggestions as a scrolling list of painted tiles. SuggestionListModel holds the items and
 * an optional selected id, and exposes only the title for display and accessibility.
 * SuggestionTileDelegate reads each item straight from that model by row. It measures and paints
 * the tile: title with status badge, a two-line description preview, then date, likes and
 * comments. SuggestionListView wires the two together and turns off Qt's own selection, so the
 * highlight comes only from the model's selected id. It emits opened with the clicked item.
 * sizeHint and paint use the same fonts and spacings, so painted content fits the measured row.
 */
#include "screens/suggestions_screen/suggestion_list_view.h"

#include <QPainter>
#include <QPainterPath>

#include "screens/suggestions_screen/suggestion_board_texts.h"
#include "screens/suggestions_screen/suggestion_board_widgets.h"
#include "screens/suggestions_screen/suggestion_icons.h"

namespace {

// Inner margin of a tile on all four sides.
constexpr int kPadding = 9;
// Counted in each row's height and left empty below the tile.
constexpr int kGap = 6;  // between tiles

QFont sized(QFont font, int pixelSize, bool bold = false) {
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Icon and text; gives the width drawn.
int drawInfo(QPainter* p, const QPoint& at, SuggestionIcon icon, const QString& text, const QFont& font,
             const QColor& colour, int maxWidth, bool measureOnly = false) {
    // 17 pixels are the 13-pixel icon plus 4 pixels of space; the text is elided into what
    // remains, so a maxWidth of 200 leaves 183 for it. In measure-only mode the painter is never
    // touched.
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0, maxWidth - 17));
    const int width = 17 + metrics.horizontalAdvance(shown);
    if (measureOnly)
        return width;
    const int height = metrics.height();
    p->drawPixmap(at.x(), at.y() + (height - 13) / 2,
                  suggestionIconPixmap(icon, colour, 13, p->device()->devicePixelRatioF()));
    p->setFont(font);
    p->setPen(colour);
    p->drawText(QRect(at.x() + 17, at.y(), width - 17, height), Qt::AlignLeft | Qt::AlignVCenter, shown);
    return width;
}

}  // namespace

// The whole list is replaced, so a reset is used. The selection changes inside the same reset, so
// views never paint the new items with the old selected id.
void SuggestionListModel::setItems(const QList<PradelsoSuggestion>& items, std::optional<qint64> selectedId) {
    beginResetModel();
    m_items = items;
    m_selectedId = selectedId;
    endResetModel();
}

// Unchanged ids do nothing. Otherwise every row is announced as changed, since the previous and
// the new selected row are not looked up.
void SuggestionListModel::setSelectedId(std::optional<qint64> selectedId) {
    if (selectedId == m_selectedId)
        return;
    m_selectedId = selectedId;
    // An empty list would give index(-1), an invalid range, so no signal is sent.
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(static_cast<int>(m_items.size()) - 1));
}

int SuggestionListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant SuggestionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_items.at(index.row()).title;
    return {};
}

QSize SuggestionTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QFontMetrics title(sized(option.font, 13, true));
    const QFontMetrics body(sized(option.font, 12));
    const QFontMetrics info(sized(option.font, 11));
    // Mirrors paint's layout. It adds the title row, as tall as the title or the badge, whose
    // height is the 11-pixel info font plus 6. Then a 5-pixel gap and always two body lines, even
    // for short descriptions. Then a 7-pixel gap and the info row, at least 13 for its icons.
    // Padding goes above and below, and the gap is added on top.
    const int height = kPadding + std::max(title.height(), info.height() + 6) + 5 + 2 * body.height() + 7 +
                       std::max(info.height(), 13) + kPadding;
    return {option.rect.width(), height + kGap};
}

void SuggestionTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // Rows of any other model are left blank, as items are read through SuggestionListModel.
    const auto* model = qobject_cast<const SuggestionListModel*>(index.model());
    if (!model)
        return;
    const PradelsoSuggestion& item = model->at(index.row());
    const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(option.widget);
    const bool dark = isDarkPalette(palette);
    const bool selected = model->isSelectedRow(index.row());
    // The light muted grey reaches only about 4:1 on the selected tile's pink.
    const QColor muted =
        selected && !dark ? lerpColour(palette.textMuted, palette.text, 0.3) : palette.textMuted;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The tile leaves out the gap at the bottom. The half-pixel inset puts the 1-pixel border on
    // pixel centres, so antialiasing draws it sharp.
    const QRectF tile = QRectF(option.rect.adjusted(0, 0, 0, -kGap)).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = palette.border;
    if (selected) {
        border = suggestionAccent(false);
        p->setBrush(dark ? QColor(0x351214) : QColor(0xFFE4E6));
    } else {
        border.setAlphaF(0.75);
        p->setBrush(Qt::NoBrush);
    }
    p->setPen(QPen(border, 1));
    p->drawRoundedRect(tile, 8, 8);

    // Content area: padding on every side, with the gap also removed at the bottom.
    const QRect inner = option.rect.adjusted(kPadding, kPadding, -kPadding, -kGap - kPadding);
    const QFont titleFont = sized(option.font, 13, true);
    const QFont bodyFont = sized(option.font, 12);
    const QFont infoFont = sized(option.font, 11);
    const QFont badgeFont = sized(option.font, 11, true);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics bodyMetrics(bodyFont);
    const QFontMetrics badgeMetrics(badgeFont);

    // Title and badge.
    const int badgeWidth = badgeMetrics.horizontalAdvance(item.statusLabel) + 14 + 2;
    const int badgeHeight = badgeMetrics.height() + 6;
    const int rowHeight = std::max(titleMetrics.height(), badgeHeight);
    // The title gets what the badge and an 8-pixel space leave, never less than zero on narrow
    // tiles.
    const int titleWidth = std::max(0, inner.width() - badgeWidth - 8);
    p->setFont(titleFont);
    p->setPen(palette.text);
    p->drawText(QRect(inner.left(), inner.top(), titleWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(item.title, Qt::ElideRight, titleWidth));
    // QRect::right is left + width - 1, so the + 1 aligns the badge flush with the inner edge. The
    // badge is centred vertically within the title row.
    const QRectF badge(inner.right() - badgeWidth + 1, inner.top() + (rowHeight - badgeHeight) / 2.0,
                       badgeWidth, badgeHeight);
    p->setPen(QPen(dark ? QColor(0x7F1D1D) : QColor(0xFDA4AF), 1));
    p->setBrush(dark ? QColor(0x351214) : QColor(0xFFE4E6));
    // A radius of half the height rounds the ends into a pill.
    p->drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), badgeHeight / 2.0, badgeHeight / 2.0);
    p->setFont(badgeFont);
    p->setPen(suggestionAccent(dark));
    p->drawText(badge, Qt::AlignCenter, item.statusLabel);

    // The description as typed, markup included, in at most two lines.
    int y = inner.top() + rowHeight + 5;
    p->setFont(bodyFont);
    p->setPen(muted);
    const QStringList lines = descriptionLines(item.description, bodyMetrics, inner.width());
    for (int line = 0; line < lines.size(); ++line) {
        p->drawText(QRect(inner.left(), y + line * bodyMetrics.height(), inner.width(), bodyMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, lines.at(line));
    }
    // Always moves down two body lines, even when fewer were drawn, matching the height from
    // sizeHint.
    y += 2 * bodyMetrics.height() + 7;

    // Date on the left; likes and comments on the right, bare numbers.
    const QString likes = QString::number(item.likeCount);
    const QString comments = QString::number(item.commentCount);
    // Both counts are measured first so they can be right-aligned: comments at the far right,
    // likes 8 pixels to their left.
    const int commentsWidth = drawInfo(p, {}, SuggestionIcon::Comment, comments, infoFont, muted, 200, true);
    const int likesWidth = drawInfo(p, {}, SuggestionIcon::ThumbUp, likes, infoFont, muted, 200, true);
    const int right = inner.right() + 1;
    drawInfo(p, {right - commentsWidth, y}, SuggestionIcon::Comment, comments, infoFont, muted, 200);
    drawInfo(p, {right - commentsWidth - 8 - likesWidth, y}, SuggestionIcon::ThumbUp, likes, infoFont, muted,
             200);
    // The date gets what the counts leave, minus 16 pixels of spacing, and is elided to fit.
    drawInfo(p, {inner.left(), y}, SuggestionIcon::Clock, suggestionDateTimeLabel(item.createdAt), infoFont,
             muted, std::max(0, inner.width() - commentsWidth - likesWidth - 16));
    p->restore();
}

QStringList SuggestionTileDelegate::descriptionLines(const QString& description, const QFontMetrics& metrics,
                                                     int width) {
    QString text = description;
    // Turns "\r\n" and lone "\r" into "\n", so every kind of line break ends the first paragraph.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    const QString firstParagraph = firstBreak < 0 ? text : text.left(firstBreak);

    // As many whole words of the first line as fit; the rest of it goes on the second line.
    qsizetype cut = firstParagraph.size();
    // Moves the cut back to the last space before it until the prefix fits. When no space is found
    // after index 0, it drops one character at a time, so a single long word is split. For
    // example, if "buy more pens" and then "buy more" are too wide, the cut ends at 3, "buy".
    while (cut > 0 && metrics.horizontalAdvance(firstParagraph.left(cut)) > width) {
        const qsizetype blank = firstParagraph.lastIndexOf(QLatin1Char(' '), cut - 1);
        cut = blank > 0 ? blank : cut - 1;
    }
    QStringList lines{firstParagraph.left(cut)};
    // If the first paragraph overflowed, its trimmed remainder plus everything after it continues
    // on the second line. Otherwise the second line starts after the first break: "a b\nc" that
    // fits gives "c". No break and no overflow leaves nothing, and only one line is returned.
    QString rest = cut < firstParagraph.size()
                       ? firstParagraph.mid(cut).trimmed() + text.mid(firstParagraph.size())
                       : (firstBreak < 0 ? QString() : text.mid(firstBreak + 1));
    if (rest.isEmpty()) {
        return lines;
    }
    const qsizetype secondBreak = rest.indexOf(QLatin1Char('\n'));
    QString second = secondBreak < 0 ? rest : rest.left(secondBreak);
    // More text below the second line is cut as well.
    if (secondBreak >= 0 && !rest.mid(secondBreak + 1).trimmed().isEmpty()) {
        // The ellipsis is added before eliding, so it shows even when the second line itself fits
        // the width.
        second += QChar(0x2026);
    }
    lines.append(metrics.elidedText(second, Qt::ElideRight, width));
    return lines;
}

SuggestionListView::SuggestionListView(QWidget* parent)
    : QListView(parent), m_model(new SuggestionListModel(this)) {
    setModel(m_model);
    setItemDelegate(new SuggestionTileDelegate(this));
    // Qt's selection is off because the highlighted tile comes from the model's selected id.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    // Lays rows out again on resize, so tile widths and their elided text follow the viewport
    // width.
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setMouseTracking(true);
    // Only reports the click. The selected id is not changed here, so the highlight moves only
    // when setSelectedId or setItems is called.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit opened(m_model->at(index.row()));
    });
}
