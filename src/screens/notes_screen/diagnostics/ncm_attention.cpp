/*
 * Groups tax-review products by their NCM details and orders the groups for attention. The most
 * serious status comes first, then larger groups, then NCM code, and products inside each group
 * are sorted by a short display name. ncmStatusWeight gives the status order,
 * taxReviewProductShortName gives the in-group sort key and display name, and ncmGroupDescription
 * builds a one-line summary of a group.
 */
#include "screens/notes_screen/diagnostics/ncm_attention.h"

#include <QHash>
#include <algorithm>

QList<NcmAttentionGroup> ncmAttentionGroups(const QList<TaxReviewProduct>& products) {
    QList<NcmAttentionGroup> groups;
    QHash<QString, qsizetype> indexByKey;
    for (const TaxReviewProduct& product : products) {
        // The key joins code, status text, description, replacement and validity end, so two
        // products that share a code but differ in any of these land in separate groups.
        const QString key = QStringList{product.ncmCode, product.ncmStatusText(), product.ncmDescription,
                                        product.ncmReplacementCode, product.ncmValidTo}
                                .join(QLatin1Char('|'));
        auto found = indexByKey.constFind(key);
        if (found == indexByKey.constEnd()) {
            NcmAttentionGroup group;
            group.ncmCode = product.ncmCode;
            group.status = product.ncmStatus;
            group.statusText = product.ncmStatusText();
            group.description = product.ncmDescription;
            group.replacementCode = product.ncmReplacementCode;
            group.validTo = product.ncmValidTo;
            // The stored index is groups.size() taken before the append, which is the new group's
            // position.
            found = indexByKey.insert(key, groups.size());
            groups.append(std::move(group));
        }
        // Every product is appended, the group's first one included, in input order.
        groups[*found].products.append(product);
    }
    for (NcmAttentionGroup& group : groups) {
        // The sort is stable, so products with equal short names keep their input order.
        std::stable_sort(group.products.begin(), group.products.end(),
                         [](const TaxReviewProduct& a, const TaxReviewProduct& b) {
                             return taxReviewProductShortName(a) < taxReviewProductShortName(b);
                         });
    }
    // Invalid, Expired, Replaced and Empty come first, in that order. Within one weight a group
    // with more products comes earlier, and remaining ties are broken by NCM code.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const NcmAttentionGroup& a, const NcmAttentionGroup& b) {
                         const int weightA = ncmStatusWeight(a.status);
                         const int weightB = ncmStatusWeight(b.status);
                         if (weightA != weightB)
                             return weightA < weightB;
                         if (a.products.size() != b.products.size())
                             return a.products.size() > b.products.size();
                         return a.ncmCode < b.ncmCode;
                     });
    return groups;
}

// Valid, Unknown and Other share weight 9, so they sort after every flagged status.
int ncmStatusWeight(NcmStatus status) {
    switch (status) {
        case NcmStatus::Invalid:
            return 0;
        case NcmStatus::Expired:
            return 1;
        case NcmStatus::Replaced:
            return 2;
        case NcmStatus::Empty:
            return 3;
        case NcmStatus::Valid:
        case NcmStatus::Unknown:
        case NcmStatus::Other:
            break;
    }
    return 9;
}

QString taxReviewProductShortName(const TaxReviewProduct& product) {
    const QString sku = product.sku.trimmed();
    const QString name = product.name.trimmed();
    if (!sku.isEmpty() && !name.isEmpty())
        return sku + QStringLiteral(" - ") + name;
    if (!name.isEmpty())
        return name;
    // A SKU alone is not used: with no name, id 42 reads "Produto 42".
    return QStringLiteral("Produto ") + QString::number(product.id);
}

QString ncmGroupDescription(const NcmAttentionGroup& group) {
    QStringList parts;
    const QString description = group.description.trimmed();
    if (!description.isEmpty())
        parts << description;
    // The count is always included; a group of three with only a description reads "Carnes | 3
    // produto(s)".
    parts << QStringLiteral("%1 produto(s)").arg(group.products.size());
    const QString replacement = group.replacementCode.trimmed();
    if (!replacement.isEmpty())
        parts << QStringLiteral("substituto ") + replacement;
    const QString validTo = group.validTo.trimmed();
    if (!validTo.isEmpty())
        parts << QStringLiteral("valido ate ") + validTo;
    return parts.join(QStringLiteral(" | "));
}
