#pragma once

#include <QString>

// Whether "valid" has a word of its own: the tax review shows valid codes; the NCM attention list
// of the fiscal documents, which only expects codes that need attention, words a "valid" that
// reaches it as any other status.
enum class NcmValidWord { Own, AsOther };

// The label of a product's NCM status as the server writes it: "valid" "Valido", "empty"
// "Sem NCM", "invalid" "Invalido", "expired" "Vencido", "replaced" "Substituido" (exact codes);
// any other status takes `otherLabel`, which each screen words its own way.
QString ncmStatusLabel(const QString& status, const QString& otherLabel,
                       NcmValidWord valid = NcmValidWord::Own);
