/*
 * Builds tax review PDFs for a fixed company and generation time, then reads them back as plain or
 * layout text with `PopplerReader`. The tests check per-page headers and footers, the paper size,
 * how many and which products are listed with or without alerts, the empty report's tiles and
 * tables, when suggestions appear, and how unsupported characters are printed. `named` and
 * `itemNumbers` let a test tell from the text exactly which product ids were listed.
 */
#include "screens/tax_review_screen/report/tax_review_pdf.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include "app_error_printer.h"
#include "poppler_reader.h"
#include "tax_review_products.h"

using namespace tax_review;

namespace {

// The header shows this time to the minute only.
const QDateTime kGeneratedAt(QDate(2025, 3, 7), QTime(9, 5, 3, 120));

PradelsoCompany sampleCompany() {
    PradelsoCompany company;
    company.id = 3;
    company.name = QStringLiteral("Mercado Bom Preço Ltda");
    company.document = QStringLiteral("12.345.678/0001-90");
    company.city = QStringLiteral("Recife");
    company.state = QStringLiteral("PE");
    return company;
}

QByteArray built(const QList<TaxReviewProduct>& products, const TaxReviewSummary& summary = {}) {
    Result<QByteArray> pdf = buildTaxReviewPdf(sampleCompany(), products, summary, kGeneratedAt);
    // A build failure prints its detail, and the empty array then fails whatever reads it.
    EXPECT_TRUE(pdf.has_value()) << (pdf ? "" : pdf.error().detail.toStdString());
    return pdf.value_or(QByteArray());
}

// Products named "Item-0001"...; their numbers as the text shows them.
QList<TaxReviewProduct> named(QList<TaxReviewProduct> products) {
    for (TaxReviewProduct& product : products)
        product.name = QStringLiteral("Item-%1").arg(product.id, 4, 10, QLatin1Char('0'));
    return products;
}

QSet<int> itemNumbers(const QString& text) {
    QSet<int> numbers;
    // Exactly four digits are captured, so ids from 1 to 9999 are recognised.
    static const QRegularExpression item(QStringLiteral("Item-(\\d{4})"));
    for (const QRegularExpressionMatch& match : item.globalMatch(text))
        numbers.insert(match.captured(1).toInt());
    return numbers;
}

int occurrences(const QString& text, const QString& needle) {
    return static_cast<int>(text.count(needle));
}

TEST(TaxReviewPdf, EveryPageHasTheHeaderAndItsPageOfTheCount) {
    const PopplerReader reader(built(named(productsWithAlerts(500))));
    const int pageCount = reader.pageCount();
    const QStringList pages = reader.layoutPages();
    // Five hundred alerted products need more than three pages.
    ASSERT_GT(pageCount, 3);
    ASSERT_EQ(pages.size(), pageCount);
    // The page is reported as A4 in landscape.
    EXPECT_TRUE(reader.info().contains(QStringLiteral("841.89 x 595.276 pts (A4)")))
        << reader.info().toStdString();
    for (int page = 0; page < pageCount; ++page) {
        SCOPED_TRACE(page + 1);
        EXPECT_TRUE(pages[page].contains(QStringLiteral("Relatorio de conferencia tributaria")));
        EXPECT_TRUE(
            pages[page].contains(QStringLiteral("Mercado Bom Preço Ltda | 12.345.678/0001-90 | Recife/PE")));
        EXPECT_TRUE(pages[page].contains(QStringLiteral("Gerado em 07/03/2025 09:05")));
        EXPECT_TRUE(pages[page].contains(QStringLiteral("Ovrin Pradelso - conferencia tributaria")));
        // Exactly one "Pagina n de N" per page, with N the real total.
        EXPECT_EQ(occurrences(pages[page], QStringLiteral("Pagina %1 de %2").arg(page + 1).arg(pageCount)),
                  1);
        // The product table continues with its header row on every page it reaches.
        if (!itemNumbers(pages[page]).isEmpty()) {
            EXPECT_TRUE(pages[page].contains(QStringLiteral("Alerta e sugestao")))
                << pages[page].toStdString();
        }
    }
}

TEST(TaxReviewPdf, FiveHundredProductsWithAlertsListExactly360) {
    // The thirty clean products are numbered from 9000, so any of them in the listing would add
    // numbers. Exactly 360 numbers, all from 1 to 360, show that only alerted products fill the
    // list, in id order.
    QList<TaxReviewProduct> products = named(cleanProducts(30, 9000));
    products.append(named(productsWithAlerts(500)));
    const QString text = PopplerReader(built(products)).plainText();
    const QSet<int> listed = itemNumbers(text);
    EXPECT_EQ(listed.size(), 360);
    for (int number = 1; number <= 360; ++number)
        ASSERT_TRUE(listed.contains(number)) << number;
    EXPECT_TRUE(text.contains(QStringLiteral("NCM vencido | Revisar CEST")));
}

TEST(TaxReviewPdf, WithoutAlertsTheFirst120ProductsCarryTheAdviceAlone) {
    QList<TaxReviewProduct> products = named(cleanProducts(150));
    const QString text = PopplerReader(built(products)).plainText();
    const QSet<int> listed = itemNumbers(text);
    EXPECT_EQ(listed.size(), 120);
    // Without alerts the cap is 120, against 360 when alerts exist.
    EXPECT_FALSE(listed.contains(121));
    EXPECT_EQ(occurrences(text, QStringLiteral("Revisar alerta e confirmar com a contabilidade.")), 120);
    // Nothing but the advice in the last column: no alert separator anywhere.
    EXPECT_FALSE(text.contains(QStringLiteral(" | NCM"))) << text.toStdString();
}

TEST(TaxReviewPdf, NoProductsGiveTilesOfZeroAndSixEmptySmallTables) {
    const PopplerReader reader(built({}));
    EXPECT_EQ(reader.pageCount(), 1);
    const QString page = reader.layoutPages().value(0);
    for (const char* tile : {"Produtos", "Ativos", "Inativos", "Alertas", "NCM atencao", "Sem Reforma",
                             "cBenef pendente", "Conferidos", "Rev. contab."})
        EXPECT_TRUE(page.contains(QString::fromLatin1(tile))) << tile;
    EXPECT_TRUE(page.contains(QStringLiteral("Leitura executiva")));
    EXPECT_TRUE(page.contains(QStringLiteral("Agrupamentos fiscais")));
    EXPECT_TRUE(page.contains(QStringLiteral("Bases oficiais e manutencao")));
    EXPECT_TRUE(page.contains(QStringLiteral("Convenio ICMS 142/18")));
    EXPECT_FALSE(page.contains(QStringLiteral("Sugestoes de correcao e prioridade")));
    // Six small tables with no data, each showing one "Sem dados" row.
    EXPECT_EQ(occurrences(page, QStringLiteral("Sem dados")), 6);
    static const QRegularExpression emptyRow(QStringLiteral("Sem dados\\s+0"));
    // `\s+` tolerates the layout spacing between the label and its zero count.
    EXPECT_EQ(static_cast<int>(page.count(emptyRow)), 6) << page.toStdString();
    for (const char* title : {"NCM", "Perfil tributario", "Reforma", "CST/CSOSN", "CFOPs usados", "CEST"})
        EXPECT_TRUE(page.contains(QString::fromLatin1(title))) << title;
}

TEST(TaxReviewPdf, SuggestionsAppearOnlyWhenAPredicateHolds) {
    const QString clean = PopplerReader(built(cleanProducts(4))).plainText();
    EXPECT_FALSE(clean.contains(QStringLiteral("Sugestoes de correcao e prioridade")));

    QList<TaxReviewProduct> products = cleanProducts(4);
    // One inactive product is enough to make the suggestions section appear.
    products[1].isActive = false;
    const QString text = PopplerReader(built(products)).plainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Sugestoes de correcao e prioridade")));
    EXPECT_TRUE(text.contains(QStringLiteral("1 produto(s) inativos aparecem no filtro")));
    EXPECT_TRUE(text.contains(QStringLiteral("Produto 2 (inativo)")));
}

TEST(TaxReviewPdf, CharactersOutsideTheStandardFontsBecomeMarks) {
    QList<TaxReviewProduct> products = cleanProducts(2);
    products[0].name = QStringLiteral("Cafe especial \U0001F600 日本 açúcar");
    products[1].taxProfileName = QStringLiteral("Perfil \u2603");
    const QString text = PopplerReader(built(products)).plainText();
    // Each code point that is not in the fonts becomes one "?". The emoji, a surrogate pair, gives
    // one mark, and the two ideographs give two, while accented Latin letters survive.
    EXPECT_TRUE(text.contains(QStringLiteral("Cafe especial ? ?? açúcar"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Perfil ?")));
}

}  // namespace
