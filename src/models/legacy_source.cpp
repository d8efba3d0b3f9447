#include "models/legacy_source.h"

QString legacySourceCode(LegacySource source) {
    return source == LegacySource::Nfce ? QStringLiteral("tolvar_nfce") : QStringLiteral("tolvar_nfe");
}

std::optional<LegacySource> legacySourceFromCode(const QString& code) {
    for (const LegacySource source : legacySources()) {
        if (legacySourceCode(source) == code)
            return source;
    }
    return std::nullopt;
}

QString legacySourceLabel(LegacySource source) {
    return source == LegacySource::Nfce ? QStringLiteral("NFC-e") : QStringLiteral("NF-e");
}

const QList<LegacySource>& legacySources() {
    static const QList<LegacySource> sources{LegacySource::Nfe, LegacySource::Nfce};
    return sources;
}
