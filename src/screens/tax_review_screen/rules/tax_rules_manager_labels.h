#pragma once

#include <QString>

#include "models/tax_review_records.h"

namespace tax_review {

// The column texts and tooltips of the rules manager. Pure; rates with "." and a fixed
// number of decimals; tooltip lines joined by "\n".

// The five regimes in short words; none (blank or unknown code) -> "-".
QString fiscalRegimeLabel(std::optional<FiscalRegime> regime);
// "-" for a reform rule; else the mode in upper case, the code (or "-") and, for a rate
// above zero, the rate: "CST 00 18.00%".
QString profileIcmsLabel(const TaxReviewProfile& profile);
// Also for reform rules: regime, context, ICMS and its optional extras, the credit line.
QString profileIcmsTooltip(const TaxReviewProfile& profile);
// "PIS 01 | COFINS 01 | IPI 50" over the codes set; "-" when none is.
QString profilePisCofinsIpiLabel(const TaxReviewProfile& profile);
// The sale CFOPs, then " | Transf. " and the transfer CFOPs when any; blanks and repeats
// dropped; "-" when there is none at all.
QString profileCfopLabel(const TaxReviewProfile& profile);
// One line per CFOP set; "Sem CFOP configurado." when none is.
QString profileCfopTooltip(const TaxReviewProfile& profile);
// "CST/class" and "IS CST/class" over what is set; "Sem IBS/CBS" when nothing is.
QString profileReformLabel(const TaxReviewProfile& profile);
QString profileReformTooltip(const TaxReviewProfile& profile);

}  // namespace tax_review
