#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "models/suggestion_records.h"

// The board's fixed texts and the small rules that turn records into what is shown.

struct SuggestionStatusOption {
    QString value;
    QString label;
};

// The status filter, in the order the drop-down lists it; "all" first.
const QList<SuggestionStatusOption>& suggestionStatusOptions();

// A server time as DD/MM/YYYY HH:MM with the written fields (no zone conversion); the text
// unchanged when it is not a date and time, "-" when it is empty.
QString suggestionDateTimeLabel(const QString& text);

// Likes show only as the count, never in the history.
bool isLikeEvent(const PradelsoSuggestionEvent& event);

// The requester's lines, in a fixed order, only for non-empty values.
QStringList requesterLines(const OrderedMap<QString>& requester);

// "12 sugestao(oes) na fila"
QString suggestionQueueLabel(qsizetype count);
