#pragma once

#include <QString>

#include "models/ncm_status.h"
#include "models/tax_review_catalogs.h"
#include "models/tax_review_records.h"

namespace tax_review {

// Short cell texts and the tooltips that explain a product's codes in words, shared by the
// product grid, the rules manager, the bulk change preview, the summary and the PDF. Pure:
// no server call, no state. Tooltip lines are joined by "\n".

// What the tax review calls an NCM status that is none of the known ones (ncmStatusLabel).
inline const QString kUncheckedNcmLabel = QStringLiteral("Nao conferido");
QString ncmTooltip(const TaxReviewProduct& product);
QString profileTooltip(const TaxReviewProduct& product);
QString icmsTooltip(const TaxReviewProduct& product, const TaxReviewCatalogs& catalogs);
// The non-blank inside-state, outside-state and final-consumer CFOPs, each once, joined by
// "/"; "-" when none.
QString cfopLabel(const TaxReviewProduct& product);
QString cfopTooltip(const TaxReviewProduct& product, const TaxReviewCatalogs& catalogs);
// The label of the first catalog option with this code, walking the catalog in its order;
// the code itself when none has it.
QString cfopDescription(const TaxReviewCatalogs& catalogs, const QString& code);
// "CST/class" when either is set, else "Sem IBS/CBS".
QString reformLabel(const TaxReviewProduct& product);
QString reformTooltip(const TaxReviewProduct& product, const TaxReviewCatalogs& catalogs);

}  // namespace tax_review
