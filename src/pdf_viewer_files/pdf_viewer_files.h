#pragma once

#include <QByteArray>
#include <QString>

#include "platform/app_error.h"

// The copy of a PDF that the in-app viewer opens, in the folder "visualizadores" of the data
// folder, and the look of the header bar the viewer draws above it. The copy stays after the
// viewer closes, so that the user can find the file. Widget-free; blocking file I/O.
namespace PdfViewer {

inline constexpr const char* kFolderName = "visualizadores";

// The look of the viewer's header bar and the ground below it; modules differ in it.
struct PageLook {
    int headerHeight = 38;
    const char* headerBackground = "#0f766e";
    const char* headerText = "#fff";
    int headerFontSize = 14;
    const char* bodyBackground = nullptr;  // none: the dialog's default
};

// The legacy module's look: a 34 px brand-red header with white 13 px text over a dark body.
inline constexpr PageLook kLegacyPageLook{34, "#c5161d", "#fff", 13, "#111827"};

// Makes "visualizadores" in `dataDirectory` (with its parents) and writes the bytes there
// under safeFilename(filename, fallbackName), whole (temporary file, then rename) and flushed;
// an older file of that name is replaced. The absolute path of the copy. A failure gives a
// Storage error and leaves the older file as it was.
Result<QString> writeViewerPdf(const QString& dataDirectory, const QByteArray& bytes, const QString& filename,
                               const QString& fallbackName);

}  // namespace PdfViewer
