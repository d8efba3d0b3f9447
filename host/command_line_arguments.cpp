/*
 * Converts command-line arguments from UTF-16 to UTF-8. Both builds first trim each text with
 * limited. Windows then hands the work to WideCharToMultiByte, while other platforms pair
 * surrogates and encode the bytes themselves. On Windows, commandLineArguments splits the
 * process's command line and passes each argument after the first through toUtf8.
 */
#include "command_line_arguments.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>
#endif

namespace {

// Stops at the first zero unit, then keeps at most kMaxArgumentUnits units; this cut can split a
// surrogate pair, which toUtf8 then rejects as unpaired.
std::u16string_view limited(std::u16string_view text) {
    const std::size_t end = text.find(u'\0');
    if (end != std::u16string_view::npos)
        text = text.substr(0, end);
    return text.substr(0, kMaxArgumentUnits);
}

#ifndef _WIN32
bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Writes one to four bytes depending on the code point's size; e.g. U+00E9 is below 0x800, so it
// becomes 0xC0|0x03 = 0xC3 followed by 0x80|0x29 = 0xA9.
void append(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}
#endif

}  // namespace

#ifdef _WIN32

std::string toUtf8(std::u16string_view text) {
    text = limited(text);
    if (text.empty())
        return {};
    const auto* units = reinterpret_cast<const wchar_t*>(text.data());
    const int count = static_cast<int>(text.size());
    // The first call, with no buffer, only measures the needed byte count; WC_ERR_INVALID_CHARS
    // makes an unpaired surrogate fail both calls, which yields empty text.
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, units, count, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, units, count, utf8.data(), length, nullptr,
                            nullptr) <= 0) {
        return {};
    }
    return utf8;
}

std::vector<std::string> commandLineArguments() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return {};
    std::vector<std::string> utf8;
    // Starts at 1 to leave out the program name.
    for (int i = 1; i < count; ++i) {
        utf8.push_back(toUtf8(reinterpret_cast<const char16_t*>(arguments[i])));
    }
    // Released only after every argument has been converted into its own std::string.
    LocalFree(arguments);
    return utf8;
}

#else

std::string toUtf8(std::u16string_view text) {
    text = limited(text);
    std::string utf8;
    // Three bytes per unit is the worst case: a unit outside the surrogate range takes at most
    // three bytes, and a pair of two units takes four.
    utf8.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (isLowSurrogate(unit))
            return {};
        if (!isHighSurrogate(unit)) {
            append(utf8, unit);
            continue;
        }
        if (i + 1 == text.size() || !isLowSurrogate(text[i + 1]))
            return {};
        // Joins the pair into one code point, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = 0x1F600; the ++i consumes the low half.
        append(utf8, 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
    }
    return utf8;
}

#endif
