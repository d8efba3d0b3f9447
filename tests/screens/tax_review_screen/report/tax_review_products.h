/*
 * Builds product fixtures for the report tests. `cleanProduct` fills every field so that no review
 * predicate holds, `cleanProducts` makes a numbered run of them, and `productsWithAlerts` marks
 * each NCM expired and adds two alerts.
 */
#pragma once

#include <QList>
#include <QString>

#include "models/tax_review_records.h"

// A product that meets none of the review's predicates: valid NCM with CEST, a complete
// profile, CFOPs, reform codes, active, no alert. Tests spoil the fields they are about.
inline TaxReviewProduct cleanProduct(int number) {
    TaxReviewProduct product;
    product.id = number;
    product.name = QStringLiteral("Produto %1").arg(number);
    product.sku = QStringLiteral("SKU-%1").arg(number);
    // The number is padded to ten digits after "789", so 42 gives "7890000000042".
    product.barcode = QStringLiteral("789%1").arg(number, 10, 10, QLatin1Char('0'));
    product.ncmCode = QStringLiteral("22021000");
    product.ncmStatus = NcmStatus::Valid;
    product.cestCode = QStringLiteral("0300700");
    product.taxProfileId = 4;
    product.taxProfileName = QStringLiteral("Bebidas ST");
    product.icmsCode = QStringLiteral("060");
    product.cfopInsideState = QStringLiteral("5405");
    product.cfopOutsideState = QStringLiteral("6404");
    product.cfopConsumerFinal = QStringLiteral("5405");
    product.ibsCbsCst = QStringLiteral("000");
    product.ibsCbsClassTrib = QStringLiteral("000001");
    product.reformStatus = QStringLiteral("ok");
    return product;
}

inline QList<TaxReviewProduct> cleanProducts(int count, int firstNumber = 1) {
    QList<TaxReviewProduct> products;
    // Numbers run from `firstNumber` to `firstNumber + count - 1`. A count of zero or less gives
    // an empty list.
    for (int number = firstNumber; number < firstNumber + count; ++number)
        products.append(cleanProduct(number));
    return products;
}

inline QList<TaxReviewProduct> productsWithAlerts(int count, int firstNumber = 1) {
    QList<TaxReviewProduct> products = cleanProducts(count, firstNumber);
    for (TaxReviewProduct& product : products) {
        product.ncmStatus = NcmStatus::Expired;
        // Reports join these two alerts as "NCM vencido | Revisar CEST".
        product.alerts = {QStringLiteral("NCM vencido"), QStringLiteral("Revisar CEST")};
    }
    return products;
}
