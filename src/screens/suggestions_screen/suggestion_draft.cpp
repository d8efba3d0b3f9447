/*
 * Turns the editor's typed fields into a checked SuggestionCreateRequest, and reads picked image
 * files into uploads. checkSuggestionDraft trims the texts and normalizes the WhatsApp value, then
 * runs its checks in a fixed order and returns at the first failure. toNewSuggestion later copies
 * the request into the body to publish. readSuggestionImages builds its list in a local and
 * returns it only when every file it reads passes, so one failure attaches nothing.
 */
#include "screens/suggestions_screen/suggestion_draft.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "document_validators/document_validators.h"
#include "platform/text_rules.h"

NewSuggestion SuggestionCreateRequest::toNewSuggestion(std::optional<qint64> companyId) const {
    NewSuggestion suggestion;
    // A present but zero or negative id leaves companyId unset, so the body carries no company at
    // all.
    if (companyId && *companyId > 0)
        suggestion.companyId = companyId;
    suggestion.title = title;
    suggestion.description = description;
    suggestion.accountingDocument = accountingDocument;
    suggestion.accountingName = accountingName;
    suggestion.contactEmail = contactEmail;
    suggestion.contactWhatsapp = contactWhatsapp;
    suggestion.attachments = attachments;
    return suggestion;
}

Result<SuggestionCreateRequest> checkSuggestionDraft(const SuggestionDraftInput& input) {
    SuggestionCreateRequest request;
    request.title = trimText(input.title);
    request.description = trimText(input.description);
    request.contactEmail = trimText(input.email);
    // The value kept is the normalizer's result, so the length check below counts its characters,
    // not the characters as typed.
    request.contactWhatsapp = DocumentValidators::normalizeCpf(input.whatsapp);
    request.accountingDocument = input.accountingDocument;
    request.accountingName = input.accountingName;
    request.attachments = input.attachments;

    static const QRegularExpression email(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    // The first failure wins: a 4-character title fails here even when the e-mail is also bad.
    // Sizes are of the trimmed text, so "  abcd  " counts 4 and fails.
    if (request.title.size() < 5)
        return fail(AppError::validation(QStringLiteral("Informe um titulo claro para a sugestao.")));
    if (request.description.size() < 10)
        return fail(AppError::validation(QStringLiteral("Descreva a sugestao com mais detalhes.")));
    if (!request.contactEmail.isEmpty() && !email.match(request.contactEmail).hasMatch())
        return fail(AppError::validation(QStringLiteral("Informe um e-mail valido ou deixe em branco.")));
    // Empty is allowed; otherwise 10 to 14 characters pass, so 11 passes and 9 or 15 fail.
    const qsizetype digits = request.contactWhatsapp.size();
    if (digits > 0 && (digits < 10 || digits > 14))
        return fail(AppError::validation(QStringLiteral("Informe WhatsApp com DDD ou deixe em branco.")));
    return request;
}

// Compares the lowercased name, so "PHOTO.PNG" gives image/png; ".jpg", ".jpeg", any other ending
// and no ending at all fall to image/jpeg.
QString suggestionImageMime(const QString& fileName) {
    const QString name = fileName.toLower();
    if (name.endsWith(QLatin1String(".png")))
        return QStringLiteral("image/png");
    if (name.endsWith(QLatin1String(".webp")))
        return QStringLiteral("image/webp");
    if (name.endsWith(QLatin1String(".gif")))
        return QStringLiteral("image/gif");
    return QStringLiteral("image/jpeg");
}

Result<QList<SuggestionAttachmentUpload>> readSuggestionImages(const QStringList& paths,
                                                               int alreadyAttached) {
    const auto tooLarge = [] {
        return fail(AppError::validation(QStringLiteral("Cada imagem deve ter no maximo 5 MB.")));
    };
    const auto unreadable = [](const QString& detail) {
        return fail(AppError::storage(QStringLiteral("Nao foi possivel anexar a imagem."), detail));
    };
    QList<SuggestionAttachmentUpload> picked;
    for (const QString& path : paths) {
        // With 3 already attached and a limit of 4, only the first path is read; the check then
        // sees 3 + 1 and stops before opening the second.
        if (alreadyAttached + picked.size() >= kMaxSuggestionImages)
            break;
        const QFileInfo info(path);
        if (!info.isFile())
            return unreadable(path);
        // The size first: a huge file is refused without being read into memory.
        if (info.size() > kMaxSuggestionImageBytes)
            return tooLarge();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return unreadable(file.errorString());
        // One byte past the limit tells a file that grew since it was measured.
        QByteArray bytes = file.read(kMaxSuggestionImageBytes + 1);
        if (file.error() != QFileDevice::NoError)
            return unreadable(file.errorString());
        if (bytes.size() > kMaxSuggestionImageBytes)
            return tooLarge();
        // The name kept has no folder part, and the MIME type comes from that name's ending, not
        // from the file's bytes.
        picked.append({info.fileName(), suggestionImageMime(info.fileName()), std::move(bytes)});
    }
    return picked;
}
