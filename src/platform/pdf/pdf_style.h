#pragma once

#include <cstdint>
#include <optional>

// Value types shared by the page-layout layer. Every length is in PDF points (1/72 inch);
// y grows downwards from the top of whatever contains the block.

struct PdfColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    // 0xRRGGBB, as the colours are written in the reports: PdfColor::rgb(0x0F766E).
    static constexpr PdfColor rgb(std::uint32_t value) {
        return {static_cast<std::uint8_t>((value >> 16) & 0xFF),
                static_cast<std::uint8_t>((value >> 8) & 0xFF), static_cast<std::uint8_t>(value & 0xFF)};
    }
    friend bool operator==(const PdfColor&, const PdfColor&) = default;
};

enum class PdfAlign { Left, Center, Right, Justify };

// How the items of a row sit in the row's height. Stretch makes every box item as tall as
// the tallest item (equal-height cards).
enum class PdfVerticalAlign { Top, Center, Bottom, Stretch };

struct PdfEdges {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    static constexpr PdfEdges all(double value) { return {value, value, value, value}; }
    static constexpr PdfEdges symmetric(double horizontal, double vertical) {
        return {horizontal, vertical, horizontal, vertical};
    }
    double horizontal() const { return left + right; }
    double vertical() const { return top + bottom; }
};

// Text in the standard Helvetica (or Helvetica-Bold). `lineHeight` is a factor of `size`.
// Justify spreads every line of a paragraph but its last and those ended by a line break.
// Without `wrap`, lines break only at "\n" and may run past their width (a word in a badge
// narrower than the word), placed by the alignment; with `shrinkToFit` too, a text with a line
// wider than its width is set at the size at which that line just fits.
struct PdfTextStyle {
    double size = 8;
    bool bold = false;
    PdfColor color{};
    PdfAlign align = PdfAlign::Left;
    double lineHeight = 1.2;
    bool wrap = true;
    bool shrinkToFit = false;

    PdfTextStyle withAlign(PdfAlign value) const {
        PdfTextStyle copy = *this;
        copy.align = value;
        return copy;
    }
    PdfTextStyle withoutWrap() const {
        PdfTextStyle copy = *this;
        copy.wrap = false;
        return copy;
    }
    // One line, made smaller where it would not fit (a brand name in its badge).
    PdfTextStyle shrunkToFit() const {
        PdfTextStyle copy = *this;
        copy.wrap = false;
        copy.shrinkToFit = true;
        return copy;
    }
};

// The frame of a box: nothing is drawn for an absent fill or border, or a border of width 0.
// `minHeight` makes a box at least that tall (a 44 x 44 badge); `contentAlign` places the
// children inside the extra height.
struct PdfBoxStyle {
    std::optional<PdfColor> fill;
    std::optional<PdfColor> border;
    double borderWidth = 0.5;
    double radius = 0;
    PdfEdges padding{};
    double minHeight = 0;
    PdfVerticalAlign contentAlign = PdfVerticalAlign::Top;
};

// The width an item takes in a row: a fixed width, a share of the width left over by the
// fixed and fitted items, or the width its content needs without wrapping. When they do not
// fit side by side, fitted items narrow first (their text wraps) so that each flexible item
// keeps its content's width up to an even share of the row; then the flexible and the fixed
// ones narrow, none below about ten characters while the row has room for that.
struct PdfWidth {
    enum class Kind { Fixed, Flex, Fit };
    Kind kind = Kind::Flex;
    double value = 1;

    static constexpr PdfWidth fixed(double points) { return {Kind::Fixed, points}; }
    static constexpr PdfWidth flex(double weight = 1) { return {Kind::Flex, weight}; }
    static constexpr PdfWidth fit() { return {Kind::Fit, 0}; }
};
