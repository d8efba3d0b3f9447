#pragma once

#include <QList>
#include <QString>

#include "models/fiscal_records.h"

// Texts of the point-of-sale terminals and of the numbering groups, shared by the numbering
// breaks dialog, its PDF and the terminals dialog. Widget-free and without state.
//
// The terminals' model and environment are free texts at the server ("NFC-e", "Produção"),
// so a terminal is matched to a numbering group through normalising keys.
namespace PdvNumberingTexts {

// Upper-cased, only A-Z and 0-9 kept; then "65" or anything with "NFCE" gives "65", "55" or
// anything with "NFE" gives "55", anything else the cleaned text ("modelo 65" -> "MODELO65").
QString pdvFiscalModelKey(const QString& text);
// Trimmed, lower-cased, "ç" -> "c" and "ã"/"á"/"â" -> "a"; then anything with "prod" gives
// "production", with "homolog" or "teste" gives "homologation", anything else the text itself.
QString pdvEnvironmentKey(const QString& text);
// The terminals, in list order, whose model key, environment key and trimmed series (exact
// text: "001" is not "1") equal the group's.
QList<PdvFiscalConfiguration> pdvConfigurationsForNumbering(
    const FiscalNumberingGroup& group, const QList<PdvFiscalConfiguration>& configurations);
// "Caixa 1 prox. 58 +1": the first terminal and how many more; "Sem PDV configurado" for none.
QString pdvDeviceSummary(const QList<PdvFiscalConfiguration>& terminals);
// Every terminal as "label: prox. n, ult. n, status, vversion", joined by " | ".
QString pdvDeviceDetail(const QList<PdvFiscalConfiguration>& terminals);
// The version before its first "+" or "=", trimmed; "-" when nothing is left.
QString versionLabel(const QString& text);

// "120 em 05/03/2025", with " - " and the type label (else the status key) when there is one;
// "-" for a number below 1.
QString gapEndpointText(const FiscalNumberingEndpoint& endpoint);
// The gaps' range labels joined by ", ", or `fallback` when the group has none (the dialog
// and the PDF each give their own).
QString numberingGapText(const FiscalNumberingGroup& group, const QString& fallback);
// "NFC-e / Producao".
QString numberingFiscalText(const FiscalNumberingGroup& group);
// "first a last".
QString numberingRangeText(const FiscalNumberingGroup& group);
// "Faixa 57 - NF-e serie 1.": what a gap action asks a reason for.
QString gapReasonMessage(const FiscalNumberingGroup& group, const FiscalNumberingGap& gap);

// Cells of the terminals table: the label or "-"; "model / environment" as the server sent
// them ("-" for either when empty); "Prox. n | Ult. n" (the next number as it stands, the
// last "-" below 1); "status / version".
QString pdvLabelText(const PdvFiscalConfiguration& terminal);
QString pdvFiscalText(const PdvFiscalConfiguration& terminal);
QString pdvNumberingText(const PdvFiscalConfiguration& terminal);
QString pdvStatusVersionText(const PdvFiscalConfiguration& terminal);

}  // namespace PdvNumberingTexts
