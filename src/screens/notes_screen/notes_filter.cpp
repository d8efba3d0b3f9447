/*
 * Turns the notes page's filter into the query parameters of the documents list and into the JSON
 * text kept in settings, and names the settings row for each company and tab. choice() hands out a
 * writable reference to one drop-down field by enum, so the page's state can set fields without a
 * switch of its own. queryItems() and savedJson() read the same fields under partly different keys
 * (status_view and status_tab, status_filter and state, q and search). withLimit() rewrites the
 * row count of a query that is already built.
 */
#include "screens/notes_screen/notes_filter.h"

#include <algorithm>

#include "platform/json/json_node.h"
#include "platform/text_rules.h"

// Status leaves the switch through its break and reaches the return after it, so an enum value
// outside the listed cases would also land on status.
QString& NotesFilter::choice(NotesChoiceFilter filter) {
    switch (filter) {
        case NotesChoiceFilter::Model:
            return model;
        case NotesChoiceFilter::Environment:
            return environment;
        case NotesChoiceFilter::Type:
            return type;
        case NotesChoiceFilter::Origin:
            return origin;
        case NotesChoiceFilter::Status:
            break;
    }
    return status;
}

// True as soon as any of the six texts keeps a character after trimText; texts made only of blanks
// count as empty, so a filter whose texts are all blank gives false.
bool NotesFilter::hasDirectSearchFilter() const {
    return std::any_of(texts.begin(), texts.end(),
                       [](const QString& text) { return !trimText(text).isEmpty(); });
}

// Example: received true with company 42 gives "dfe_destined_last_filter_company_42"; received
// false gives "notes_last_filter_company_42".
QString NotesFilter::storageKey(bool received, qint64 companyId) {
    return (received ? QStringLiteral("dfe_destined") : QStringLiteral("notes")) +
           QStringLiteral("_last_filter_company_") + QString::number(companyId);
}

// The query is taken by value and returned, so the caller's list is left as it was. Example:
// [(a,1),(limit,1000)] with 50000 gives [(a,1),(limit,50000)], and [] gives [(limit,50000)].
QueryItems NotesFilter::withLimit(QueryItems query, qint64 limit) {
    const QString value = QString::number(limit);
    bool found = false;
    for (auto& item : query) {
        if (item.first == QLatin1String("limit")) {
            item.second = value;
            found = true;
        }
    }
    if (!found)
        query.append({QStringLiteral("limit"), value});
    return query;
}

// The period's own parameters come first, then the choices, the trimmed texts and the limit,
// always in this order. The removeIf below drops the blank ones and any equal to kAll, so a
// statusView of "all" is never sent while environment "production" is; limit is a number and so is
// always kept.
QueryItems NotesFilter::queryItems() const {
    QueryItems items = period.queryItems();
    items.append({QStringLiteral("status_view"), statusView});
    items.append({QStringLiteral("model"), model});
    items.append({QStringLiteral("environment"), environment});
    items.append({QStringLiteral("type"), type});
    items.append({QStringLiteral("origin"), origin});
    items.append({QStringLiteral("status_filter"), status});
    items.append({QStringLiteral("series"), trimText(text(NotesTextFilter::Series))});
    items.append({QStringLiteral("number_from"), trimText(text(NotesTextFilter::NumberFrom))});
    items.append({QStringLiteral("number_to"), trimText(text(NotesTextFilter::NumberTo))});
    items.append({QStringLiteral("protocol"), trimText(text(NotesTextFilter::Protocol))});
    items.append({QStringLiteral("access_key"), trimText(text(NotesTextFilter::AccessKey))});
    items.append({QStringLiteral("q"), trimText(text(NotesTextFilter::Search))});
    items.append({QStringLiteral("limit"), QString::number(limit)});
    // The kAll test compares the untrimmed value, so only an exact "all" is dropped.
    items.removeIf([](const std::pair<QString, QString>& item) {
        return trimText(item.second).isEmpty() || item.second == NotesFilter::kAll;
    });
    return items;
}

// Unlike queryItems(), blank values are kept and no limit is written; the period writes its own
// keys first, and the JSON bytes are read back as UTF-8.
QString NotesFilter::savedJson() const {
    JsonNode filter = JsonNode::object();
    period.writeJson(filter);
    filter.insert(QStringLiteral("status_tab"), statusView);
    filter.insert(QStringLiteral("model"), model);
    filter.insert(QStringLiteral("environment"), environment);
    filter.insert(QStringLiteral("type"), type);
    filter.insert(QStringLiteral("origin"), origin);
    filter.insert(QStringLiteral("state"), status);
    filter.insert(QStringLiteral("series"), trimText(text(NotesTextFilter::Series)));
    filter.insert(QStringLiteral("number_from"), trimText(text(NotesTextFilter::NumberFrom)));
    filter.insert(QStringLiteral("number_to"), trimText(text(NotesTextFilter::NumberTo)));
    filter.insert(QStringLiteral("protocol"), trimText(text(NotesTextFilter::Protocol)));
    filter.insert(QStringLiteral("access_key"), trimText(text(NotesTextFilter::AccessKey)));
    filter.insert(QStringLiteral("search"), trimText(text(NotesTextFilter::Search)));
    return QString::fromUtf8(filter.toJson());
}
