/*
 * Renders PdfDocument objects to PDF bytes and reads them back with PopplerReader to check fonts,
 * page size, metadata, text and word boxes. Helpers build an A4 landscape document with fixed
 * margins, a grey footer row and a numbered product table. numbersAfter and oneTo then check that
 * numbered lines appear once each, in order, across all pages. Layout checks derive expected
 * positions from the margins, contentWidth and pageWidth, within 0.3 points. Other tests check
 * that failures give a message and no bytes, and that renders on worker threads give identical
 * bytes.
 */
#include "platform/pdf/pdf_document.h"

#include <QRegularExpression>
#include <QtConcurrent>
#include <algorithm>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "poppler_reader.h"

namespace {

// Every expected position below is measured from these margins, so changing them shifts all the
// layout checks together.
constexpr PdfEdges margins{18, 16, 18, 18};
constexpr PdfColor grey = PdfColor::rgb(0x616161);
// Used only to place the lowest line a page may hold above its footer.
constexpr double footerGap = 6;  // the document's default

// A4 landscape, as Poppler reports it: 841.89 by 595.276 points.
PdfDocument landscapeDocument() {
    PdfDocument document;
    document.setPage(PdfPageSize::a4(), PdfOrientation::Landscape);
    document.setMargins(margins);
    return document;
}

// Records the error detail when render fails. It returns empty bytes in that case, so the reader
// sees an empty PDF instead of the test stopping here.
QByteArray rendered(const PdfDocument& document) {
    Result<QByteArray> pdf = document.render();
    EXPECT_TRUE(pdf.has_value()) << (pdf ? "" : pdf.error().detail.toStdString());
    return pdf.value_or(QByteArray());
}

// The left text takes whatever width remains (flex), and the right text takes only its own width
// (fit) and aligns right. Both are 7 points in grey.
PdfBlock footerLine(const QString& left, const QString& right) {
    const PdfTextStyle style{7, false, grey};
    return PdfBlock::row({{PdfBlock::text(left, style), PdfWidth::flex()},
                          {PdfBlock::text(right, style.withAlign(PdfAlign::Right)), PdfWidth::fit()}});
}

// Column shares are fractions of the width summing to 1.0. Row r has the code "Linha" plus r
// padded to three digits, and the value 3r: row 7 gives "Linha 007" and "21".
PdfTable productTable(int rows) {
    PdfTable table;
    table.columns = {{QStringLiteral("Codigo"), 0.15},
                     {QStringLiteral("Descricao"), 0.65},
                     {QStringLiteral("Valor"), 0.2, PdfAlign::Right}};
    table.headerStyle = PdfTextStyle{6.6, true, PdfColor::rgb(0xFFFFFF)};
    table.headerFill = PdfColor::rgb(0x0F766E);
    table.bodyStyle = PdfTextStyle{6.1};
    table.alternateFill = PdfColor::rgb(0xF8FAFC);
    table.borderWidth = 0.35;
    for (int row = 1; row <= rows; ++row) {
        table.rows.push_back({QStringLiteral("Linha %1").arg(row, 3, 10, QLatin1Char('0')),
                              QStringLiteral("Descricao do item %1").arg(row), QString::number(row * 3)});
    }
    return table;
}

// Collects each integer that follows the literal prefix, in text order. For example, "Linha 001
// ... Linha 002" gives {1, 2}.
std::vector<int> numbersAfter(const QString& text, const QString& prefix) {
    std::vector<int> numbers;
    const QRegularExpression pattern(QRegularExpression::escape(prefix) + QStringLiteral("(\\d+)"));
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text))
        numbers.push_back(match.captured(1).toInt());
    return numbers;
}

// Gives 1 to last, so oneTo(3) is {1, 2, 3}.
std::vector<int> oneTo(int last) {
    std::vector<int> numbers(last);
    for (int index = 0; index < last; ++index)
        numbers[index] = index + 1;
    return numbers;
}

TEST(PdfDocumentTest, RegularAndBoldLineUseStandardFontsOnOneA4LandscapePage) {
    PdfDocument document = landscapeDocument();
    document.setTitle(QStringLiteral("Relatório fiscal"));
    document.addBlock(PdfBlock::text(QStringLiteral("Linha comum"), PdfTextStyle{9}));
    document.addBlock(PdfBlock::text(QStringLiteral("Linha em negrito"), PdfTextStyle{9, true}));
    const QByteArray pdf = rendered(document);
    // Poppler parses the bytes, so the checks see the PDF as a reader would.
    const PopplerReader reader(pdf);

    // The content must be Flate-compressed. Both styles must map to the non-embedded standard
    // Helvetica fonts with WinAnsi encoding.
    EXPECT_TRUE(pdf.contains("/FlateDecode"));
    EXPECT_TRUE(reader.info().contains(QStringLiteral("841.89 x 595.276 pts (A4)")))
        << reader.info().toStdString();
    EXPECT_TRUE(reader.info().contains(QRegularExpression(QStringLiteral("^Title:\\s+Relatório fiscal$"),
                                                          QRegularExpression::MultilineOption)));
    EXPECT_EQ(reader.pageCount(), 1);
    // name, type (two words), encoding, emb, sub, uni
    const QRegularExpression regular(QStringLiteral("^Helvetica\\s+Type 1\\s+WinAnsi\\s+no\\s+no\\s+no"),
                                     QRegularExpression::MultilineOption);
    const QRegularExpression bold(QStringLiteral("^Helvetica-Bold\\s+Type 1\\s+WinAnsi\\s+no\\s+no\\s+no"),
                                  QRegularExpression::MultilineOption);
    EXPECT_TRUE(regular.match(reader.fonts()).hasMatch()) << reader.fonts().toStdString();
    EXPECT_TRUE(bold.match(reader.fonts()).hasMatch()) << reader.fonts().toStdString();
    EXPECT_TRUE(reader.plainText().contains(QStringLiteral("Linha em negrito")));
}

TEST(PdfDocumentTest, PortugueseAndWindows1252TextComesBackAndOtherCharactersAsMarks) {
    const QString portuguese = QStringLiteral("Relatório de conferência – Ação nº 5, “São Paulo” €");
    PdfDocument document = landscapeDocument();
    document.addBlock(PdfBlock::text(portuguese, PdfTextStyle{10}));
    document.addBlock(PdfBlock::text(QStringLiteral("日本 😀"), PdfTextStyle{10}));
    const QStringList lines = PopplerReader(rendered(document)).plainText().split(QLatin1Char('\n'));

    EXPECT_TRUE(lines.contains(portuguese)) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("?? ?"))) << lines.join(QLatin1Char('|')).toStdString();
}

// One table-flow variant: whether the document heading repeats, and the text placed between page
// number and count in the footer.
struct FlowCase {
    const char* name;
    PdfHeaderRepeat headerRepeat;
    QString separator;  // between the page number and the count
};

// Names the case in gtest messages instead of a dump of its bytes.
void PrintTo(const FlowCase& flow, std::ostream* out) {
    *out << flow.name;
}

class PdfFlowTest : public ::testing::TestWithParam<FlowCase> {};

TEST_P(PdfFlowTest, LongTableRepeatsItsHeaderAndFootersCountEveryPage) {
    const FlowCase& flow = GetParam();
    PdfDocument document = landscapeDocument();
    document.setHeader(
        PdfBlock::column({PdfBlock::text(QStringLiteral("Cabecalho do teste"), PdfTextStyle{15, true}),
                          PdfBlock::spacer(8)}),
        flow.headerRepeat);
    // The footer callback receives each page number and the final page count, so every page can
    // show "Pagina n" followed by the count.
    document.setFooter([separator = flow.separator](int page, int count) {
        return footerLine(
            QStringLiteral("Ovrin Pradelso - teste"),
            QStringLiteral("Pagina ") + QString::number(page) + separator + QString::number(count));
    });
    document.addBlock(PdfBlock::text(QStringLiteral("Produtos"), PdfTextStyle{9, true}));
    document.addBlock(PdfBlock::table(productTable(300)));
    const PopplerReader reader(rendered(document));

    const int pageCount = reader.pageCount();
    const QStringList pages = reader.layoutPages();
    // 300 rows must need at least three pages, so middle pages, where the table neither starts nor
    // ends, are checked too.
    ASSERT_GT(pageCount, 2);
    ASSERT_EQ(pages.size(), pageCount);
    for (int page = 0; page < pageCount; ++page) {
        SCOPED_TRACE(page + 1);
        const QString& text = pages[page];
        const QString footer = QStringLiteral("Pagina ") + QString::number(page + 1) + flow.separator +
                               QString::number(pageCount);
        // Only footers contain "Pagina", so exactly one match means each page drew its footer
        // once.
        EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Pagina \\d+"))), 1);
        EXPECT_TRUE(text.contains(footer)) << text.toStdString();
        // With FirstPageOnly the document heading is on page one alone, yet the table's column
        // header row must still open every page.
        const bool headerExpected = flow.headerRepeat == PdfHeaderRepeat::EveryPage || page == 0;
        EXPECT_EQ(text.contains(QStringLiteral("Cabecalho do teste")), headerExpected);
        // The table's header row comes before its first row on the page.
        const qsizetype headerRow =
            text.indexOf(QRegularExpression(QStringLiteral("Codigo +Descricao +Valor")));
        const qsizetype firstRow = text.indexOf(QStringLiteral("Linha "));
        ASSERT_GE(headerRow, 0) << text.toStdString();
        EXPECT_LT(headerRow, firstRow);
    }
    // Reading every row number from all pages joined checks that no row is lost, repeated or
    // reordered at a page break.
    EXPECT_THAT(numbersAfter(pages.join(QString()), QStringLiteral("Linha ")),
                ::testing::ElementsAreArray(oneTo(300)));
}

INSTANTIATE_TEST_SUITE_P(Cases, PdfFlowTest,
                         ::testing::Values(FlowCase{"RepeatedHeaderPageDeCount", PdfHeaderRepeat::EveryPage,
                                                    QStringLiteral(" de ")},
                                           FlowCase{"FirstPageHeaderPageSlashCount",
                                                    PdfHeaderRepeat::FirstPageOnly, QStringLiteral("/")}),
                         [](const ::testing::TestParamInfo<FlowCase>& info) {
                             return std::string(info.param.name);
                         });

// Gives lines "Item 0001" up to the count, joined by newlines, so each line is a distinct word
// pair.
QString numberedLines(int count) {
    QStringList lines;
    for (int line = 1; line <= count; ++line)
        lines.append(QStringLiteral("Item %1").arg(line, 4, 10, QLatin1Char('0')));
    return lines.join(QLatin1Char('\n'));
}

struct TallCase {
    const char* name;
    int lines;
    // Builds one kind of block from the line count, so each case fills a different block type with
    // the same numbered lines.
    PdfBlock (*block)(int lines);
};

void PrintTo(const TallCase& tall, std::ostream* out) {
    *out << tall.name;
}

class PdfTallBlockTest : public ::testing::TestWithParam<TallCase> {};

TEST_P(PdfTallBlockTest, BlockTallerThanAPageSpansPagesWithEveryLineInOrder) {
    PdfDocument document = landscapeDocument();
    document.setFooter([](int page, int count) {
        return footerLine(QString(), QStringLiteral("Pagina %1 de %2").arg(page).arg(count));
    });
    document.addBlock(PdfBlock::text(QStringLiteral("Antes"), PdfTextStyle{8}));
    document.addBlock(GetParam().block(GetParam().lines));
    document.addBlock(PdfBlock::text(QStringLiteral("Depois"), PdfTextStyle{8}));
    const PopplerReader reader(rendered(document));

    EXPECT_GT(reader.pageCount(), 1);
    // Pages are cut between lines: no line runs past the body into the gap above the footer.
    std::map<int, double> footerTop, lowestLine;
    // footerTop keeps the top of the "Pagina" word on each page, and lowestLine keeps the lowest
    // bottom of any "Item" word. As the comparison below assumes, y grows downward.
    for (const PdfWord& word : reader.words()) {
        if (word.text == QStringLiteral("Pagina"))
            footerTop[word.page] = word.yMin;
        if (word.text == QStringLiteral("Item"))
            lowestLine[word.page] = std::max(lowestLine[word.page], word.yMax);
    }
    for (const auto& [page, bottom] : lowestLine)
        EXPECT_LT(bottom, footerTop[page] - footerGap + 1) << page;
    const QString text = reader.layoutPages().join(QString());
    EXPECT_THAT(numbersAfter(text, QStringLiteral("Item ")),
                ::testing::ElementsAreArray(oneTo(GetParam().lines)));
    // "Antes" must precede the first item and "Depois" must follow the last, so the neighbouring
    // blocks keep their order across the split.
    EXPECT_LT(text.indexOf(QStringLiteral("Antes")), text.indexOf(QStringLiteral("Item 0001")));
    EXPECT_GT(text.indexOf(QStringLiteral("Depois")),
              text.indexOf(QStringLiteral("Item ") + QString::number(GetParam().lines)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PdfTallBlockTest,
    ::testing::Values(
        TallCase{"TableCell", 600,
                 [](int lines) {
                     // A single cell holds 600 lines, taller than a page, so the table must split
                     // inside one cell rather than between rows.
                     PdfTable table;
                     table.columns = {{QStringLiteral("Grupo")}, {QStringLiteral("Faixas faltantes")}};
                     table.bodyStyle = PdfTextStyle{8};
                     table.rows = {{QStringLiteral("NFC-e 1"), numberedLines(lines)}};
                     return PdfBlock::table(table);
                 }},
        TallCase{"Paragraph", 150,
                 [](int lines) { return PdfBlock::text(numberedLines(lines), PdfTextStyle{8}); }},
        TallCase{"FramedBox", 150,
                 [](int lines) {
                     // The bordered, padded box must split across pages together with the text it
                     // holds.
                     PdfBoxStyle frame;
                     frame.border = PdfColor::rgb(0xD5E1DC);
                     frame.padding = PdfEdges::all(6);
                     return PdfBlock::box(frame, {PdfBlock::text(numberedLines(lines), PdfTextStyle{6.2})});
                 }}),
    [](const ::testing::TestParamInfo<TallCase>& info) { return std::string(info.param.name); });

// Returns the first word with exactly this text, or null when there is none.
const PdfWord* findWord(const std::vector<PdfWord>& words, const QString& text) {
    auto found =
        std::find_if(words.begin(), words.end(), [&](const PdfWord& word) { return word.text == text; });
    return found == words.end() ? nullptr : &*found;
}

TEST(PdfDocumentTest, FractionsEqualBoxesAndRightAlignmentPlaceTextsWhereExpected) {
    PdfDocument document = landscapeDocument();
    const double width = document.contentWidth();
    PdfTable table;
    table.columns = {{QStringLiteral("Alfa"), 0.2}, {QStringLiteral("Beta"), 0.8}};
    table.cellPadding = PdfEdges::all(3);
    table.rows = {{QStringLiteral("Gama"), QStringLiteral("Delta")}};
    document.addBlock(PdfBlock::table(table));
    document.addBlock(PdfBlock::spacer(10));
    std::vector<PdfRowItem> boxes;
    PdfBoxStyle card;
    card.fill = PdfColor::rgb(0xECFDF5);
    card.border = PdfColor::rgb(0xA7F3D0);
    card.radius = 6;
    card.padding = PdfEdges::all(10);
    for (int box = 1; box <= 4; ++box) {
        boxes.push_back(
            {PdfBlock::box(card, {PdfBlock::text(QStringLiteral("Caixa%1").arg(box), PdfTextStyle{8})})});
    }
    document.addBlock(PdfBlock::row(boxes, PdfRowOptions{8}));
    document.addBlock(
        PdfBlock::text(QStringLiteral("Gerado em 14/12/2026"), PdfTextStyle{8}.withAlign(PdfAlign::Right)));
    const std::vector<PdfWord> words = PopplerReader(rendered(document)).words();

    const PdfWord* beta = findWord(words, QStringLiteral("Beta"));
    const PdfWord* delta = findWord(words, QStringLiteral("Delta"));
    ASSERT_TRUE(beta && delta);
    // Beta's column starts after Alfa's 0.2 share of the width. Both texts sit the 3-point cell
    // padding in from their column's left edge.
    EXPECT_NEAR(beta->xMin, margins.left + 0.2 * width + 3, 0.3);
    EXPECT_NEAR(delta->xMin, margins.left + 0.2 * width + 3, 0.3);
    EXPECT_NEAR(findWord(words, QStringLiteral("Alfa"))->xMin, margins.left + 3, 0.3);

    // Four equal boxes with three 8-point gaps are each (width − 24) / 4 wide. Box n's text starts
    // n × (boxWidth + 8) plus the 10-point padding from the left margin. For a width of 800, boxes
    // are 194 wide and the third text starts at left + 414.
    const double boxWidth = (width - 3 * 8) / 4;
    for (int box = 0; box < 4; ++box) {
        const PdfWord* word = findWord(words, QStringLiteral("Caixa%1").arg(box + 1));
        ASSERT_TRUE(word);
        EXPECT_NEAR(word->xMin, margins.left + box * (boxWidth + 8) + 10, 0.3) << box;
    }
    const PdfWord* date = findWord(words, QStringLiteral("14/12/2026"));
    ASSERT_TRUE(date);
    // Right-aligned text ends exactly at the right margin.
    EXPECT_NEAR(date->xMax, document.pageWidth() - margins.right, 0.3);
}

TEST(PdfDocumentTest, UnwrappedWordWiderThanItsBadgeStaysWholeAndCentred) {
    PdfDocument document = landscapeDocument();
    PdfBoxStyle badge;
    badge.fill = PdfColor::rgb(0x0F766E);
    badge.radius = 6;
    badge.minHeight = 36;
    badge.contentAlign = PdfVerticalAlign::Center;
    const PdfTextStyle label =
        PdfTextStyle{15, true, PdfColor::rgb(0xFFFFFF), PdfAlign::Center}.withoutWrap();
    // The badge is fixed at 36 points and the 15-point bold label may not wrap, so at about 39
    // points wide it overflows. Its centre must still be 18 points from the left margin, and
    // vertically 18 below the top, half the badge's minHeight.
    document.addBlock(PdfBlock::row(
        {{PdfBlock::box(badge, {PdfBlock::text(QStringLiteral("Ovrin"), label)}), PdfWidth::fixed(36)},
         {PdfBlock::text(QStringLiteral("Titulo"), PdfTextStyle{15, true})}},
        PdfRowOptions{10}));
    const std::vector<PdfWord> words = PopplerReader(rendered(document)).words();

    const PdfWord* brand = findWord(words, QStringLiteral("Ovrin"));
    ASSERT_TRUE(brand);
    EXPECT_NEAR((brand->xMin + brand->xMax) / 2, margins.left + 18, 0.3);
    EXPECT_NEAR((brand->yMin + brand->yMax) / 2, margins.top + 18, 2);
}

// A brand name set to shrink stays whole inside its badge, at the size that fits, and centred;
// a name that fits keeps its size.
TEST(PdfDocumentTest, AShrunkWordFitsItsBadgeWholeAndCentred) {
    // Each case gives font size, badge width and whether the label must shrink. At 15 points the
    // label needs about 39 points but the badge leaves 36 − 4 = 32, so it shrinks. At 8 points it
    // needs about 21 of 40 and keeps its size.
    const struct {
        double size;
        double badge;
        bool shrinks;
    } cases[] = {{15, 36, true}, {13, 34, true}, {18, 44, true}, {8, 44, false}};
    for (const auto& c : cases) {
        PdfDocument document = landscapeDocument();
        PdfBoxStyle badge;
        badge.fill = PdfColor::rgb(0x0F766E);
        badge.minHeight = c.badge;
        badge.contentAlign = PdfVerticalAlign::Center;
        badge.padding = PdfEdges::symmetric(2, 0);
        const PdfTextStyle label =
            PdfTextStyle{c.size, true, PdfColor::rgb(0xFFFFFF), PdfAlign::Center}.shrunkToFit();
        document.addBlock(
            PdfBlock::row({{PdfBlock::box(badge, {PdfBlock::text(QStringLiteral("Ovrin"), label)}),
                            PdfWidth::fixed(c.badge)},
                           {PdfBlock::text(QStringLiteral("Titulo"), PdfTextStyle{15, true})}},
                          PdfRowOptions{10}));
        const std::vector<PdfWord> words = PopplerReader(rendered(document)).words();
        const PdfWord* brand = findWord(words, QStringLiteral("Ovrin"));
        ASSERT_TRUE(brand) << c.size;
        const double width = brand->xMax - brand->xMin;
        // The 2-point horizontal padding bounds the label on both sides, with 0.3 points of slack.
        EXPECT_GE(brand->xMin, margins.left + 2 - 0.3) << c.size;
        EXPECT_LE(brand->xMax, margins.left + c.badge - 2 + 0.3) << c.size;
        EXPECT_NEAR((brand->xMin + brand->xMax) / 2, margins.left + c.badge / 2, 0.3) << c.size;
        // Helvetica-Bold "Ovrin" is about 2.61 ems wide.
        if (c.shrinks) {
            // A shrunk label must nearly fill the inner width, coming within 1.5 points of badge −
            // 4.
            EXPECT_GT(width, c.badge - 4 - 1.5) << c.size;
        } else {
            EXPECT_NEAR(width, c.size * 2.61, 0.5) << c.size;
        }
    }
}

TEST(PdfDocumentTest, WrappedCellsNeverOverlapTheNextRow) {
    PdfDocument document = landscapeDocument();
    PdfTable table;
    table.columns = {
        {QStringLiteral("Produto"), 0.2}, {QStringLiteral("Perfil"), 0.17}, {QStringLiteral("Alerta"), 0.21}};
    table.bodyStyle = PdfTextStyle{6.6};
    table.cellPadding = PdfEdges::all(3);
    table.alternateFill = PdfColor::rgb(0xF8FAFC);
    // Cells get 4 to 26 words each, from (row × 7 + column × 5) mod 23, and every third row adds a
    // line break. Row heights therefore vary, and the table runs over several pages.
    for (int row = 0; row < 80; ++row) {
        // Every word carries its row as "r" and three digits, so its position can be traced to its
        // row.
        const QString mark = QStringLiteral("r%1").arg(row, 3, 10, QLatin1Char('0'));
        QStringList cells;
        for (int column = 0; column < 3; ++column) {
            QStringList words;
            for (int word = 0; word < 4 + (row * 7 + column * 5) % 23; ++word)
                words.append(mark + QStringLiteral("palavra"));
            cells.append(words.join(QLatin1Char(' ')) +
                         (row % 3 == 0 ? QStringLiteral("\n") + mark + QStringLiteral("fim") : QString()));
        }
        table.rows.push_back(cells);
    }
    document.addBlock(PdfBlock::table(table));
    const std::vector<PdfWord> words = PopplerReader(rendered(document)).words();

    // Per page and row: the top of its first line and the bottom of its last.
    std::map<std::pair<int, int>, std::pair<double, double>> rows;
    for (const PdfWord& word : words) {
        if (!word.text.startsWith(QLatin1Char('r')))
            continue;
        // Characters 1 to 3 of a word are the row number, so "r042palavra" gives 42. The key pairs
        // that number with the page.
        const std::pair<int, int> key{word.page, word.text.mid(1, 3).toInt()};
        auto [entry, inserted] = rows.try_emplace(key, word.yMin, word.yMax);
        if (!inserted) {
            entry->second.first = std::min(entry->second.first, word.yMin);
            entry->second.second = std::max(entry->second.second, word.yMax);
        }
    }
    // A row split across a page break would give two keys, so 80 keys means each row stays on one
    // page.
    ASSERT_EQ(rows.size(), 80u) << "a row was split or lost";
    int checked = 0;
    // Rows on the same page follow in key order, so the next row's top must lie below the current
    // row's bottom. Pairs across a page break are skipped.
    for (auto current = rows.begin(), next = std::next(rows.begin()); next != rows.end(); ++current, ++next) {
        if (current->first.first != next->first.first)
            continue;
        EXPECT_GT(next->second.first, current->second.second) << "row " << next->first.second;
        ++checked;
    }
    // More than 60 of the 79 adjacent pairs must share a page, so the check cannot pass by
    // comparing only a few rows.
    EXPECT_GT(checked, 60);
}

TEST(PdfDocumentTest, FittedColumnsKeepEveryCellInsideItsColumnAcrossTheWidth) {
    PdfDocument document = landscapeDocument();
    PdfTable table;
    // None of the eighteen columns gives a positive share, so their widths come from the table
    // itself. The checks are that cells stay within their columns and the table reaches the right
    // edge.
    table.columns = {{QStringLiteral("D/C")}, {QStringLiteral("Codigo")}, {QStringLiteral("Produto")}};
    for (int column = 0; column < 15; ++column)
        table.columns.push_back({QStringLiteral("ICMS %1").arg(column), 0, PdfAlign::Right});
    table.bodyStyle = PdfTextStyle{5.8};
    table.headerStyle = PdfTextStyle{6.6, true};
    for (int row = 0; row < 6; ++row) {
        QStringList cells = {
            QStringLiteral("Cred."), QStringLiteral("789%1").arg(row),
            QStringLiteral("Produto de descricao bem longa numero %1 com varias palavras").arg(row)};
        for (int column = 0; column < 15; ++column)
            cells.append(QStringLiteral("R$ 1.234.567,8%1").arg(column % 10));
        table.rows.push_back(cells);
    }
    document.addBlock(PdfBlock::table(table));
    std::vector<PdfWord> words = PopplerReader(rendered(document)).words();

    // Words of one line never run into each other, so no cell spills into its neighbour.
    std::sort(words.begin(), words.end(), [](const PdfWord& left, const PdfWord& right) {
        return std::pair(qRound(left.yMax * 10), left.xMin) < std::pair(qRound(right.yMax * 10), right.xMin);
    });
    for (std::size_t index = 1; index < words.size(); ++index) {
        if (qRound(words[index].yMax * 10) != qRound(words[index - 1].yMax * 10))
            continue;
        EXPECT_LT(words[index - 1].xMax, words[index].xMin) << words[index].text.toStdString();
    }
    double rightmost = 0;
    for (const PdfWord& word : words)
        rightmost = std::max(rightmost, word.xMax);
    // The right-aligned last column ends the 3-point cell padding in from the right margin, so the
    // fitted columns span the whole width.
    EXPECT_NEAR(rightmost, document.pageWidth() - margins.right - 3, 0.3);
}

TEST(PdfDocumentTest, JustifiedParagraphFillsEveryLineButTheLast) {
    PdfDocument document = landscapeDocument();
    PdfBoxStyle narrow;
    // The 400-point padding narrows the text. The line ends are checked against pageWidth minus
    // the right margin minus 400.
    narrow.padding = PdfEdges{0, 0, 400, 0};
    QStringList words;
    for (int word = 0; word < 120; ++word)
        words.append(word % 3 ? QStringLiteral("tributaria") : QStringLiteral("NCM"));
    // The paragraph's last line and the one ended by a line break keep their natural width.
    const QString text = words.join(QLatin1Char(' ')) + QStringLiteral("\nFim do texto");
    document.addBlock(
        PdfBlock::box(narrow, {PdfBlock::text(text, PdfTextStyle{7.4}.withAlign(PdfAlign::Justify))}));
    const std::vector<PdfWord> found = PopplerReader(rendered(document)).words();

    std::map<int, double> lineEnds;  // rounded baseline -> right end
    for (const PdfWord& word : found) {
        const int line = qRound(word.yMax * 10);
        lineEnds[line] = std::max(lineEnds[line], word.xMax);
    }
    ASSERT_GT(lineEnds.size(), 3u);
    const double right = document.pageWidth() - margins.right - 400;
    // Every line but the last two must reach the right edge. The last two are the line ended by
    // the break and "Fim do texto".
    for (auto line = lineEnds.begin(); std::next(line, 2) != lineEnds.end(); ++line) {
        EXPECT_NEAR(line->second, right, 0.3);
    }
    // The final line keeps its natural width and ends more than 20 points short of the edge.
    EXPECT_LT(std::prev(lineEnds.end())->second, right - 20);
}

TEST(PdfDocumentTest, TilesWrapOntoTheNextLine) {
    PdfDocument document = landscapeDocument();
    PdfBoxStyle tile;
    tile.fill = PdfColor::rgb(0xF8FAFC);
    tile.border = PdfColor::rgb(0xCBD5E1);
    tile.radius = 4;
    tile.padding = PdfEdges::all(4);
    std::vector<PdfRowItem> tiles;
    for (int index = 1; index <= 12; ++index) {
        tiles.push_back(
            {PdfBlock::box(tile, {PdfBlock::text(QStringLiteral("T%1").arg(index), PdfTextStyle{6}),
                                  PdfBlock::text(QString::number(index * 10), PdfTextStyle{11, true})}),
             PdfWidth::fixed(72)});
    }
    document.addBlock(PdfBlock::row(tiles, PdfRowOptions{5, true, 5}));
    const std::vector<PdfWord> words = PopplerReader(rendered(document)).words();

    // Each tile takes 72 points plus a 5-point gap, so a line holds floor((contentWidth + 5) / 77)
    // tiles; the + 5 accounts for no gap after the last tile. For a width of 805 that is floor(810
    // / 77) = 10, so T11 wraps under T1.
    const double perLine = std::floor((document.contentWidth() + 5) / 77);
    ASSERT_LT(perLine, 12);
    const PdfWord* first = findWord(words, QStringLiteral("T1"));
    const PdfWord* second = findWord(words, QStringLiteral("T2"));
    const PdfWord* wrapped = findWord(words, QStringLiteral("T%1").arg(perLine + 1));
    ASSERT_TRUE(first && second && wrapped);
    EXPECT_NEAR(second->xMin - first->xMin, 77, 0.3);
    EXPECT_NEAR(wrapped->xMin, first->xMin, 0.3);
    EXPECT_GT(wrapped->yMin, first->yMin + 20);
}

TEST(PdfDocumentTest, TitleKeptWithNextMovesWithTheTableStart) {
    PdfDocument document = landscapeDocument();
    // The spacer leaves about 30 points of body on page one: room for the title, but not for the
    // title and the table's start together. keepWithNext must therefore carry the title to page
    // two.
    document.addBlock(PdfBlock::spacer(document.pageHeight() - margins.vertical() - 30));
    document.addBlock(PdfBlock::text(QStringLiteral("Secao final"), PdfTextStyle{9, true}).keepWithNext());
    document.addBlock(PdfBlock::spacer(4));
    document.addBlock(PdfBlock::table(productTable(3)));
    const QStringList pages = PopplerReader(rendered(document)).layoutPages();

    ASSERT_EQ(pages.size(), 2);
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Secao final")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Secao final")));
    EXPECT_LT(pages[1].indexOf(QStringLiteral("Secao final")), pages[1].indexOf(QStringLiteral("Codigo")));
}

TEST(PdfDocumentTest, EmptyDocumentIsOnePageWithItsFooter) {
    PdfDocument document = landscapeDocument();
    document.setFooter([](int page, int count) {
        return footerLine(QStringLiteral("Rodape"), QStringLiteral("Pagina %1 de %2").arg(page).arg(count));
    });
    // With no blocks, render still makes one page, and its footer reports 1 of 1.
    const PopplerReader reader(rendered(document));
    EXPECT_EQ(reader.pageCount(), 1);
    EXPECT_TRUE(reader.plainText().contains(QStringLiteral("Pagina 1 de 1")));
}

TEST(PdfDocumentTest, FailuresGiveTheMessageAndNoBytes) {
    // libharu refuses a page wider than 14400 points.
    PdfDocument tooWide;
    tooWide.setPage(PdfPageSize{20000, 600}, PdfOrientation::Portrait);
    tooWide.addBlock(PdfBlock::text(QStringLiteral("x"), PdfTextStyle{}));
    Result<QByteArray> wide = tooWide.render();
    ASSERT_FALSE(wide.has_value());
    EXPECT_EQ(wide.error().message, QStringLiteral("Nao foi possivel montar o PDF."));
    // The detail names the library and a hexadecimal error code, while the message stays the
    // generic one.
    EXPECT_TRUE(wide.error().detail.startsWith(QStringLiteral("libharu 0x")))
        << wide.error().detail.toStdString();

    // Margins that leave no body would otherwise never end the layout.
    PdfDocument noRoom = landscapeDocument();
    noRoom.setMargins(PdfEdges{18, 300, 18, 290});
    noRoom.addBlock(PdfBlock::table(productTable(10)));
    // render must return an error instead of laying out page after page with no room.
    Result<QByteArray> cramped = noRoom.render();
    ASSERT_FALSE(cramped.has_value());
    EXPECT_EQ(cramped.error().message, QStringLiteral("Nao foi possivel montar o PDF."));
}

// Distinct words, so that a word found whole in the PDF was not cut between characters.
QString numberedWords(const QString& stem, int count) {
    QStringList words;
    for (int word = 1; word <= count; ++word)
        words.append(stem + QString::number(word));
    return words.join(QLatin1Char(' '));
}

// Builds a header row: an empty 36-point badge, a 10-point gap, a flexible column holding the
// title and the name, another gap, and the right-aligned fit label. Every item is centred
// vertically.
PdfBlock reportHeader(const QString& name, const QString& label) {
    PdfBoxStyle badge;
    badge.fill = PdfColor::rgb(0x0F766E);
    badge.minHeight = 36;
    return PdfBlock::row(
        {{PdfBlock::box(badge, {}), PdfWidth::fixed(36)},
         {PdfBlock::spacer(0), PdfWidth::fixed(10)},
         {PdfBlock::column({PdfBlock::text(QStringLiteral("Relatorio"), PdfTextStyle{15, true}),
                            PdfBlock::text(name, PdfTextStyle{10, true})}),
          PdfWidth::flex()},
         {PdfBlock::spacer(0), PdfWidth::fixed(10)},
         {PdfBlock::text(label, PdfTextStyle{8}.withAlign(PdfAlign::Right)), PdfWidth::fit()}},
        PdfRowOptions{0, false, 0, PdfVerticalAlign::Center});
}

bool hasWord(const std::vector<PdfWord>& words, const QString& text) {
    return findWord(words, text) != nullptr;
}

TEST(PdfTextLimitsTest, HeaderRowShrinksItsFitLabelSoTheFlexibleItemStaysReadable) {
    // 120 and 200 characters: the label alone is wider than the page.
    const QString name = numberedWords(QStringLiteral("Nome"), 20).left(120);
    const QString label = numberedWords(QStringLiteral("Busca"), 30).left(200);
    PdfDocument document = landscapeDocument();
    document.setHeader(reportHeader(name, label), PdfHeaderRepeat::EveryPage);
    document.addBlock(PdfBlock::table(productTable(120)));
    const PopplerReader reader(rendered(document));
    const std::vector<PdfWord> words = reader.words();

    ASSERT_GT(reader.pageCount(), 1);
    // The header repeats, so both texts are checked separately on every page.
    for (int page = 0; page < reader.pageCount(); ++page) {
        SCOPED_TRACE(page + 1);
        std::vector<PdfWord> onPage;
        std::copy_if(words.begin(), words.end(), std::back_inserter(onPage),
                     [&](const PdfWord& word) { return word.page == page; });
        // Every word of both texts whole on every page, the name on at most two lines.
        for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            EXPECT_TRUE(hasWord(onPage, word)) << word.toStdString();
        for (const QString& word : label.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            EXPECT_TRUE(hasWord(onPage, word)) << word.toStdString();
        const PdfWord* first = findWord(onPage, QStringLiteral("Nome1"));
        const PdfWord* last = findWord(onPage, name.split(QLatin1Char(' ')).last());
        ASSERT_TRUE(first && last);
        EXPECT_LT(last->yMin - first->yMin, 2 * 12.5);
    }
}

TEST(PdfTextLimitsTest, JustifiedLineThatWouldNeedTooWideASpacingStaysLeftAligned) {
    PdfDocument document;  // A4 portrait: the long word goes on a line of its own
    document.setMargins(margins);
    // 73 W's at 8 points cannot share the portrait line with "a b". That leaves "a b" alone on a
    // line that justification would spread too far, so it must stay at the left margin with a
    // normal space.
    const QString text = QStringLiteral("a b ") + QString(73, QLatin1Char('W'));
    document.addBlock(PdfBlock::text(text, PdfTextStyle{8}.withAlign(PdfAlign::Justify)));
    const std::vector<PdfWord> words = PopplerReader(rendered(document)).words();

    const PdfWord* a = findWord(words, QStringLiteral("a"));
    const PdfWord* b = findWord(words, QStringLiteral("b"));
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(a->xMin, margins.left, 0.3);
    EXPECT_LT(b->xMin - a->xMax, 5);
}

TEST(PdfTextLimitsTest, FittedColumnBesideFractionsOfTheWholeWidthKeepsAReadableWidth) {
    PdfDocument document = landscapeDocument();
    PdfTable table;
    table.columns = {
        {QStringLiteral("Metade"), 0.5}, {QStringLiteral("Outra metade"), 0.5}, {QStringLiteral("Obs")}};
    // 29,000 characters in the column without a fraction.
    const QString cell = numberedWords(QStringLiteral("obs"), 5000).left(29000);
    ASSERT_EQ(cell.size(), 29000);
    table.rows = {{QStringLiteral("A"), QStringLiteral("B"), cell}};
    document.addBlock(PdfBlock::table(table));
    const PopplerReader reader(rendered(document));

    // Every word whole, so at most one line a word; one character a line took 14,660 pages.
    const std::vector<PdfWord> words = reader.words();
    // Words are split by single spaces, so spaces + 1 counts them. The first, middle and
    // second-to-last words are checked, because left(29000) may cut the last one.
    const qsizetype cellWords = cell.count(QLatin1Char(' ')) + 1;
    for (const qsizetype word : {qsizetype(1), cellWords / 2, cellWords - 1})
        EXPECT_TRUE(hasWord(words, QStringLiteral("obs%1").arg(word))) << word;
    // The header row is taken as one 8-point line at 1.2 leading plus 6 points of padding (15.6
    // points). Body lines are 9.6 points apart.
    const double headerRow = 8 * 1.2 + 6;
    const int linesPerPage =
        static_cast<int>((document.pageHeight() - margins.vertical() - headerRow) / (8 * 1.2));
    // At one word per line, pages cannot exceed the word count divided by lines per page, plus
    // two.
    EXPECT_LE(reader.pageCount(), cellWords / linesPerPage + 2);
}

TEST(PdfTextLimitsTest, TextsLongerThanLibharuTakesAreSplitAndATitleIsCut) {
    const struct {
        qsizetype length;
        qsizetype kept;  // of the title's characters, before the ellipsis
        bool cut;
    } titles[] = {{65535, 65535, false}, {65536, 65534, true}, {200000, 65534, true}};
    for (const auto& title : titles) {
        SCOPED_TRACE(title.length);
        PdfDocument document = landscapeDocument();
        document.setTitle(QString(title.length, QLatin1Char('(')));
        // A line that does not wrap, and a word wider than the page that does.
        const QString line = QStringLiteral("Inicio ") + QString(70000, QLatin1Char('x'));
        document.addBlock(PdfBlock::text(line, PdfTextStyle{8}.withoutWrap()));
        document.addBlock(PdfBlock::text(QString(70000, QLatin1Char('y')), PdfTextStyle{8}));
        const PopplerReader reader(rendered(document));

        const QRegularExpression titleLine(QStringLiteral("^Title:\\s+(\\(*)(…?)$"),
                                           QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = titleLine.match(reader.info());
        ASSERT_TRUE(match.hasMatch());
        EXPECT_EQ(match.capturedLength(1), title.kept);
        EXPECT_EQ(match.capturedLength(2), title.cut ? 1 : 0);
        // The unwrapped line keeps its start, and all 70,000 y's of the wrapping word come back
        // across lines and pages.
        EXPECT_TRUE(reader.plainText().contains(QStringLiteral("Inicio xxxx")));
        EXPECT_EQ(reader.plainText().count(QLatin1Char('y')), 70000);
    }
}

TEST(PdfTextLimitsTest, TitleKeepsItsTypographicMarks) {
    PdfDocument document = landscapeDocument();
    // The title holds characters that Windows-1252 has beyond Latin-1, such as the euro sign,
    // curly quotes and bullet, and each must reach the info dictionary unchanged.
    const QString title = QStringLiteral("Relatório – “fiscal” € … ‘ok’ • — ™ Œ š");
    document.setTitle(title);
    const QString info = PopplerReader(rendered(document)).info();
    const QRegularExpression titleLine(
        QStringLiteral("^Title:\\s+") + QRegularExpression::escape(title) + QLatin1Char('$'),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(titleLine.match(info).hasMatch()) << info.toStdString();
}

TEST(PdfTextLimitsTest, HeaderTallerThanHalfAPageIsPrintedOnceAtTheStart) {
    PdfDocument document = landscapeDocument();
    // Taller than the page: repeated, it would leave no room for the body.
    document.setHeader(PdfBlock::text(numberedLines(80), PdfTextStyle{8}), PdfHeaderRepeat::EveryPage);
    document.setFooter([](int page, int count) {
        return footerLine(QString(), QStringLiteral("Pagina %1 de %2").arg(page).arg(count));
    });
    document.addBlock(PdfBlock::table(productTable(100)));
    const PopplerReader reader(rendered(document));

    const QString text = reader.layoutPages().join(QString());
    EXPECT_THAT(numbersAfter(text, QStringLiteral("Item ")), ::testing::ElementsAreArray(oneTo(80)));
    EXPECT_THAT(numbersAfter(text, QStringLiteral("Linha ")), ::testing::ElementsAreArray(oneTo(100)));
    // Every header item comes once and before the first table row, so the header is printed a
    // single time, ahead of the body.
    EXPECT_LT(text.indexOf(QStringLiteral("Item 0080")), text.indexOf(QStringLiteral("Linha 001")));
}

TEST(PdfDocumentTest, DocumentsRenderOnWorkersIndependently) {
    // Each call builds its own document. The four worker renders must equal the one made on the
    // test thread byte for byte, so rendering is also repeatable.
    auto build = [](int rows) {
        PdfDocument document = landscapeDocument();
        document.addBlock(PdfBlock::table(productTable(rows)));
        return document.render();
    };
    const QByteArray expected = build(200).value_or(QByteArray());
    QList<QFuture<Result<QByteArray>>> futures;
    for (int worker = 0; worker < 4; ++worker)
        futures.append(QtConcurrent::run(build, 200));
    for (QFuture<Result<QByteArray>>& future : futures) {
        const Result<QByteArray> pdf = future.result();
        ASSERT_TRUE(pdf.has_value());
        EXPECT_EQ(*pdf, expected);
    }
    // The reference must be a real PDF, not the empty bytes that a failed render leaves behind.
    EXPECT_TRUE(expected.startsWith("%PDF-"));
}

}  // namespace
