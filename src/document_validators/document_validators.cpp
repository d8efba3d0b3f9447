/*
 * Normalises and checks Brazilian CPF and CNPJ numbers, including CNPJs with letters in the first
 * twelve positions, and validates e-mail addresses. normalizeCpfCnpj chooses between alphanumeric
 * and digits-only cleaning, and isValidCpfOrCnpj dispatches on the resulting length. Both
 * check-digit routines use weighted sums modulo 11.
 */
#include "document_validators/document_validators.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/text_rules.h"

namespace {

// Plain ASCII ranges, so digits from other scripts are not accepted.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isAsciiUpper(QChar c) {
    return c >= u'A' && c <= u'Z';
}

// Trimmed, upper-cased, and reduced to A-Z and 0-9. Upper-casing comes first so that the
// lower-case letters of an alphanumeric CNPJ survive.
QString upperAlphanumeric(const QString& text) {
    const QString upper = trimText(text).toUpper();
    QString result;
    result.reserve(upper.size());
    for (QChar c : upper) {
        if (isAsciiDigit(c) || isAsciiUpper(c))
            result.append(c);
    }
    return result;
}

bool allSame(const QString& text) {
    for (QChar c : text) {
        // An empty string counts as all the same. front() is read only inside the loop, so it is
        // never read on empty text.
        if (c != text.front())
            return false;
    }
    return true;
}

// Remainder rule shared by both CNPJ check digits.
int cnpjCheckDigit(int sum) {
    // Example: a sum of 100 leaves 1, giving digit 0. A sum of 105 leaves 6, giving 11 - 6 = 5.
    const int remainder = sum % 11;
    return remainder < 2 ? 0 : 11 - remainder;
}

}  // namespace

QString DocumentValidators::normalizeCpf(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (isAsciiDigit(c))
            result.append(c);
    }
    return result;
}

QString DocumentValidators::normalizeCpfCnpj(const QString& text) {
    QString result = upperAlphanumeric(text);
    const bool hasLetter = std::any_of(result.cbegin(), result.cend(), isAsciiUpper);
    // Text with no letter goes through the CPF cleaning and keeps digits only.
    if (!hasLetter)
        result = normalizeCpf(text);
    // Longer input is cut to 14 characters, so trailing extra characters never make it fail by
    // length alone.
    if (result.size() > 14)
        result.truncate(14);
    return result;
}

int DocumentValidators::cpfDigit(const QString& digits, int firstWeight) {
    int sum = 0;
    int weight = firstWeight;
    for (QChar c : digits)
        sum += (c.unicode() - u'0') * weight--;
    // Example: a sum of 237 gives 2370 % 11 = 5. A result of 10 becomes 0.
    const int digit = (sum * 10) % 11;
    return digit == 10 ? 0 : digit;
}

bool DocumentValidators::isValidCpf(const QString& text) {
    const QString digits = normalizeCpf(text);
    // Eleven equal digits such as 11111111111 satisfy the check-digit arithmetic, so they are
    // rejected here first.
    if (digits.size() != 11 || allSame(digits))
        return false;
    return digits.at(9).unicode() - u'0' == cpfDigit(digits.left(9), 10) &&
           digits.at(10).unicode() - u'0' == cpfDigit(digits.left(10), 11);
}

QString DocumentValidators::calculateCnpjDigits(const QString& base) {
    const QString normalized = upperAlphanumeric(base);
    // Anything other than twelve alphanumerics gives an empty string, which never equals two check
    // characters.
    if (normalized.size() != 12)
        return {};
    static constexpr int kFirstWeights[12] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int kSecondWeights[12] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3};
    int first = 0;
    int second = 0;
    for (int i = 0; i < 12; ++i) {
        // Character code minus 48: digits keep their value, "A" is 17 ... "Z" is 42.
        const int value = normalized.at(i).unicode() - 48;
        first += value * kFirstWeights[i];
        second += value * kSecondWeights[i];
    }
    const int firstDigit = cnpjCheckDigit(first);
    // The second sum adds the first check digit with weight 2, the weight of the thirteenth
    // position.
    const int secondDigit = cnpjCheckDigit(second + firstDigit * 2);
    return QString::number(firstDigit) + QString::number(secondDigit);
}

bool DocumentValidators::isValidCnpj(const QString& text) {
    const QString normalized = upperAlphanumeric(text);
    if (normalized.size() != 14)
        return false;
    // Letters are allowed only in the base. Both check characters must be digits.
    if (!isAsciiDigit(normalized.at(12)) || !isAsciiDigit(normalized.at(13)))
        return false;
    // All zeros passes the arithmetic (both digits come out 0), so it is rejected explicitly.
    if (normalized == QStringLiteral("00000000000000"))
        return false;
    return normalized.right(2) == calculateCnpjDigits(normalized.left(12));
}

bool DocumentValidators::isValidCpfOrCnpj(const QString& text) {
    const QString normalized = normalizeCpfCnpj(text);
    // Eleven characters with a letter fail here, because the CPF check keeps only the digits and
    // then finds fewer than eleven.
    if (normalized.size() == 11)
        return isValidCpf(normalized);
    if (normalized.size() == 14)
        return isValidCnpj(normalized);
    return false;
}

bool DocumentValidators::isValidEmail(const QString& text) {
    // \s with Unicode properties, plus U+FEFF, which PCRE does not count as a space.
    static const QRegularExpression pattern(
        QStringLiteral(R"(\A[^@\s\x{FEFF}]+@[^@\s\x{FEFF}]+\.[^@\s\x{FEFF}]+\z)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(trimText(text)).hasMatch();
}
