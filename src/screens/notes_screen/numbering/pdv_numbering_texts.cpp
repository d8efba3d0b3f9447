/*
 * Builds the display texts for point-of-sale terminals and fiscal numbering groups, and picks the
 * terminals that belong to a group. Matching runs both sides' free-text model and environment
 * through pdvFiscalModelKey and pdvEnvironmentKey and compares the trimmed series, so differently
 * written names can still meet. pdvDeviceSummary and pdvDeviceDetail then render the matched list,
 * with numberOrDash and terminalLabel giving the fallbacks for missing counters and labels. Every
 * function only reads its arguments and returns a new string or list.
 */
#include "screens/notes_screen/numbering/pdv_numbering_texts.h"

#include <QStringList>
#include <algorithm>

#include "fiscal_xml/notes_text_formats.h"
#include "models/fiscal_codes.h"
#include "platform/text_rules.h"

namespace PdvNumberingTexts {

namespace {

// A counter that is not there yet (below 1) shows as "-".
QString numberOrDash(qint64 number) {
    // Zero and negative counters both show as "-"; 58 shows as "58".
    return number < 1 ? QStringLiteral("-") : QString::number(number);
}

// Only a truly empty label falls back to "Dispositivo"; the label is not trimmed, so a label made
// of blanks is kept as it is.
QString terminalLabel(const PdvFiscalConfiguration& terminal) {
    return terminal.label.isEmpty() ? QStringLiteral("Dispositivo") : terminal.label;
}

}  // namespace

QString pdvFiscalModelKey(const QString& text) {
    QString cleaned;
    cleaned.reserve(text.size());
    // Upper-casing comes before filtering so lower-case letters survive, as in "nfc-e" -> "NFCE";
    // accented letters are dropped because only ASCII A-Z and 0-9 pass.
    for (const QChar c : text.toUpper()) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
            cleaned.append(c);
    }
    // NFC-e is tried before NF-e, so a text naming both, such as "NFC-e/NF-e", gives the NFC-e
    // code. "NFCE" itself does not contain "NFE", so the two names do not collide.
    for (const auto& [model, name] : {std::pair{DocumentModel::Nfce, QLatin1String("NFCE")},
                                      std::pair{DocumentModel::Nfe, QLatin1String("NFE")}}) {
        const QString code = documentModelCode(model);
        if (cleaned == code || cleaned.contains(name))
            return code;
    }
    // An unknown model still comes back cleaned, so two spellings that differ only in case or
    // punctuation give the same key.
    return cleaned;
}

QString pdvEnvironmentKey(const QString& text) {
    // Only ç, ã, á and â are folded, which covers "Produção" -> "producao". Other accented letters
    // stay as they are.
    QString normalised = text.trimmed().toLower();
    normalised.replace(QChar(u'ç'), QLatin1Char('c'));
    for (const QChar accented : {QChar(u'ã'), QChar(u'á'), QChar(u'â')})
        normalised.replace(accented, QLatin1Char('a'));
    // "prod" is tested first, so a text containing both "prod" and "teste" counts as production.
    if (normalised.contains(QLatin1String("prod")))
        return environmentCode(FiscalEnvironment::Production);
    if (normalised.contains(QLatin1String("homolog")) || normalised.contains(QLatin1String("teste")))
        return environmentCode(FiscalEnvironment::Homologation);
    // An unrecognised environment only matches a terminal whose text normalises to exactly the
    // same string.
    return normalised;
}

QList<PdvFiscalConfiguration> pdvConfigurationsForNumbering(
    const FiscalNumberingGroup& group, const QList<PdvFiscalConfiguration>& configurations) {
    // The group's fields go through the same key functions as each terminal's, so both sides are
    // normalised alike. They are computed once, outside the loop.
    const QString model = pdvFiscalModelKey(group.documentModel);
    const QString environment = pdvEnvironmentKey(group.environment);
    const QString series = group.series.trimmed();
    QList<PdvFiscalConfiguration> matching;
    for (const PdvFiscalConfiguration& terminal : configurations) {
        if (pdvFiscalModelKey(terminal.model) == model &&
            pdvEnvironmentKey(terminal.environment) == environment && terminal.series.trimmed() == series)
            matching.append(terminal);
    }
    return matching;
}

QString pdvDeviceSummary(const QList<PdvFiscalConfiguration>& terminals) {
    if (terminals.isEmpty())
        return QStringLiteral("Sem PDV configurado");
    const PdvFiscalConfiguration& first = terminals.first();
    // Only the first terminal is named. With three matches the text reads like "Caixa 1 prox. 58
    // +2"; with one there is no suffix.
    QString text = terminalLabel(first) + QStringLiteral(" prox. ") + numberOrDash(first.nextNumber);
    if (terminals.size() >= 2)
        text += QStringLiteral(" +") + QString::number(terminals.size() - 1);
    return text;
}

QString pdvDeviceDetail(const QList<PdvFiscalConfiguration>& terminals) {
    if (terminals.isEmpty())
        return QStringLiteral("nenhum PDV fiscal encontrado para esta serie no retorno atual.");
    QStringList parts;
    for (const PdvFiscalConfiguration& terminal : terminals) {
        // One entry per terminal, for example "Caixa 1: prox. 58, ult. 57, ativo, v2.3". A counter
        // below 1 appears as "-".
        parts << terminalLabel(terminal) + QStringLiteral(": prox. ") + numberOrDash(terminal.nextNumber) +
                     QStringLiteral(", ult. ") + numberOrDash(terminal.lastNumber) + QStringLiteral(", ") +
                     orDash(terminal.status) + QStringLiteral(", v") + versionLabel(terminal.version);
    }
    return parts.join(QStringLiteral(" | "));
}

QString versionLabel(const QString& text) {
    QString version = text.trimmed();
    if (version.isEmpty())
        return QStringLiteral("-");
    // The text is cut at whichever of '+' and '=' comes first. For "2.3.1+build=7", '+' is at 5
    // and '=' at 11, so the result is "2.3.1". With only one of them, that one is used; with
    // neither, the whole text is kept.
    const qsizetype plus = version.indexOf(QLatin1Char('+'));
    const qsizetype equals = version.indexOf(QLatin1Char('='));
    qsizetype cut = -1;
    if (plus >= 0 && equals >= 0)
        cut = std::min(plus, equals);
    else
        cut = plus >= 0 ? plus : equals;
    if (cut >= 0)
        version = version.left(cut);
    // The cut piece is trimmed again, and a version that starts with '+' or '=' leaves nothing for
    // orDash.
    return orDash(version.trimmed());
}

QString gapEndpointText(const FiscalNumberingEndpoint& endpoint) {
    // A number below 1 stands for no endpoint, so its date is not formatted at all.
    if (endpoint.number < 1)
        return QStringLiteral("-");
    QString text =
        QString::number(endpoint.number) + QStringLiteral(" em ") + NotesTextFormats::date(endpoint.date);
    // The type label wins over the status key, both trimmed. With neither, only the number and
    // date are shown.
    QString label = endpoint.typeLabel.trimmed();
    if (label.isEmpty())
        label = endpoint.statusKey.trimmed();
    if (!label.isEmpty())
        text += QStringLiteral(" - ") + label;
    return text;
}

QString numberingGapText(const FiscalNumberingGroup& group, const QString& fallback) {
    if (group.gaps.isEmpty())
        return fallback;
    QStringList labels;
    labels.reserve(group.gaps.size());
    // Gaps keep the group's order.
    for (const FiscalNumberingGap& gap : group.gaps)
        labels << gap.rangeLabel();
    return labels.join(QStringLiteral(", "));
}

QString numberingFiscalText(const FiscalNumberingGroup& group) {
    return group.modelLabel() + QStringLiteral(" / ") + group.environmentLabel();
}

QString numberingRangeText(const FiscalNumberingGroup& group) {
    // Both numbers are printed raw, with no dash for zero.
    return QString::number(group.firstNumber) + QStringLiteral(" a ") + QString::number(group.lastNumber);
}

QString gapReasonMessage(const FiscalNumberingGroup& group, const FiscalNumberingGap& gap) {
    // The three-argument arg substitutes in a single pass, so a "%" inside the range label is not
    // replaced again.
    return QStringLiteral("Faixa %1 - %2 serie %3.").arg(gap.rangeLabel(), group.modelLabel(), group.series);
}

QString pdvLabelText(const PdvFiscalConfiguration& terminal) {
    return orDash(terminal.label);
}

QString pdvFiscalText(const PdvFiscalConfiguration& terminal) {
    return orDash(terminal.model) + QStringLiteral(" / ") + orDash(terminal.environment);
}

QString pdvNumberingText(const PdvFiscalConfiguration& terminal) {
    // The next number is printed as it stands even when below 1, while the last number goes
    // through numberOrDash.
    return QStringLiteral("Prox. ") + QString::number(terminal.nextNumber) + QStringLiteral(" | Ult. ") +
           numberOrDash(terminal.lastNumber);
}

QString pdvStatusVersionText(const PdvFiscalConfiguration& terminal) {
    return orDash(terminal.status) + QStringLiteral(" / ") + versionLabel(terminal.version);
}

}  // namespace PdvNumberingTexts
