/*
 * Turns PdfBlocks into flat lists of positioned rectangles and text runs (Layout), measured with
 * per-byte glyph widths of the WinAnsi bytes, and indexes a laid-out body so it can be cut into
 * pages. Layouter::layout dispatches on the kind of block: text is wrapped into lines and then
 * placed, boxes stack their children, rows share their width among items through rowWidths, and
 * tables get column widths from columnWidths and one Layout per row. Each child is laid out at its
 * own origin and shifted into its parent by Layout::append, so coordinates run from the outer
 * layout's top-left with y growing downward. CutIndex sorts texts by top and rectangles by y so
 * that safeCut can find a cut that splits no line and textsIn and rectsIn can pick what falls on
 * one page.
 */
#include "platform/pdf/pdf_layout.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "platform/pdf/win_ansi.h"

namespace pdf_layout {

namespace {

// Tolerance for comparing widths and positions, so that rounding in sums of glyph widths neither
// pushes a fitting word to the next line nor moves a text across a cut.
constexpr double epsilon = 1e-6;
// The least width an item or a column is given for its text when the content wants more:
// about ten characters at the reports' sizes (6 to 8 points), so that a squeezed text still
// reads as words rather than one character per line.
constexpr double readableWidth = 48;
// libharu refuses a wider word spacing.
constexpr double maxWordSpace = 300;

// Takes up to `excess` from the widths of `items`, each giving the same share of what it has
// above its floor. Returns the part of `excess` they could not give.
double shrinkTowardFloors(std::vector<double>& widths, const std::vector<double>& floors,
                          const std::vector<std::size_t>& items, double excess) {
    // Nothing to take. Example: widths {100, 60}, floors {48, 48}, excess 20: slack is 52 + 12 =
    // 64, the first gives 52 * 20 / 64 = 16.25, the second 3.75, and 0 is returned.
    if (excess <= epsilon)
        return 0;
    double slack = 0;
    for (std::size_t index : items)
        slack += std::max(0.0, widths[index] - floors[index]);
    // Every item is already at or below its floor, so the whole excess goes back to the caller.
    if (slack <= 0)
        return excess;
    // When the slack is smaller than the excess, each item drops exactly to its floor and the rest
    // is returned.
    const double taken = std::min(excess, slack);
    for (std::size_t index : items)
        widths[index] -= std::max(0.0, widths[index] - floors[index]) * taken / slack;
    return excess - taken;
}

// When even the floors are wider than `total`, each item gets its share of `total`.
void scaleDownTo(std::vector<double>& widths, double total) {
    const double sum = std::accumulate(widths.begin(), widths.end(), 0.0);
    // Example: widths {60, 40} and total 80 scale by 0.8 to {48, 32}; widths already within the
    // total, or all zero, are left as they are.
    if (sum > total + epsilon && sum > 0) {
        for (double& width : widths)
            width *= total / sum;
    }
}

// Calls `visit` with each paragraph of `text`: "\n", "\r\n" and "\r" end one.
template <typename Visit>
void forEachParagraph(const QString& text, Visit&& visit) {
    const QStringView view(text);
    qsizetype start = 0;
    // The index runs one past the end so the last paragraph is visited too: "a\n" gives "a" and an
    // empty paragraph, and empty text gives one empty paragraph.
    for (qsizetype index = 0; index <= view.size(); ++index) {
        if (index == view.size() || view[index] == u'\n' || view[index] == u'\r') {
            visit(view.mid(start, index - start));
            // "\r\n" is stepped over as one break, so it does not yield an empty paragraph between
            // the two characters.
            if (index + 1 < view.size() && view[index] == u'\r' && view[index + 1] == u'\n')
                ++index;
            start = index + 1;
        }
    }
}

// Calls `visit(begin, length)` with each run of bytes between blanks.
template <typename Visit>
void forEachWord(const QByteArray& bytes, Visit&& visit) {
    const qsizetype size = bytes.size();
    qsizetype index = 0;
    // Only the space byte separates words: leading, trailing and repeated spaces give no empty
    // words, and other blanks such as tabs stay inside words.
    while (index < size) {
        while (index < size && bytes[index] == ' ')
            ++index;
        const qsizetype begin = index;
        while (index < size && bytes[index] != ' ')
            ++index;
        if (index > begin)
            visit(begin, index - begin);
    }
}

}  // namespace

// The widths table holds advances per unit of font size, so the sum is scaled by `size`; the cast
// keeps bytes above 127 from indexing with a negative number.
double FontMetrics::width(const char* bytes, qsizetype length, double size) const {
    double sum = 0;
    for (qsizetype index = 0; index < length; ++index)
        sum += widths[static_cast<unsigned char>(bytes[index])];
    return sum * size;
}

// Only the operations are copied and shifted; this layout's own width and height are left for the
// caller to set.
void Layout::append(const Layout& other, double dx, double dy) {
    rects.reserve(rects.size() + other.rects.size());
    for (RectOp rect : other.rects) {
        rect.x += dx;
        rect.y += dy;
        rects.push_back(rect);
    }
    texts.reserve(texts.size() + other.texts.size());
    for (TextOp text : other.texts) {
        text.x += dx;
        text.top += dy;
        text.baseline += dy;
        texts.push_back(std::move(text));
    }
}

// Greedy wrapping: a word joins the current line if it fits after one space, otherwise it opens a
// new line. Line widths include the spaces, `spaces` counts the gaps for justification, and the
// last line of each paragraph is marked endsParagraph.
std::vector<Layouter::Line> Layouter::wrap(const QString& text, const PdfTextStyle& style,
                                           double width) const {
    const FontMetrics& metrics = m_fonts.of(style.bold);
    const double size = style.size;
    // Unwrapped text keeps each paragraph on one line; layoutText may then shrink it.
    if (!style.wrap)
        width = std::numeric_limits<double>::infinity();
    const double spaceWidth = metrics.widths[' '] * size;
    std::vector<Line> lines;
    forEachParagraph(text, [&](QStringView paragraph) {
        const QByteArray bytes = toWinAnsi(paragraph);
        Line current;
        bool empty = true;
        auto finish = [&](bool endsParagraph) {
            current.endsParagraph = endsParagraph;
            lines.push_back(std::move(current));
            current = Line{};
            empty = true;
        };
        forEachWord(bytes, [&](qsizetype begin, qsizetype length) {
            const char* word = bytes.constData() + begin;
            const double wordWidth = metrics.width(word, length, size);
            // Example: width 100, a line of 60, a space of 3 and a word of 30 give 93, which fits,
            // so the line becomes 93 wide with one more space.
            if (!empty && current.width + spaceWidth + wordWidth <= width + epsilon) {
                current.bytes.append(' ');
                current.bytes.append(word, length);
                current.width += spaceWidth + wordWidth;
                ++current.spaces;
                return;
            }
            // The full line is closed as not ending its paragraph, so it may still be justified.
            if (!empty)
                finish(false);
            if (wordWidth <= width + epsilon) {
                current.bytes = QByteArray(word, length);
                current.width = wordWidth;
                empty = false;
                return;
            }
            // A word wider than the line is cut between characters, at least one per line.
            for (qsizetype index = 0; index < length; ++index) {
                const double charWidth = metrics.widths[static_cast<unsigned char>(word[index])] * size;
                if (!empty && current.width + charWidth > width + epsilon)
                    finish(false);
                current.bytes.append(word[index]);
                current.width += charWidth;
                empty = false;
            }
        });
        // Closed even when the paragraph had no words, so a blank paragraph still adds an empty
        // line that takes height.
        finish(true);
    });
    return lines;
}

// Lines stack downward from `y`, one lineHeight apart, each placed within [x, x + width]; an empty
// line adds no TextOp but still takes its height.
void Layouter::placeLines(Layout& into, const std::vector<Line>& lines, const PdfTextStyle& style,
                          PdfAlign align, double x, double y, double width) const {
    const FontMetrics& metrics = m_fonts.of(style.bold);
    const double height = lineHeight(style);
    const double glyphHeight = (metrics.ascent - metrics.descent) * style.size;
    // Centres the glyph box (ascent to descent) in the line height and puts the baseline one
    // ascent below that box's top. Example: height 10, size 8, ascent 0.7, descent -0.2: the box
    // is 7.2 high and the baseline 1.4 + 5.6 = 7.0 below the top.
    const double baselineOffset = (height - glyphHeight) / 2 + metrics.ascent * style.size;
    into.texts.reserve(into.texts.size() + lines.size());
    double top = y;
    for (const Line& line : lines) {
        if (!line.bytes.isEmpty()) {
            TextOp op;
            op.x = x;
            switch (align) {
                case PdfAlign::Left:
                    break;
                case PdfAlign::Right:
                    op.x += width - line.width;
                    break;
                case PdfAlign::Center:
                    op.x += (width - line.width) / 2;
                    break;
                case PdfAlign::Justify:
                    // The last line of a paragraph and a line with no spaces stay left-aligned.
                    // Example: width 200 and a line of 170 with 3 spaces give a word spacing of 10
                    // added at each space.
                    if (!line.endsParagraph && line.spaces > 0 && width > line.width) {
                        // A line that would need more (a long word after a few short ones,
                        // cut to the width) stays left-aligned.
                        const double spread = (width - line.width) / line.spaces;
                        if (spread <= maxWordSpace)
                            op.wordSpace = spread;
                    }
                    break;
            }
            op.top = top;
            op.height = height;
            op.baseline = top + baselineOffset;
            op.size = style.size;
            op.bold = style.bold;
            op.color = style.color;
            op.bytes = line.bytes;
            into.texts.push_back(std::move(op));
        }
        top += height;
    }
}

// Widths each paragraph would take on one line, with one space between words, as wrap measures
// them; fitWidth relies on this to pick a width at which wrap never breaks the text.
double Layouter::widestLine(const QString& text, const PdfTextStyle& style) const {
    const FontMetrics& metrics = m_fonts.of(style.bold);
    double widest = 0;
    forEachParagraph(text, [&](QStringView paragraph) {
        // Blanks collapse as they do when wrapping.
        const QByteArray bytes = toWinAnsi(paragraph);
        double width = 0;
        bool first = true;
        forEachWord(bytes, [&](qsizetype begin, qsizetype length) {
            if (!first)
                width += metrics.widths[' '] * style.size;
            width += metrics.width(bytes.constData() + begin, length, style.size);
            first = false;
        });
        widest = std::max(widest, width);
    });
    return widest;
}

// The widest single word: the least width at which wrap never has to cut a word between
// characters.
double Layouter::widestWord(const QString& text, const PdfTextStyle& style) const {
    const FontMetrics& metrics = m_fonts.of(style.bold);
    double widest = 0;
    forEachParagraph(text, [&](QStringView paragraph) {
        const QByteArray bytes = toWinAnsi(paragraph);
        forEachWord(bytes, [&](qsizetype begin, qsizetype length) {
            widest = std::max(widest, metrics.width(bytes.constData() + begin, length, style.size));
        });
    });
    return widest;
}

// Only boxes use stretchHeight; every other kind ignores it. A negative width is treated as zero.
Layout Layouter::layout(const PdfBlock& block, double width, double stretchHeight) const {
    width = std::max(0.0, width);
    return std::visit(
        [&](const auto& content) -> Layout {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, PdfBlock::Text>) {
                return layoutText(content, width);
            } else if constexpr (std::is_same_v<T, PdfBlock::Spacer>) {
                Layout spacer;
                spacer.width = width;
                spacer.height = std::max(0.0, content.height);
                return spacer;
            } else if constexpr (std::is_same_v<T, PdfBlock::Rule>) {
                Layout rule;
                rule.width = width;
                rule.height = std::max(0.0, content.thickness);
                // A rule is one filled rectangle of its thickness across the whole width, with no
                // border.
                rule.rects.push_back(RectOp{0, 0, width, rule.height, content.color, std::nullopt, 0, 0});
                return rule;
            } else if constexpr (std::is_same_v<T, PdfBlock::Box>) {
                return layoutBox(content, width, stretchHeight);
            } else if constexpr (std::is_same_v<T, PdfBlock::Row>) {
                return layoutRow(content, width);
            } else {
                // A table inside another block moves as one piece.
                TableLayout table = layoutTable(content, width);
                Layout whole;
                whole.width = width;
                if (table.header) {
                    whole.append(*table.header, 0, 0);
                    whole.height = table.header->height;
                }
                for (const Layout& row : table.rows) {
                    whole.append(row, 0, whole.height);
                    whole.height += row.height;
                }
                return whole;
            }
        },
        block.content());
}

Layout Layouter::layoutText(const PdfBlock::Text& text, double width) const {
    Layout result;
    PdfTextStyle style = text.style;
    std::vector<Line> lines = wrap(text.text, style, width);
    // Shrinking applies only to unwrapped text; at width 0 it would scale the size to zero, so it
    // is skipped.
    if (style.shrinkToFit && !style.wrap && width > 0) {
        double widest = 0;
        for (const Line& line : lines)
            widest = std::max(widest, line.width);
        // Widths grow in proportion to the size, so one pass at the scaled size fits.
        if (widest > width + epsilon) {
            // Example: a widest line of 150 at size 8 in width 120 gives size 6.4, and the line
            // then measures 120.
            style.size *= width / widest;
            lines = wrap(text.text, style, width);
        }
    }
    placeLines(result, lines, style, style.align, 0, 0, width);
    result.width = width;
    // Every line counts, empty ones included.
    result.height = static_cast<double>(lines.size()) * lineHeight(style);
    return result;
}

// Children stack at the inner width with no gap between them. The box is as tall as the largest of
// its content plus padding, its minHeight and the stretch height, and its fill and border
// rectangle comes before the content's rectangles.
Layout Layouter::layoutBox(const PdfBlock::Box& box, double width, double stretchHeight) const {
    const PdfBoxStyle& style = box.style;
    const double innerWidth = std::max(0.0, width - style.padding.horizontal());
    Layout content;
    for (const PdfBlock& child : box.children) {
        Layout measured = layout(child, innerWidth);
        content.append(measured, 0, content.height);
        content.height += measured.height;
    }
    Layout result;
    result.width = width;
    result.height = std::max({content.height + style.padding.vertical(), style.minHeight, stretchHeight});
    const bool drawsBorder = style.border && style.borderWidth > 0;
    if (style.fill || drawsBorder) {
        result.rects.push_back(RectOp{0, 0, width, result.height, style.fill,
                                      drawsBorder ? style.border : std::nullopt, style.borderWidth,
                                      style.radius});
    }
    // Example: a box of height 60, content of 30 and vertical padding of 10 leave 20 spare, so
    // centring moves the content down by 10 below the top padding.
    const double extra = result.height - content.height - style.padding.vertical();
    double offset = style.padding.top;
    if (style.contentAlign == PdfVerticalAlign::Center)
        offset += extra / 2;
    if (style.contentAlign == PdfVerticalAlign::Bottom)
        offset += extra;
    result.append(content, style.padding.left, offset);
    return result;
}

std::vector<double> Layouter::rowWidths(const PdfBlock::Row& row, double width) const {
    const PdfRowOptions& options = row.options;
    const std::size_t count = row.items.size();
    std::vector<double> widths(count, 0);
    // In a wrapping row each item keeps its fixed width or its content's width capped at the row
    // width, flexible items included; layoutRow then breaks the items into lines.
    if (options.wrap) {
        for (std::size_t index = 0; index < count; ++index) {
            const PdfRowItem& item = row.items[index];
            widths[index] = item.width.kind == PdfWidth::Kind::Fixed ? std::max(0.0, item.width.value)
                                                                     : std::min(width, fitWidth(item.block));
        }
        return widths;
    }

    // The room is the width left once the gaps between items are taken out.
    const double gaps = count > 1 ? options.gap * static_cast<double>(count - 1) : 0;
    const double room = std::max(0.0, width - gaps);
    std::vector<double> floors(count, 0);
    std::vector<std::size_t> fixed, fitted, flexible;
    double taken = 0;
    double fixedWidth = 0;
    double flexWeights = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const PdfRowItem& item = row.items[index];
        if (item.width.kind == PdfWidth::Kind::Fixed) {
            widths[index] = std::max(0.0, item.width.value);
            fixed.push_back(index);
            fixedWidth += widths[index];
        } else if (item.width.kind == PdfWidth::Kind::Fit) {
            widths[index] = std::min(width, fitWidth(item.block));
            fitted.push_back(index);
        } else {
            flexWeights += std::max(0.0, item.width.value);
            flexible.push_back(index);
            continue;
        }
        // A fixed or fitted item may later shrink to this floor: the readable width, or its own
        // width when that is smaller.
        floors[index] = std::min(widths[index], readableWidth);
        taken += widths[index];
    }

    // A flexible item needs its content's width, up to an even share of the room beside the
    // fixed items; fitted items give up their width first to leave it that.
    const std::size_t sharing = fitted.size() + flexible.size();
    // Example: room 500, fixed items of 100, and two fitted plus two flexible items share 400 / 4
    // = 100 each, never less than the readable width.
    const double share =
        sharing > 0 ? std::max(readableWidth, (room - fixedWidth) / static_cast<double>(sharing)) : 0;
    std::vector<double> needs(count, 0);
    double needed = 0;
    for (std::size_t index : flexible) {
        // A flexible item of zero weight needs nothing and ends up with no width.
        if (row.items[index].width.value > 0)
            needs[index] = std::min(fitWidth(row.items[index].block), share);
        needed += needs[index];
    }
    // Everything fits: the flexible items split what is left by weight, so 300 free with weights 1
    // and 2 gives 100 and 200; with no weight the rest stays empty.
    if (taken + needed <= room + epsilon) {
        const double free = std::max(0.0, room - taken);
        for (std::size_t index : flexible) {
            if (flexWeights > 0)
                widths[index] = free * std::max(0.0, row.items[index].width.value) / flexWeights;
        }
        return widths;
    }
    // Too little room: the flexible items take just what they need, and the widths shrink toward
    // their floors with fitted items first, then flexible, then fixed ones.
    for (std::size_t index : flexible) {
        widths[index] = needs[index];
        floors[index] = std::min(needs[index], readableWidth);
    }
    double excess = taken + needed - room;
    excess = shrinkTowardFloors(widths, floors, fitted, excess);
    excess = shrinkTowardFloors(widths, floors, flexible, excess);
    excess = shrinkTowardFloors(widths, floors, fixed, excess);
    // Even the floors do not fit, so every width is scaled down in proportion.
    if (excess > epsilon)
        scaleDownTo(widths, room);
    return widths;
}

Layout Layouter::layoutRow(const PdfBlock::Row& row, double width) const {
    const PdfRowOptions& options = row.options;
    const std::size_t count = row.items.size();
    const std::vector<double> widths = rowWidths(row, width);

    // Lines of items: one line unless wrapping.
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t lineStart = 0;
    double x = 0;
    // `x` includes the gap after each item. Example: width 200, gap 10, widths 80, 80, 80: after
    // two items x is 180, and 180 + 80 > 200 starts a new line at the third.
    for (std::size_t index = 0; index < count; ++index) {
        if (options.wrap && index > lineStart && x + widths[index] > width + epsilon) {
            lines.emplace_back(lineStart, index);
            lineStart = index;
            x = 0;
        }
        x += widths[index] + options.gap;
    }
    // A row with no items gets no lines and a height of 0.
    if (lineStart < count)
        lines.emplace_back(lineStart, count);

    Layout result;
    result.width = width;
    for (std::size_t lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        const auto [begin, end] = lines[lineIndex];
        std::vector<Layout> items;
        double lineHeight = 0;
        for (std::size_t index = begin; index < end; ++index) {
            items.push_back(layout(row.items[index].block, widths[index]));
            lineHeight = std::max(lineHeight, items.back().height);
        }
        // Shorter items are laid out again with the line height as their stretch height; only
        // boxes grow to it.
        if (options.align == PdfVerticalAlign::Stretch) {
            for (std::size_t index = begin; index < end; ++index) {
                Layout& item = items[index - begin];
                if (item.height < lineHeight)
                    item = layout(row.items[index].block, widths[index], lineHeight);
            }
        }
        // lineGap goes between lines only, never above the first.
        if (lineIndex > 0)
            result.height += options.lineGap;
        double itemX = 0;
        for (std::size_t index = begin; index < end; ++index) {
            const Layout& item = items[index - begin];
            double dy = 0;
            if (options.align == PdfVerticalAlign::Center)
                dy = (lineHeight - item.height) / 2;
            if (options.align == PdfVerticalAlign::Bottom)
                dy = lineHeight - item.height;
            result.append(item, itemX, result.height + dy);
            itemX += widths[index] + options.gap;
        }
        result.height += lineHeight;
    }
    return result;
}

// The width at which a block lays out without wrapping its text; spacers and rules need none and
// give 0.
double Layouter::fitWidth(const PdfBlock& block) const {
    return std::visit(
        [&](const auto& content) -> double {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, PdfBlock::Text>) {
                // A hair more than measured, so that the same text never wraps at this width.
                return widestLine(content.text, content.style) + 0.01;
            } else if constexpr (std::is_same_v<T, PdfBlock::Box>) {
                double widest = 0;
                for (const PdfBlock& child : content.children)
                    widest = std::max(widest, fitWidth(child));
                return widest + content.style.padding.horizontal();
            } else if constexpr (std::is_same_v<T, PdfBlock::Row>) {
                double sum = 0;
                for (const PdfRowItem& item : content.items) {
                    sum += item.width.kind == PdfWidth::Kind::Fixed ? item.width.value : fitWidth(item.block);
                }
                if (content.items.size() > 1)
                    sum += content.options.gap * static_cast<double>(content.items.size() - 1);
                return sum;
            } else if constexpr (std::is_same_v<T, PdfTable>) {
                double sum = 0;
                for (std::size_t column = 0; column < content.columns.size(); ++column) {
                    double widest = content.showHeader
                                        ? widestLine(content.columns[column].title, content.headerStyle)
                                        : 0;
                    for (const QStringList& row : content.rows) {
                        if (static_cast<qsizetype>(column) < row.size()) {
                            widest = std::max(widest, widestLine(row[column], content.bodyStyle));
                        }
                    }
                    // The same padding and extra hair as columnWidths adds, so the table laid out
                    // at this width keeps each cell on one line.
                    sum += widest + content.cellPadding.horizontal() + 0.01;
                }
                return sum;
            } else {
                return 0.0;
            }
        },
        block.content());
}

// Columns with a positive fraction take that share of the width; the others are fitted to their
// content in what is left.
std::vector<double> Layouter::columnWidths(const PdfTable& table, double width) const {
    const std::size_t count = table.columns.size();
    std::vector<double> widths(count, 0);
    double fractions = 0;
    std::vector<std::size_t> fitted, shared;
    for (std::size_t column = 0; column < count; ++column) {
        const double fraction = table.columns[column].fraction;
        if (fraction > 0) {
            fractions += fraction;
            shared.push_back(column);
        } else {
            fitted.push_back(column);
        }
    }
    // Fractions are taken relative to their sum: fractions 1 and 3 at width 400 give 100 and 300.
    if (fitted.empty()) {
        for (std::size_t column = 0; column < count; ++column) {
            widths[column] = width * table.columns[column].fraction / fractions;
        }
        return widths;
    }

    // The content's widths: on one line (natural) and at its longest word (least).
    const double padding = table.cellPadding.horizontal();
    std::vector<double> natural(count, 0), least(count, 0);
    for (std::size_t column : fitted) {
        if (table.showHeader) {
            natural[column] = widestLine(table.columns[column].title, table.headerStyle);
            least[column] = widestWord(table.columns[column].title, table.headerStyle);
        }
        for (const QStringList& row : table.rows) {
            if (static_cast<qsizetype>(column) >= row.size())
                continue;
            natural[column] = std::max(natural[column], widestLine(row[column], table.bodyStyle));
            least[column] = std::max(least[column], widestWord(row[column], table.bodyStyle));
        }
        // Both measures include the cell padding, so they are whole column widths.
        natural[column] += padding + 0.01;
        least[column] += padding + 0.01;
    }

    // No column is left narrower than a readable width, or its content when that is less:
    // fractions that leave no room for the other columns are scaled down.
    std::vector<double> floors(count, 0);
    double fittedFloors = 0;
    for (std::size_t column : fitted) {
        // Example: with padding 8, a column whose content measures 30 gets a floor of 30, and one
        // of 200 gets 8 + 48 = 56.
        floors[column] = std::min(natural[column], padding + readableWidth);
        least[column] = std::max(least[column], floors[column]);
        fittedFloors += floors[column];
    }
    double free = width;
    for (std::size_t column : shared) {
        // Each fraction is capped at 1 but not divided by the sum here, so the shared columns may
        // ask for more than the width.
        widths[column] = width * std::min(1.0, table.columns[column].fraction);
        floors[column] = std::min(widths[column], padding + readableWidth);
        free -= widths[column];
    }
    // The shared columns give up width so the fitted ones can have their floors, and what is left
    // is measured again.
    if (free < fittedFloors) {
        shrinkTowardFloors(widths, floors, shared, fittedFloors - free);
        free = width;
        for (std::size_t column : shared)
            free -= widths[column];
    }
    free = std::max(0.0, free);

    double naturalSum = 0, leastSum = 0;
    for (std::size_t column : fitted) {
        naturalSum += natural[column];
        leastSum += least[column];
    }
    // Naturals include the padding, so naturalSum is above zero here. Example: free 300 with
    // naturals 100 and 50 shares the spare 150 as 2 to 1, giving 200 and 100.
    if (naturalSum <= free) {
        // Room for everything on one line: the spare width goes by content.
        for (std::size_t column : fitted)
            widths[column] = natural[column] + (free - naturalSum) * natural[column] / naturalSum;
    } else if (leastSum <= free) {
        // Each column gets its least width plus the spare in proportion to how much more it wants;
        // naturalSum > free ≥ leastSum here, so the divisor is never zero. Example: least 40 and
        // 60, natural 140 and 100, free 200 give about 111.4 and 88.6.
        for (std::size_t column : fitted) {
            widths[column] = least[column] +
                             (free - leastSum) * (natural[column] - least[column]) / (naturalSum - leastSum);
        }
    } else {
        for (std::size_t column : fitted)
            widths[column] = least[column];
        shrinkTowardFloors(widths, floors, fitted, leastSum - free);
    }
    // Floors and capped fractions may still exceed the width; this brings the total back to it.
    scaleDownTo(widths, width);
    return widths;
}

// Each cell wraps at its column width less the padding; a missing cell is empty text and cells
// beyond the columns are ignored. The row is as tall as its tallest cell, at least one line, plus
// the padding; the fill comes first, then each cell's border rectangle.
Layout Layouter::layoutTableRow(const PdfTable& table, const QStringList& cells,
                                const std::vector<double>& widths, const PdfTextStyle& style,
                                std::optional<PdfColor> fill) const {
    const std::size_t count = table.columns.size();
    const PdfEdges& padding = table.cellPadding;
    std::vector<std::vector<Line>> lines(count);
    double contentHeight = lineHeight(style);
    static const QString empty;
    for (std::size_t column = 0; column < count; ++column) {
        const QString& text = static_cast<qsizetype>(column) < cells.size() ? cells[column] : empty;
        lines[column] = wrap(text, style, widths[column] - padding.horizontal());
        contentHeight =
            std::max(contentHeight, static_cast<double>(lines[column].size()) * lineHeight(style));
    }
    Layout row;
    row.width = std::accumulate(widths.begin(), widths.end(), 0.0);
    row.height = contentHeight + padding.vertical();
    if (fill)
        row.rects.push_back(RectOp{0, 0, row.width, row.height, fill, std::nullopt, 0, 0});
    double x = 0;
    for (std::size_t column = 0; column < count; ++column) {
        if (table.borderWidth > 0) {
            row.rects.push_back(RectOp{x, 0, widths[column], row.height, std::nullopt, table.borderColor,
                                       table.borderWidth, 0});
        }
        placeLines(row, lines[column], style, table.columns[column].align, x + padding.left, padding.top,
                   widths[column] - padding.horizontal());
        x += widths[column];
    }
    return row;
}

TableLayout Layouter::layoutTable(const PdfTable& table, double width) const {
    TableLayout result;
    if (table.columns.empty())
        return result;
    const std::vector<double> widths = columnWidths(table, width);
    if (table.showHeader) {
        QStringList titles;
        for (const PdfTableColumn& column : table.columns)
            titles.append(column.title);
        result.header = layoutTableRow(table, titles, widths, table.headerStyle, table.headerFill);
    }
    result.rows.reserve(table.rows.size());
    for (std::size_t index = 0; index < table.rows.size(); ++index) {
        // The second, fourth and later odd-indexed rows take alternateFill when one is set; all
        // others take bodyFill.
        const std::optional<PdfColor> fill =
            (index % 2 == 1 && table.alternateFill) ? table.alternateFill : table.bodyFill;
        result.rows.push_back(layoutTableRow(table, table.rows[index], widths, table.bodyStyle, fill));
    }
    return result;
}

// Text indices are sorted by top, stably so ties keep layout order, with a parallel list of tops
// for binary search. Rectangles no taller than a page go into a list sorted by y; taller ones are
// checked one by one in rectsIn.
CutIndex::CutIndex(const Layout& layout, double pageHeight) : m_layout(layout), m_pageHeight(pageHeight) {
    const std::vector<TextOp>& texts = layout.texts;
    m_textsByTop.resize(texts.size());
    std::iota(m_textsByTop.begin(), m_textsByTop.end(), std::size_t{0});
    std::stable_sort(m_textsByTop.begin(), m_textsByTop.end(),
                     [&](std::size_t left, std::size_t right) { return texts[left].top < texts[right].top; });
    m_textTops.reserve(texts.size());
    for (std::size_t index : m_textsByTop) {
        const TextOp& text = texts[index];
        m_textTops.push_back(text.top);
        // A cut strictly inside a line's box cuts the line; lines that overlap block as one.
        if (!m_lineSpans.empty() && text.top + epsilon < m_lineSpans.back().bottom - epsilon) {
            m_lineSpans.back().bottom = std::max(m_lineSpans.back().bottom, text.top + text.height);
        } else {
            m_lineSpans.push_back(Span{text.top, text.top + text.height});
        }
    }
    for (std::size_t index = 0; index < layout.rects.size(); ++index)
        (layout.rects[index].height <= pageHeight ? m_shortRects : m_tallRects).push_back(index);
    std::stable_sort(m_shortRects.begin(), m_shortRects.end(), [&](std::size_t left, std::size_t right) {
        return layout.rects[left].y < layout.rects[right].y;
    });
}

// Spans are sorted by top as built, so upper_bound finds the first span starting at or after the
// limit and the one before it is the candidate.
double CutIndex::safeCut(double start, double limit) const {
    // The last span that begins before the limit is the only one that may hold it.
    auto after = std::upper_bound(m_lineSpans.begin(), m_lineSpans.end(), limit - epsilon,
                                  [](double value, const Span& span) { return value <= span.top; });
    if (after == m_lineSpans.begin())
        return limit;
    const Span& span = *std::prev(after);
    // No line crosses the limit, so the cut can go there.
    if (!(span.top < limit - epsilon && span.bottom > limit + epsilon))
        return limit;
    // Example: start 0, limit 800 and a line spanning 795–805 give a cut at 795. A span beginning
    // at the start is taller than the part, and moving to its top would make no progress, so the
    // limit is kept and the line is cut.
    return span.top <= start + epsilon ? limit : span.top;
}

std::vector<std::size_t> CutIndex::textsIn(double start, double end) const {
    // A text belongs to the part its top falls in, from start up to but not including end; sorting
    // the found indices restores layout order.
    const auto first = std::lower_bound(m_textTops.begin(), m_textTops.end(), start - epsilon);
    const auto last = std::lower_bound(first, m_textTops.end(), end - epsilon);
    std::vector<std::size_t> found(m_textsByTop.begin() + (first - m_textTops.begin()),
                                   m_textsByTop.begin() + (last - m_textTops.begin()));
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::size_t> CutIndex::rectsIn(double start, double end) const {
    const std::vector<RectOp>& rects = m_layout.rects;
    auto reaches = [&](std::size_t index) {
        // Touching edges count, so a rectangle on a boundary is listed for both parts.
        return !(rects[index].y + rects[index].height < start || rects[index].y > end);
    };
    std::vector<std::size_t> found;
    for (std::size_t index : m_tallRects) {
        if (reaches(index))
            found.push_back(index);
    }
    // A short rectangle that reaches the part begins at most a page above it.
    auto first = std::lower_bound(m_shortRects.begin(), m_shortRects.end(), start - m_pageHeight,
                                  [&](std::size_t index, double value) { return rects[index].y < value; });
    for (; first != m_shortRects.end() && rects[*first].y <= end; ++first) {
        if (reaches(*first))
            found.push_back(*first);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace pdf_layout
