#pragma once

#include <QList>
#include <QString>
#include <initializer_list>
#include <optional>
#include <utility>

// (code, label) pairs in the order a drop-down offers them.
using CodeOptions = QList<std::pair<QString, QString>>;

// One enum's values, each with the code the server and the saved filters write for it and the
// label the screens show. Reading a reply, writing a request body and filling a drop-down all go
// through the same table, so a code is spelled once.
template <typename Enum>
class CodeTable {
public:
    struct Entry {
        Enum value;
        QString code;
        QString label;
    };

    CodeTable(std::initializer_list<Entry> entries) : m_entries(entries) {}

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
    const Entry& entry(Enum value) const {
        for (const Entry& e : m_entries) {
            if (e.value == value)
                return e;
        }
        // Every value is listed; the first entry keeps an unlisted one harmless.
        return m_entries.front();
    }

    QList<Entry> m_entries;
};
