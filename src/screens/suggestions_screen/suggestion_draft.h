#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/suggestion_records.h"
#include "platform/app_error.h"

// What the suggestion editor hands to the board: texts checked and cleaned, images read.
struct SuggestionCreateRequest {
    QString title;               // trimmed
    QString description;         // trimmed, markup included
    QString accountingDocument;  // of the station's accounting identity, or empty
    QString accountingName;
    QString contactEmail;     // trimmed; may be empty
    QString contactWhatsapp;  // digits only; may be empty
    QList<SuggestionAttachmentUpload> attachments;

    // The body the board publishes; a company id of none or 0 sends no company.
    NewSuggestion toNewSuggestion(std::optional<qint64> companyId) const;
};

// The fields as typed.
struct SuggestionDraftInput {
    QString title;
    QString description;
    QString email;
    QString whatsapp;
    QString accountingDocument;
    QString accountingName;
    QList<SuggestionAttachmentUpload> attachments;
};

inline constexpr int kMaxSuggestionImages = 4;
inline constexpr qint64 kMaxSuggestionImageBytes = 5'242'880;

// The request, or the first failed check's message.
Result<SuggestionCreateRequest> checkSuggestionDraft(const SuggestionDraftInput& input);

// "image/png", "image/webp", "image/gif", else "image/jpeg", by the name's ending.
QString suggestionImageMime(const QString& fileName);

// Reads picked image files in order, up to the free places; later files are not touched.
// Each file's size is checked before it is read; the name kept is the file's own name.
// Any failure attaches none of them.
Result<QList<SuggestionAttachmentUpload>> readSuggestionImages(const QStringList& paths, int alreadyAttached);
