#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include "models/account_records.h"
#include "models/tax_review_records.h"
#include "platform/app_error.h"
#include "screens/tax_review_screen/report/tax_review_report.h"

namespace tax_review {

// The tax review report: A4 landscape, a header and a "Pagina n de N" footer on every page,
// the nine tiles, the reading note, the suggestions (when any applies), the six groupings,
// the product table and the official sources. `generatedAt` is the local time printed in
// the header. Pure and reentrant: call it on a worker thread with copies of the inputs.
// Characters the standard fonts lack become "?"; the only failure is the PDF writer's own.
Result<QByteArray> buildTaxReviewPdf(const PradelsoCompany& company, const QList<TaxReviewProduct>& products,
                                     const TaxReviewSummary& summary, const QDateTime& generatedAt);

}  // namespace tax_review
