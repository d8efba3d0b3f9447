/*
 * Turns one tax rule profile into the short column texts and multi-line tooltips of the rules
 * manager, one free function per column. Each reads only the profile's fields, and every rate or
 * amount goes through percentText or fixedDecimalText, so all share the same digit rounding.
 * distinctJoined is the one shared helper: it folds several CFOP fields into a single slash-joined
 * text. Labels fall back to "-" or a fixed phrase when nothing is set. Tooltips keep a few lines
 * always and add the optional ones only when their field is non-empty or above zero.
 */
#include "screens/tax_review_screen/rules/tax_rules_manager_labels.h"

#include <QStringList>

#include "models/tax_rule_codes.h"
#include "platform/text_rules.h"
#include "screens/tax_review_screen/tax_decimal_text.h"

namespace tax_review {

namespace {

// The trimmed values that are not blank, each once, in order.
QString distinctJoined(const QStringList& values) {
    // Trims each value, skips blanks and keeps only the first copy of a repeat, so {" 5102",
    // "5102", "", "6102"} gives "5102/6102".
    QStringList kept;
    for (const QString& value : values) {
        const QString code = value.trimmed();
        if (!code.isEmpty() && !kept.contains(code))
            kept.append(code);
    }
    // An all-blank input joins to the empty text, which profileCfopLabel tests to choose "-".
    return kept.join(QLatin1Char('/'));
}

}  // namespace

QString fiscalRegimeLabel(std::optional<FiscalRegime> regime) {
    // A missing regime shows "-" instead of a short name.
    return regime ? fiscalRegimeShortName(*regime) : QStringLiteral("-");
}

QString profileIcmsLabel(const TaxReviewProfile& profile) {
    // Reform rules carry no ICMS data for this column, so they always show "-".
    if (profile.type == TaxRuleType::Reform)
        return QStringLiteral("-");
    // Mode "cst", code "00" and rate 18 give "CST 00 18.00%"; an empty code gives "CST -".
    QString label = profile.icmsMode.toUpper() + QLatin1Char(' ') + orDash(profile.icmsCode);
    // A zero or negative rate leaves the rate off the label entirely.
    if (profile.icmsRate > 0)
        label += QLatin1Char(' ') + percentText(profile.icmsRate, 2);
    return label;
}

QString profileIcmsTooltip(const TaxReviewProfile& p) {
    QStringList lines;
    lines << QStringLiteral("Regime: ") + fiscalRegimeLabel(p.fiscalRegime);
    // Only the exact context "fuel_monophase" is named; any other value, empty included, shows
    // "Geral".
    lines << QStringLiteral("Contexto: ") + (p.taxContext == QLatin1String("fuel_monophase")
                                                 ? QStringLiteral("Combustivel monofasico")
                                                 : QStringLiteral("Geral"));
    // The CST/CSOSN line appears only when a code is set.
    if (!p.icmsCode.isEmpty())
        lines << p.icmsMode.toUpper() + QStringLiteral(" ICMS: ") + p.icmsCode;
    // The ICMS rate line is always present here, even at 0.00%, unlike the label, which drops a
    // zero rate.
    lines << QStringLiteral("ICMS: ") + percentText(p.icmsRate, 2);
    // The base reduction is shown with 4 decimals, where the other rates use 2.
    if (p.icmsBaseReductionRate > 0)
        lines << QStringLiteral("Reducao base: ") + percentText(p.icmsBaseReductionRate, 4);
    // The ST line appears when the flag is set even with a zero rate, or when a rate exists
    // without the flag.
    if (p.hasIcmsSt || p.icmsStRate > 0)
        lines << QStringLiteral("ICMS ST: ") + percentText(p.icmsStRate, 2);
    if (p.fcpRate > 0)
        lines << QStringLiteral("FCP: ") + percentText(p.fcpRate, 2);
    if (p.fcpStRate > 0)
        lines << QStringLiteral("FCP ST: ") + percentText(p.fcpStRate, 2);
    // The retained FCP ST value is an amount, so it gets no "%" sign.
    if (p.fcpStRetAmount > 0)
        lines << QStringLiteral("FCP ST retido: ") + fixedDecimalText(p.fcpStRetAmount, 2);
    // The three ad rem values are plain 4-decimal numbers without "%".
    if (p.adRemIcmsRate > 0)
        lines << QStringLiteral("Ad rem ICMS: ") + fixedDecimalText(p.adRemIcmsRate, 4);
    if (p.adRemIcmsRetenRate > 0)
        lines << QStringLiteral("Ad rem retencao: ") + fixedDecimalText(p.adRemIcmsRetenRate, 4);
    if (p.adRemIcmsRetRate > 0)
        lines << QStringLiteral("Ad rem retido: ") + fixedDecimalText(p.adRemIcmsRetRate, 4);
    // The credit line is always added, in one of its two wordings.
    lines << (p.allowsIcmsCredit ? QStringLiteral("Gera credito ICMS")
                                 : QStringLiteral("Nao gera credito ICMS"));
    if (p.requiresBenefitCode)
        lines << QStringLiteral("Exige codigo de beneficio fiscal");
    return lines.join(QLatin1Char('\n'));
}

// Lists only the codes that are set, in PIS, COFINS, IPI order; pisCst "01" and ipiCst "50" give
// "PIS 01 | IPI 50".
QString profilePisCofinsIpiLabel(const TaxReviewProfile& p) {
    QStringList parts;
    if (!p.pisCst.isEmpty())
        parts << QStringLiteral("PIS ") + p.pisCst;
    if (!p.cofinsCst.isEmpty())
        parts << QStringLiteral("COFINS ") + p.cofinsCst;
    if (!p.ipiCst.isEmpty())
        parts << QStringLiteral("IPI ") + p.ipiCst;
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(" | "));
}

QString profileCfopLabel(const TaxReviewProfile& p) {
    // The four sale CFOP fields are merged with blanks and repeats dropped, so equal inside and
    // outside codes show once.
    const QString sale =
        distinctJoined({p.cfopInsideState, p.cfopOutsideState, p.cfopConsumerFinal, p.cfopExport});
    const QString transfer = distinctJoined({p.transferCfopInsideState, p.transferCfopOutsideState});
    if (sale.isEmpty() && transfer.isEmpty())
        return QStringLiteral("-");
    // Sale "5102/6102" with transfer "5152" gives "5102/6102 | Transf. 5152"; with no transfer
    // CFOPs only the sale part is returned.
    return transfer.isEmpty() ? sale : sale + QStringLiteral(" | Transf. ") + transfer;
}

QString profileCfopTooltip(const TaxReviewProfile& p) {
    // Prefix and field pointer pairs, in display order; this tooltip also lists the transfer
    // CST/CSOSN, which the label leaves out.
    const std::pair<const char*, const QString*> lines[] = {
        {"Dentro da UF: ", &p.cfopInsideState},
        {"Fora da UF: ", &p.cfopOutsideState},
        {"Consumidor final: ", &p.cfopConsumerFinal},
        {"Exportacao: ", &p.cfopExport},
        {"CST/CSOSN transferencia: ", &p.transferIcmsCode},
        {"Transferencia UF: ", &p.transferCfopInsideState},
        {"Transferencia fora: ", &p.transferCfopOutsideState},
    };
    QStringList kept;
    for (const auto& [prefix, value] : lines) {
        // A field set to any non-empty text gets its line; empty fields are skipped.
        if (!value->isEmpty())
            kept << QString::fromLatin1(prefix) + *value;
    }
    return kept.isEmpty() ? QStringLiteral("Sem CFOP configurado.") : kept.join(QLatin1Char('\n'));
}

QString profileReformLabel(const TaxReviewProfile& p) {
    QStringList parts;
    // Either half being set is enough for the pair, so a CST with no class shows as "01/".
    if (!p.ibsCbsCst.isEmpty() || !p.ibsCbsClassTrib.isEmpty())
        parts << p.ibsCbsCst + QLatin1Char('/') + p.ibsCbsClassTrib;
    // The IS pair is told apart from the IBS/CBS pair by its "IS " prefix.
    if (!p.isCst.isEmpty() || !p.isClassTrib.isEmpty())
        parts << QStringLiteral("IS ") + p.isCst + QLatin1Char('/') + p.isClassTrib;
    return parts.isEmpty() ? QStringLiteral("Sem IBS/CBS") : parts.join(QStringLiteral(" | "));
}

QString profileReformTooltip(const TaxReviewProfile& p) {
    QStringList lines;
    if (!p.ibsCbsCst.isEmpty())
        lines << QStringLiteral("CST IBS/CBS: ") + p.ibsCbsCst;
    if (!p.ibsCbsClassTrib.isEmpty())
        lines << QStringLiteral("cClassTrib IBS/CBS: ") + p.ibsCbsClassTrib;
    // The IBS state, IBS municipal and CBS rates are always listed, with 6 decimals, even when
    // zero.
    lines << QStringLiteral("IBS UF: ") + percentText(p.ibsUfRate, 6);
    lines << QStringLiteral("IBS Mun.: ") + percentText(p.ibsMunRate, 6);
    lines << QStringLiteral("CBS: ") + percentText(p.cbsRate, 6);
    if (!p.isCst.isEmpty())
        lines << QStringLiteral("CST IS: ") + p.isCst;
    if (!p.isClassTrib.isEmpty())
        lines << QStringLiteral("cClassTrib IS: ") + p.isClassTrib;
    // The IS rate is listed only when above zero.
    if (p.isRate > 0)
        lines << QStringLiteral("IS: ") + percentText(p.isRate, 6);
    if (p.monophase)
        lines << QStringLiteral("Marcada como monofasica");
    return lines.join(QLatin1Char('\n'));
}

}  // namespace tax_review
