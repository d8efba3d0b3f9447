#include "fiscal_report/fiscal_report_preview_rows.h"

#include "fiscal_report/fiscal_report_text.h"
#include "platform/text_rules.h"

namespace FiscalReport {

QList<PreviewSection> previewSections(const FiscalReportData& data) {
    PreviewSection directions{
        QStringLiteral("Debito e credito"),
        {QStringLiteral("Tipo"), QStringLiteral("Docs"), QStringLiteral("Produtos"), QStringLiteral("Total"),
         QStringLiteral("ICMS"), QStringLiteral("Cred. ICMS"), QStringLiteral("Deb. ICMS"),
         QStringLiteral("ICMS deson."), QStringLiteral("PIS"), QStringLiteral("COFINS"),
         QStringLiteral("Reforma"), QStringLiteral("Regra ICMS")},
        {}};
    for (const FiscalTotals& t : data.directionTotals) {
        directions.rows.append({t.label, QString::number(t.documentCount), money(t.productsTotal),
                                money(t.invoiceTotal), money(t.icmsTotal), money(t.icmsCredit),
                                money(t.icmsDebit), money(t.icmsDesonTotal), money(t.pisTotal),
                                money(t.cofinsTotal), money(t.ibsTotal + t.cbsTotal + t.isTotal),
                                orDash(t.ruleLabel)});
    }

    PreviewSection numbering{QStringLiteral("Numeracao fiscal"),
                             {QStringLiteral("Modelo"), QStringLiteral("Ambiente"), QStringLiteral("Serie"),
                              QStringLiteral("Inicial"), QStringLiteral("Final"), QStringLiteral("Quebras"),
                              QStringLiteral("Justif."), QStringLiteral("Inutiliz."),
                              QStringLiteral("Cancel."), QStringLiteral("Autoriz."), QStringLiteral("Erros")},
                             {}};
    for (const FiscalNumberingGroup& g : data.numbering) {
        numbering.rows.append({g.modelLabel(), g.environmentLabel(), orDash(g.series),
                               QString::number(g.firstNumber), QString::number(g.lastNumber),
                               QString::number(g.gapTotal), QString::number(g.justifiedTotal),
                               QString::number(g.invalidated), QString::number(g.cancelledInternal),
                               QString::number(g.authorized), QString::number(g.errors)});
    }

    PreviewSection items{
        QStringLiteral("CFOP/CST"),
        {QStringLiteral("D/C"), QStringLiteral("CFOP"), QStringLiteral("CST"), QStringLiteral("Itens"),
         QStringLiteral("Produtos"), QStringLiteral("ICMS"), QStringLiteral("Cred. ICMS"),
         QStringLiteral("Deb. ICMS"), QStringLiteral("ICMS deson."), QStringLiteral("PIS"),
         QStringLiteral("COFINS"), QStringLiteral("IBS"), QStringLiteral("CBS"), QStringLiteral("IS"),
         QStringLiteral("Regra ICMS")},
        {}};
    for (const ReportItemGroup& g : data.itemGroups) {
        items.rows.append({g.direction, g.cfop, g.cst, QString::number(g.itemCount), money(g.productsTotal),
                           money(g.icmsTotal), money(g.icmsCredit), money(g.icmsDebit),
                           money(g.icmsDesonTotal), money(g.pisTotal), money(g.cofinsTotal),
                           money(g.ibsTotal), money(g.cbsTotal), money(g.isTotal), orDash(g.ruleLabel)});
    }
    return {directions, numbering, items};
}

int previewColumnMaxWidth(const QString& header) {
    if (header == QLatin1String("Chave"))
        return 560;
    if (header == QLatin1String("Produto"))
        return 360;
    if (header == QLatin1String("Regra ICMS"))
        return 320;
    if (header == QLatin1String("Tipo"))
        return 240;
    return 220;
}

}  // namespace FiscalReport
