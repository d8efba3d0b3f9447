/*
 * These tests check the pure text helpers in CompanyTexts: CPF/CNPJ formatting, the combo label
 * and subtitle, filter matching, capped match lists with full counts, the per-user and per-server
 * settings key, and the clock label. They also check ThemeStyle::isCompactWindow. Most cases are
 * tables, and each failure streams its input so the failing row is named. The company helper fills
 * only name, document, city and state, and leaves every other field at its default.
 */
#include "screens/client_workspace_screen/company_texts.h"
#include "theme/compact_window.h"

#include <gtest/gtest.h>

namespace {

PradelsoCompany company(QString name, QString document, QString city = {}, QString state = {}) {
    PradelsoCompany c;
    c.name = std::move(name);
    c.document = std::move(document);
    c.city = std::move(city);
    c.state = std::move(state);
    return c;
}

TEST(CompanyTexts, FormatsCpfAndNumericOrAlphanumericCnpj) {
    const struct {
        QString value, expected;
    } cases[] = {
        {"12345678909", "123.456.789-09"},
        {" 123.456.789-09 ", "123.456.789-09"},
        {"11222333000181", "11.222.333/0001-81"},
        {"12abc34501de35", "12.ABC.345/01DE-35"},
        {"12ABC34501DEXY", "12ABC34501DEXY"},  // check digits must be digits
        {"1234", "1234"},
        {"  ./-  ", "./-"},
        {"", ""},
    };
    // The input is streamed so that a failure names the row. An empty QString prints as an empty
    // note.
    for (const auto& c : cases)
        EXPECT_EQ(CompanyTexts::formatCpfCnpj(c.value), c.expected) << c.value.toStdString();
}

TEST(CompanyTexts, LabelAndSubtitleLeaveOutBlankParts) {
    EXPECT_EQ(CompanyTexts::comboLabel(company("Loja A", "12345678909")), "Loja A");
    EXPECT_EQ(CompanyTexts::comboLabel(company("", "12345678909")), "123.456.789-09");
    EXPECT_EQ(CompanyTexts::comboLabel(company("", "")), "");
    EXPECT_EQ(CompanyTexts::subtitle(company("x", "11222333000181", "Campinas", "SP")),
              "11.222.333/0001-81 | Campinas/SP");
    // A city of only a space counts as blank, so the subtitle drops both the city and the slash
    // and keeps just "SP".
    EXPECT_EQ(CompanyTexts::subtitle(company("x", "", " ", "SP")), "SP");
    EXPECT_EQ(CompanyTexts::subtitle(company("x", "", "", "")), "");
}

TEST(CompanyTexts, FilterMatchesJoinedTextOrNormalisedDocument) {
    const PradelsoCompany cpf = company("Padaria Sol", "12345678909", "Sao Paulo", "SP");
    const struct {
        QString filter;
        bool matches;
    } cases[] = {
        {"padaria", true}, {"SAO paulo", true},   {"  sp  ", true},
        {"123.456", true}, {"12345678909", true}, {"123/456-789.09", true},  // other punctuation
        {"789-09", true},  {"Campinas", false},   {"999", false},
        {"- -", false},  // nothing left once normalised
    };
    // The cases with punctuation show that separators in the filter are dropped before it is
    // compared with the digits of the document. "- -" leaves nothing, so it matches nothing rather
    // than everything.
    for (const auto& c : cases) {
        EXPECT_EQ(CompanyTexts::matchesFilter(cpf, c.filter), c.matches) << c.filter.toStdString();
    }
}

TEST(CompanyTexts, OffersAtMostTheLimitButCountsAll) {
    QList<PradelsoCompany> companies;
    for (int i = 0; i < 200; ++i)
        companies.append(company(QStringLiteral("Cliente %1").arg(i), {}));
    // With a limit of 80, the first 80 companies are kept in list order, which is why the last one
    // is "Cliente 79".
    EXPECT_EQ(CompanyTexts::matchingCompanies(companies, "", 80).size(), 80);
    EXPECT_EQ(CompanyTexts::matchingCompanies(companies, "", 80).last().name, "Cliente 79");
    EXPECT_EQ(CompanyTexts::matchingCount(companies, "  "), 200);
    // The count is 111: "Cliente 1", then "Cliente 10" to "Cliente 19" (10), then "Cliente 100" to
    // "Cliente 199" (100).
    EXPECT_EQ(CompanyTexts::matchingCount(companies, "cliente 1"), 111);  // 1, 10-19, 100-199
    // There is no explicit limit here. The 11 matches are "Cliente 19" itself and "Cliente 190" to
    // "Cliente 199".
    EXPECT_EQ(CompanyTexts::matchingCompanies(companies, "Cliente 19").size(), 11);
}

TEST(CompanyTexts, RememberedCompanyKeyPerUserAndServer) {
    const struct {
        QString address, slug;
    } cases[] = {
        {"Srv-01:8080/API/", "srv_01_8080_api"},
        {"  https://Escritorio.example.com  ", "https_escritorio_example_com"},
        {"://--//", "default"},
        {"", "default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompanyTexts::serverSlug(c.address), c.slug) << c.address.toStdString();
    EXPECT_EQ(CompanyTexts::lastSelectedCompanyKey(12, "Srv-01:8080/API/"),
              "workspace_last_company_12_srv_01_8080_api");
    // Only the user id differs, so the key must carry it. Two users on one server remember their
    // companies separately.
    EXPECT_NE(CompanyTexts::lastSelectedCompanyKey(12, "a"), CompanyTexts::lastSelectedCompanyKey(13, "a"));
}

TEST(CompanyTexts, ClockAndCompactRule) {
    EXPECT_EQ(CompanyTexts::timeLabel(QDateTime(QDate(2025, 5, 1), QTime(9, 5, 3))), "09:05:03");
    const struct {
        QSize size;
        bool compact;
    } cases[] = {{{1450, 820}, false}, {{1449, 900}, true}, {{1600, 819}, true}, {{1920, 1080}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ThemeStyle::isCompactWindow(c.size), c.compact);
}

}  // namespace
