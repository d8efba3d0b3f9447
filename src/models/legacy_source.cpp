/*
 * Holds the table of the two legacy sources, built once on first use, and the wrappers between
 * LegacySource and its code or label; legacySources keeps the table's values.
 */
#include "models/legacy_source.h"

const CodeTable<LegacySource>& legacySourceTable() {
    static const CodeTable<LegacySource> table{CodeRows<LegacySource, kLegacySourceCount>({
        {LegacySource::Nfe, "tolvar_nfe", "NF-e"},
        {LegacySource::Nfce, "tolvar_nfce", "NFC-e"},
    })};
    return table;
}

QString legacySourceCode(LegacySource source) {
    return legacySourceTable().code(source);
}

std::optional<LegacySource> legacySourceFromCode(const QString& code) {
    return legacySourceTable().fromCode(code);
}

QString legacySourceLabel(LegacySource source) {
    return legacySourceTable().label(source);
}

const QList<LegacySource>& legacySources() {
    // Read from the table once, on the first call, and returned by reference afterwards.
    static const QList<LegacySource> sources = legacySourceTable().values();
    return sources;
}
