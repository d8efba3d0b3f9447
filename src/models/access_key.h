#pragma once

#include <QString>
#include <utility>

// An NF-e or NFC-e access key, held as its digits: whatever a text writes between them (blanks,
// dots, the "NFe" before an Id attribute's key) is no part of it. Complete at kLength digits;
// empty when the text holds none.
class AccessKey {
public:
    static constexpr int kLength = 44;

    AccessKey() = default;
    // The ASCII digits 0 to 9 of `text`, in order.
    static AccessKey fromText(const QString& text);

    const QString& digits() const { return m_digits; }
    bool isEmpty() const { return m_digits.isEmpty(); }
    bool isComplete() const { return m_digits.size() == kLength; }

    friend bool operator==(const AccessKey&, const AccessKey&) = default;

private:
    explicit AccessKey(QString digits) : m_digits(std::move(digits)) {}

    QString m_digits;
};
