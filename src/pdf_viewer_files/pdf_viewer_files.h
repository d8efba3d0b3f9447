#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "platform/app_error.h"

// The files written for the in-app PDF viewer, both in the folder "visualizadores" of the data
// folder: the copy of the PDF it opens and, beside it, a small HTML page that frames that copy
// under a header bar. The viewer opens the PDF alone and draws the same header itself; the page
// is only left on disk. Widget-free; blocking file I/O.
namespace PdfViewer {

inline constexpr const char* kFolderName = "visualizadores";

// & < > " ' / written as character references.
QString escapeHtml(const QString& text);

// The look of the header bar and the ground below it, in the framing page and in the viewer
// dialog alike; modules differ in it.
struct PageLook {
    int headerHeight = 38;
    const char* headerBackground = "#0f766e";
    const char* headerText = "#fff";
    int headerFontSize = 14;
    const char* bodyBackground = nullptr;  // none: the page's default
};

// The legacy module's page: a 34 px brand-red header with white 13 px text over a dark body.
inline constexpr PageLook kLegacyPageLook{34, "#c5161d", "#fff", 13, "#111827"};

// The framing page: the title in the document title and in a header bar, the PDF below it
// in a frame filling the rest.
QString viewerPage(const QString& title, const QUrl& pdfUrl, const PageLook& look = {});

struct ViewerFiles {
    QString pdfPath;   // absolute path of the PDF copy
    QString pagePath;  // its framing page, beside it
};

// Makes "visualizadores" in `dataDirectory` (with its parents), writes the bytes under
// safeFilename(filename, fallbackName) and the page under `pageName`, each whole (temporary
// file, then rename) and flushed; an older file of either name is replaced. A failure gives a
// Storage error and leaves the older files as they were.
Result<ViewerFiles> writeViewerFiles(const QString& dataDirectory, const QByteArray& bytes,
                                     const QString& filename, const QString& fallbackName,
                                     const QString& pageName, const QString& title,
                                     const PageLook& look = {});

}  // namespace PdfViewer
