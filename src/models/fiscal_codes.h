#pragma once

#include <QString>
#include <cstddef>
#include <optional>

#include "models/code_table.h"

// The codes of the fiscal documents that the screens decide by. Each code is written and read
// only by its two functions here; the server and the saved filters carry the codes.

// A document's model, by its SEFAZ code.
enum class DocumentModel { Nfe, Nfce };
// One past the last member above.
inline constexpr std::size_t kDocumentModelCount = static_cast<std::size_t>(DocumentModel::Nfce) + 1;

// NF-e "55" "NF-e", NFC-e "65" "NFC-e".
const CodeTable<DocumentModel>& documentModels();

// "55", "65".
QString documentModelCode(DocumentModel model);
// None for a text that is no model's code (exact).
std::optional<DocumentModel> documentModelFromCode(const QString& code);
// "NF-e", "NFC-e".
QString documentModelLabel(DocumentModel model);

// The SEFAZ environment a document belongs to.
enum class FiscalEnvironment { Production, Homologation };
// One past the last member above.
inline constexpr std::size_t kFiscalEnvironmentCount =
    static_cast<std::size_t>(FiscalEnvironment::Homologation) + 1;

// "production" "Producao", "homologation" "Homologacao".
const CodeTable<FiscalEnvironment>& fiscalEnvironments();

// "production", "homologation".
QString environmentCode(FiscalEnvironment environment);
// None for a text that is no environment's code (exact).
std::optional<FiscalEnvironment> environmentFromCode(const QString& code);
// "Producao", "Homologacao".
QString environmentLabel(FiscalEnvironment environment);

// Where a listed document comes from, by the server's "source_type". The server may add
// sources: one it sends that is not listed reads as Other.
enum class DocumentSource {
    SaleFiscalDocument,
    NfeReturn,
    Reservation,
    Invalidation,
    PurchaseXmlEntry,
    Dfe,
    Other,
};
// One past the last member above.
inline constexpr std::size_t kDocumentSourceCount = static_cast<std::size_t>(DocumentSource::Other) + 1;

// "sale_fiscal_document", "nfe_return", "reservation", "invalidation", "purchase_xml_entry",
// "dfe"; Other has no code. The screens name a source by the server's own texts, so the
// labels are empty.
const CodeTable<DocumentSource>& documentSources();
// Other for a text that is no source's code (exact).
DocumentSource documentSourceFromCode(const QString& code);

// A listed document's state, by the server's "status_key". One the server sends that is not
// listed reads as Other.
enum class DocumentStatus {
    Authorized,
    Cancelled,
    CancelledInternal,
    Error,
    Contingency,
    Open,
    Issued,
    Reserved,
    PendingInvalidation,
    Invalidated,
    Excluded,
    EntryConfirmed,
    EntryOpen,
    SummaryOnly,
    Other,
};
// One past the last member above.
inline constexpr std::size_t kDocumentStatusCount = static_cast<std::size_t>(DocumentStatus::Other) + 1;

// "authorized", "cancelled", "cancelled_internal", "error", "contingency", "open", "issued",
// "reserved", "pending_invalidation", "invalidated", "excluded", "entry_confirmed",
// "entry_open", "summary_only"; Other has no code. A list shows the server's own status text
// ("status"): the labels are the notes filter's words for the statuses it offers, empty for
// the others.
const CodeTable<DocumentStatus>& documentStatuses();
// Other for a text that is no status's code (exact).
DocumentStatus documentStatusFromCode(const QString& code);
