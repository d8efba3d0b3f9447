/*
 * Tests buildPdf, which turns FiscalReportData into a landscape A4 PDF, and saveReportPdf, which
 * writes PDF bytes into a downloads folder. Report data is built from real sample XMLs parsed by
 * parseXmlMetrics, or from hand-made notes, and is gathered by FiscalReportData::fromNotes with
 * fixed filters and a fixed generation time. Each PDF is read back with PopplerReader, either as
 * laid-out page text or as positioned words. The checks cover the header and footer on every page,
 * section order, column rows, rows kept whole across page breaks, empty sections, the warning
 * limit and concurrent builds. They also cover file naming and name collisions.
 */
#include "fiscal_report/fiscal_report_pdf.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <map>

#include <gtest/gtest.h>

#include "app_error_printer.h"
#include "fiscal_report/fiscal_report_text.h"
#include "fiscal_report/fiscal_xml_metrics.h"
#include "fiscal_xml/xml_bytes.h"
#include "poppler_reader.h"
#include "real_nfe_samples.h"

using namespace FiscalReport;

namespace {

// Printed verbatim in every page header, which expectHeaderAndFooterOnEveryPage checks.
const QString kFilters = QStringLiteral(
    "Periodo: 01/03/2025 a 31/03/2025 | Modelo: Todos | Ambiente: Producao | Movimento: Debito e credito");
// A fixed time, so the header reads "Gerado em 07/03/2025 09:05"; the seconds are not printed.
const QDateTime kGeneratedAt(QDate(2025, 3, 7), QTime(9, 5, 42));

// The document, city and state print together in the header as "12.345.678/0001-90 | Sao
// Paulo/SP".
PradelsoCompany company() {
    PradelsoCompany company;
    company.name = QStringLiteral("Comercio Exemplo Ltda");
    company.document = QStringLiteral("12.345.678/0001-90");
    company.city = QStringLiteral("Sao Paulo");
    company.state = QStringLiteral("SP");
    return company;
}

// A credit row is marked as a purchase XML entry and typed Entrada. A debit row keeps the default
// sourceType and is typed Venda. Every row is production, series 1.
FiscalDocumentRow row(bool credit, const char* model = "55") {
    FiscalDocumentRow row;
    if (credit)
        row.sourceType = DocumentSource::PurchaseXmlEntry;
    row.model = QString::fromLatin1(model);
    row.series = QStringLiteral("1");
    row.type = credit ? QStringLiteral("Entrada") : QStringLiteral("Venda");
    row.environment = QStringLiteral("production");
    return row;
}

// Every sample XML once, every third one on the credit side.
std::vector<FiscalReportNote> sampleNotes() {
    std::vector<FiscalReportNote> notes;
    int index = 0;
    for (const QString& name : realSampleNames()) {
        // The sample at index 0 is on the credit side, then the samples at 3, 6 and so on.
        const FiscalDocumentRow documentRow = row(index++ % 3 == 0);
        Result<FiscalXmlMetrics> metrics =
            parseXmlMetrics(FiscalXml::decodeXmlBytes(realSampleBytes(name)), documentRow);
        // A sample that fails to parse fails the test under its name but is left out, so the other
        // samples are still checked.
        EXPECT_TRUE(metrics) << qPrintable(name);
        if (metrics)
            notes.push_back(FiscalReportNote::fromMetrics(documentRow, *metrics));
    }
    // Fewer than 50 notes means the sample set could not be read.
    EXPECT_GE(notes.size(), 50u) << "samples not found";
    return notes;
}

// Every product shares the NCM, CFOP 5102, CST 00 and quantity 2.5, so rows differ only in code,
// description and value. The quantity prints as "2,5".
ReportProductGroup product(const QString& code, const QString& description, double value) {
    ReportProductGroup group;
    group.code = code;
    group.description = description;
    group.ncm = QStringLiteral("17019900");
    group.cfop = QStringLiteral("5102");
    group.cst = QStringLiteral("00");
    group.itemCount = 1;
    group.quantity = 2.5;
    group.productsTotal = value;
    group.ruleLabel = QStringLiteral("Debito ICMS indicativo");
    return group;
}

// A hand-made outgoing note: one item group per product, figures as given.
FiscalReportNote handNote(std::vector<ReportProductGroup> products, FiscalXmlMetrics metrics = {}) {
    // Each product also gets an item group with the same CFOP, CST, rule and total, so the
    // CFOP/CST totals see the same figures as the product table.
    for (const ReportProductGroup& group : products) {
        ReportItemGroup item;
        item.cfop = group.cfop;
        item.cst = group.cst;
        item.itemCount = 1;
        item.productsTotal = group.productsTotal;
        item.ruleLabel = group.ruleLabel;
        metrics.itemGroups.push_back(item);
        metrics.productsTotal += group.productsTotal;
    }
    // The invoice total is set equal to the products total. Tax totals passed in through metrics
    // are kept as given.
    metrics.invoiceTotal = metrics.productsTotal;
    metrics.itemCount = static_cast<qint64>(products.size());
    metrics.productGroups = std::move(products);
    return FiscalReportNote::fromMetrics(row(false), std::move(metrics));
}

FiscalReportData report(std::vector<FiscalReportNote> notes, std::vector<FiscalNumberingGroup> numbering = {},
                        QStringList warnings = {}) {
    return FiscalReportData::fromNotes(kFilters, std::move(notes), std::move(numbering), std::move(warnings),
                                       kGeneratedAt);
}

// On failure this prints the error's message and detail, then returns empty bytes instead of
// reading a missing value.
QByteArray pdfOf(const FiscalReportData& data) {
    Result<QByteArray> pdf = buildPdf(data, company());
    EXPECT_TRUE(pdf) << (pdf ? "" : qPrintable(pdf.error().message + QLatin1Char(' ') + pdf.error().detail));
    return pdf.value_or(QByteArray());
}

// The page's lines that hold text, with runs of blanks made one.
QStringList lines(const QString& page) {
    QStringList result;
    for (const QString& line : page.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            result.push_back(line.simplified());
    }
    return result;
}

// The text of `text` between `from` and `to` (to the end when `to` is missing).
QString between(const QString& text, const QString& from, const QString& to) {
    const qsizetype start = text.indexOf(from);
    if (start < 0)
        return {};
    // The search for `to` starts after `from`, so an earlier `to` is ignored. For example, "abXcd"
    // with from "ab" and to "cd" gives start 0, end 3 and the text "X".
    const qsizetype end = text.indexOf(to, start + from.size());
    return text.mid(start + from.size(), end < 0 ? -1 : end - start - from.size());
}

// Each page's text is rebuilt from its nonblank, simplified lines, so a phrase spread by layout
// spacing still matches. The footer must read "Pagina i de n", with n taken from the reader's page
// count.
void expectHeaderAndFooterOnEveryPage(const PopplerReader& reader) {
    const int pageCount = reader.pageCount();
    const QStringList pages = reader.layoutPages();
    // ASSERT only returns from this helper; the calling test goes on.
    ASSERT_EQ(pages.size(), pageCount);
    for (int index = 0; index < pageCount; ++index) {
        SCOPED_TRACE(index + 1);
        const QString page = lines(pages[index]).join(QLatin1Char('\n'));
        EXPECT_TRUE(page.contains(QStringLiteral("Relatorio fiscal completo")));
        EXPECT_TRUE(page.contains(QStringLiteral("Comercio Exemplo Ltda")));
        EXPECT_TRUE(page.contains(QStringLiteral("12.345.678/0001-90 | Sao Paulo/SP")));
        EXPECT_TRUE(page.contains(kFilters));
        EXPECT_TRUE(page.contains(QStringLiteral("Gerado em 07/03/2025 09:05")));
        EXPECT_TRUE(page.contains(QStringLiteral("Ovrin Pradelso - Relatorio fiscal")));
        EXPECT_TRUE(page.contains(QStringLiteral("Pagina %1 de %2").arg(index + 1).arg(pageCount)));
    }
}

TEST(FiscalReportPdfTest, SampleReportHasHeaderFooterMetricsAndSectionsInOrder) {
    const QByteArray pdf = pdfOf(report(sampleNotes()));
    const PopplerReader reader(pdf);

    // The page size line must name A4, with the width larger than the height.
    EXPECT_TRUE(reader.info().contains(QStringLiteral("841.89 x 595.276 pts (A4)")))
        << qPrintable(reader.info());
    expectHeaderAndFooterOnEveryPage(reader);

    const QString text = lines(reader.layoutPages().join(QLatin1Char('\n'))).join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral(
        "Documentos Produtos Total geral ICMS Cred. ICMS ind. Deb. ICMS ind. PIS/COFINS Reforma")));
    const QStringList titles = {
        QStringLiteral("Debito e credito"), QStringLiteral("Numeracao fiscal do filtro"),
        QStringLiteral("Resumo por ambiente, modelo, serie e tipo"),
        QStringLiteral("Totais por CFOP e CST/CSOSN"), QStringLiteral("Produtos por CFOP e CST/CSOSN")};
    qsizetype previous = -1;
    for (const QString& title : titles) {
        // Titles are matched as whole lines, so a title that is part of a longer line does not
        // count. Each title must come after the previous one, and a missing title gives -1, which
        // fails.
        const qsizetype at = text.indexOf(QLatin1Char('\n') + title + QLatin1Char('\n'));
        EXPECT_GT(at, previous) << qPrintable(title);
        previous = at;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("\nCredito/entradas ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nDebito/saidas ")));
    // With no warnings, the Avisos section is left out entirely.
    EXPECT_FALSE(text.contains(QStringLiteral("Avisos")));
}

TEST(FiscalReportPdfTest, TwoThousandProductsRepeatTheHeaderRowAndKeepEveryRowWhole) {
    std::vector<ReportProductGroup> products;
    for (int index = 1; index <= 2000; ++index) {
        const QString code = QStringLiteral("P%1").arg(index, 4, 10, QLatin1Char('0'));
        QString description = QStringLiteral("Produto %1").arg(code);
        // Every 97th product gets a description with twelve repeats of a phrase, ending in one
        // word made of "fim" and its code, such as "fimP0097". The wrapping check later looks up
        // that word.
        if (index % 97 == 0)  // long enough to wrap in its cell
            description +=
                QStringLiteral(" com descricao longa").repeated(12) + QStringLiteral(" fim") + code;
        // The values fall from 99999 to 98000, so each value belongs to exactly one code.
        products.push_back(product(code, description, 100000.0 - index));
    }
    const FiscalReportData data = report({handNote(products)});
    // fromNotes keeps one group per product, with none merged.
    ASSERT_EQ(data.productGroups.size(), 2000u);
    const PopplerReader reader(pdfOf(data));
    const int pageCount = reader.pageCount();
    EXPECT_GT(pageCount, 5);
    expectHeaderAndFooterOnEveryPage(reader);

    const QString headerRow = QStringLiteral(
        "D/C Codigo Produto NCM CFOP CST Qtd. Produtos ICMS Cred. ICMS Deb. ICMS ICMS deson. PIS COFINS IBS "
        "CBS IS "
        "Regra ICMS");
    const QStringList pages = reader.layoutPages();
    // The loop keeps the last page that mentions the title. At least four further pages of
    // products must follow it.
    int productsStart = -1;
    for (int index = 0; index < pages.size(); ++index) {
        if (pages[index].contains(QStringLiteral("Produtos por CFOP e CST/CSOSN")))
            productsStart = index;
    }
    ASSERT_GE(productsStart, 0);
    ASSERT_LT(productsStart, pageCount - 4);
    // A product line starts with "Deb." and a four-digit code, such as "Deb. P0042 Produto P0042
    // ...".
    static const QRegularExpression codeCell(QStringLiteral("^Deb\\. (P\\d{4}) "));
    for (int index = productsStart + 1; index < pages.size(); ++index) {
        SCOPED_TRACE(index + 1);
        // The first line that mentions a column or a product is the header row.
        for (const QString& line : lines(pages[index])) {
            // On each page after the section start, the first line that names a column or holds a
            // product must be the full header row, so no row comes before the header.
            if (line.contains(QStringLiteral("D/C")) || codeCell.match(line).hasMatch()) {
                EXPECT_EQ(line, headerRow);
                break;
            }
        }
    }

    // Rows in the data's order, each once, each line complete (code, quantity, value, rule).
    QStringList codes;
    for (const QString& page : pages) {
        for (const QString& line : lines(page)) {
            const QRegularExpressionMatch match = codeCell.match(line);
            if (!match.hasMatch())
                continue;
            codes.push_back(match.captured(1));
            const int number = match.captured(1).mid(1).toInt();
            // The row must hold " 2,5 " followed by its own value, which is 100000 minus the
            // code's number; for example, P0001 pairs with money(99999).
            EXPECT_TRUE(line.contains(QStringLiteral(" 2,5 ") + money(100000.0 - number) + QLatin1Char(' ')))
                << qPrintable(line);
            // The line must end with the last money cell and the rule label, which shows that the
            // row was not cut off.
            EXPECT_TRUE(line.endsWith(QStringLiteral(" R$ 0,00 Debito ICMS indicativo"))) << qPrintable(line);
        }
    }
    QStringList expected;
    for (const ReportProductGroup& group : data.productGroups)
        expected.push_back(group.code);
    // Equal lists mean that no row was dropped, repeated or reordered at a page break.
    EXPECT_EQ(codes, expected);

    // A wrapped description stays on its row's page.
    const std::vector<PdfWord> words = reader.words();
    int wrapped = 0;
    for (const PdfWord& word : words) {
        if (!word.text.startsWith(QStringLiteral("fimP")))
            continue;
        // mid(3) strips "fim" to leave the code, such as "P0097".
        const QString code = word.text.mid(3);
        const auto codeWord = std::find_if(words.begin(), words.end(),
                                           [&](const PdfWord& other) { return other.text == code; });
        ASSERT_NE(codeWord, words.end()) << qPrintable(code);
        EXPECT_EQ(codeWord->page, word.page) << qPrintable(code);
        // The closing word lies below the bottom of the code cell, so it wrapped onto a later
        // line, yet it stayed on the same page.
        EXPECT_GT(word.yMin, codeWord->yMax) << qPrintable(code) << " is not wrapped";
        ++wrapped;
    }
    // 2000 / 97 is 20, one wrapped description for each multiple of 97.
    EXPECT_EQ(wrapped, 2000 / 97);
}

// Distinct words, so that a word found whole in the PDF was not cut between its characters.
QString numberedWords(const QString& stem, qsizetype length) {
    QStringList words;
    for (int word = 1; words.join(QLatin1Char(' ')).size() < length; ++word)
        words.append(stem + QString::number(word));
    return words.join(QLatin1Char(' ')).left(length).trimmed();
}

TEST(FiscalReportPdfTest, LongCompanyNameAndSearchFitOneHeaderOnEveryPage) {
    PradelsoCompany longNamed = company();
    longNamed.name = numberedWords(QStringLiteral("Comercio"), 120);
    const QString search = numberedWords(QStringLiteral("busca"), 200);
    // Trimming after the cut can drop one character, hence the bound of one below the length asked
    // for.
    ASSERT_GE(longNamed.name.size(), 119);
    ASSERT_GE(search.size(), 199);
    std::vector<ReportProductGroup> products;
    for (int index = 1; index <= 300; ++index)
        products.push_back(product(QStringLiteral("P%1").arg(index), QStringLiteral("Produto"), 10.0));
    const FiscalReportData data = FiscalReportData::fromNotes(
        kFilters + QStringLiteral(" | Busca: ") + search, {handNote(products)}, {}, {}, kGeneratedAt);
    Result<QByteArray> pdf = buildPdf(data, longNamed);
    ASSERT_TRUE(pdf) << qPrintable(pdf.error().message + QLatin1Char(' ') + pdf.error().detail);
    const PopplerReader reader(*pdf);
    const std::vector<PdfWord> words = reader.words();

    ASSERT_GT(reader.pageCount(), 1);
    for (int page = 0; page < reader.pageCount(); ++page) {
        SCOPED_TRACE(page + 1);
        std::map<QString, const PdfWord*> onPage;
        for (const PdfWord& word : words) {
            if (word.page == page)
                onPage.try_emplace(word.text, &word);
        }
        // Every word whole on every page, in a header of a few lines above the body.
        double headerBottom = 0;
        // Every word of the name and of the search must appear unbroken on each page; a word cut
        // by wrapping would not be found.
        for (const QString& text : (longNamed.name + QLatin1Char(' ') + search).split(QLatin1Char(' '))) {
            const auto found = onPage.find(text);
            ASSERT_NE(found, onPage.end()) << qPrintable(text);
            headerBottom = std::max(headerBottom, found->second->yMax);
        }
        // The lowest header word must end before y = 96 (16 + 80), so the header stays only a few
        // lines tall on every page.
        EXPECT_LT(headerBottom, 16 + 80);
    }
}

TEST(FiscalReportPdfTest, EmptySectionsShowTheEmptyBoxAndNumberingLabelsFollowTheRules) {
    // A report with no notes, numbering or warnings still prints all five section titles, each
    // followed by the empty-box line.
    const PopplerReader empty(pdfOf(report({})));
    const QStringList emptyText = lines(empty.layoutPages().join(QLatin1Char('\n')));
    for (const char* title :
         {"Debito e credito", "Numeracao fiscal do filtro", "Resumo por ambiente, modelo, serie e tipo",
          "Totais por CFOP e CST/CSOSN", "Produtos por CFOP e CST/CSOSN"}) {
        const qsizetype at = emptyText.indexOf(QString::fromLatin1(title));
        ASSERT_GE(at, 0) << title;
        EXPECT_EQ(emptyText.value(at + 1), QStringLiteral("Sem dados para este agrupamento.")) << title;
    }
    EXPECT_EQ(emptyText.filter(QStringLiteral("Sem dados para este agrupamento.")).size(), 5);

    // A model 65 group with no environment or series prints as NFC-e, Homologacao and "-",
    // followed by its counts in column order.
    FiscalNumberingGroup nfce;
    nfce.documentModel = QStringLiteral("65");
    nfce.firstNumber = 10;
    nfce.lastNumber = 25;
    nfce.coveredTotal = 16;
    nfce.gapTotal = 2;
    nfce.justifiedTotal = 1;
    nfce.invalidated = 3;
    nfce.cancelledInternal = 4;
    nfce.authorized = 5;
    nfce.errors = 6;
    // Model 55 groups print as NF-e, and their untouched counts print as 0. The copy differs only
    // in its environment, and the rows keep the input order.
    FiscalNumberingGroup nfe;
    nfe.documentModel = QStringLiteral("55");
    nfe.environment = QStringLiteral("production");
    nfe.series = QStringLiteral("7");
    FiscalNumberingGroup homologation = nfe;
    homologation.environment = QStringLiteral("homologation");
    const PopplerReader filled(pdfOf(report({}, {nfce, nfe, homologation})));
    // The numbering table is the text from its title up to the next section's title.
    const QString numbering =
        between(lines(filled.layoutPages().join(QLatin1Char('\n'))).join(QLatin1Char('\n')),
                QStringLiteral("Numeracao fiscal do filtro\n"), QStringLiteral("Resumo por ambiente"));
    EXPECT_EQ(numbering.trimmed(),
              QStringLiteral("Modelo Ambiente Serie Inicial Final Cobertos Quebras Justif. Inutiliz. Cancel. "
                             "Autoriz. Erros\n"
                             "NFC-e Homologacao - 10 25 16 2 1 3 4 5 6\n"
                             "NF-e Producao 7 0 0 0 0 0 0 0 0 0\n"
                             "NF-e Homologacao 7 0 0 0 0 0 0 0 0 0"));
}

// 81 warnings go in. The section lists only the first 80, each on a line of the form "- aviso
// numero n", and number 81 is absent.
TEST(FiscalReportPdfTest, WarningsPrintTheFirstEightyOnly) {
    QStringList warnings;
    for (int index = 1; index <= 81; ++index)
        warnings.push_back(QStringLiteral("aviso numero %1").arg(index));
    const PopplerReader reader(pdfOf(report({}, {}, warnings)));
    expectHeaderAndFooterOnEveryPage(reader);
    const QString text = reader.plainText();
    EXPECT_TRUE(text.contains(QStringLiteral("\nAvisos\n")));
    // MultilineOption makes ^ and $ match at each line, so every warning line is counted.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("^- aviso numero \\d+$"),
                                            QRegularExpression::MultilineOption)),
              80);
    EXPECT_TRUE(text.contains(QStringLiteral("- aviso numero 80\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("aviso numero 81")));
}

// PIS/COFINS is 1.10 + 2.20 = 3.30, and the reform column adds IBS, CBS and IS: 10 + 20 + 0.5 =
// 30.50.
TEST(FiscalReportPdfTest, MetricsAddTaxesAndEachTableHasItsColumns) {
    FiscalXmlMetrics metrics;
    metrics.pisTotal = 1.10;
    metrics.cofinsTotal = 2.20;
    metrics.ibsTotal = 10;
    metrics.cbsTotal = 20;
    metrics.isTotal = 0.5;
    // 1234567.891 prints rounded as 1.234.567,89, and with the coffee's 10 the products total is
    // 1.234.577,89.
    ReportProductGroup sugar = product(QStringLiteral("A1"), QStringLiteral("Açúcar cristal"), 1234567.891);
    sugar.quantity = 1000;
    // The emoji prints as "?", while the accented Latin letters print as written.
    ReportProductGroup coffee = product(QStringLiteral("C1"), QStringLiteral("Café \U0001F600 especial"), 10);
    coffee.quantity = 0.125;
    // An empty rule label prints as "-", which is checked at the end of the test.
    coffee.ruleLabel.clear();
    const QByteArray pdf = pdfOf(report({handNote({sugar, coffee}, metrics)}));
    const QStringList text = lines(PopplerReader(pdf).layoutPages().join(QLatin1Char('\n')));

    const qsizetype labels = text.indexOf(QStringLiteral(
        "Documentos Produtos Total geral ICMS Cred. ICMS ind. Deb. ICMS ind. PIS/COFINS Reforma"));
    ASSERT_GE(labels, 0);
    // There is one document, and the products and general totals are both 1.234.577,89. The three
    // ICMS columns are zero, followed by 3,30 and 30,50.
    EXPECT_EQ(text.value(labels + 1),
              QStringLiteral("1 R$ 1.234.577,89 R$ 1.234.577,89 R$ 0,00 R$ 0,00 R$ 0,00 "
                             "R$ 3,30 R$ 30,50"));

    const auto lineAfter = [&](const QString& title) { return text.value(text.indexOf(title) + 1); };
    EXPECT_EQ(
        lineAfter(QStringLiteral("Debito e credito")),
        QStringLiteral("Tipo Docs Itens Produtos Total ICMS Cred. ICMS ind. Deb. ICMS ind. ICMS deson. PIS "
                       "COFINS IBS CBS IS Regra ICMS"));
    EXPECT_EQ(
        lineAfter(QStringLiteral("Resumo por ambiente, modelo, serie e tipo")),
        QStringLiteral("D/C Amb. Modelo Serie Tipo Docs Produtos Total ICMS Cred. ICMS Deb. ICMS ICMS deson. "
                       "PIS COFINS IBS CBS"));
    EXPECT_EQ(
        lineAfter(QStringLiteral("Totais por CFOP e CST/CSOSN")),
        QStringLiteral("D/C CFOP CST/CSOSN Itens Produtos ICMS Cred. ICMS Deb. ICMS ICMS deson. PIS COFINS "
                       "IBS CBS IS Regra ICMS"));

    const QString all = text.join(QLatin1Char('\n'));
    EXPECT_TRUE(
        all.contains(QStringLiteral("Deb. A1 Açúcar cristal 17019900 5102 00 1000 R$ 1.234.567,89 ")));
    EXPECT_TRUE(all.contains(QStringLiteral("Deb. C1 Café ? especial 17019900 5102 00 0,125 R$ 10,00 ")));
    EXPECT_TRUE(all.contains(QStringLiteral(" R$ 0,00 -\n"))) << "an empty rule prints as -";
}

TEST(FiscalReportPdfTest, BuildsOnWorkerThreadsAtOnce) {
    const FiscalReportData data = report(sampleNotes());
    const PradelsoCompany owner = company();
    // Two builds of the same data run at the same time on pool threads. Both must succeed with
    // identical page text.
    QFuture<Result<QByteArray>> first = QtConcurrent::run(buildPdf, data, owner);
    QFuture<Result<QByteArray>> second = QtConcurrent::run(buildPdf, data, owner);
    const Result<QByteArray> a = first.result();
    const Result<QByteArray> b = second.result();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(PopplerReader(*a).layoutPages(), PopplerReader(*b).layoutPages());
}

// Saves into a fresh temporary folder for the period from 1 to 31 March 2025. saveReportPdf places
// its files in a downloads subfolder of the given path.
class SaveReportPdfTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString downloads() const { return m_folder.filePath(QStringLiteral("downloads")); }
    // The file name carries both dates as yyyy-MM-dd, such as 2025-03-01_2025-03-31.
    Result<QString> save(const QByteArray& bytes, const QString& document) const {
        return saveReportPdf(bytes, m_folder.path(), document, m_from, m_to);
    }

    QTemporaryDir m_folder;
    const QDate m_from{2025, 3, 1};
    const QDate m_to{2025, 3, 31};
};

TEST_F(SaveReportPdfTest, NamesTheFileByDocumentAndPeriodInsideDownloads) {
    // Dots, slashes, backslashes, blanks and non-ASCII letters become underscores, runs of
    // underscores collapse, and underscores at the ends are cut. Hyphens are kept. Nothing left
    // gives "empresa", so "./" gives "empresa" but "./-" gives "-".
    const std::pair<const char*, const char*> cases[] = {
        {"12345678000190", "relatorio_fiscal_12345678000190_2025-03-01_2025-03-31.pdf"},
        {"12ABC34501DE35", "relatorio_fiscal_12ABC34501DE35_2025-03-01_2025-03-31.pdf"},
        {"12.345.678/0001-90", "relatorio_fiscal_12_345_678_0001-90_2025-03-01_2025-03-31.pdf"},
        {"", "relatorio_fiscal_empresa_2025-03-01_2025-03-31.pdf"},
        {"   ", "relatorio_fiscal_empresa_2025-03-01_2025-03-31.pdf"},
        {"./", "relatorio_fiscal_empresa_2025-03-01_2025-03-31.pdf"},
        {"./-", "relatorio_fiscal_-_2025-03-01_2025-03-31.pdf"},
        {"--", "relatorio_fiscal_--_2025-03-01_2025-03-31.pdf"},
        {"__a__b__", "relatorio_fiscal_a_b_2025-03-01_2025-03-31.pdf"},
        {"../../etc/passwd", "relatorio_fiscal_etc_passwd_2025-03-01_2025-03-31.pdf"},
        {"C:\\x\\12 AB", "relatorio_fiscal_C_x_12_AB_2025-03-01_2025-03-31.pdf"},
        {"Açaí 1", "relatorio_fiscal_A_a_1_2025-03-01_2025-03-31.pdf"},
    };
    // The downloads folder does not exist yet, so the first save must create it.
    ASSERT_FALSE(QFileInfo::exists(downloads()));
    for (const auto& [document, name] : cases) {
        SCOPED_TRACE(document);
        // Each case writes different content, so reading the file back shows that this case's file
        // was written.
        const QByteArray bytes = QByteArray("%PDF-") + document;
        const Result<QString> path = save(bytes, QString::fromUtf8(document));
        ASSERT_TRUE(path) << qPrintable(path.error().message);
        EXPECT_EQ(QDir::fromNativeSeparators(*path), QDir(downloads()).filePath(QString::fromUtf8(name)));
        QFile file(*path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
        // Several documents give one name; each case starts without the one before.
        ASSERT_TRUE(file.remove());
    }
    // Nothing was left beside them.
    EXPECT_TRUE(
        QDir(downloads()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("downloads")});
}

// A second report of the period keeps the first, whose file the history still names.
TEST_F(SaveReportPdfTest, ASecondReportOfThePeriodGoesBesideTheFirst) {
    // The first content is longer, so a second write that overwrote it in place without truncating
    // would show up in the read-back.
    const Result<QString> first = save("%PDF-old and longer", QStringLiteral("1"));
    ASSERT_TRUE(first);
    const Result<QString> second = save("%PDF-new", QStringLiteral("1"));
    ASSERT_TRUE(second);
    // The taken name gets " (2)" before the extension, and the first file keeps its name.
    EXPECT_EQ(QDir::fromNativeSeparators(*second),
              QDir(downloads()).filePath(QStringLiteral("relatorio_fiscal_1_2025-03-01_2025-03-31 (2).pdf")));
    for (const auto& [path, bytes] :
         {std::pair{*first, "%PDF-old and longer"}, std::pair{*second, "%PDF-new"}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray(bytes));
    }
}

// A plain file named downloads is in the folder's place. The save fails with a Storage error and
// leaves the file's bytes untouched.
TEST_F(SaveReportPdfTest, DownloadsThatIsAFileFailsAndWritesNothing) {
    QFile blocker(downloads());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();

    const Result<QString> path = save("%PDF-1", QStringLiteral("1"));
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().kind, AppError::Kind::Storage);
    EXPECT_EQ(path.error().message, QStringLiteral("Nao foi possivel criar a pasta de downloads."));
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("downloads")});
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocker.readAll(), QByteArray("not a folder"));
}

TEST_F(SaveReportPdfTest, AFolderInTheWayIsLeftAsItWas) {
    const QString target =
        QDir(downloads()).filePath(QStringLiteral("relatorio_fiscal_1_2025-03-01_2025-03-31.pdf"));
    // A directory with the target file's name, containing a subfolder, takes the first name.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inner")));

    const Result<QString> path = save("%PDF-1", QStringLiteral("1"));
    ASSERT_TRUE(path) << qPrintable(path.error().message);
    // The save moves on to the " (2)" name and leaves the directory and its content as they were.
    EXPECT_EQ(QDir::fromNativeSeparators(*path),
              QDir(downloads()).filePath(QStringLiteral("relatorio_fiscal_1_2025-03-01_2025-03-31 (2).pdf")));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/inner")).isDir());
    // Two entries remain: the untouched directory and the new PDF.
    EXPECT_EQ(QDir(downloads()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2)
        << "no temporary file left";
}

}  // namespace
