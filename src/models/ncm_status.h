#pragma once

#include <QString>
#include <cstddef>

#include "models/code_table.h"

// A product's NCM status as the tax review's server checks it. `Other` is a code this build
// does not know; the product keeps the server's text for it.
enum class NcmStatus { Valid, Invalid, Expired, Replaced, Empty, Unknown, Other };
// One past the last member above.
inline constexpr std::size_t kNcmStatusCount = static_cast<std::size_t>(NcmStatus::Other) + 1;

// "valid" "Valido", "invalid" "Invalido", "expired" "Vencido", "replaced" "Substituido",
// "empty" "Sem NCM", "unknown" (no label); `Other` has neither: its code is the server's.
const CodeTable<NcmStatus>& ncmStatusTable();
// Exact codes; any other text is `Other`.
NcmStatus ncmStatusOf(const QString& code);
// The code as the server wrote it: the table's, or `otherCode` for `Other`.
QString ncmStatusCode(NcmStatus status, const QString& otherCode);

// Whether "valid" has a word of its own: the tax review shows valid codes; the NCM attention list
// of the fiscal documents, which only expects codes that need attention, words a "valid" that
// reaches it as any other status.
enum class NcmValidWord { Own, AsOther };

// The table's label for valid, empty, invalid, expired and replaced; an unknown or other status
// takes `otherLabel`, which each screen words its own way.
QString ncmStatusLabel(NcmStatus status, const QString& otherLabel, NcmValidWord valid = NcmValidWord::Own);
