/*
 * Turns a filter rule into text changes: apply upper-cases, strips every pattern match, then
 * truncates. The validator runs apply on each edit and writes the result back into the field.
 */
#include "widgets/dialog_field/input_filters.h"

QString InputFilterRule::apply(const QString& text) const {
    QString result = upperCase ? text.toUpper() : text;
    if (!removedPattern.isEmpty()) {
        // Compiled patterns are cached per thread by their text, so each pattern is compiled once
        // per thread instead of on every keystroke.
        static thread_local QHash<QString, QRegularExpression> compiled;
        auto found = compiled.find(removedPattern);
        if (found == compiled.end())
            found = compiled.insert(removedPattern, QRegularExpression(removedPattern));
        result.remove(*found);
    }
    // Truncation follows removal: "ab-12-cd" under upperAlphanumeric(4) becomes "AB-12-CD", then
    // "AB12CD", then "AB12".
    if (maxLength > 0 && result.size() > maxLength)
        result.truncate(maxLength);
    return result;
}

InputFilterRule InputFilterRule::upperAlphanumeric(int maxLength) {
    return {QStringLiteral("[^A-Z0-9]+"), maxLength, true, true};
}

InputFilterRule InputFilterRule::upperAlpha(int maxLength) {
    return {QStringLiteral("[^A-Z]+"), maxLength, true, true};
}

InputFilterRule InputFilterRule::upperRegistration(int maxLength) {
    return {QStringLiteral("[^A-Z0-9.\\-/]+"), maxLength, true, true};
}

InputFilterRule InputFilterRule::digits(int maxLength) {
    // caretAtEnd stays false here, so the caret moves only when a character was removed or cut.
    return {QStringLiteral("[^0-9]+"), maxLength, false};
}

InputFilterRule InputFilterRule::maxLengthOnly(int maxLength) {
    return {QString(), maxLength, false};
}

InputFilterValidator::InputFilterValidator(InputFilterRule rule, QObject* parent)
    : QValidator(parent), m_rule(std::move(rule)) {}

QValidator::State InputFilterValidator::validate(QString& input, int& pos) const {
    const QString filtered = m_rule.apply(input);
    if (filtered != input || m_rule.caretAtEnd) {
        input = filtered;
        pos = static_cast<int>(input.size());
    }
    // Edits are never refused, only rewritten.
    return Acceptable;
}
