#pragma once

#include <QString>
#include <utility>

// An NF-e or NFC-e access key, held as its ASCII letters and digits, the letters upper-cased:
// the issuer's CNPJ inside it may hold letters. Whatever a text writes between them (blanks,
// dots, dashes) is no part of it. Complete at kLength characters; empty when the text holds
// none.
class AccessKey {
public:
    static constexpr int kLength = 44;

    AccessKey() = default;
    // The ASCII letters A to Z (either case, kept upper-cased) and digits 0 to 9 of `text`, in
    // order.
    static AccessKey fromText(const QString& text);

    const QString& text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    bool isComplete() const { return m_text.size() == kLength; }

    friend bool operator==(const AccessKey&, const AccessKey&) = default;

private:
    explicit AccessKey(QString text) : m_text(std::move(text)) {}

    QString m_text;
};
