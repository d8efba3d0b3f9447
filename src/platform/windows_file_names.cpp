#include "platform/windows_file_names.h"

#include <QRegularExpression>

namespace {

bool isDeviceName(const QString& stem) {
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9\\x{B9}\\x{B2}\\x{B3}]|"
                                                          "LPT[0-9\\x{B9}\\x{B2}\\x{B3}])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(stem).hasMatch();
}

bool isDotOrBlank(QChar c) {
    return c == QLatin1Char('.') || c.isSpace();
}

}  // namespace

QString windowsSafeName(const QString& name, const WindowsNameRule& rule) {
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
    safe = safe.sliced(begin, end - begin);

    // Windows opens the device for its name with any extension, and blanks before the dot.
    const qsizetype dot = safe.indexOf(QLatin1Char('.'));
    qsizetype stemEnd = dot < 0 ? safe.size() : dot;
    while (stemEnd > 0 && safe[stemEnd - 1].isSpace())
        --stemEnd;
    if (isDeviceName(safe.first(stemEnd)))
        safe.insert(stemEnd, QLatin1Char('_'));
    return safe;
}
