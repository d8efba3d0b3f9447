#include "models/legacy_source.h"

const CodeTable<LegacySource>& legacySourceTable() {
    static const CodeTable<LegacySource> table{
        {LegacySource::Nfe, QStringLiteral("tolvar_nfe"), QStringLiteral("NF-e")},
        {LegacySource::Nfce, QStringLiteral("tolvar_nfce"), QStringLiteral("NFC-e")},
    };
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
    static const QList<LegacySource> sources = legacySourceTable().values();
    return sources;
}
