#include "document_validators/document_validators.h"

#include <gtest/gtest.h>

namespace {

using V = DocumentValidators;

TEST(DocumentValidators, Cpf) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"529.982.247-25", true},
        {"52998224725", true},
        {"  529 982 247 25 ", true},
        {"529.982.247-26", false},  // second check digit off by one
        {"529.982.247-15", false},  // first check digit wrong
        {"111.111.111-11", false},  // check digits fit, but all digits are equal
        {"000.000.000-00", false},
        {"5299822472", false},    // 10 digits
        {"529982247250", false},  // 12 digits
        {"", false},
        {"123.456.789-09", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(V::isValidCpf(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(DocumentValidators, Cnpj) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"11.222.333/0001-81", true},
        {"11222333000181", true},
        {"11.222.333/0001-82", false},
        {"12.ABC.345/01DE-35", true},
        {"12abc34501de35", true},  // lower case is upper-cased first
        {" 12.abc.345/01De-35 ", true},
        {"12.ABC.345/01DE-34", false},
        {"12.ABC.345/01DE-3A", false},  // a letter among the check digits
        {"12ABC34501DEA5", false},
        {"00.000.000/0000-00", false},
        {"1122233300018", false},    // 13 characters
        {"112223330001811", false},  // 15 characters
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(V::isValidCnpj(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(DocumentValidators, CnpjDigits) {
    EXPECT_EQ(V::calculateCnpjDigits("112223330001"), "81");
    EXPECT_EQ(V::calculateCnpjDigits("12ABC34501DE"), "35");
    EXPECT_EQ(V::calculateCnpjDigits("12.abc.345/01de"), "35");
    EXPECT_EQ(V::calculateCnpjDigits("12ABC34501D"), "");  // 11 characters
    EXPECT_EQ(V::calculateCnpjDigits("12ABC34501DEF"), "");
    EXPECT_EQ(V::calculateCnpjDigits("000000000001"), "91");
    // A remainder below 2 gives 0: sum 12 (the digit 6) and 34 ("A" is 17) both leave 1.
    EXPECT_EQ(V::calculateCnpjDigits("000000000006"), "04");
    EXPECT_EQ(V::calculateCnpjDigits("00000000000A"), "04");
}

TEST(DocumentValidators, CpfDigit) {
    EXPECT_EQ(V::cpfDigit("529982247", 10), 2);
    EXPECT_EQ(V::cpfDigit("5299822472", 11), 5);
}

TEST(DocumentValidators, NormalizeCpfCnpj) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"12.abc.345/01de-35", "12ABC34501DE35"},
        {"123.456.789-09 ramal 12", "12345678909RAM"},  // letters kept, cut to 14
        {"529.982.247-25", "52998224725"},
        {"11.222.333/0001-81 99", "11222333000181"},  // digits only, cut to 14
        {" \t ", ""},
        {"ç-ã 12", "12"},  // letters outside A-Z are dropped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(V::normalizeCpfCnpj(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
    }
    EXPECT_EQ(V::normalizeCpf("CEP 01.310-100"), "01310100");
    EXPECT_EQ(V::normalizeCpf(QString::fromUtf8("١٢٣ 45")), "45");  // only ASCII digits count
}

TEST(DocumentValidators, CpfOrCnpj) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"529.982.247-25", true},
        {"11.222.333/0001-81", true},
        {"12.abc.345/01de-35", true},
        {"1122233300018", false},  // 13 digits: no check at all
        {"111.111.111-11", false},
        {"123.456.789-09 ramal 12", false},  // normalises to 14 characters that are no CNPJ
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(V::isValidCpfOrCnpj(QString::fromUtf8(c.text)), c.valid) << c.text;
    }
}

TEST(DocumentValidators, Email) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"a@b.c", true},          {"  fiscal@escritorio.com.br \n", true},
        {"a@bc", false},   // no dot after the "@"
        {"a.b@c", false},  // the dot is before the "@"
        {"a b@c.d", false},       {"a@b@c.d", false},
        {"a@b.", false},          {"a@.c", false},
        {"@b.c", false},          {"", false},
        {"a@b.c\nx@y.z", false},   // a line break inside is a blank
        {"a@b\xc2\xa0.c", false},  // no-break space inside
    };
    for (const auto& c : cases)
        EXPECT_EQ(V::isValidEmail(QString::fromUtf8(c.text)), c.valid) << c.text;
}

}  // namespace
