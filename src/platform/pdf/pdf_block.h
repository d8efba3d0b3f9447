#pragma once

#include <QString>
#include <memory>
#include <variant>
#include <vector>

#include "platform/pdf/pdf_style.h"
#include "platform/pdf/pdf_table.h"

class PdfBlock;

struct PdfRowItem;

// How a row places its items: `gap` between items; with `wrap`, items that do not fit on
// the line go on the next one, `lineGap` below it (tiles).
struct PdfRowOptions {
    double gap = 0;
    bool wrap = false;
    double lineGap = 0;
    PdfVerticalAlign align = PdfVerticalAlign::Top;
};

// One piece of a page: a paragraph, a spacer, a rule, a box round a column of blocks, a row
// of blocks side by side, or a table. Blocks are small values that share their content, so
// they copy cheaply; build them with the factory functions and hand them to a PdfDocument.
//
// At the top level of a document a block other than a table moves whole to the next page
// when it does not fit; one taller than a whole page is split between its lines.
class PdfBlock {
public:
    struct Text {
        QString text;
        PdfTextStyle style;
    };
    struct Spacer {
        double height = 0;
    };
    struct Rule {
        double thickness = 0.8;
        PdfColor color;
    };
    struct Box {
        PdfBoxStyle style;
        std::vector<PdfBlock> children;
    };
    struct Row {
        std::vector<PdfRowItem> items;
        PdfRowOptions options;
    };
    using Content = std::variant<Text, Spacer, Rule, Box, Row, PdfTable>;

    // A paragraph; "\n" breaks a line, words wrap at the available width.
    static PdfBlock text(QString text, PdfTextStyle style);
    static PdfBlock spacer(double height);
    // A horizontal line across the available width, `thickness` tall.
    static PdfBlock rule(double thickness, PdfColor color);
    static PdfBlock box(PdfBoxStyle style, std::vector<PdfBlock> children);
    // Blocks one under the other, with no frame.
    static PdfBlock column(std::vector<PdfBlock> children);
    static PdfBlock row(std::vector<PdfRowItem> items, PdfRowOptions options = {});
    static PdfBlock table(PdfTable table);

    // At the top level: keep this block on the same page as the next one that is not a
    // spacer (a section title with its table's header and first row).
    PdfBlock keepWithNext() const;
    bool keepsWithNext() const { return m_keepWithNext; }

    const Content& content() const { return *m_content; }

private:
    explicit PdfBlock(Content content);

    std::shared_ptr<const Content> m_content;
    bool m_keepWithNext = false;
};

struct PdfRowItem {
    PdfBlock block;
    PdfWidth width = PdfWidth::flex();
};
