/*
 * Keeps one code table per fiscal enum (document model, environment, document source and document
 * status), each built once on the first call as a function-local static, plus thin functions that
 * turn an enum into its text code or label and back through that table. Models and environments
 * give an empty optional for a text that is no code. Sources and statuses fall back to Other,
 * whose row carries the empty code, so an empty or unlisted server text becomes Other.
 */
#include "models/fiscal_codes.h"

const CodeTable<DocumentModel>& documentModels() {
    // Built on the first call and shared by every later one; C++ runs that initialisation once,
    // even when threads reach it together.
    static const CodeTable<DocumentModel> table{CodeRows<DocumentModel, kDocumentModelCount>({
        {DocumentModel::Nfe, "55", "NF-e"},
        {DocumentModel::Nfce, "65", "NFC-e"},
    })};
    return table;
}

QString documentModelCode(DocumentModel model) {
    return documentModels().code(model);
}

std::optional<DocumentModel> documentModelFromCode(const QString& code) {
    // "65" gives Nfce; a text that matches no row gives an empty optional, which callers such as
    // FiscalNumberingGroup::modelLabel resolve with their own fallback.
    return documentModels().fromCode(code);
}

QString documentModelLabel(DocumentModel model) {
    return documentModels().label(model);
}

const CodeTable<FiscalEnvironment>& fiscalEnvironments() {
    static const CodeTable<FiscalEnvironment> table{CodeRows<FiscalEnvironment, kFiscalEnvironmentCount>({
        {FiscalEnvironment::Production, "production", "Producao"},
        {FiscalEnvironment::Homologation, "homologation", "Homologacao"},
    })};
    return table;
}

QString environmentCode(FiscalEnvironment environment) {
    return fiscalEnvironments().code(environment);
}

std::optional<FiscalEnvironment> environmentFromCode(const QString& code) {
    // A text that matches no row gives an empty optional; FiscalNumberingGroup::environmentLabel
    // reads that as Homologation.
    return fiscalEnvironments().fromCode(code);
}

QString environmentLabel(FiscalEnvironment environment) {
    return fiscalEnvironments().label(environment);
}

const CodeTable<DocumentSource>& documentSources() {
    static const CodeTable<DocumentSource> table{CodeRows<DocumentSource, kDocumentSourceCount>({
        {DocumentSource::SaleFiscalDocument, "sale_fiscal_document", ""},
        {DocumentSource::NfeReturn, "nfe_return", ""},
        {DocumentSource::Reservation, "reservation", ""},
        {DocumentSource::Invalidation, "invalidation", ""},
        {DocumentSource::PurchaseXmlEntry, "purchase_xml_entry", ""},
        {DocumentSource::Dfe, "dfe", ""},
        {DocumentSource::Other, "", ""},
    })};
    return table;
}

DocumentSource documentSourceFromCode(const QString& code) {
    // The empty code is Other's: a missing source is no source the screens know.
    return documentSources().fromCode(code).value_or(DocumentSource::Other);
}

const CodeTable<DocumentStatus>& documentStatuses() {
    static const CodeTable<DocumentStatus> table{CodeRows<DocumentStatus, kDocumentStatusCount>({
        {DocumentStatus::Authorized, "authorized", "Autorizada"},
        {DocumentStatus::Cancelled, "cancelled", "Cancelada"},
        {DocumentStatus::CancelledInternal, "cancelled_internal", ""},
        {DocumentStatus::Error, "error", "Erro"},
        {DocumentStatus::Contingency, "contingency", "Fila contingencia"},
        {DocumentStatus::Open, "open", "Aberta"},
        {DocumentStatus::Issued, "issued", ""},
        {DocumentStatus::Reserved, "reserved", "Reservado"},
        {DocumentStatus::PendingInvalidation, "pending_invalidation", "Pendente inutilizacao"},
        {DocumentStatus::Invalidated, "invalidated", "Inutilizada"},
        {DocumentStatus::Excluded, "excluded", "Excluida"},
        {DocumentStatus::EntryConfirmed, "entry_confirmed", ""},
        {DocumentStatus::EntryOpen, "entry_open", ""},
        {DocumentStatus::SummaryOnly, "summary_only", ""},
        {DocumentStatus::Other, "", ""},
    })};
    return table;
}

DocumentStatus documentStatusFromCode(const QString& code) {
    // A status_key the server adds later, or an empty one, becomes Other instead of failing, so
    // the row still loads.
    return documentStatuses().fromCode(code).value_or(DocumentStatus::Other);
}
