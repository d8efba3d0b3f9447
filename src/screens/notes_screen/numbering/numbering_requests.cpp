/*
 * Turns what the numbering dialogs need into texts and checked requests.
 * NumberingGapActionTexts::of picks the prompt texts for a gap action. initial seeds the range
 * form from the screen's filters. validate trims and parses the typed range into a request or an
 * error message.
 */
#include "screens/notes_screen/numbering/numbering_requests.h"

#include "models/fiscal_codes.h"

// Any action other than justify gets the invalidation texts. Justifying asks for at least 10
// characters and invalidating asks for 15, the same as kMinReasonLength.
NumberingGapActionTexts NumberingGapActionTexts::of(NumberingGapChoice::Action action) {
    if (action == NumberingGapChoice::Action::justify) {
        return {QStringLiteral("Justificar quebra"),
                QStringLiteral("Ex.: Numeracao emitida em outro sistema ou ajuste manual auditado"), 10,
                QStringLiteral("Quebra justificada")};
    }
    return {QStringLiteral("Inutilizar quebra"),
            QStringLiteral("Informe a justificativa fiscal da inutilizacao"), 15,
            QStringLiteral("Quebra inutilizada")};
}

InvalidateRangeInput InvalidateRangeInput::initial(const QString& modelFilter,
                                                   const QString& environmentFilter,
                                                   const QString& seriesFilter) {
    InvalidateRangeInput input;
    // Parsing and re-encoding the filters normalizes them: an unknown or empty model filter
    // becomes the Nfce code, and an unknown environment filter becomes the Production code.
    input.model = documentModelCode(documentModelFromCode(modelFilter).value_or(DocumentModel::Nfce));
    input.environment =
        environmentCode(environmentFromCode(environmentFilter).value_or(FiscalEnvironment::Production));
    input.series = seriesFilter.trimmed();
    return input;
}

namespace {

// The text is trimmed first, so " 12 " reads 12, while "12a" or an empty field read 0.
qint64 numberOrZero(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

}  // namespace

tl::expected<InvalidateRangeRequest, QString> InvalidateRangeRequest::validate(
    const InvalidateRangeInput& input) {
    InvalidateRangeRequest request;
    request.model = input.model;
    request.environment = input.environment;
    request.series = input.series.trimmed();
    request.numberFrom = numberOrZero(input.numberFrom);
    request.numberTo = numberOrZero(input.numberTo);
    request.reason = input.reason.trimmed();
    // A 0 from a bad number fails here. numberFrom 10 with numberTo 9 is rejected, while 10 to 10
    // passes as a one-number range.
    if (request.series.isEmpty() || request.numberFrom <= 0 || request.numberTo < request.numberFrom)
        return tl::unexpected(QStringLiteral("Informe serie e faixa numerica valida."));
    // The length is counted after trimming, so padding spaces cannot reach the 15-character
    // minimum.
    if (request.reason.size() < kMinReasonLength)
        return tl::unexpected(
            QStringLiteral("Informe uma justificativa com pelo menos %1 caracteres.").arg(kMinReasonLength));
    return request;
}
