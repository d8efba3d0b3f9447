#pragma once

#include <QString>

// Normalising and checking of CPF, CNPJ (numeric and alphanumeric) and e-mail addresses.
// Pure functions: they never fail, any text gives an answer.
class DocumentValidators {
public:
    // Only the digits 0 to 9 of the text (also used for postal codes and other numeric fields).
    static QString normalizeCpf(const QString& text);
    // The document as upper-case A-Z and 0-9, at most 14 characters; only digits when the
    // text holds no letter.
    static QString normalizeCpfCnpj(const QString& text);
    static bool isValidCpf(const QString& text);
    // A numeric or alphanumeric CNPJ: 12 characters A-Z/0-9 and two check digits. Masks,
    // blanks and lower case are accepted.
    static bool isValidCnpj(const QString& text);
    // 11 characters after normalising go to the CPF check, 14 to the CNPJ check.
    static bool isValidCpfOrCnpj(const QString& text);
    // One "@", no blanks, and a dot with something on both sides after the "@"; blanks
    // around the address are ignored.
    static bool isValidEmail(const QString& text);

    // One CPF check digit of `digits` (ASCII digits), weights counting down from `firstWeight`.
    static int cpfDigit(const QString& digits, int firstWeight);
    // The two CNPJ check digits of a 12-character base, or "" for a malformed base.
    static QString calculateCnpjDigits(const QString& base);
};
