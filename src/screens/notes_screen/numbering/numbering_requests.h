#pragma once

#include <QString>

#include <tl/expected.hpp>

#include "models/fiscal_records.h"

// What the numbering breaks dialog and the range invalidation dialog answer with. Widget-free.

// The gap a tile's "Inutilizar" or "Justificar" was pressed for; the dialog has closed.
struct NumberingGapChoice {
    enum class Action { invalidate, justify };
    Action action = Action::justify;
    FiscalNumberingGroup group;
    FiscalNumberingGap gap;
};

// How each gap action asks for its reason, calls the server and says it went well.
struct NumberingGapActionTexts {
    QString title;
    QString hint;
    int minLength = 0;
    QString successTitle;

    static NumberingGapActionTexts of(NumberingGapChoice::Action action);
};

// The range dialog's fields as typed: model "55"/"65", environment "production"/
// "homologation", and the four texts.
struct InvalidateRangeInput {
    QString model;
    QString environment;
    QString series;
    QString numberFrom;
    QString numberTo;
    QString reason;

    // The dialog's first look from the screen's filters: the model filter when it is "55" or
    // "65", else "65"; "homologation" only for that filter, else "production"; the series
    // filter trimmed.
    static InvalidateRangeInput initial(const QString& modelFilter, const QString& environmentFilter,
                                        const QString& seriesFilter);
};

// A range to invalidate: numberFrom above 0, numberTo not below it, the series and the reason
// trimmed, the reason at least 15 characters long. No upper bound on the range's size.
struct InvalidateRangeRequest {
    QString model;
    QString environment;
    QString series;
    qint64 numberFrom = 0;
    qint64 numberTo = 0;
    QString reason;

    static constexpr int kMinReasonLength = 15;

    // The request, or the message the dialog shows under its form. The series and the range
    // are checked before the reason. A number that is not one reads as 0.
    static tl::expected<InvalidateRangeRequest, QString> validate(const InvalidateRangeInput& input);
};
