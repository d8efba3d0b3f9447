/*
 * Factory functions for PdfBlock: each wraps its content in one shared, immutable Content, so
 * copies of a block share it. A column is a box with a default style.
 */
#include "platform/pdf/pdf_block.h"

PdfBlock::PdfBlock(Content content) : m_content(std::make_shared<const Content>(std::move(content))) {}

PdfBlock PdfBlock::text(QString text, PdfTextStyle style) {
    return PdfBlock(Text{std::move(text), style});
}

PdfBlock PdfBlock::spacer(double height) {
    return PdfBlock(Spacer{height});
}

PdfBlock PdfBlock::rule(double thickness, PdfColor color) {
    return PdfBlock(Rule{thickness, color});
}

PdfBlock PdfBlock::box(PdfBoxStyle style, std::vector<PdfBlock> children) {
    return PdfBlock(Box{style, std::move(children)});
}

PdfBlock PdfBlock::column(std::vector<PdfBlock> children) {
    return box({}, std::move(children));
}

PdfBlock PdfBlock::row(std::vector<PdfRowItem> items, PdfRowOptions options) {
    return PdfBlock(Row{std::move(items), options});
}

PdfBlock PdfBlock::table(PdfTable table) {
    return PdfBlock(std::move(table));
}

// Only the flag differs in the copy; it shares m_content with this block, which stays unchanged.
PdfBlock PdfBlock::keepWithNext() const {
    PdfBlock copy = *this;
    copy.m_keepWithNext = true;
    return copy;
}
