#include "platform/pdf/pdf_document.h"

#include <hpdf.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <variant>

#include "platform/pdf/pdf_layout.h"
#include "platform/pdf/win_ansi.h"

using pdf_layout::Layout;
using pdf_layout::TableLayout;

namespace {

constexpr double epsilon = 1e-6;
// The least body height a page must keep once the header and footer are placed.
constexpr double minimumBodyHeight = 12;
// libharu refuses a string longer than HPDF_LIMIT_MAX_STRING_LEN bytes.
constexpr qsizetype maxStringBytes = HPDF_LIMIT_MAX_STRING_LEN;

AppError renderFailure(QString detail) {
    return AppError::storage(QStringLiteral("Nao foi possivel montar o PDF."), std::move(detail));
}

// libharu reports through this handler and then returns the code from the failing call; we
// keep the first code and stop at the next check. Nothing jumps out of the library.
struct HpdfErrors {
    HPDF_STATUS error = HPDF_OK;
    HPDF_STATUS detail = 0;
};

void HPDF_STDCALL recordHpdfError(HPDF_STATUS error, HPDF_STATUS detail, void* userData) {
    auto* errors = static_cast<HpdfErrors*>(userData);
    if (errors->error == HPDF_OK) {
        errors->error = error;
        errors->detail = detail;
    }
}

// The document's title in the encoding of PDF text strings, cut with "…" to the longest
// string libharu takes.
QByteArray documentTitle(const QString& title) {
    QByteArray bytes = toPdfDocEncoding(title);
    if (bytes.size() > maxStringBytes) {
        bytes.truncate(maxStringBytes - 1);
        bytes.append(pdfDocEllipsis);
    }
    return bytes;
}

AppError hpdfFailure(const HpdfErrors& errors) {
    return renderFailure(QStringLiteral("libharu 0x%1 (detalhe %2)")
                             .arg(static_cast<qulonglong>(errors.error), 4, 16, QLatin1Char('0'))
                             .arg(static_cast<qulonglong>(errors.detail)));
}

struct HpdfDocFree {
    void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};
using HpdfDocPtr = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, HpdfDocFree>;

pdf_layout::FontMetrics readMetrics(HPDF_Font font) {
    pdf_layout::FontMetrics metrics;
    for (int value = 1; value < 256; ++value) {
        const HPDF_BYTE byte = static_cast<HPDF_BYTE>(value);
        metrics.widths[value] = static_cast<double>(HPDF_Font_TextWidth(font, &byte, 1).width) / 1000.0;
    }
    metrics.ascent = HPDF_Font_GetAscent(font) / 1000.0;
    metrics.descent = HPDF_Font_GetDescent(font) / 1000.0;
    return metrics;
}

// Where each measured piece goes: its page, its top on the page, and which part of it
// (from `start` to `end`, in the piece's own coordinates) shows there.
struct Placement {
    const Layout* layout = nullptr;
    int page = 0;
    double y = 0;
    double start = 0;
    double end = 0;
    const pdf_layout::CutIndex* index = nullptr;  // for a piece cut into parts
};

class Paginator {
public:
    Paginator(double bodyTop, double bodyBottom)
        : m_bodyTop(bodyTop), m_bodyBottom(bodyBottom), m_y(bodyTop) {}

    int pageCount() const { return m_page + 1; }
    bool pageEmpty() const { return m_pageEmpty; }
    bool firstPage() const { return m_page == 0; }
    double room() const { return m_bodyBottom - m_y; }
    double bodyHeight() const { return m_bodyBottom - m_bodyTop; }
    std::vector<Placement>& placements() { return m_placements; }

    // A new page, with `header` (a table's header row) on top when it leaves room below.
    void newPage(const Layout* header = nullptr) {
        ++m_page;
        m_y = m_bodyTop;
        if (header && header->height < bodyHeight() - minimumBodyHeight)
            place(*header, 0, header->height);
        m_pageEmpty = true;
    }

    void place(const Layout& layout, double start, double end, const pdf_layout::CutIndex* index = nullptr) {
        m_placements.push_back(Placement{&layout, m_page, m_y, start, end, index});
        m_y += end - start;
        m_pageEmpty = false;
    }

    // Places a piece whole, on the next page when it does not fit here; one taller than a
    // page is cut between its lines of text, and `header` repeats on every page it reaches.
    void placeFlowing(const Layout& layout, const Layout* header) {
        const double repeated = header ? header->height : 0;
        double start = 0;
        const pdf_layout::CutIndex* index = nullptr;
        while (true) {
            if (layout.height - start <= room() + epsilon) {
                place(layout, start, layout.height, index);
                return;
            }
            if (start == 0 && !m_pageEmpty && layout.height <= bodyHeight() - repeated + epsilon) {
                newPage(header);
                continue;
            }
            if (room() < minimumBodyHeight && !m_pageEmpty) {
                newPage(header);
                continue;
            }
            // Always some progress: the room on a fresh page is at least minimumBodyHeight.
            if (!index)
                index = &m_cutIndexes.emplace_back(layout, bodyHeight());
            const double cut = index->safeCut(start, start + std::max(room(), minimumBodyHeight));
            place(layout, start, cut, index);
            start = cut;
            newPage(header);
        }
    }

private:
    double m_bodyTop;
    double m_bodyBottom;
    double m_y;
    int m_page = 0;
    bool m_pageEmpty = true;
    std::vector<Placement> m_placements;
    std::deque<pdf_layout::CutIndex> m_cutIndexes;  // stable addresses for the placements
};

using Measured = std::variant<Layout, TableLayout>;

bool isSpacer(const PdfBlock& block) {
    return std::holds_alternative<PdfBlock::Spacer>(block.content());
}

// How much of a piece must go on the same page as a block kept with it.
double leadHeight(const Measured& measured) {
    if (const auto* layout = std::get_if<Layout>(&measured))
        return layout->height;
    const auto& table = std::get<TableLayout>(measured);
    double height = table.header ? table.header->height : 0;
    if (!table.rows.empty())
        height += table.rows.front().height;
    return height;
}

// Cuts the body into pages: a table breaks between rows and repeats its header row; any
// other piece moves whole to the next page unless it is taller than a page.
void paginate(const std::vector<PdfBlock>& body, const std::vector<Measured>& measured,
              Paginator& paginator) {
    for (std::size_t index = 0; index < body.size(); ++index) {
        const PdfBlock& block = body[index];
        if (isSpacer(block) && paginator.pageEmpty() && !paginator.firstPage())
            continue;
        if (block.keepsWithNext() && !paginator.pageEmpty()) {
            // This block, the spacers after it and the start of the next piece go together.
            double together = leadHeight(measured[index]);
            std::size_t next = index + 1;
            while (next < body.size()) {
                together += leadHeight(measured[next]);
                if (!isSpacer(body[next]) && !body[next].keepsWithNext())
                    break;
                ++next;
            }
            if (together > paginator.room() + epsilon && together <= paginator.bodyHeight())
                paginator.newPage();
        }
        if (const auto* layout = std::get_if<Layout>(&measured[index])) {
            if (isSpacer(block) && layout->height > paginator.room()) {
                paginator.newPage();
                continue;
            }
            paginator.placeFlowing(*layout, nullptr);
            continue;
        }
        const auto& table = std::get<TableLayout>(measured[index]);
        const Layout* header = table.header ? &*table.header : nullptr;
        const double lead = std::min(leadHeight(measured[index]), paginator.bodyHeight());
        if (lead > paginator.room() + epsilon && !paginator.pageEmpty())
            paginator.newPage();
        if (header)
            paginator.place(*header, 0, header->height);
        for (const Layout& row : table.rows)
            paginator.placeFlowing(row, header);
    }
}

class HpdfPainter {
public:
    HpdfPainter(HPDF_Page page, double pageWidth, double pageHeight, HPDF_Font regular, HPDF_Font bold)
        : m_page(page), m_pageWidth(pageWidth), m_pageHeight(pageHeight), m_regular(regular), m_bold(bold) {}

    // Paints the part of `layout` from `start` to `end` with its top-left corner at (dx, dy)
    // in page coordinates measured from the top. A part of a cut piece clips its shapes; a
    // text line is painted on the page that holds its top, so each line shows exactly once.
    // `index`, given for a piece cut into parts, finds what the part holds.
    void paint(const Layout& layout, double dx, double dy, double start, double end,
               const pdf_layout::CutIndex* index = nullptr) {
        const bool clipped = start > epsilon || end < layout.height - epsilon;
        const bool indexed = clipped && index;
        if (!layout.rects.empty()) {
            if (clipped) {
                HPDF_Page_GSave(m_page);
                HPDF_Page_Rectangle(m_page, 0, pdfY(dy + end), m_pageWidth, end - start);
                HPDF_Page_Clip(m_page);
                HPDF_Page_EndPath(m_page);
            }
            if (indexed) {
                for (std::size_t at : index->rectsIn(start, end))
                    paintRect(layout.rects[at], dx, dy);
            } else {
                for (const pdf_layout::RectOp& rect : layout.rects) {
                    if (clipped && (rect.y + rect.height < start || rect.y > end))
                        continue;
                    paintRect(rect, dx, dy);
                }
            }
            if (clipped)
                HPDF_Page_GRestore(m_page);
        }
        TextState state;
        if (indexed) {
            for (std::size_t at : index->textsIn(start, end))
                paintText(layout.texts[at], dx, dy, state);
        } else {
            for (const pdf_layout::TextOp& text : layout.texts) {
                if (clipped && (text.top < start - epsilon || text.top >= end - epsilon))
                    continue;
                paintText(text, dx, dy, state);
            }
        }
        if (state.inText) {
            if (state.wordSpace != 0)
                HPDF_Page_SetWordSpace(m_page, 0);
            HPDF_Page_EndText(m_page);
        }
    }

private:
    // What the text object of one paint has set, so that each operator is written only when
    // it changes.
    struct TextState {
        bool inText = false;
        bool fontSet = false;
        bool bold = false;
        double size = 0;
        std::optional<PdfColor> color;
        double wordSpace = 0;
    };

    void paintText(const pdf_layout::TextOp& text, double dx, double dy, TextState& state) {
        if (!state.inText) {
            HPDF_Page_BeginText(m_page);
            state.inText = true;
        }
        if (!state.fontSet || state.bold != text.bold || state.size != text.size) {
            HPDF_Page_SetFontAndSize(m_page, text.bold ? m_bold : m_regular,
                                     static_cast<HPDF_REAL>(text.size));
            state.fontSet = true;
            state.bold = text.bold;
            state.size = text.size;
        }
        if (state.color != text.color) {
            setFill(text.color);
            state.color = text.color;
        }
        if (state.wordSpace != text.wordSpace) {
            HPDF_Page_SetWordSpace(m_page, static_cast<HPDF_REAL>(text.wordSpace));
            state.wordSpace = text.wordSpace;
        }
        const QByteArray& bytes = text.bytes;
        const HPDF_REAL x = static_cast<HPDF_REAL>(dx + text.x);
        const HPDF_REAL y = pdfY(dy + text.baseline);
        if (bytes.size() <= maxStringBytes) {
            HPDF_Page_TextOut(m_page, x, y, bytes.constData());
            return;
        }
        // libharu takes no longer string: the rest follows in pieces, each shown where the
        // one before it ended.
        HPDF_Page_TextOut(m_page, x, y, bytes.first(maxStringBytes).constData());
        for (qsizetype from = maxStringBytes; from < bytes.size(); from += maxStringBytes)
            HPDF_Page_ShowText(m_page,
                               bytes.sliced(from, std::min(maxStringBytes, bytes.size() - from)).constData());
    }

    HPDF_REAL pdfY(double topDown) const { return static_cast<HPDF_REAL>(m_pageHeight - topDown); }

    void setFill(PdfColor color) {
        HPDF_Page_SetRGBFill(m_page, color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f);
    }

    void paintRect(const pdf_layout::RectOp& rect, double dx, double dy) {
        const bool stroke = rect.stroke && rect.lineWidth > 0;
        if (!rect.fill && !stroke)
            return;
        if (rect.fill)
            setFill(*rect.fill);
        if (stroke) {
            HPDF_Page_SetRGBStroke(m_page, rect.stroke->red / 255.0f, rect.stroke->green / 255.0f,
                                   rect.stroke->blue / 255.0f);
            HPDF_Page_SetLineWidth(m_page, static_cast<HPDF_REAL>(rect.lineWidth));
        }
        const double x = dx + rect.x;
        const double bottom = m_pageHeight - (dy + rect.y + rect.height);
        const double radius = std::min({rect.radius, rect.width / 2, rect.height / 2});
        if (radius > 0) {
            roundedRectangle(x, bottom, rect.width, rect.height, radius);
        } else {
            HPDF_Page_Rectangle(m_page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(bottom),
                                static_cast<HPDF_REAL>(rect.width), static_cast<HPDF_REAL>(rect.height));
        }
        if (rect.fill && stroke) {
            HPDF_Page_FillStroke(m_page);
        } else if (rect.fill) {
            HPDF_Page_Fill(m_page);
        } else {
            HPDF_Page_Stroke(m_page);
        }
    }

    // Four quarter circles as cubic Bézier curves.
    void roundedRectangle(double x, double y, double width, double height, double radius) {
        const double k = 0.5523 * radius;
        auto r = [](double value) { return static_cast<HPDF_REAL>(value); };
        const double right = x + width;
        const double top = y + height;
        HPDF_Page_MoveTo(m_page, r(x + radius), r(y));
        HPDF_Page_LineTo(m_page, r(right - radius), r(y));
        HPDF_Page_CurveTo(m_page, r(right - radius + k), r(y), r(right), r(y + radius - k), r(right),
                          r(y + radius));
        HPDF_Page_LineTo(m_page, r(right), r(top - radius));
        HPDF_Page_CurveTo(m_page, r(right), r(top - radius + k), r(right - radius + k), r(top),
                          r(right - radius), r(top));
        HPDF_Page_LineTo(m_page, r(x + radius), r(top));
        HPDF_Page_CurveTo(m_page, r(x + radius - k), r(top), r(x), r(top - radius + k), r(x),
                          r(top - radius));
        HPDF_Page_LineTo(m_page, r(x), r(y + radius));
        HPDF_Page_CurveTo(m_page, r(x), r(y + radius - k), r(x + radius - k), r(y), r(x + radius), r(y));
        HPDF_Page_ClosePath(m_page);
    }

    HPDF_Page m_page;
    double m_pageWidth;
    double m_pageHeight;
    HPDF_Font m_regular;
    HPDF_Font m_bold;
};

}  // namespace

void PdfDocument::setPage(PdfPageSize size, PdfOrientation orientation) {
    const bool landscape = orientation == PdfOrientation::Landscape;
    const double shorter = std::min(size.width, size.height);
    const double longer = std::max(size.width, size.height);
    m_pageWidth = landscape ? longer : shorter;
    m_pageHeight = landscape ? shorter : longer;
}

void PdfDocument::setHeader(PdfBlock header, PdfHeaderRepeat repeat) {
    m_header = std::move(header);
    m_headerRepeat = repeat;
}

void PdfDocument::setFooter(FooterBuilder footer, double gapAbove) {
    m_footer = std::move(footer);
    m_footerGap = gapAbove;
}

Result<QByteArray> PdfDocument::render() const {
    HpdfErrors errors;
    HpdfDocPtr doc(HPDF_New(recordHpdfError, &errors));
    if (!doc)
        return fail(renderFailure(QStringLiteral("libharu: documento nao criado")));
    HPDF_SetCompressionMode(doc.get(), HPDF_COMP_ALL);
    if (!m_title.isEmpty())
        HPDF_SetInfoAttr(doc.get(), HPDF_INFO_TITLE, documentTitle(m_title).constData());
    HPDF_Font regular = HPDF_GetFont(doc.get(), "Helvetica", "WinAnsiEncoding");
    HPDF_Font bold = HPDF_GetFont(doc.get(), "Helvetica-Bold", "WinAnsiEncoding");
    if (!regular || !bold || errors.error != HPDF_OK)
        return fail(hpdfFailure(errors));

    // First pass: measure everything and cut the body into pages.
    const pdf_layout::Fonts fonts{readMetrics(regular), readMetrics(bold)};
    const pdf_layout::Layouter layouter(fonts);
    const double width = contentWidth();
    if (!(width > 0))
        return fail(renderFailure(QStringLiteral("margens maiores que a pagina")));

    double footerReserve = 0;
    if (m_footer)
        footerReserve = layouter.layout(m_footer(99999, 99999), width).height + m_footerGap;
    const double pageBody = m_pageHeight - m_margins.vertical() - footerReserve;

    std::optional<Layout> repeatedHeader;
    std::vector<PdfBlock> body;
    body.reserve(m_blocks.size() + 1);
    if (m_header && m_headerRepeat == PdfHeaderRepeat::EveryPage) {
        repeatedHeader = layouter.layout(*m_header, width);
        // A header that would take more than half of every page (a label of thousands of
        // characters) is printed once, at the start of the body, where it may span pages.
        if (repeatedHeader->height > pageBody / 2) {
            repeatedHeader.reset();
            body.push_back(*m_header);
        }
    } else if (m_header) {
        body.push_back(*m_header);
    }
    body.insert(body.end(), m_blocks.begin(), m_blocks.end());

    const double bodyTop = m_margins.top + (repeatedHeader ? repeatedHeader->height : 0);
    const double bodyBottom = m_pageHeight - m_margins.bottom - footerReserve;
    if (bodyBottom - bodyTop < minimumBodyHeight) {
        return fail(
            renderFailure(QStringLiteral("margens, cabecalho e rodape nao deixam espaco para o conteudo")));
    }

    std::vector<Measured> measured;
    measured.reserve(body.size());
    for (const PdfBlock& block : body) {
        if (const auto* table = std::get_if<PdfTable>(&block.content())) {
            measured.emplace_back(layouter.layoutTable(*table, width));
        } else {
            measured.emplace_back(layouter.layout(block, width));
        }
    }

    Paginator paginator(bodyTop, bodyBottom);
    paginate(body, measured, paginator);

    // Second pass: paint, with the page count known.
    const int pageCount = paginator.pageCount();
    const std::vector<Placement>& placements = paginator.placements();
    std::size_t next = 0;
    for (int pageIndex = 0; pageIndex < pageCount; ++pageIndex) {
        HPDF_Page page = HPDF_AddPage(doc.get());
        if (!page)
            return fail(hpdfFailure(errors));
        HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(m_pageWidth));
        HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(m_pageHeight));
        if (errors.error != HPDF_OK)
            return fail(hpdfFailure(errors));
        HpdfPainter painter(page, m_pageWidth, m_pageHeight, regular, bold);
        if (repeatedHeader)
            painter.paint(*repeatedHeader, m_margins.left, m_margins.top, 0, repeatedHeader->height);
        for (; next < placements.size() && placements[next].page == pageIndex; ++next) {
            const Placement& placement = placements[next];
            painter.paint(*placement.layout, m_margins.left, placement.y - placement.start, placement.start,
                          placement.end, placement.index);
        }
        if (m_footer) {
            const Layout footer = layouter.layout(m_footer(pageIndex + 1, pageCount), width);
            painter.paint(footer, m_margins.left, m_pageHeight - m_margins.bottom - footer.height, 0,
                          footer.height);
        }
        if (errors.error != HPDF_OK)
            return fail(hpdfFailure(errors));
    }

    if (HPDF_SaveToStream(doc.get()) != HPDF_OK || errors.error != HPDF_OK)
        return fail(hpdfFailure(errors));
    const HPDF_UINT32 size = HPDF_GetStreamSize(doc.get());
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    HPDF_UINT32 read = size;
    const HPDF_STATUS status =
        HPDF_ReadFromStream(doc.get(), reinterpret_cast<HPDF_BYTE*>(bytes.data()), &read);
    // Reading the whole stream may report its end; anything else, or a short read, fails.
    if ((status != HPDF_OK && status != HPDF_STREAM_EOF) || read != size || size == 0) {
        if (errors.error == HPDF_OK || errors.error == HPDF_STREAM_EOF)
            errors.error = status;
        return fail(hpdfFailure(errors));
    }
    return bytes;
}
