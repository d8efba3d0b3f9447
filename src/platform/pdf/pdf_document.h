#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/app_error.h"
#include "platform/pdf/pdf_block.h"
#include "platform/pdf/pdf_style.h"

enum class PdfOrientation { Portrait, Landscape };

// Portrait dimensions; the orientation turns them.
struct PdfPageSize {
    double width = 595.276;
    double height = 841.89;

    static constexpr PdfPageSize a4() { return {595.276, 841.89}; }
};

enum class PdfHeaderRepeat {
    EveryPage,      // drawn at the top of every page, above the body; one taller than half
                    // the room between the margins and the footer goes first in the body instead
    FirstPageOnly,  // the first block of the body
};

// A document of flowing blocks on pages of one size, drawn with the standard Helvetica and
// Helvetica-Bold (WinAnsi, not embedded) through libharu.
//
//     PdfDocument document;
//     document.setPage(PdfPageSize::a4(), PdfOrientation::Landscape);
//     document.setMargins({18, 16, 18, 18});
//     document.setHeader(header, PdfHeaderRepeat::EveryPage);
//     document.setFooter([](int page, int count) { return footerRow(page, count); });
//     document.addBlock(PdfBlock::table(table));
//     Result<QByteArray> pdf = document.render();
//
// render() lays everything out first, so the footer is given the page count, then paints.
// No text fails it: a justified line that would need more word spacing than libharu takes
// is left-aligned, a line longer than libharu's longest string goes out in pieces, and a
// title is cut to that length with "…".
// A failure gives "Nao foi possivel montar o PDF." with libharu's code as the detail, and no
// bytes. Each render owns its own libharu document: build and render on a worker thread
// (QtConcurrent) with a document no other thread touches.
class PdfDocument {
public:
    // Builds the footer of page `page` (from 1) of `pageCount`. Called once per page while
    // painting, and once beforehand with large numbers to reserve the footer's height.
    using FooterBuilder = std::function<PdfBlock(int page, int pageCount)>;

    void setPage(PdfPageSize size, PdfOrientation orientation);
    void setMargins(PdfEdges margins) { m_margins = margins; }
    void setHeader(PdfBlock header, PdfHeaderRepeat repeat);
    // The footer sits on the bottom margin of every page, `gapAbove` below the body.
    void setFooter(FooterBuilder footer, double gapAbove = 6);
    void setTitle(QString title) { m_title = std::move(title); }
    void addBlock(PdfBlock block) { m_blocks.push_back(std::move(block)); }

    double pageWidth() const { return m_pageWidth; }
    double pageHeight() const { return m_pageHeight; }
    // The width blocks are laid out at: the page less the left and right margins.
    double contentWidth() const { return m_pageWidth - m_margins.horizontal(); }

    Result<QByteArray> render() const;

private:
    double m_pageWidth = PdfPageSize::a4().width;
    double m_pageHeight = PdfPageSize::a4().height;
    PdfEdges m_margins = PdfEdges::all(18);
    std::optional<PdfBlock> m_header;
    PdfHeaderRepeat m_headerRepeat = PdfHeaderRepeat::EveryPage;
    FooterBuilder m_footer;
    double m_footerGap = 6;
    QString m_title;
    std::vector<PdfBlock> m_blocks;
};
