#pragma once

#include <QColor>
#include <QStringList>

namespace tax_review {

// The rules behind the tax review's compact controls, apart from the widgets.

inline constexpr int kComboSuggestionsAll = 60;       // offered for an empty field
inline constexpr int kComboSuggestionsFiltered = 30;  // offered while filtering

// Options of a code field: trimmed, blanks dropped, repeats removed (first kept), sorted in
// plain character-code order.
QStringList comboTextOptions(const QStringList& options);

// Suggestions for the field's text among options already passed through comboTextOptions:
// the first 60 for a blank text, else those containing it (case ignored), at most 30.
QStringList comboTextSuggestions(const QStringList& options, const QString& text);

// How a select shows a code of a catalog: "code - description", so that codes with the same
// opening words (CSOSN 101 and 201) stay apart even when cut. A description that already
// starts with its code as a word ("000001 - ...") is kept; an empty one gives the code.
QString codeOptionLabel(const QString& code, const QString& description);

// The summary chips' tint in a dark theme: saturation * 0.75 clamped to 0.22..0.55,
// lightness 0.18, hue kept (a grey's undefined hue counts as 0).
QColor darkTint(const QColor& colour);

}  // namespace tax_review
