/*
 * Parses a suggestion's description into typed lines with plain, bold and italic runs, and builds
 * the text edits the editor applies. parseSuggestionMarkup splits the text into lines,
 * parseMarkupLine classifies each one, and parseInlineMarkup splits body lines into runs. The edit
 * helpers share rangeOf to turn an optional, unordered selection into a clamped range.
 */
#include "screens/suggestions_screen/suggestion_markup.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/text_rules.h"

namespace {

const QString kImageOpen = QStringLiteral("[imagem:");

}  // namespace

QList<MarkupRun> parseInlineMarkup(const QString& text) {
    // A bold run needs at least one non-star character between the pairs, and an italic run at
    // least one non-underscore character. A lone mark or an empty pair such as "****" therefore
    // stays in the plain text.
    static const QRegularExpression marks(QStringLiteral(R"((\*\*[^*]+\*\*|_[^_]+_))"));
    QList<MarkupRun> runs;
    qsizetype at = 0;
    auto it = marks.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Text between the previous match and this one becomes a plain run. Adjacent marks produce
        // no empty runs.
        if (match.capturedStart() > at)
            runs.append({text.mid(at, match.capturedStart() - at), MarkupStyle::Plain});
        const QString found = match.captured();
        if (found.startsWith(QLatin1String("**"))) {
            // Strips the marks. For example, "a **b** c" gives Plain "a ", Bold "b" and Plain "
            // c".
            runs.append({found.mid(2, found.size() - 4), MarkupStyle::Bold});
        } else {
            runs.append({found.mid(1, found.size() - 2), MarkupStyle::Italic});
        }
        at = match.capturedEnd();
    }
    if (at < text.size())
        runs.append({text.mid(at), MarkupStyle::Plain});
    return runs;
}

MarkupLine parseMarkupLine(const QString& line) {
    const QString trimmed = trimText(line);
    MarkupLine result;
    if (trimmed.isEmpty())
        return result;
    // An image line needs the whole trimmed line to be the marker. "[imagem:]" passes and gives an
    // empty name.
    if (trimmed.startsWith(kImageOpen) && trimmed.endsWith(QLatin1Char(']')) &&
        trimmed.size() > kImageOpen.size()) {
        result.kind = MarkupLineKind::Image;
        result.text = trimText(trimmed.mid(kImageOpen.size(), trimmed.size() - kImageOpen.size() - 1));
        return result;
    }
    // Headings keep their marks as literal text and get no runs.
    if (trimmed.startsWith(QLatin1String("## "))) {
        result.kind = MarkupLineKind::Heading;
        result.text = trimmed.mid(3);
        return result;
    }
    if (trimmed.startsWith(QLatin1String("- "))) {
        result.kind = MarkupLineKind::Bullet;
        result.text = trimmed.mid(2);
    } else {
        result.kind = MarkupLineKind::Paragraph;
        result.text = trimmed;
    }
    result.runs = parseInlineMarkup(result.text);
    return result;
}

QList<MarkupLine> parseSuggestionMarkup(const QString& text) {
    QString unified = text;
    // Only "\r\n" is rewritten, so a lone "\r" stays inside the line. Empty text splits into one
    // blank line.
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QList<MarkupLine> lines;
    for (const QString& line : unified.split(QLatin1Char('\n')))
        lines.append(parseMarkupLine(line));
    return lines;
}

namespace {

std::pair<int, int> rangeOf(const QString& text, MarkupSelection selection) {
    const int length = static_cast<int>(text.size());
    // With no selection, the range is empty and sits at the end of the text.
    if (!selection)
        return {length, length};
    const int a = std::clamp(selection->first, 0, length);
    const int b = std::clamp(selection->second, 0, length);
    // Clamps and orders the ends. For example, (9, -3) on a five-character text gives (0, 5).
    return {std::min(a, b), std::max(a, b)};
}

}  // namespace

MarkupEdit wrapSelection(const QString& text, MarkupSelection selection, const QString& open,
                         const QString& close, const QString& placeholder) {
    const auto [start, end] = rangeOf(text, selection);
    const QString inner = start == end ? placeholder : text.mid(start, end - start);
    const QString wrapped = open + inner + close;
    // The caret goes after the closing mark. For example, "ab" with selection (0, 2) and "**"
    // marks gives "**ab**" with the caret at 6.
    return {text.left(start) + wrapped + text.mid(end), start + static_cast<int>(wrapped.size())};
}

MarkupEdit insertEditorText(const QString& text, MarkupSelection selection, const QString& inserted) {
    const auto [start, end] = rangeOf(text, selection);
    // A range at position 0, or right after a line break, already starts a line, so no extra break
    // is added.
    const bool startsLine = start == 0 || text.at(start - 1) == QLatin1Char('\n');
    const QString piece = (startsLine ? QString() : QStringLiteral("\n")) + inserted;
    return {text.left(start) + piece + text.mid(end), start + static_cast<int>(piece.size())};
}

QString imageMarkerLine(const QString& fileName) {
    return QStringLiteral("[imagem: ") + fileName + QStringLiteral("]\n");
}
