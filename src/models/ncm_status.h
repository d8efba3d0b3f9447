#pragma once

#include <QString>

// The label of a product's NCM status as the server writes it: "valid" "Valido", "empty"
// "Sem NCM", "invalid" "Invalido", "expired" "Vencido", "replaced" "Substituido" (exact codes);
// any other status takes `otherLabel`, which each screen words its own way.
QString ncmStatusLabel(const QString& status, const QString& otherLabel);
