#pragma once

#include <QString>

#include "models/fiscal_records.h"
#include "platform/app_error.h"

// What the dialogs of the single-document operations accept, checked without widgets. Each
// check gives the value to send or the error text the dialog shows and stays open with.
namespace DocumentOperationInputs {

// "Nota <series/number> - <status>", the heading of the operations' dialogs.
QString documentTitle(const FiscalDocumentRow& row);

// The fewest characters of a justification: an invalidation's, and that of a confirmed
// invalidation or an outside XML.
inline constexpr int kInvalidationReasonLength = 15;
inline constexpr int kConfirmReasonLength = 10;

// The trimmed justification when it has at least `minLength` characters.
tl::expected<QString, QString> reason(const QString& text, int minLength);
// "Informe ao menos <minLength> caracteres", the hint of a justification field.
QString reasonHint(int minLength);

struct ConfirmInvalidationRequest {
    QString protocol;  // digits only, or empty
    QString reason;
};
inline const QString kPresetConfirmReason = QStringLiteral("Numeracao ja consta como inutilizada na SEFAZ.");
tl::expected<ConfirmInvalidationRequest, QString> confirmInvalidation(const QString& protocol,
                                                                      const QString& reason);

// The key's letters (upper-cased) and digits, every other character dropped, as AccessKey
// reads them (an issuer's CNPJ may hold letters): none (the server then reads the rejection
// message) or AccessKey::kLength of them.
tl::expected<QString, QString> recoveryAccessKey(const QString& text);

struct ExternalXmlRequest {
    QString xml;
    QString reason;
};
tl::expected<ExternalXmlRequest, QString> externalXml(const QString& xml, const QString& reason);

}  // namespace DocumentOperationInputs
