/*
 * Checks the texts typed into the single-document operation dialogs. Each function trims its input
 * and returns either the value to send or a Portuguese message for the dialog. Justifications are
 * measured after trimming: reason uses a minimum the caller passes, while a confirmed invalidation
 * and an outside XML use kConfirmReasonLength (10).
 */
#include "screens/notes_screen/document_operation_inputs.h"

#include <QRegularExpression>

#include "models/access_key.h"

namespace DocumentOperationInputs {

namespace {

// Shared error text for a justification that is too short, so reason, confirmInvalidation and
// externalXml use the same wording, each with its own minimum.
QString shortReason(int minLength) {
    return QStringLiteral("Informe uma justificativa com pelo menos %1 caracteres.").arg(minLength);
}

}  // namespace

QString documentTitle(const FiscalDocumentRow& row) {
    return QStringLiteral("Nota %1 - %2").arg(row.seriesNumber, row.status);
}

QString reasonHint(int minLength) {
    return QStringLiteral("Informe ao menos %1 caracteres").arg(minLength);
}

tl::expected<QString, QString> reason(const QString& text, int minLength) {
    // Length is counted after trimming, so "   abc   " counts 3 characters and fails a minimum of
    // 15.
    const QString trimmed = text.trimmed();
    if (trimmed.size() < minLength)
        return tl::unexpected(shortReason(minLength));
    return trimmed;
}

tl::expected<ConfirmInvalidationRequest, QString> confirmInvalidation(const QString& protocol,
                                                                      const QString& reason) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString cleanProtocol = protocol.trimmed();
    const QString cleanReason = reason.trimmed();
    // An empty protocol passes; a non-empty one must be all digits, so "123" passes and "12a"
    // fails before the reason is looked at.
    if (!cleanProtocol.isEmpty() && !digits.match(cleanProtocol).hasMatch())
        return tl::unexpected(QStringLiteral("Informe apenas numeros no protocolo."));
    if (cleanReason.size() < kConfirmReasonLength)
        return tl::unexpected(shortReason(kConfirmReasonLength));
    return ConfirmInvalidationRequest{cleanProtocol, cleanReason};
}

tl::expected<QString, QString> recoveryAccessKey(const QString& text) {
    const AccessKey key = AccessKey::fromText(text);
    // A blank key passes and is sent as an empty string; a key with some characters but fewer or
    // more than AccessKey::kLength is rejected.
    if (!key.isEmpty() && !key.isComplete())
        return tl::unexpected(QStringLiteral("A chave precisa ter %1 caracteres (letras e digitos) ou ficar "
                                             "em branco para tentar usar a mensagem de erro.")
                                  .arg(AccessKey::kLength));
    return key.text();
}

tl::expected<ExternalXmlRequest, QString> externalXml(const QString& xml, const QString& reason) {
    const QString cleanXml = xml.trimmed();
    const QString cleanReason = reason.trimmed();
    // The XML is checked first, so with both fields empty the dialog shows the XML message, not
    // the justification one.
    if (cleanXml.isEmpty())
        return tl::unexpected(QStringLiteral("Selecione ou cole o XML original."));
    if (cleanReason.size() < kConfirmReasonLength)
        return tl::unexpected(shortReason(kConfirmReasonLength));
    return ExternalXmlRequest{cleanXml, cleanReason};
}

}  // namespace DocumentOperationInputs
