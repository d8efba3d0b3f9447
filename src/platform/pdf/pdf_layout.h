#pragma once

#include <QByteArray>
#include <array>
#include <optional>
#include <vector>

#include "platform/pdf/pdf_block.h"

// The measuring pass of the page layout: blocks become flat lists of drawing operations at
// known positions, with no page yet. The painting pass (PdfDocument) only moves these lists
// onto pages. Internal to the layer.
namespace pdf_layout {

// Widths of the 256 WinAnsi bytes of one font, in points at size 1, and its vertical extent.
struct FontMetrics {
    std::array<double, 256> widths{};
    double ascent = 0.718;
    double descent = -0.207;

    double width(const char* bytes, qsizetype length, double size) const;
};

struct Fonts {
    FontMetrics regular;
    FontMetrics bold;
    const FontMetrics& of(bool isBold) const { return isBold ? bold : regular; }
};

// One line of text; `top` and `height` are its line box, `baseline` where the glyphs sit.
struct TextOp {
    double x = 0;
    double top = 0;
    double height = 0;
    double baseline = 0;
    double size = 0;
    bool bold = false;
    PdfColor color;
    double wordSpace = 0;
    QByteArray bytes;
};

// A rectangle, filled and/or stroked, with optional rounded corners.
struct RectOp {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::optional<PdfColor> fill;
    std::optional<PdfColor> stroke;
    double lineWidth = 0;
    double radius = 0;
};

// A measured block: its size and what to draw, relative to its top-left corner. Rectangles
// are drawn in order, then the texts over them.
struct Layout {
    double width = 0;
    double height = 0;
    std::vector<RectOp> rects;
    std::vector<TextOp> texts;

    void append(const Layout& other, double dx, double dy);
};

// A table measured at a width: its header row and its body rows, each a Layout of its own
// so that pages can break between rows.
struct TableLayout {
    std::optional<Layout> header;
    std::vector<Layout> rows;
};

class Layouter {
public:
    explicit Layouter(const Fonts& fonts) : m_fonts(fonts) {}

    // Measures `block` at `width`. `stretchHeight` makes a box at least that tall.
    Layout layout(const PdfBlock& block, double width, double stretchHeight = 0) const;
    TableLayout layoutTable(const PdfTable& table, double width) const;
    // The width the block needs so that nothing wraps but at explicit line breaks.
    double fitWidth(const PdfBlock& block) const;

    std::vector<double> columnWidths(const PdfTable& table, double width) const;

private:
    std::vector<double> rowWidths(const PdfBlock::Row& row, double width) const;
    struct Line {
        QByteArray bytes;
        double width = 0;
        int spaces = 0;
        bool endsParagraph = true;
    };

    std::vector<Line> wrap(const QString& text, const PdfTextStyle& style, double width) const;
    void placeLines(Layout& into, const std::vector<Line>& lines, const PdfTextStyle& style, PdfAlign align,
                    double x, double y, double width) const;
    double lineHeight(const PdfTextStyle& style) const { return style.size * style.lineHeight; }
    double widestLine(const QString& text, const PdfTextStyle& style) const;
    double widestWord(const QString& text, const PdfTextStyle& style) const;

    Layout layoutText(const PdfBlock::Text& text, double width) const;
    Layout layoutBox(const PdfBlock::Box& box, double width, double stretchHeight) const;
    Layout layoutRow(const PdfBlock::Row& row, double width) const;
    Layout layoutTableRow(const PdfTable& table, const QStringList& cells, const std::vector<double>& widths,
                          const PdfTextStyle& style, std::optional<PdfColor> fill) const;

    const Fonts& m_fonts;
};

// A piece taller than a page, indexed for cutting it into pages: finding a cut and the lines
// and shapes of one part look only at what lies near that part, so the work grows with the
// piece's lines rather than with its lines times its pages.
class CutIndex {
public:
    // `pageHeight`: the tallest part the piece is cut into (the page's body).
    CutIndex(const Layout& layout, double pageHeight);

    // Where the piece may be cut at or before `limit` (relative to its top, greater than
    // `start`) without cutting through a line of text. Returns `limit` itself when no line is
    // in the way, or when no cut avoids one.
    double safeCut(double start, double limit) const;
    // The texts whose top lies in [start, end) and the rectangles that reach into
    // [start, end), each in the layout's own order (indices into its lists).
    std::vector<std::size_t> textsIn(double start, double end) const;
    std::vector<std::size_t> rectsIn(double start, double end) const;

private:
    struct Span {
        double top = 0;
        double bottom = 0;
    };

    const Layout& m_layout;
    double m_pageHeight;
    std::vector<double> m_textTops;         // sorted
    std::vector<std::size_t> m_textsByTop;  // in the order of m_textTops
    std::vector<Span> m_lineSpans;          // overlapping lines merged, sorted
    std::vector<std::size_t> m_shortRects;  // at most a page tall, sorted by top
    std::vector<std::size_t> m_tallRects;
};

}  // namespace pdf_layout
