#include "models/access_key.h"

#include <gtest/gtest.h>

#include "access_key_printer.h"

namespace {

const QString kDigits = QStringLiteral("35250612345678000190650010000001231000001234");

TEST(AccessKey, KeepsTheDigitsOfWhatItIsWrittenWith) {
    const struct {
        QString text;
        QString digits;
        bool complete;
    } cases[] = {
        {kDigits, kDigits, true},
        {" " + kDigits + "\n", kDigits, true},
        {"NFe" + kDigits, kDigits, true},
        {"3525 0612.3456-7800/0190 6500 1000 0001 2310 0000 1234", kDigits, true},
        {kDigits.left(43), kDigits.left(43), false},
        {kDigits + "5", kDigits + "5", false},
        {kDigits.left(21) + " " + kDigits.mid(22), kDigits.left(21) + kDigits.mid(22), false},
        // Digits of other scripts are no key digits.
        {QString::fromUtf8("\u0663\u0665") + kDigits.mid(2), kDigits.mid(2), false},
        {"", "", false},
        {"sem chave", "", false},
    };
    for (const auto& c : cases) {
        const AccessKey key = AccessKey::fromText(c.text);
        EXPECT_EQ(key.digits(), c.digits) << c.text.toStdString();
        EXPECT_EQ(key.isComplete(), c.complete) << c.text.toStdString();
        EXPECT_EQ(key.isEmpty(), c.digits.isEmpty()) << c.text.toStdString();
    }
    EXPECT_EQ(AccessKey::fromText("35.25"), AccessKey::fromText("3525"));
    EXPECT_FALSE(AccessKey::fromText("3525") == AccessKey::fromText("3526"));
    EXPECT_EQ(AccessKey::fromText("x"), AccessKey());
}

}  // namespace
