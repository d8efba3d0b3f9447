#include "models/fiscal_codes.h"

const CodeTable<DocumentModel>& documentModels() {
    static const CodeTable<DocumentModel> table{
        {DocumentModel::Nfe, QStringLiteral("55"), QStringLiteral("NF-e")},
        {DocumentModel::Nfce, QStringLiteral("65"), QStringLiteral("NFC-e")},
    };
    return table;
}

QString documentModelCode(DocumentModel model) {
    return documentModels().code(model);
}

std::optional<DocumentModel> documentModelFromCode(const QString& code) {
    return documentModels().fromCode(code);
}

QString documentModelLabel(DocumentModel model) {
    return documentModels().label(model);
}

const CodeTable<FiscalEnvironment>& fiscalEnvironments() {
    static const CodeTable<FiscalEnvironment> table{
        {FiscalEnvironment::Production, QStringLiteral("production"), QStringLiteral("Producao")},
        {FiscalEnvironment::Homologation, QStringLiteral("homologation"), QStringLiteral("Homologacao")},
    };
    return table;
}

QString environmentCode(FiscalEnvironment environment) {
    return fiscalEnvironments().code(environment);
}

std::optional<FiscalEnvironment> environmentFromCode(const QString& code) {
    return fiscalEnvironments().fromCode(code);
}

QString environmentLabel(FiscalEnvironment environment) {
    return fiscalEnvironments().label(environment);
}

const CodeTable<DocumentSource>& documentSources() {
    static const CodeTable<DocumentSource> table{
        {DocumentSource::SaleFiscalDocument, QStringLiteral("sale_fiscal_document"), QString()},
        {DocumentSource::NfeReturn, QStringLiteral("nfe_return"), QString()},
        {DocumentSource::Reservation, QStringLiteral("reservation"), QString()},
        {DocumentSource::Invalidation, QStringLiteral("invalidation"), QString()},
        {DocumentSource::PurchaseXmlEntry, QStringLiteral("purchase_xml_entry"), QString()},
        {DocumentSource::Dfe, QStringLiteral("dfe"), QString()},
        {DocumentSource::Other, QString(), QString()},
    };
    return table;
}

DocumentSource documentSourceFromCode(const QString& code) {
    // The empty code is Other's: a missing source is no source the screens know.
    return documentSources().fromCode(code).value_or(DocumentSource::Other);
}

const CodeTable<DocumentStatus>& documentStatuses() {
    static const CodeTable<DocumentStatus> table{
        {DocumentStatus::Authorized, QStringLiteral("authorized"), QString()},
        {DocumentStatus::Cancelled, QStringLiteral("cancelled"), QString()},
        {DocumentStatus::CancelledInternal, QStringLiteral("cancelled_internal"), QString()},
        {DocumentStatus::Error, QStringLiteral("error"), QString()},
        {DocumentStatus::Contingency, QStringLiteral("contingency"), QString()},
        {DocumentStatus::Open, QStringLiteral("open"), QString()},
        {DocumentStatus::Issued, QStringLiteral("issued"), QString()},
        {DocumentStatus::Reserved, QStringLiteral("reserved"), QString()},
        {DocumentStatus::PendingInvalidation, QStringLiteral("pending_invalidation"), QString()},
        {DocumentStatus::Invalidated, QStringLiteral("invalidated"), QString()},
        {DocumentStatus::Excluded, QStringLiteral("excluded"), QString()},
        {DocumentStatus::EntryConfirmed, QStringLiteral("entry_confirmed"), QString()},
        {DocumentStatus::EntryOpen, QStringLiteral("entry_open"), QString()},
        {DocumentStatus::SummaryOnly, QStringLiteral("summary_only"), QString()},
        {DocumentStatus::Other, QString(), QString()},
    };
    return table;
}

DocumentStatus documentStatusFromCode(const QString& code) {
    return documentStatuses().fromCode(code).value_or(DocumentStatus::Other);
}
