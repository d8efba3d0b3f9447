#include "command_line_arguments.h"

#include <gtest/gtest.h>
#include <QString>

#include "argument_cases.h"

namespace {

// The same table runs through the Windows converter in scripts/check-windows.
TEST(CommandLineArguments, ConvertsEachArgumentStrictly) {
    for (const ArgumentCase& item : argumentCases()) {
        EXPECT_EQ(hexBytes(toUtf8(item.text)), hexBytes(item.utf8)) << item.name;
    }
}

// What the host used before: Qt's converter turns a lone surrogate into "?", which would hand
// the application an argument the user never typed.
TEST(CommandLineArguments, NeverMakesAQuestionMarkOfALoneSurrogate) {
    const QString text = QString(u'a') + QChar(0xD800) + u'b';
    ASSERT_EQ(text.toUtf8(), QByteArray("a?b"));
    EXPECT_EQ(toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), 3)), "");
}

}  // namespace
