// The terminal matching and the numbering texts, the range form's rules and the report's
// period, as tables of cases.
#include <gtest/gtest.h>

#include "screens/notes_screen/numbering/numbering_breaks_pdf.h"
#include "screens/notes_screen/numbering/numbering_requests.h"
#include "screens/notes_screen/numbering/pdv_numbering_texts.h"

using namespace PdvNumberingTexts;

namespace {

// Builds a terminal from the fields that matching and the texts read. Numbers default to 0 and
// status and version to empty, so a terminal built with only four texts has none of them, which is
// the case the "-" texts below cover.
PdvFiscalConfiguration terminal(QString label, QString model, QString environment, QString series,
                                qint64 next = 0, qint64 last = 0, QString status = {}, QString version = {}) {
    PdvFiscalConfiguration pdv;
    pdv.label = std::move(label);
    pdv.model = std::move(model);
    pdv.environment = std::move(environment);
    pdv.series = std::move(series);
    pdv.nextNumber = next;
    pdv.lastNumber = last;
    pdv.status = std::move(status);
    pdv.version = std::move(version);
    return pdv;
}

// Builds a group from model, environment and series only. Its gaps and its first and last numbers
// keep their defaults until a test sets them.
FiscalNumberingGroup group(QString model, QString environment, QString series) {
    FiscalNumberingGroup g;
    g.documentModel = std::move(model);
    g.environment = std::move(environment);
    g.series = std::move(series);
    return g;
}

// Builds one gap with both ends inclusive: gap(57, 57) is shown as "57" and gap(60, 64) as
// "60-64".
FiscalNumberingGap gap(qint64 from, qint64 to) {
    FiscalNumberingGap g;
    g.from = from;
    g.to = to;
    return g;
}

}  // namespace

// Every NFC-e spelling reduces to "65" and every NF-e spelling to "55". Blanks and hyphens are
// dropped (" 6 5 " and "5-5"). Text naming neither model is kept upper-cased without blanks
// ("modelo 65" gives "MODELO65"), "ç" gives empty, and "NFC-e 55" shows that the NFC-e name wins
// over the digits.
TEST(PdvNumberingTexts, ModelKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"NFC-e", "65"}, {"nfce", "65"}, {"65", "65"},         {" 6 5 ", "65"},           {"nfe", "55"},
        {"NF-e", "55"},  {"55", "55"},   {"Modelo NFE", "55"}, {"modelo 65", "MODELO65"}, {"", ""},
        {"ç", ""},       {"5-5", "55"},  {"NFC-e 55", "65"},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(pdvFiscalModelKey(QString::fromUtf8(text)), QString::fromUtf8(key)) << text;
}

// Portuguese and English names fold to "production" or "homologation" whatever the accents, case
// or blanks, and "Teste" counts as homologation. Any other text stays trimmed, lower-cased and
// without accents (" Ambiente Ã " gives "ambiente a"), so "2" stays "2".
TEST(PdvNumberingTexts, EnvironmentKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"Produção", "production"},
        {" PRODUCAO ", "production"},
        {"production", "production"},
        {"Homologação", "homologation"},
        {"Teste", "homologation"},
        {"homologation", "homologation"},
        {"2", "2"},
        {" Ambiente Ã ", "ambiente a"},
        {"", ""},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(pdvEnvironmentKey(QString::fromUtf8(text)), QString::fromUtf8(key)) << text;
}

TEST(PdvNumberingTexts, TerminalsMatchTheirGroupByModelEnvironmentAndExactSeries) {
    // The one group every case below is matched against: NFC-e, production, series "1".
    const FiscalNumberingGroup nfce = group("65", "production", "1");
    struct Case {
        const char* name;
        PdvFiscalConfiguration pdv;
        bool matches;
    };
    // Model and environment go through the keys above, but the series is only trimmed, never
    // parsed, so "001" does not match "1". "MODELO 65" and "2" keep keys that no group has.
    const Case cases[] = {
        {"free texts and blanks round the series", terminal("Caixa", "NFC-e", "Produção", " 1 "), true},
        {"series 001 is not 1", terminal("Caixa", "NFC-e", "Produção", "001"), false},
        {"MODELO 65 matches no group", terminal("Caixa", "MODELO 65", "Produção", "1"), false},
        {"environment 2 matches neither", terminal("Caixa", "65", "2", "1"), false},
        {"test environment is homologation", terminal("Caixa", "65", "Teste", "1"), false},
        {"NF-e is another model", terminal("Caixa", "NF-e", "producao", "1"), false},
    };
    for (const Case& c : cases) {
        // Each case hands in a single terminal, so a match means exactly one result.
        const QList<PdvFiscalConfiguration> found = pdvConfigurationsForNumbering(nfce, {c.pdv});
        EXPECT_EQ(found.size(), c.matches ? 1 : 0) << c.name;
    }
    // The same "Teste" terminal that failed against production matches once the group is
    // homologation.
    EXPECT_EQ(pdvConfigurationsForNumbering(group("65", "homologation", "1"),
                                            {terminal("Caixa", "65", "Teste", "1")})
                  .size(),
              1);
    // The group's series is trimmed too, and the terminals keep their list order.
    const QList<PdvFiscalConfiguration> two =
        pdvConfigurationsForNumbering(group(" 65 ", "production", " 1"),
                                      {terminal("B", "nfce", "prod", "1"), terminal("X", "nfe", "prod", "1"),
                                       terminal("A", "65", "Produção", "1")});
    // "nfce" with "prod" matches, as does "65" with "Produção", while the "nfe" terminal X is left
    // out. B and A come back in input order, not sorted by label.
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].label, "B");
    EXPECT_EQ(two[1].label, "A");
}

// The summary names the first terminal, or "Dispositivo" when its label is empty, then its next
// number and "+N" for the others. The detail lists every terminal as "label: prox., ult., status,
// v" joined by " | ", with "-" for 0 or empty. In "two", Caixa 2's version "=abc" gives "v-".
TEST(PdvNumberingTexts, DeviceSummaryAndDetail) {
    struct Case {
        const char* name;
        QList<PdvFiscalConfiguration> terminals;
        const char* summary;
        const char* detail;
    };
    const Case cases[] = {
        {"none", {}, "Sem PDV configurado", "nenhum PDV fiscal encontrado para esta serie no retorno atual."},
        {"one without numbers",
         {terminal("", "65", "prod", "1")},
         "Dispositivo prox. -",
         "Dispositivo: prox. -, ult. -, -, v-"},
        {"two",
         {terminal("Caixa 1", "65", "prod", "1", 58, 57, "online", "2.4.1+88"),
          terminal("Caixa 2", "65", "prod", "1", 12, 0, "", "=abc")},
         "Caixa 1 prox. 58 +1",
         "Caixa 1: prox. 58, ult. 57, online, v2.4.1 | Caixa 2: prox. 12, ult. -, -, v-"},
        {"three",
         {terminal("A", "", "", "", 3), terminal("B", "", "", ""), terminal("C", "", "", "")},
         "A prox. 3 +2",
         "A: prox. 3, ult. -, -, v- | B: prox. -, ult. -, -, v- | C: prox. -, ult. -, -, v-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pdvDeviceSummary(c.terminals), QString::fromUtf8(c.summary)) << c.name;
        EXPECT_EQ(pdvDeviceDetail(c.terminals), QString::fromUtf8(c.detail)) << c.name;
    }
}

// The version is trimmed and cut at the first "+" or "=", whichever comes first ("1.2=x+y" and
// "1.2+x=y" both give "1.2"). "-" stands in when nothing is left ("=abc", "+", blanks), and a
// leading "v" is kept as is.
TEST(PdvNumberingTexts, VersionLabels) {
    const std::pair<const char*, const char*> cases[] = {
        {"2.4.1+88", "2.4.1"}, {" 3.0 ", "3.0"},   {"", "-"},  {"   ", "-"},           {"=abc", "-"},
        {"1.2=x+y", "1.2"},    {"1.2+x=y", "1.2"}, {"+", "-"}, {" 1.0 +build", "1.0"}, {"v7", "v7"},
    };
    for (const auto& [text, label] : cases)
        EXPECT_EQ(versionLabel(QString::fromUtf8(text)), QString::fromUtf8(label)) << text;
}

TEST(PdvNumberingTexts, TerminalTableCells) {
    // A default-built terminal shows "-" everywhere except its next number, which prints as "Prox.
    // 0" while its last number shows "Ult. -".
    const PdvFiscalConfiguration empty;
    EXPECT_EQ(pdvLabelText(empty), "-");
    EXPECT_EQ(pdvFiscalText(empty), "- / -");
    EXPECT_EQ(pdvNumberingText(empty), "Prox. 0 | Ult. -");
    EXPECT_EQ(pdvStatusVersionText(empty), "- / -");
    const PdvFiscalConfiguration full =
        terminal("PDV 1", "NFC-e", "Produção", "1", 58, 57, "online", "2.4.1+88");
    // The fiscal cell shows the terminal's own model and environment texts, not their keys.
    EXPECT_EQ(pdvFiscalText(full), QString::fromUtf8("NFC-e / Produção"));
    EXPECT_EQ(pdvNumberingText(full), "Prox. 58 | Ult. 57");
    EXPECT_EQ(pdvStatusVersionText(full), "online / 2.4.1");
}

// An endpoint reads "number em dd/MM/yyyy", dropping any time from the date. It then adds " - "
// and the trimmed type label, or the trimmed status when the type is blank. A number of 0 or below
// gives "-" whatever else is set, and an empty date shows as "-".
TEST(PdvNumberingTexts, GapEndpoints) {
    struct Case {
        qint64 number;
        const char* date;
        const char* status;
        const char* type;
        const char* text;
    };
    const Case cases[] = {
        {120, "2025-03-05", "", "", "120 em 05/03/2025"},
        {120, "2025-03-05T10:00:00", "authorized", " Venda ", "120 em 05/03/2025 - Venda"},
        {121, "2025-03-05", " cancelled ", "  ", "121 em 05/03/2025 - cancelled"},
        {0, "2025-03-05", "authorized", "Venda", "-"},
        {-3, "", "", "", "-"},
        {7, "", "", "", "7 em -"},
    };
    for (const Case& c : cases) {
        FiscalNumberingEndpoint endpoint;
        endpoint.number = c.number;
        endpoint.date = QString::fromUtf8(c.date);
        endpoint.statusKey = QString::fromUtf8(c.status);
        endpoint.typeLabel = QString::fromUtf8(c.type);
        EXPECT_EQ(gapEndpointText(endpoint), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(PdvNumberingTexts, GapTextTakesTheCallersFallback) {
    FiscalNumberingGroup g = group("55", "production", "1");
    // With no gaps, whatever fallback the caller passes comes back unchanged.
    EXPECT_EQ(numberingGapText(g, "Sem quebra pendente neste grupo"), "Sem quebra pendente neste grupo");
    EXPECT_EQ(numberingGapText(g, "-"), "-");
    g.gaps = {gap(57, 57), gap(60, 64)};
    // Gaps are joined by ", " in list order, a one-number gap shown once.
    EXPECT_EQ(numberingGapText(g, "-"), "57, 60-64");
    // The reason reads "Faixa", the range, the model's name ("55" is NF-e, "65" is NFC-e) and
    // "serie" with the group's series.
    EXPECT_EQ(gapReasonMessage(g, g.gaps[0]), "Faixa 57 - NF-e serie 1.");
    EXPECT_EQ(gapReasonMessage(group("65", "homologation", "2"), gap(10, 12)),
              "Faixa 10-12 - NFC-e serie 2.");
}

TEST(PdvNumberingTexts, GroupCells) {
    FiscalNumberingGroup g = group("65", "production", "");
    g.firstNumber = 100;
    g.lastNumber = 180;
    // Any model other than "65", even empty, is shown as NF-e, and any environment other than
    // "production" as "Homologacao", without accents.
    EXPECT_EQ(numberingFiscalText(g), "NFC-e / Producao");
    EXPECT_EQ(numberingFiscalText(group("55", "homologation", "1")), "NF-e / Homologacao");
    EXPECT_EQ(numberingFiscalText(group("", "", "1")), "NF-e / Homologacao");
    EXPECT_EQ(numberingRangeText(g), "100 a 180");
}

// The model is kept only when it is "55" or "65", else it falls back to "65". The environment is
// kept only as written in the cases ("production", "homologation"), else it falls back to
// "production". The series is trimmed and may stay empty, and the numbers and reason always start
// empty.
TEST(InvalidateRangeRules, InitialValuesFromTheFilters) {
    struct Case {
        const char* model;
        const char* environment;
        const char* series;
        const char* wantModel;
        const char* wantEnvironment;
        const char* wantSeries;
    };
    const Case cases[] = {
        {"", "", "", "65", "production", ""},
        {"55", "homologation", " 3 ", "55", "homologation", "3"},
        {"65", "production", "1", "65", "production", "1"},
        {"all", "all", "", "65", "production", ""},
        {"57", "Homologation", "", "65", "production", ""},
    };
    for (const Case& c : cases) {
        const InvalidateRangeInput input = InvalidateRangeInput::initial(c.model, c.environment, c.series);
        EXPECT_EQ(input.model, c.wantModel) << c.model;
        EXPECT_EQ(input.environment, c.wantEnvironment) << c.environment;
        EXPECT_EQ(input.series, c.wantSeries) << c.series;
        EXPECT_TRUE(input.numberFrom.isEmpty() && input.numberTo.isEmpty() && input.reason.isEmpty());
    }
}

// Every bad number or series gives the one range message: empty, zero, not a number, last below
// first, blank series. A reason shorter than 15 characters after trimming gives the reason
// message, but only once the range passes.
TEST(InvalidateRangeRules, ValidateGivesTheFormsTwoMessagesSeriesFirst) {
    const QString range = QStringLiteral("Informe serie e faixa numerica valida.");
    const QString reason = QStringLiteral("Informe uma justificativa com pelo menos 15 caracteres.");
    const QString fifteen = QStringLiteral("123456789012345");
    struct Case {
        const char* name;
        const char* series;
        const char* from;
        const char* to;
        QString reason;
        QString error;  // empty: accepted
    };
    const Case cases[] = {
        {"empty first number", "1", "", "10", fifteen, range},
        {"first number 0", "1", "0", "10", fifteen, range},
        {"last below first", "1", "10", "9", fifteen, range},
        {"blank series", "  ", "1", "2", fifteen, range},
        {"not a number", "1", "abc", "2", fifteen, range},
        {"range checked before a short reason", "", "0", "", QString(), range},
        {"14 characters", "1", "1", "2", QStringLiteral("  12345678901234  "), reason},
        {"equal numbers", "1", "57", "57", fifteen, {}},
        {"no upper bound", "1", "1", "999999999", fifteen, {}},
        {"blanks round the numbers", "1", " 5 ", " 6 ", fifteen, {}},
    };
    for (const Case& c : cases) {
        // Model and environment are fixed to valid values so that only series, numbers and reason
        // vary.
        const InvalidateRangeInput input{"55", "production", c.series, c.from, c.to, c.reason};
        const auto checked = InvalidateRangeRequest::validate(input);
        if (c.error.isEmpty()) {
            ASSERT_TRUE(checked.has_value()) << c.name << ": " << checked.error().toStdString();
        } else {
            ASSERT_FALSE(checked.has_value()) << c.name;
            EXPECT_EQ(checked.error(), c.error) << c.name;
        }
    }
    // Once accepted, the series and reason come back trimmed and the numbers parsed.
    const auto request =
        InvalidateRangeRequest::validate({"65", "homologation", " 2 ", "10", "12", "  " + fifteen + "  "});
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->model, "65");
    EXPECT_EQ(request->environment, "homologation");
    EXPECT_EQ(request->series, "2");
    EXPECT_EQ(request->numberFrom, 10);
    EXPECT_EQ(request->numberTo, 12);
    EXPECT_EQ(request->reason, fifteen);
}

TEST(InvalidateRangeRules, GapActionTexts) {
    // Justifying asks for 10 characters, while invalidating asks for 15, the same length that
    // validate enforces.
    const NumberingGapActionTexts justify = NumberingGapActionTexts::of(NumberingGapChoice::Action::justify);
    EXPECT_EQ(justify.title, "Justificar quebra");
    EXPECT_EQ(justify.hint, "Ex.: Numeracao emitida em outro sistema ou ajuste manual auditado");
    EXPECT_EQ(justify.minLength, 10);
    EXPECT_EQ(justify.successTitle, "Quebra justificada");
    const NumberingGapActionTexts invalidate =
        NumberingGapActionTexts::of(NumberingGapChoice::Action::invalidate);
    EXPECT_EQ(invalidate.title, "Inutilizar quebra");
    EXPECT_EQ(invalidate.hint, "Informe a justificativa fiscal da inutilizacao");
    EXPECT_EQ(invalidate.minLength, 15);
    EXPECT_EQ(invalidate.successTitle, "Quebra inutilizada");
}

TEST(NumberingBreaksReport, PeriodText) {
    // "All" ignores the dates, while "CurrentMonth" prints them as dd/MM/yyyy joined by " a ".
    EXPECT_EQ(numberingPeriodText(PeriodChoice::All, QDate(2025, 3, 1), QDate(2025, 3, 31)), "Todo periodo");
    EXPECT_EQ(numberingPeriodText(PeriodChoice::CurrentMonth, QDate(2025, 3, 1), QDate(2025, 3, 31)),
              "01/03/2025 a 31/03/2025");
}
