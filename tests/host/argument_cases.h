#pragma once

// The argument conversion rule as a table, shared by the Linux test and the Windows check
// program, so that both converters are held to the same cases. Qt-free.
#include <string>
#include <vector>

struct ArgumentCase {
    const char* name;
    std::u16string text;
    std::string utf8;
};

inline std::vector<ArgumentCase> argumentCases() {
    const char16_t high = 0xD83D;  // with `low`: U+1F600
    const char16_t low = 0xDE00;
    return {
        {"accented letters", u"\u00E7\u00E3o", "\xC3\xA7\xC3\xA3\x6F"},
        {"a space stays inside the argument", u"a b", "a b"},
        {"an empty argument stays", u"", ""},
        {"a pair becomes four bytes", std::u16string{u'x', high, low}, "x\xF0\x9F\x98\x80"},
        {"a lone high surrogate gives an empty text", std::u16string{u'a', high, u'b'}, ""},
        {"a lone low surrogate gives an empty text", std::u16string{u'a', low}, ""},
        {"a high surrogate at the end gives an empty text", std::u16string{u'a', high}, ""},
        {"40,000 characters are cut to 32,767", std::u16string(40000, u'a'), std::string(32767, 'a')},
        {"32,767 characters stay whole", std::u16string(32767, u'\u00E9'),
         [] {
             std::string text;
             for (int i = 0; i < 32767; ++i)
                 text += "\xC3\xA9";
             return text;
         }()},
        {"a pair split at the limit gives an empty text", std::u16string(32766, u'a') + high + low, ""},
        {"a pair ending at the limit stays", std::u16string(32765, u'a') + high + low,
         std::string(32765, 'a') + "\xF0\x9F\x98\x80"},
        {"units after a zero are left out", std::u16string{u'a', u'\0', u'b'}, "a"},
    };
}

// Bytes as lower-case hex, for failure messages.
inline std::string hexBytes(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}
