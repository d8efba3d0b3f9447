#pragma once

#include <QString>
#include <optional>

#include "models/code_table.h"

// The codes of the fiscal documents that the screens decide by. Each code is written and read
// only by its two functions here; the server and the saved filters carry the codes.

// A document's model, by its SEFAZ code.
enum class DocumentModel { Nfe, Nfce };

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

// "production" "Producao", "homologation" "Homologacao".
const CodeTable<FiscalEnvironment>& fiscalEnvironments();

// "production", "homologation".
QString environmentCode(FiscalEnvironment environment);
// None for a text that is no environment's code (exact).
std::optional<FiscalEnvironment> environmentFromCode(const QString& code);
// "Producao", "Homologacao".
QString environmentLabel(FiscalEnvironment environment);
