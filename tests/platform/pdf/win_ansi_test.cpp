/*
 * Table-driven check that toWinAnsi turns text into Windows-1252 bytes. Latin-1 letters keep their
 * code, the extra Windows-1252 letters map into 0x80 to 0x9F, each unmappable code point becomes
 * one '?', a tab becomes a space and other control characters are dropped. Both sides are compared
 * as spaced hex, so a mismatch shows byte by byte.
 */
#include "platform/pdf/win_ansi.h"

#include <gtest/gtest.h>

namespace {

struct WinAnsiCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

// Lets gtest print a case by its name instead of dumping its fields.
void PrintTo(const WinAnsiCase& winAnsi, std::ostream* out) {
    *out << winAnsi.name;
}

class WinAnsiTest : public ::testing::TestWithParam<WinAnsiCase> {};

TEST_P(WinAnsiTest, ConvertsToWindows1252Bytes) {
    EXPECT_EQ(toWinAnsi(GetParam().text).toHex(' ').toStdString(), GetParam().bytes.toHex(' ').toStdString());
}

// Each instance is named after its case, so names must stay unique and use only letters, digits
// and underscores. The emoji case shows counting by code point: "日本 😀" is five UTF-16 units yet
// gives four bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinAnsiTest,
    ::testing::Values(
        WinAnsiCase{"Ascii", QStringLiteral("Nota 123"), QByteArray("Nota 123")},
        WinAnsiCase{"PortugueseLetters", QStringLiteral("áàâãéêíóôõúüçÁÀÂÃÉÊÍÓÔÕÚÜÇºª"),
                    QByteArray::fromHex("e1e0e2e3e9eaedf3f4f5fafce7c1c0c2c3c9cacdd3d4d5dadcc7baaa")},
        WinAnsiCase{"Windows1252Additions", QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"),
                    QByteArray::fromHex("8082838485868788898a8b8c8e9192939495969798999a9b9c9e9f")},
        // Code points 0x80 to 0x9F are C1 controls, not the Windows-1252 letters.
        WinAnsiCase{"C1ControlsAreOutside", QString(QChar(0x80)) + QChar(0x9F), QByteArray("??")},
        WinAnsiCase{"CjkAndEmojiBecomeOneMarkEach", QStringLiteral("日本 😀"), QByteArray("?? ?")},
        WinAnsiCase{"LoneSurrogate", QString(QChar(0xD83D)) + QStringLiteral("a"), QByteArray("?a")},
        WinAnsiCase{"TabIsBlankControlsDropped", QStringLiteral("a\tb") + QChar(0x01) + QStringLiteral("c"),
                    QByteArray("a bc")},
        WinAnsiCase{"NoBreakSpaceAndSoftHyphen", QString(QChar(0xA0)) + QChar(0xAD),
                    QByteArray::fromHex("a0ad")}),
    [](const ::testing::TestParamInfo<WinAnsiCase>& info) { return std::string(info.param.name); });

}  // namespace
