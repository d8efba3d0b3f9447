// Every record factory takes whatever the server sends: a reply of any shape gives records
// of defaults, never a crash.
#include "fuzz_support.h"
#include "models/account_records.h"
#include "models/fiscal_records.h"
#include "models/json_conversions.h"
#include "models/sped_records.h"
#include "models/suggestion_records.h"
#include "models/tax_review_catalogs.h"
#include "models/tax_review_records.h"
#include "platform/json/json_value.h"

namespace {

// Hands the same value to every record factory and to the list and map helpers, discarding each
// result: a crash or sanitizer report inside any of them is the only failure, since nothing here
// checks what they return. The reform class option also takes a fixed code as its first argument.
void buildEveryRecord(const JsonValue& json) {
    (void)PradelsoCompany::fromJson(json);
    (void)PradelsoUser::fromJson(json);
    (void)SpedExportResult::fromJson(json);
    (void)SpedConfig::fromJson(json);
    (void)TaxReviewProduct::fromJson(json);
    (void)TaxReviewProfile::fromJson(json);
    (void)TaxReviewSession::fromJson(json);
    (void)TaxReviewResult::fromJson(json);
    (void)TaxReviewNcmInfo::fromJson(json);
    (void)TaxReviewAuditEntry::fromJson(json);
    (void)TaxReviewCodeOption::fromJson(json);
    (void)TaxReviewReformClassOption::fromJson(QStringLiteral("000001"), json);
    (void)TaxReviewCatalogs::fromJson(json);
    (void)FiscalDocumentRow::fromJson(json);
    (void)FiscalOutsideBucket::fromJson(json);
    (void)FiscalNumberingEndpoint::fromJson(json);
    (void)FiscalNumberingGap::fromJson(json);
    (void)FiscalNumberingGroup::fromJson(json);
    (void)PdvFiscalConfiguration::fromJson(json);
    (void)FiscalDocumentEvent::fromJson(json);
    (void)DocumentXmlPayload::fromJson(json);
    (void)PradelsoSuggestion::fromJson(json);
    (void)PradelsoSuggestionEvent::fromJson(json);
    (void)PradelsoSuggestionAttachment::fromJson(json);
    (void)PradelsoSuggestionDetail::fromJson(json);
    (void)issuedDocumentsFromPayload(json);
    (void)receivedDocumentsFromPayload(json);
    (void)asIntMap(json);
    (void)asTextList(json);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bytes that do not parse as JSON end the run at once, so only a reply the JSON layer accepts
    // reaches the factories.
    const auto parsed = JsonValue::parse(fuzzBytes(data, size));
    if (!parsed)
        return 0;
    // As the endpoints hand them on: the payload itself, and each element of a list.
    buildEveryRecord(asMap(*parsed));
    if (parsed->isArray()) {
        // Elements past the 64th are never visited, so the work per run stops growing there; an
        // array of 200 objects builds records from elements 0 to 63 only.
        for (int i = 0; i < parsed->size() && i < 64; ++i)
            buildEveryRecord(asMap(parsed->at(i)));
    }
    return 0;
}
