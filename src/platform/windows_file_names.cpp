#include "platform/windows_file_names.h"

#include <QRegularExpression>
#include <algorithm>
#include <utility>

#include "platform/text_rules.h"

namespace {

bool isDeviceName(const QString& stem) {
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|"
                                                          "COM[0-9\\x{B9}\\x{B2}\\x{B3}]|"
                                                          "LPT[0-9\\x{B9}\\x{B2}\\x{B3}])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(stem).hasMatch();
}

bool isDotOrBlank(QChar c) {
    return c == QLatin1Char('.') || c.isSpace();
}

// UTF-8 bytes of the character starting at `at`, and how many UTF-16 units it takes. A lone
// surrogate is written as U+FFFD.
std::pair<qsizetype, qsizetype> characterAt(QStringView text, qsizetype at) {
    const char16_t unit = text[at].unicode();
    if (unit < 0x80)
        return {1, 1};
    if (unit < 0x800)
        return {2, 1};
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return {4, 2};
    return {3, 1};
}

qsizetype utf8Size(QStringView text) {
    qsizetype bytes = 0;
    for (qsizetype at = 0; at < text.size();) {
        const auto [size, units] = characterAt(text, at);
        bytes += size;
        at += units;
    }
    return bytes;
}

// The longest start of `text` within `bytes`, ending at a character's end.
qsizetype unitsWithin(QStringView text, qsizetype bytes) {
    qsizetype at = 0;
    while (at < text.size()) {
        const auto [size, units] = characterAt(text, at);
        if (size > bytes)
            break;
        bytes -= size;
        at += units;
    }
    return at;
}

// The extension a cut keeps: a dot and up to ten ASCII letters and digits after a stem.
qsizetype extensionSize(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || name.size() - dot - 1 > 10 || dot == name.size() - 1)
        return 0;
    for (qsizetype at = dot + 1; at < name.size(); ++at) {
        const char16_t c = name[at].unicode();
        if (!(c < 0x80 && (QChar::isLetterOrNumber(c))))
            return 0;
    }
    return name.size() - dot;
}

}  // namespace

QString fitNameBytes(const QString& name, qsizetype keptEnd) {
    if (utf8Size(name) <= kMaxNameBytes)
        return name;
    qsizetype keepFrom = name.size() - std::clamp<qsizetype>(keptEnd, 0, name.size());
    if (keepFrom > 0 && keepFrom < name.size() && name[keepFrom].isLowSurrogate() &&
        name[keepFrom - 1].isHighSurrogate())
        --keepFrom;
    const QStringView kept = QStringView(name).sliced(keepFrom);
    const qsizetype keptBytes = utf8Size(kept);
    if (keptBytes >= kMaxNameBytes) {
        // Characters go from the kept end's start until the rest fits.
        qsizetype from = 0;
        for (qsizetype bytes = keptBytes; bytes > kMaxNameBytes;) {
            const auto [size, units] = characterAt(kept, from);
            bytes -= size;
            from += units;
        }
        return kept.sliced(from).toString();
    }
    const QStringView head = QStringView(name).first(keepFrom);
    qsizetype end = unitsWithin(head, kMaxNameBytes - keptBytes);
    // Windows drops them at a name's end, and before an extension they look like one.
    while (end > 0 && isDotOrBlank(head[end - 1]))
        --end;
    return head.first(end).toString().append(kept);
}

QString nameWithSuffix(const QString& name, const QString& suffix) {
    const qsizetype extension = extensionSize(name);
    const QString joined = name.first(name.size() - extension) + suffix + name.last(extension);
    return fitNameBytes(joined, suffix.size() + extension);
}

namespace {

// Forbidden runs replaced, blanks tidied, dots and blanks gone from the ends: no cut yet.
QString tidyName(const QString& name, const WindowsNameRule& rule) {
    static const QRegularExpression forbidden(QStringLiteral("[<>:\"/\\\\|?*\\x00-\\x1F]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString safe = rule.tidyBlanks ? name.trimmed() : name;
    safe.replace(forbidden, QString(rule.replacement));
    if (rule.tidyBlanks) {
        safe.replace(blanks, QStringLiteral(" "));
        safe = safe.trimmed();
    }
    qsizetype begin = 0;
    if (rule.trimLeadingDots) {
        while (begin < safe.size() && isDotOrBlank(safe[begin]))
            ++begin;
    }
    qsizetype end = safe.size();
    while (end > begin && isDotOrBlank(safe[end - 1]))
        --end;
    return safe.sliced(begin, end - begin);
}

// A tidy name cut to the limit, keeping its last `keptEnd` units, and kept off the device names.
QString fittedName(QString safe, qsizetype keptEnd) {
    safe = fitNameBytes(safe, keptEnd);

    // Windows opens the device for its name with any extension, and blanks before the dot.
    // Checked after the cut, which may end the stem; the "_" may need a second cut, which
    // falls after it.
    const qsizetype dot = safe.indexOf(QLatin1Char('.'));
    qsizetype stemEnd = dot < 0 ? safe.size() : dot;
    while (stemEnd > 0 && safe[stemEnd - 1].isSpace())
        --stemEnd;
    if (isDeviceName(safe.first(stemEnd))) {
        safe.insert(stemEnd, QLatin1Char('_'));
        safe = fitNameBytes(safe, keptEnd);
    }
    return safe;
}

}  // namespace

QString windowsSafeName(const QString& name, const WindowsNameRule& rule) {
    const QString safe = tidyName(name, rule);
    return fittedName(safe, extensionSize(safe));
}

QString windowsSafeNameEndingWith(const QString& head, const QString& end, const WindowsNameRule& rule) {
    const QString safe = tidyName(head + end, rule);
    // A safe end comes out of the tidying as it went in, unless blanks at its start joined the
    // head's.
    return fittedName(safe, safe.endsWith(end) ? end.size() : extensionSize(safe));
}

QString safeFilename(const QString& text, const QString& fallback) {
    const QString safe = windowsSafeName(text);
    return safe.isEmpty() ? fallback : safe;
}

namespace {

bool keptInNamePart(QChar c, NamePartRule::Keeps keeps) {
    const char16_t u = c.unicode();
    switch (keeps) {
        case NamePartRule::Keeps::AsciiWordCharacters:
            return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
                   u == u'_' || u == u'-';
        case NamePartRule::Keeps::WindowsNameCharacters:
            return u >= 0x20 && !QStringView(u"<>:\"/\\|?*").contains(c);
    }
    return false;
}

bool isBlank(QChar c) {
    return c.isSpace() || isTrimmableSpace(c);
}

// Each run of characters that `inRun` accepts becomes one "_".
template <typename InRun>
QString underscoreRuns(const QString& text, InRun inRun) {
    QString result;
    result.reserve(text.size());
    bool inside = false;
    for (const QChar c : text) {
        if (inRun(c)) {
            if (!inside)
                result.append(QLatin1Char('_'));
            inside = true;
        } else {
            result.append(c);
            inside = false;
        }
    }
    return result;
}

}  // namespace

QString safeNamePart(const QString& text, const NamePartRule& rule) {
    QString part = underscoreRuns(text, [&rule](QChar c) { return !keptInNamePart(c, rule.keeps); });
    if (rule.blanksToUnderscore)
        part = underscoreRuns(trimText(part), isBlank);
    if (rule.joinUnderscores) {
        part = underscoreRuns(part, [](QChar c) { return c == QLatin1Char('_'); });
        if (part.startsWith(QLatin1Char('_')))
            part.remove(0, 1);
        if (part.endsWith(QLatin1Char('_')))
            part.chop(1);
    }
    return part.isEmpty() ? rule.fallback : part;
}
