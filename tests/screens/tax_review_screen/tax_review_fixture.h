/*
 * Shared test helpers that build tax review records from JSON. One reads the recorded product list
 * fixture and the other parses an inline string; both return a default-constructed value when the
 * input cannot be read or parsed.
 */
#pragma once

#include <QFile>

#include "models/json_conversions.h"
#include "models/tax_review_records.h"

// The stand-in server's sample product list: its catalogs feed the rule dialog's tests.
inline TaxReviewResult sampleTaxReview() {
    QFile file(QStringLiteral(OVRIN_TEST_FIXTURES "/GET/companies/_/tax-review/products.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto parsed = JsonValue::parse(file.readAll());
    return parsed ? TaxReviewResult::fromJson(*parsed) : TaxReviewResult();
}

inline TaxReviewCatalogs catalogsFromJson(const char* json) {
    const auto parsed = JsonValue::parse(QByteArray(json));
    return parsed ? TaxReviewCatalogs::fromJson(asMap(*parsed)) : TaxReviewCatalogs();
}
