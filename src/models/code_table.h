#pragma once

#include <QList>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

// (code, label) pairs in the order a drop-down offers them.
using CodeOptions = QList<std::pair<QString, QString>>;

// One row of a code table: a value with its code and label, Latin-1 text ("" for none).
template <typename Enum>
struct CodeEntry {
    Enum value{};
    const char* code = nullptr;
    const char* label = nullptr;
};

namespace code_table_detail {
// Never defined: a constant expression cannot call it, so a table that reaches it does not compile.
void rowsMustListEveryValueOnceInEnumOrder();
}  // namespace code_table_detail

// The rows of one enum's code table, checked when compiled: exactly `Count` rows (the enum's
// count, declared beside it), the row at position i for the value i, each with its code and
// label. A table that misses, repeats or reorders a value does not compile, so every value has
// its code and a drop-down offers the values in the enum's order.
template <typename Enum, std::size_t Count>
class CodeRows {
public:
    template <std::size_t Listed>
    consteval CodeRows(const CodeEntry<Enum> (&rows)[Listed]) {
        static_assert(Listed == Count, "a code table lists every value of its enum, once each");
        for (std::size_t i = 0; i < Listed; ++i) {
            const CodeEntry<Enum>& row = rows[i];
            if (static_cast<std::size_t>(row.value) != i || row.code == nullptr || row.label == nullptr)
                code_table_detail::rowsMustListEveryValueOnceInEnumOrder();
            m_rows[i] = row;
        }
    }

    const std::array<CodeEntry<Enum>, Count>& rows() const { return m_rows; }

private:
    std::array<CodeEntry<Enum>, Count> m_rows{};
};

// One enum's values, each with the code the server and the saved filters write for it and the
// label the screens show. Reading a reply, writing a request body and filling a drop-down all go
// through the same table, so a code is spelled once. Made from checked rows only, so a value
// always has its own row.
template <typename Enum>
class CodeTable {
public:
    struct Entry {
        Enum value;
        QString code;
        QString label;
    };

    template <std::size_t Count>
    explicit CodeTable(const CodeRows<Enum, Count>& rows) {
        m_entries.reserve(static_cast<qsizetype>(Count));
        for (const CodeEntry<Enum>& row : rows.rows())
            m_entries.append({row.value, QString::fromLatin1(row.code), QString::fromLatin1(row.label)});
    }

    QString code(Enum value) const { return entry(value).code; }
    QString label(Enum value) const { return entry(value).label; }
    // None for a text that is no value's code (exact: no trimming, no case folding).
    std::optional<Enum> fromCode(const QString& code) const {
        for (const Entry& e : m_entries) {
            if (e.code == code)
                return e.value;
        }
        return std::nullopt;
    }
    // Every value, in table order.
    QList<Enum> values() const {
        QList<Enum> all;
        for (const Entry& e : m_entries)
            all.append(e.value);
        return all;
    }
    // The drop-down items in table order; with `allLabel`, an item with an empty code first.
    CodeOptions options(const QString& allLabel = QString()) const { return options(values(), allLabel); }
    // The drop-down items of `offered`, in that order.
    CodeOptions options(const QList<Enum>& offered, const QString& allLabel = QString()) const {
        CodeOptions made;
        if (!allLabel.isEmpty())
            made.append({QString(), allLabel});
        for (const Enum value : offered)
            made.append({code(value), label(value)});
        return made;
    }

private:
    // The rows stand in value order (CodeRows checked it).
    const Entry& entry(Enum value) const { return m_entries.at(static_cast<qsizetype>(value)); }

    QList<Entry> m_entries;
};
