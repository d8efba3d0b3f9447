/*
 * Tests TaxReviewCatalogs, the lookup tables the tax review screen reads from the server. These
 * are ICMS options by mode, CFOP options by code, mode and state scope, reform CST codes and
 * classes, the tax regime, and the NCM and CEST codes in use. Most cases use one canned catalog
 * whose keys are out of order and which mixes blank keys, blank values and wrong types. The
 * generic builders stringMap, nestedStringMap and intMap are tested on their own, and a sample
 * fixture file is checked last.
 */
#include "models/tax_review_catalogs.h"

#include <gtest/gtest.h>
#include <QFile>

#include "models/json_conversions.h"

namespace {

// A parse failure is reported and read as an absent value, which the builders turn into empty
// tables.
JsonValue parse(const QByteArray& json) {
    auto parsed = JsonValue::parse(json);
    EXPECT_TRUE(parsed.has_value()) << json.toStdString();
    return parsed.value_or(JsonValue());
}

TaxReviewCatalogs catalogs(const char* json) {
    return TaxReviewCatalogs::fromJson(asMap(parse(QByteArray(json))));
}

// Flattens options into the text the screen shows, so that order and format are compared in one
// check.
QList<QString> labels(const CfopOptionList& options) {
    QList<QString> texts;
    for (const TaxReviewCodeOption& option : options)
        texts.append(option.label());
    return texts;
}

// Codes deliberately out of sorted order: the screens must list them as the server sent them.
const char* kCanned = R"({
  "fiscal_regime": " simples_nacional ",
  "icms_options": {
    "cst": {"60": "ICMS cobrado anteriormente por ST", "00": "Tributada integralmente"},
    "csosn": {"500": "ICMS cobrado anteriormente por ST", "102": "Sem permissao de credito"},
    "current": {"102": "Sem permissao de credito", "40": "Isenta"}
  },
  "cfop_catalog": {
    "csosn": {
      "inside_state": {
        "102": [
          {"code": "5405", "description": "Venda com ST, contribuinte substituido"},
          {"code": " 5102 ", "description": " Venda de mercadoria de terceiros "},
          {"description": "sem codigo"},
          {"code": "5101"},
          "not an object"
        ],
        "500": {"code": "5405"}
      }
    }
  },
  "reform": {
    "cst": {"200": "Aliquota reduzida", "000": "Tributacao integral"},
    "class_trib": {
      "200034": {"cst": "200", "label": "Alimentos - reducao 60%", "pRedIBS": 60, "pRedCBS": "60,0"},
      "000001": {"cst": "000", "label": "Tributacao integral"},
      "200003": {"cst": "200", "pRedIBS": 100.0, "monophase": "sim"},
      "200099": {"cst": "200", "label": "  "},
      "   ": {"cst": "200", "label": "chave vazia"},
      "200100": {"cst": " 200 "}
    }
  },
  "used": {"ncm": ["22021000", " ", null, " 19059090 "], "cest": "0300700"}
})";

// The lookup goes through catalog, then mode, then scope, then code. A label is "code -
// description", both trimmed, or just the code when there is no description. Entries without a
// code and non-object entries are dropped, and the rest keep the server's order.
TEST(TaxReviewCatalogs, CfopOptionsKeepTheServersOrderAndDropOptionsWithoutCode) {
    const TaxReviewCatalogs c = catalogs(kCanned);
    EXPECT_EQ(labels(c.cfopOptions("102", "csosn", "inside_state")),
              (QList<QString>{"5405 - Venda com ST, contribuinte substituido",
                              "5102 - Venda de mercadoria de terceiros", "5101"}));
    // An object where the list belongs gives no options.
    EXPECT_TRUE(c.cfopOptions("500", "csosn", "inside_state").isEmpty());
    // Any missing level gives no options.
    EXPECT_TRUE(c.cfopOptions("102", "csosn", "outside_state").isEmpty());
    EXPECT_TRUE(c.cfopOptions("102", "cst", "inside_state").isEmpty());
    EXPECT_TRUE(c.cfopOptions("999", "csosn", "inside_state").isEmpty());
}

// Only the exact texts "csosn" and "current" pick their own tables. Any other mode, including
// upper case, empty text or a leading space, falls back to the cst table. Keys keep the server's
// order.
TEST(TaxReviewCatalogs, IcmsForModeAnswersEveryMode) {
    const TaxReviewCatalogs c = catalogs(kCanned);
    const struct {
        const char* mode;
        QList<QString> codes;
    } cases[] = {
        {"cst", {"60", "00"}}, {"csosn", {"500", "102"}}, {"current", {"102", "40"}}, {"CSOSN", {"60", "00"}},
        {"", {"60", "00"}},    {" csosn", {"60", "00"}},  {"qualquer", {"60", "00"}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(c.icmsForMode(testCase.mode).keys(), testCase.codes) << testCase.mode;
    }
    EXPECT_EQ(c.icmsForMode("csosn").value("102"), "Sem permissao de credito");
    // The fallback gives the cst table even when it is empty, never another mode's table.
    EXPECT_TRUE(catalogs(R"({"icms_options":{"csosn":{"101":"x"}}})").icmsForMode("cst").isEmpty());
}

// Class codes are keyed trimmed, and a blank code is dropped. pRedCBS "60,0" reads as 60 through
// the comma-decimal rule, and monophase "sim" reads true.
TEST(TaxReviewCatalogs, ReformClassesByCst) {
    const TaxReviewCatalogs c = catalogs(kCanned);
    // The blank key is dropped; the rest keep their order.
    EXPECT_EQ(c.reformClasses.keys(), (QList<QString>{"200034", "000001", "200003", "200099", "200100"}));

    const TaxReviewReformClassOption& reduced = *c.reformClasses.find("200034");
    EXPECT_DOUBLE_EQ(reduced.pRedIBS, 60);
    EXPECT_DOUBLE_EQ(reduced.pRedCBS, 60);
    const TaxReviewReformClassOption& basket = *c.reformClasses.find("200003");
    EXPECT_EQ(basket.label, "200003");  // no label: the code
    EXPECT_TRUE(basket.monophase);
    EXPECT_EQ(c.reformClasses.find("200099")->label, "");  // a blank label stays blank

    // Only classes whose cst is "200" are listed here. The cst of 200100 was sent as " 200 ", so
    // the stored cst is trimmed. In this list a blank label shows as the class code, unlike the
    // record itself.
    const TextMap forCst200 = c.reformClassLabelsForCst("200");
    EXPECT_EQ(forCst200.entries(), (QList<std::pair<QString, QString>>{
                                       {"200034", "Alimentos - reducao 60%"},
                                       {"200003", "200003"},
                                       {"200099", "200099"},
                                       {"200100", "200100"},
                                   }));
    EXPECT_EQ(c.reformClassLabelsForCst("000").keys(), (QList<QString>{"000001"}));
    EXPECT_TRUE(c.reformClassLabelsForCst(" 200").isEmpty());  // compared exactly
    // The reform CST table keeps the server's order, not sorted order.
    EXPECT_EQ(c.reformCst.keys(), (QList<QString>{"200", "000"}));
}

TEST(TaxReviewCatalogs, TopLevelFieldsAndUsedCodes) {
    const TaxReviewCatalogs c = catalogs(kCanned);
    // The regime is trimmed. In usedNcm, blank elements are dropped, null becomes the text "null"
    // and the codes are trimmed.
    EXPECT_EQ(c.fiscalRegime, "simples_nacional");
    EXPECT_EQ(c.usedNcm, (QList<QString>{"22021000", "null", "19059090"}));
    EXPECT_TRUE(c.usedCest.isEmpty());  // a text where a list belongs

    // used and reform sent as lists give empty tables instead of failing.
    const TaxReviewCatalogs usedAsList = catalogs(R"({"used":["22021000"],"reform":["x"]})");
    EXPECT_TRUE(usedAsList.usedNcm.isEmpty());
    EXPECT_TRUE(usedAsList.reformCst.isEmpty());
    EXPECT_TRUE(usedAsList.reformClasses.isEmpty());
}

TEST(TaxReviewCatalogs, EmptyObjectGivesEmptyTables) {
    // Every table is empty when its key is absent, null or of the wrong type, and the lookups on
    // empty tables return empty results.
    for (const char* json :
         {"{}", R"({"icms_options":null,"cfop_catalog":[1],"origins":"x","fiscal_regime":null})"}) {
        const TaxReviewCatalogs c = catalogs(json);
        EXPECT_EQ(c.fiscalRegime, "") << json;
        EXPECT_TRUE(c.icmsOptions.isEmpty()) << json;
        EXPECT_TRUE(c.icmsForMode("cst").isEmpty()) << json;
        EXPECT_TRUE(c.pisCofinsOptions.isEmpty()) << json;
        EXPECT_TRUE(c.ipiOptions.isEmpty()) << json;
        EXPECT_TRUE(c.cfopCatalog.isEmpty()) << json;
        EXPECT_TRUE(c.cfopOptions("102", "csosn", "inside_state").isEmpty()) << json;
        EXPECT_TRUE(c.origins.isEmpty()) << json;
        EXPECT_TRUE(c.usedNcm.isEmpty() && c.usedCest.isEmpty()) << json;
    }
}

TEST(TaxReviewCollections, KeysEqualAfterTrimmingReplaceButKeepTheFirstPlace) {
    // Keys are trimmed, so " 01" and "01 " collide: the later value "c" replaces the earlier one
    // but keeps the first place. Values are trimmed, null becomes "null" and 7 becomes "7".
    const TextMap map = stringMap(parse(R"({" 01":"a","02":" b ","01 ":"c","03":null,"04":7})"));
    EXPECT_EQ(map.entries(),
              (QList<std::pair<QString, QString>>{{"01", "c"}, {"02", "b"}, {"03", "null"}, {"04", "7"}}));

    // The same collision rule applies to outer keys. An inner value that is not an object keeps
    // its key with an empty inner map.
    const auto nested = nestedStringMap(parse(R"({"cst":{"00":"a"}," cst ":{"10":"b"},"x":[1]})"));
    EXPECT_EQ(nested.keys(), (QList<QString>{"cst", "x"}));
    EXPECT_EQ(nested.find("cst")->keys(), (QList<QString>{"10"}));
    EXPECT_TRUE(nested.find("x")->isEmpty());
}

TEST(TaxReviewCollections, IntMapCountsOnlyWholeNumbers) {
    // Only whole numbers and whole-number text count, so 12.0, "12.5" and null give 0. Keys are
    // not trimmed here, unlike in stringMap, and a list gives an empty map.
    const auto counters =
        intMap(parse(R"({"total":12,"text":"12","fraction":12.0,"half":"12.5","null":null," key ":3})"));
    EXPECT_EQ(counters.entries(), (QList<std::pair<QString, qint64>>{
                                      {"total", 12},
                                      {"text", 12},
                                      {"fraction", 0},
                                      {"half", 0},
                                      {"null", 0},
                                      {" key ", 3},  // intMap keys are not trimmed
                                  }));
    EXPECT_TRUE(intMap(parse("[1,2]")).isEmpty());
}

// The stand-in server's sample answer feeds the tax review screen when the app is tried out.
TEST(TaxReviewCatalogs, SampleFixtureHoldsAUsableCatalog) {
    // The fixture directory comes from the OVRIN_TEST_FIXTURES macro, which the build defines.
    QFile file(QStringLiteral(OVRIN_TEST_FIXTURES "/GET/companies/_/tax-review/products.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The catalog sits under the "catalogs" key of the product review answer, as it does in
    // TaxReviewResult.
    const TaxReviewCatalogs c = TaxReviewCatalogs::fromJson(asMap(parse(file.readAll())["catalogs"]));
    EXPECT_EQ(c.fiscalRegime, "simple_national");
    EXPECT_EQ(c.icmsForMode("cst").size(), 11);
    EXPECT_EQ(c.icmsForMode("csosn").keys().first(), "101");
    EXPECT_EQ(labels(c.cfopOptions("500", "csosn", "outside_state")).first().left(7), "6404 - ");
    EXPECT_EQ(c.reformClassLabelsForCst("200").keys(), (QList<QString>{"200003", "200034"}));
    EXPECT_TRUE(c.reformClasses.find("620001")->monophase);
    EXPECT_EQ(c.origins.size(), 9);
    EXPECT_EQ(c.usedCest, (QList<QString>{"0300700", "1706200"}));
}

}  // namespace
