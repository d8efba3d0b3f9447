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
