#pragma once

#include <QList>
#include <QString>

#include "models/ncm_status.h"
#include "models/tax_review_records.h"

// Products whose NCM code needs attention, grouped by code and status for the attention
// dialog of the issued documents screen.
struct NcmAttentionGroup {
    QString ncmCode;
    NcmStatus status = NcmStatus::Unknown;
    QString statusText;  // as the server wrote it: two unknown codes make two groups
    QString description;
    QString replacementCode;
    QString validTo;
    // Sorted by short name.
    QList<TaxReviewProduct> products;
};

// Groups by code, status, description, replacement and end of validity; the most serious
// status first, then the larger group, then the code.
QList<NcmAttentionGroup> ncmAttentionGroups(const QList<TaxReviewProduct>& products);
int ncmStatusWeight(NcmStatus status);
// What the attention list calls a status that is none of the known ones (ncmStatusLabel).
inline const QString kNcmAttentionOtherLabel = QStringLiteral("Atencao");
QString taxReviewProductShortName(const TaxReviewProduct& product);
QString ncmGroupDescription(const NcmAttentionGroup& group);
