/*
 * Checks the pure helpers behind the tax review controls: how free-text combo entries become a
 * sorted option list and a capped, filtered suggestion list, how a code and its description merge
 * into one select label, and how a colour turns into a dark tint. Each test feeds literal inputs
 * and compares exact outputs, so any change to ordering, caps, label format or tint numbers fails
 * here first.
 */
#include "screens/tax_review_screen/tax_review_control_rules.h"

#include <gtest/gtest.h>

using namespace tax_review;

namespace {

TEST(ComboTextRules, OptionsAreTrimmedDeduplicatedAndSorted) {
    // The padded " 5102" and its plain twin collapse into one option and the empty string is
    // dropped, so four inputs give two sorted options.
    EXPECT_EQ(comboTextOptions({" 5102", "5102", "", "1102"}), (QStringList{"1102", "5102"}));
    // Plain character order: upper case before lower case, digits as text.
    EXPECT_EQ(comboTextOptions({"b", "B", "10", "9", "  ", "a"}), (QStringList{"10", "9", "B", "a", "b"}));
}

TEST(ComboTextRules, SuggestionsAreCapped) {
    // Three thousand zero-padded eight-digit numbers are enough to hit both caps, and the padding
    // makes text order match numeric order.
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many.append(QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')));
    const QStringList options = comboTextOptions(many);
    // A query that is blank after trimming returns the head of the options, capped at 60.
    EXPECT_EQ(comboTextSuggestions(options, "  "), options.mid(0, 60));
    const QStringList filtered = comboTextSuggestions(options, "47");
    // Far more than 30 of the 3000 numbers contain 47, so a size of exactly 30 shows the filtered
    // cap, which is lower than the blank-query cap.
    EXPECT_EQ(filtered.size(), 30);
    for (const QString& s : filtered)
        EXPECT_TRUE(s.contains("47")) << s.toStdString();
    // The first match is the smallest number holding 47, so filtering keeps the options' sorted
    // order.
    EXPECT_EQ(filtered.first(), "00000047");
    // A query that matches nothing gives an empty list, not the unfiltered head.
    EXPECT_EQ(comboTextSuggestions(options, "x"), QStringList());
}

TEST(ComboTextRules, FilteringIgnoresCase) {
    const QStringList options = comboTextOptions({"ABC123", "XYZ", "abd"});
    // The query is trimmed before matching and case is ignored, so " ab " finds both ABC123 and
    // abd and skips XYZ.
    EXPECT_EQ(comboTextSuggestions(options, " ab "), (QStringList{"ABC123", "abd"}));
    // Matching is a substring test, not a prefix test: "c1" sits in the middle of ABC123.
    EXPECT_EQ(comboTextSuggestions(options, "c1"), (QStringList{"ABC123"}));
}

// Codes whose descriptions open alike (CSOSN 101 and 201) must read apart in a select.
TEST(CodeOptionLabel, PutsTheCodeInFrontOnce) {
    const struct {
        const char* code;
        const char* description;
        const char* label;
    } cases[] = {
        {"101", "Tributada pelo Simples Nacional com permissao de credito",
         "101 - Tributada pelo Simples Nacional com permissao de credito"},
        {"000001", "000001 - Situacoes tributadas", "000001 - Situacoes tributadas"},
        {"5102", "5102", "5102"},
        {"5102", "", "5102"},
        // The code opening a longer number, or named inside the text, is not its label yet.
        {"1", "10 - Outra", "1 - 10 - Outra"},
        {"3", "Nacional, exceto as indicadas nos codigos 3, 4, 5 e 8",
         "3 - Nacional, exceto as indicadas nos codigos 3, 4, 5 e 8"},
        {"", "Escolha", "Escolha"},
    };
    // The streamed code and description name the failing row.
    for (const auto& c : cases)
        EXPECT_EQ(codeOptionLabel(c.code, c.description), c.label) << c.code << " " << c.description;
}

TEST(DarkTint, GreyTakesTheLowestSaturation) {
    // White, black and mid grey all have zero saturation; each must come out at the same floor of
    // 0.22 saturation and 0.18 lightness, with hue read as zero.
    for (const QColor& grey : {QColor(128, 128, 128), QColor(Qt::white), QColor(Qt::black)}) {
        const QColor tint = darkTint(grey);
        EXPECT_NEAR(tint.hslSaturationF(), 0.22, 0.005) << grey.name().toStdString();
        EXPECT_NEAR(tint.lightnessF(), 0.18, 0.005);
        EXPECT_NEAR(tint.hslHueF(), 0.0, 0.005);
    }
}

TEST(DarkTint, KeepsHueAndClampsSaturation) {
    // Input saturation 1.0 comes out at 0.55, so 0.55 acts as the ceiling while the hue of 0.6 is
    // kept.
    const QColor red = darkTint(QColor::fromHslF(0.6, 1.0, 0.5));
    EXPECT_NEAR(red.hslHueF(), 0.6, 0.005);
    EXPECT_NEAR(red.hslSaturationF(), 0.55, 0.005);
    // 0.375 is three quarters of the input 0.5 and falls between the 0.22 floor and the 0.55
    // ceiling; the bright input lightness of 0.9 is still forced to 0.18.
    const QColor mid = darkTint(QColor::fromHslF(0.3, 0.5, 0.9));
    EXPECT_NEAR(mid.hslSaturationF(), 0.375, 0.005);
    EXPECT_NEAR(mid.lightnessF(), 0.18, 0.005);
}

}  // namespace
