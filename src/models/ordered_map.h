#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <utility>

// Text keys to values in the order the server sent them; screens list code tables in that
// order. Inserting a key that is already there replaces its value and keeps its place.
template <typename V>
class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    void insert(const QString& key, V value) {
        const auto found = m_index.constFind(key);
        if (found != m_index.constEnd()) {
            m_entries[*found].second = std::move(value);
            return;
        }
        m_index.insert(key, m_entries.size());
        m_entries.append({key, std::move(value)});
    }

    // Null when the key is absent.
    const V* find(const QString& key) const {
        const auto found = m_index.constFind(key);
        return found == m_index.constEnd() ? nullptr : &m_entries[*found].second;
    }
    bool contains(const QString& key) const { return m_index.contains(key); }
    V value(const QString& key, const V& missing = V()) const {
        const V* found = find(key);
        return found ? *found : missing;
    }

    QList<QString> keys() const {
        QList<QString> names;
        names.reserve(m_entries.size());
        for (const Entry& entry : m_entries)
            names.append(entry.first);
        return names;
    }
    const QList<Entry>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }

private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};
