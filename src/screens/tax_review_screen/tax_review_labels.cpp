/*
 * Builds the short cell texts and the multi-line tooltips that explain a product's NCM, tax
 * profile, CST/CSOSN, CFOP and IBS/CBS/IS codes. Each tooltip collects lines in a QStringList,
 * skips blank fields and joins the lines with joinLines. Code descriptions come from the catalogs
 * passed in: icmsTooltip tries three ICMS modes in turn, cfopDescription walks the nested CFOP
 * catalog, and appendClassLines looks up reform classes. profileTooltip reuses cfopLabel and
 * treats its "-" result as "no CFOP". Nothing is cached between calls.
 */
#include "screens/tax_review_screen/tax_review_labels.h"

#include <QStringList>

#include "screens/tax_review_screen/tax_decimal_text.h"

namespace tax_review {

namespace {

QString joinLines(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}

// "Classificacao ...: label" and the description line, when the catalogs hold the class.
void appendClassLines(QStringList& lines, const QString& title, const QString& code,
                      const TaxReviewCatalogs& catalogs) {
    // find gives a pointer that is null when the catalog lacks the code.
    const TaxReviewReformClassOption* option = catalogs.reformClasses.find(code);
    // A class code the catalogs do not know adds no lines at all, not even the bare code.
    if (!option)
        return;
    // Falls back to the code when the catalog entry has no label.
    lines.append(title + (option->label.isEmpty() ? option->code : option->label));
    if (!option->description.isEmpty())
        lines.append(option->description);
}

}  // namespace

QString ncmTooltip(const TaxReviewProduct& product) {
    QStringList lines;
    // This first line is always added, so the tooltip is never empty.
    lines.append(product.ncmCode.isEmpty() ? QStringLiteral("NCM nao informado.")
                                           : QStringLiteral("NCM ") + product.ncmCode);
    if (!product.ncmDescription.isEmpty())
        lines.append(product.ncmDescription);
    // kUncheckedNcmLabel is passed as the fallback text for a status that none of the known labels
    // match.
    lines.append(QStringLiteral("Status: ") + ncmStatusLabel(product.ncmStatus, kUncheckedNcmLabel));
    if (!product.ncmReplacementCode.isEmpty())
        lines.append(QStringLiteral("Substituido por: ") + product.ncmReplacementCode);
    if (!product.ncmValidTo.isEmpty())
        lines.append(QStringLiteral("Valido ate: ") + product.ncmValidTo);
    return joinLines(lines);
}

QString profileTooltip(const TaxReviewProduct& product) {
    QStringList lines;
    lines.append(product.taxProfileName.isEmpty() ? QStringLiteral("Sem perfil tributario.")
                                                  : QStringLiteral("Perfil: ") + product.taxProfileName);
    if (!product.icmsCode.isEmpty())
        lines.append(QStringLiteral("CST/CSOSN: ") + product.icmsCode);
    if (!product.pisCst.isEmpty())
        lines.append(QStringLiteral("PIS: ") + product.pisCst);
    if (!product.cofinsCst.isEmpty())
        lines.append(QStringLiteral("COFINS: ") + product.cofinsCst);
    const QString cfops = cfopLabel(product);
    // cfopLabel returns "-" when no CFOP is set, so the CFOP line is left out in that case.
    if (cfops != QLatin1String("-"))
        lines.append(QStringLiteral("CFOPs: ") + cfops);
    // The three rates are always listed, zero included, with 2 decimals; reformTooltip uses 6
    // decimals.
    lines.append(QStringLiteral("ICMS: ") + percentText(product.icmsRate, 2));
    lines.append(QStringLiteral("PIS: ") + percentText(product.pisRate, 2));
    lines.append(QStringLiteral("COFINS: ") + percentText(product.cofinsRate, 2));
    if (product.requiresBenefitCode)
        lines.append(QStringLiteral("Exige codigo de beneficio fiscal."));
    // Only a positive rate adds this line; the reason follows after one space, even when it is
    // empty.
    if (product.icmsDesonRate > 0)
        lines.append(QStringLiteral("ICMS desonerado: ") + percentText(product.icmsDesonRate, 2) +
                     QLatin1Char(' ') + product.icmsDesonReason);
    return joinLines(lines);
}

QString icmsTooltip(const TaxReviewProduct& product, const TaxReviewCatalogs& catalogs) {
    if (product.icmsCode.isEmpty())
        return QStringLiteral("CST/CSOSN nao informado.");
    QString description = product.icmsCode;
    // Modes are tried in this order and the first hit wins. For example, a code missing from
    // "current" but present in "csosn" takes the csosn text; a code found in no mode shows as
    // itself.
    for (const char* mode : {"current", "cst", "csosn"}) {
        const QString* found = catalogs.icmsForMode(QString::fromLatin1(mode)).find(product.icmsCode);
        if (found) {
            description = *found;
            break;
        }
    }
    return QStringLiteral("CST/CSOSN\n") + description;
}

QString cfopLabel(const TaxReviewProduct& product) {
    QStringList codes;
    // Codes are trimmed and de-duplicated in slot order. For example, " 5102", "5102" and "5405"
    // give "5102/5405".
    for (const QString& code :
         {product.cfopInsideState, product.cfopOutsideState, product.cfopConsumerFinal}) {
        const QString trimmed = code.trimmed();
        if (!trimmed.isEmpty() && !codes.contains(trimmed))
            codes.append(trimmed);
    }
    return codes.isEmpty() ? QStringLiteral("-") : codes.join(QLatin1Char('/'));
}

QString cfopTooltip(const TaxReviewProduct& product, const TaxReviewCatalogs& catalogs) {
    // Unlike cfopLabel, no de-duplication happens here: the same code in two slots gives two
    // lines, one per slot name.
    const std::pair<const char*, QString> pairs[] = {{"Dentro do estado", product.cfopInsideState},
                                                     {"Fora do estado", product.cfopOutsideState},
                                                     {"Consumidor final", product.cfopConsumerFinal}};
    QStringList lines;
    for (const auto& [name, code] : pairs) {
        const QString trimmed = code.trimmed();
        if (trimmed.isEmpty())
            continue;
        lines.append(QString::fromLatin1(name) + QStringLiteral(": ") + cfopDescription(catalogs, trimmed));
    }
    return lines.isEmpty() ? QStringLiteral("CFOP nao informado.") : joinLines(lines);
}

QString cfopDescription(const TaxReviewCatalogs& catalogs, const QString& code) {
    // Returns on the first match across mode, slot and ICMS code, so a code listed under several
    // of them takes the label of whichever is reached first.
    for (const auto& [mode, bySlot] : catalogs.cfopCatalog) {
        for (const auto& [slotName, byCode] : bySlot) {
            for (const auto& [icmsCode, options] : byCode) {
                for (const TaxReviewCodeOption& option : options) {
                    if (option.code == code)
                        return option.label();
                }
            }
        }
    }
    return code;
}

QString reformLabel(const TaxReviewProduct& product) {
    // "Sem IBS/CBS" only when both are empty. With one of them set, the other side of "/" stays
    // blank; for example, CST "000" with no class gives "000/".
    if (product.ibsCbsCst.isEmpty() && product.ibsCbsClassTrib.isEmpty())
        return QStringLiteral("Sem IBS/CBS");
    return product.ibsCbsCst + QLatin1Char('/') + product.ibsCbsClassTrib;
}

QString reformTooltip(const TaxReviewProduct& product, const TaxReviewCatalogs& catalogs) {
    QStringList lines;
    lines.append(product.taxReformProfileName.isEmpty()
                     ? QStringLiteral("Sem perfil especifico da Reforma.")
                     : QStringLiteral("Perfil Reforma: ") + product.taxReformProfileName);
    if (!product.ibsCbsCst.isEmpty())
        lines.append(QStringLiteral("CST IBS/CBS: ") + product.ibsCbsCst);
    appendClassLines(lines, QStringLiteral("Classificacao IBS/CBS: "), product.ibsCbsClassTrib, catalogs);
    lines.append(QStringLiteral("IBS UF: ") + percentText(product.ibsUfRate, 6));
    lines.append(QStringLiteral("IBS Mun.: ") + percentText(product.ibsMunRate, 6));
    lines.append(QStringLiteral("CBS: ") + percentText(product.cbsRate, 6));
    if (!product.isCst.isEmpty())
        lines.append(QStringLiteral("CST IS: ") + product.isCst);
    appendClassLines(lines, QStringLiteral("Classificacao IS: "), product.isClassTrib, catalogs);
    // The IS rate appears only when positive, while the IBS and CBS rates are always listed.
    if (product.isRate > 0)
        lines.append(QStringLiteral("IS: ") + percentText(product.isRate, 6));
    return joinLines(lines);
}

}  // namespace tax_review
