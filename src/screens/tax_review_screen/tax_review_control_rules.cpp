/*
 * Stateless helpers behind the tax review's compact controls: a label for a catalog code, the
 * cleaned and sorted option list of a code field, the suggestions filtered from that list, and a
 * dark-theme tint for a chip colour. comboTextSuggestions expects a list already passed through
 * comboTextOptions, since it neither trims, deduplicates nor sorts.
 */
#include "screens/tax_review_screen/tax_review_control_rules.h"

#include <QSet>
#include <algorithm>

namespace tax_review {

QString codeOptionLabel(const QString& code, const QString& description) {
    if (description.isEmpty())
        return code;
    if (code.isEmpty())
        return description;
    // The code counts as already present only when it ends at a word boundary. Example: code
    // "000001" with "000001 - Foo" keeps the description, since a space follows the code; with
    // "0000012" a digit follows, so the result is "000001 - 0000012".
    if (description.startsWith(code) &&
        (description.size() == code.size() || !description.at(code.size()).isLetterOrNumber()))
        return description;
    return code + QStringLiteral(" - ") + description;
}

QStringList comboTextOptions(const QStringList& options) {
    QStringList result;
    QSet<QString> seen;
    for (const QString& option : options) {
        const QString trimmed = option.trimmed();
        if (trimmed.isEmpty() || seen.contains(trimmed))
            continue;
        seen.insert(trimmed);
        result.append(trimmed);
    }
    std::sort(result.begin(), result.end());  // QString's operator< compares UTF-16 code units
    return result;
}

QStringList comboTextSuggestions(const QStringList& options, const QString& text) {
    const QString needle = text.trimmed().toLower();
    if (needle.isEmpty())
        return options.mid(0, kComboSuggestionsAll);
    QStringList result;
    for (const QString& option : options) {
        if (!option.toLower().contains(needle))
            continue;
        result.append(option);
        if (result.size() == kComboSuggestionsFiltered)
            break;
    }
    return result;
}

QColor darkTint(const QColor& colour) {
    const QColor hsl = colour.toHsl();
    const float hue = std::max(0.0f, hsl.hslHueF());  // -1 for greys
    const float saturation = std::clamp(hsl.hslSaturationF() * 0.75f, 0.22f, 0.55f);
    return QColor::fromHslF(hue, saturation, 0.18f, hsl.alphaF());
}

}  // namespace tax_review
