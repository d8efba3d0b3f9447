#pragma once

#include <QString>

#include "models/fiscal_records.h"
#include "screens/notes_screen/notes_filter.h"

// The documents that need fiscal action outside the queried period, as the list answer counts
// them by kind, and how the warning and the banner word them.
namespace NotesOutsideProblems {

// The documents of every kind together.
qint64 total(const FiscalOutsideSummary& summary);
// The filter's environment, model and type as the warning words them, after a leading blank;
// empty when the filter narrows none of them.
QString scopeLabel(const NotesFilter& filter);
// The out-of-period warning: the kinds counted in `summary`, then the filter's scope.
QString message(const FiscalOutsideSummary& summary, const NotesFilter& filter);
// The shown name of a document type key; an unknown key as it is.
QString typeLabel(const QString& typeKey);

}  // namespace NotesOutsideProblems
