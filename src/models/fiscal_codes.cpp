#include "models/fiscal_codes.h"

QString documentModelCode(DocumentModel model) {
    return model == DocumentModel::Nfce ? QStringLiteral("65") : QStringLiteral("55");
}

std::optional<DocumentModel> documentModelFromCode(const QString& code) {
    for (const DocumentModel model : {DocumentModel::Nfe, DocumentModel::Nfce}) {
        if (documentModelCode(model) == code)
            return model;
    }
    return std::nullopt;
}

QString documentModelLabel(DocumentModel model) {
    return model == DocumentModel::Nfce ? QStringLiteral("NFC-e") : QStringLiteral("NF-e");
}

QString environmentCode(FiscalEnvironment environment) {
    return environment == FiscalEnvironment::Homologation ? QStringLiteral("homologation")
                                                          : QStringLiteral("production");
}

std::optional<FiscalEnvironment> environmentFromCode(const QString& code) {
    for (const FiscalEnvironment environment :
         {FiscalEnvironment::Production, FiscalEnvironment::Homologation}) {
        if (environmentCode(environment) == code)
            return environment;
    }
    return std::nullopt;
}

QString environmentLabel(FiscalEnvironment environment) {
    return environment == FiscalEnvironment::Homologation ? QStringLiteral("Homologacao")
                                                          : QStringLiteral("Producao");
}
