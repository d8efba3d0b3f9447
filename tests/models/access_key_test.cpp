/*
 * Checks that AccessKey::fromText keeps only the ASCII letters and digits of a text, upper-casing
 * the letters, and that a key is complete only when exactly 44 such characters remain. Each case
 * pairs a written text with the expected key text and completeness. The loop also checks that
 * emptiness follows the expected text, and the closing assertions check that equality compares the
 * normalised keys.
 */
#include "models/access_key.h"

#include <gtest/gtest.h>

#include "access_key_printer.h"

namespace {

// Forty-four digits, a complete key; the cases below cut it with left and mid to make keys that
// are too short, too long or split.
const QString kDigits = QStringLiteral("35250612345678000190650010000001231000001234");
// An issuer whose CNPJ holds letters.
const QString kLetters = QStringLiteral("26250612ABC34501DE35650010000008011000000057");

TEST(AccessKey, KeepsTheLettersAndDigitsOfWhatItIsWrittenWith) {
    // Each row holds the input text, the key expected after normalisation, and whether that key is
    // complete.
    const struct {
        QString text;
        QString key;
        bool complete;
    } cases[] = {
        {kDigits, kDigits, true},
        {" " + kDigits + "\n", kDigits, true},
        {"3525 0612.3456-7800/0190 6500 1000 0001 2310 0000 1234", kDigits, true},
        {kLetters, kLetters, true},
        {kLetters.toLower(), kLetters, true},
        {"2625.0612.abc3.4501.de35 6500 1000 0008 0110 0000 0057", kLetters, true},
        // Letters count as much as digits: a key written with its "NFe" is no complete key.
        {"NFe" + kDigits, "NFE" + kDigits, false},
        {kDigits.left(43), kDigits.left(43), false},
        {kDigits + "5", kDigits + "5", false},
        {kDigits.left(21) + " " + kDigits.mid(22), kDigits.left(21) + kDigits.mid(22), false},
        // Digits and letters of other scripts are no key characters.
        {QString::fromUtf8("\u0663\u0665") + kDigits.mid(2), kDigits.mid(2), false},
        {QString::fromUtf8("\u00C7\u00E7\uFF21") + kLetters.mid(3), kLetters.mid(3), false},
        {"", "", false},
        {"-. /", "", false},
    };
    // For example, left(21) joined to mid(22) drops the character at index 21, leaving 43
    // characters, so the spaced text reads incomplete.
    for (const auto& c : cases) {
        const AccessKey key = AccessKey::fromText(c.text);
        EXPECT_EQ(key.text(), c.key) << c.text.toStdString();
        EXPECT_EQ(key.isComplete(), c.complete) << c.text.toStdString();
        EXPECT_EQ(key.isEmpty(), c.key.isEmpty()) << c.text.toStdString();
    }
    // Separators go and case folds before comparison, so two writings of the same characters
    // compare equal.
    EXPECT_EQ(AccessKey::fromText("35.25"), AccessKey::fromText("3525"));
    EXPECT_EQ(AccessKey::fromText("12ab"), AccessKey::fromText("12AB"));
    EXPECT_FALSE(AccessKey::fromText("3525") == AccessKey::fromText("3526"));
    // A text with no key characters equals a default-constructed key.
    EXPECT_EQ(AccessKey::fromText("."), AccessKey());
}

}  // namespace
