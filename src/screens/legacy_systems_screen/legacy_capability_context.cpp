/*
 * Reads legacy companies from server JSON, accepting several field names for each value, and
 * builds the company and transfer-progress texts. label and selected serve the company list; label
 * and fraction drive the progress dialog.
 */
#include "screens/legacy_systems_screen/legacy_capability_context.h"

#include <QStringList>
#include <algorithm>

#include "fiscal_report/fiscal_report_text.h"
#include "models/json_conversions.h"
#include "platform/json/json_value.h"

LegacyCompany LegacyCompany::fromJson(const JsonValue& value) {
    LegacyCompany company;
    company.document = asText(firstPresent(value, {"document", "cnpj", "cpf"})).toUpper();
    const JsonValue id = firstPresent(value, {"legacy_id", "id"});
    // Without an id field the upper-cased document becomes the id, so two such companies with the
    // same document share one id.
    company.id = id.isMissing() ? company.document : asText(id);
    company.name = asText(firstPresent(value, {"name", "razao_social", "fantasy_name"}));
    company.city = asText(firstPresent(value, {"city", "cidade"}));
    company.state = asText(firstPresent(value, {"state", "uf"}));
    return company;
}

QString LegacyCompany::label() const {
    QStringList parts;
    // With both name and document empty, the label starts with an empty part, e.g. " | SP".
    parts << (name.isEmpty() ? document : name);
    if (!document.isEmpty())
        parts << document;
    QStringList place;
    if (!city.isEmpty())
        place << city;
    if (!state.isEmpty())
        place << state;
    if (!place.isEmpty())
        parts << place.join(QLatin1Char('/'));
    return parts.join(QStringLiteral(" | "));
}

std::optional<LegacyCompany> LegacyCompanyChoice::selected() const {
    if (!selectedId)
        return std::nullopt;
    for (const LegacyCompany& candidate : companies) {
        if (candidate.id.compare(*selectedId, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return std::nullopt;
}

QString LegacyTransferProgress::label() const {
    if (unit && !unit->trimmed().isEmpty()) {
        // A total of 0 counts as no total, giving "3 arquivos" rather than "3 de 0 arquivos".
        if (!total || *total < 1)
            return QStringLiteral("%1 %2").arg(current).arg(*unit);
        return QStringLiteral("%1 de %2 %3").arg(current).arg(*total).arg(*unit);
    }
    if (total && *total > 0)
        return QStringLiteral("%1 de %2")
            .arg(FiscalReport::bytesLabel(current), FiscalReport::bytesLabel(*total));
    return FiscalReport::bytesLabel(current);
}

std::optional<double> LegacyTransferProgress::fraction() const {
    if (!total || *total <= 0)
        return std::nullopt;
    // Clamped so that a current past the total, e.g. 12 of 10, fills the bar only to 1.0.
    return std::clamp(double(current) / double(*total), 0.0, 1.0);
}
