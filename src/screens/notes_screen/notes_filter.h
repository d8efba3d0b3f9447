#pragma once

#include <QDate>
#include <QString>
#include <array>

#include "models/filter_period.h"
#include "platform/http/url_encoding.h"

// The six free-text filters of the panel, in query order.
enum class NotesTextFilter { Series, NumberFrom, NumberTo, Protocol, AccessKey, Search };

// The drop-down lists of the panel besides the period.
enum class NotesChoiceFilter { Model, Environment, Type, Origin, Status };

// What the documents list is asked with: the period, the panel's choices and texts, and how
// many rows. A default filter is the first look of a company but for its dates, which follow
// the day (the state sets them).
struct NotesFilter {
    static constexpr qint64 kLimitStep = 1000;
    // The most rows one list answer is asked for: "Carregar mais" stops there, and the bulk
    // XML save of the whole filter asks for it.
    static constexpr qint64 kLimitMax = 50000;
    // The status view and the filter value that select every document.
    static constexpr QLatin1String kAll{"all"};

    FilterPeriod period;
    QString statusView = kAll;
    QString model;
    QString environment = QStringLiteral("production");
    QString type;
    QString origin;
    QString status;
    std::array<QString, 6> texts;
    qint64 limit = kLimitStep;

    const QString& text(NotesTextFilter filter) const { return texts[static_cast<size_t>(filter)]; }
    QString& text(NotesTextFilter filter) { return texts[static_cast<size_t>(filter)]; }
    QString& choice(NotesChoiceFilter filter);
    // A text filter holds more than blanks: such a search looks past the status view.
    bool hasDirectSearchFilter() const;

    // The query parameters in request order; blank values and "all" left out.
    QueryItems queryItems() const;
    // `query` with every "limit" set to `limit`, or with one added at the end when it has none.
    static QueryItems withLimit(QueryItems query, qint64 limit);
    // The JSON text of the saved filter: both dates even for the whole period, the texts
    // trimmed, no limit. Its keys are what earlier versions stored.
    QString savedJson() const;
    // The settings row the saved filter of a company is kept in, one for each tab.
    static QString storageKey(bool received, qint64 companyId);
};
