#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The line-based markup of a suggestion's description: "## " heading, "- " bullet, a whole
// "[imagem: name]" line, and inside a line "**bold**" and "_italic_" (no nesting).

enum class MarkupStyle { Plain, Bold, Italic };

struct MarkupRun {
    QString text;
    MarkupStyle style = MarkupStyle::Plain;

    friend bool operator==(const MarkupRun&, const MarkupRun&) = default;
};

enum class MarkupLineKind { Blank, Image, Heading, Bullet, Paragraph };

struct MarkupLine {
    MarkupLineKind kind = MarkupLineKind::Blank;
    QString text;           // heading text, image name, or the line read into `runs`
    QList<MarkupRun> runs;  // bullets and paragraphs only
};

// A line's text as plain, bold and italic pieces, left to right.
QList<MarkupRun> parseInlineMarkup(const QString& text);
// One line, trimmed, by the first rule that fits.
MarkupLine parseMarkupLine(const QString& line);
// "\r\n" and "\n" both end a line.
QList<MarkupLine> parseSuggestionMarkup(const QString& text);

// --- Editing the description -----------------------------------------------------------

// The text after an edit, with the collapsed caret.
struct MarkupEdit {
    QString text;
    int caret = 0;

    friend bool operator==(const MarkupEdit&, const MarkupEdit&) = default;
};

// A selection as its two ends in any order; none when the field never had a caret, which
// reads as an empty range at the end of the text.
using MarkupSelection = std::optional<std::pair<int, int>>;

// Puts the marks around the selection, or around the placeholder when it is empty; the
// caret lands after the closing mark.
MarkupEdit wrapSelection(const QString& text, MarkupSelection selection, const QString& open,
                         const QString& close, const QString& placeholder);
// Puts whole lines at the selection: a line break first unless the range starts a line.
MarkupEdit insertEditorText(const QString& text, MarkupSelection selection, const QString& inserted);
// "[imagem: <name>]" and a line break.
QString imageMarkerLine(const QString& fileName);
