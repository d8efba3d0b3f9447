#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "models/ordered_map.h"
#include "models/tax_review_records.h"

namespace tax_review {

// The figures of the review summary dialog and of the tax review PDF, computed from the
// products loaded on the screen and the counters of the last load. Pure: no state, no I/O.

// Counter name -> value of the last product load ("total", "alertas", ...).
using TaxReviewSummary = OrderedMap<qint64>;

// The predicates the suggestions, the tiles and the product advice test.
bool needsNcmAttention(const TaxReviewProduct& product);  // not (status "valid" with a code)
bool lacksCompleteProfile(const TaxReviewProduct& product);
bool lacksCfop(const TaxReviewProduct& product);
bool lacksReform(const TaxReviewProduct& product);  // "missing", or neither CST nor class
bool benefitPending(const TaxReviewProduct& product);
bool lacksCest(const TaxReviewProduct& product);  // no CEST for a product with an NCM

using ProductGroup = std::function<QString(const TaxReviewProduct&)>;

// Counts the products by the text `group` gives each, largest count first; groups with equal
// counts keep the order in which they were first met.
OrderedMap<qint64> countBy(const QList<TaxReviewProduct>& products, const ProductGroup& group);

// A label with its count: a pill of the summary dialog, and a tile of the PDF.
struct ReportPill {
    QString label;
    qint64 value = 0;

    friend bool operator==(const ReportPill&, const ReportPill&) = default;
};

// A titled count of groups: the blocks of the summary dialog, the small tables of the PDF.
struct ReportBlock {
    QString title;
    OrderedMap<qint64> counts;  // at most the block's limit, largest first
};

// "Produtos", "Alertas", "NCM atencao", "Sem Reforma", "Beneficio pendente": the counters of
// the summary, 0 when missing, but "Produtos" falls back to the number of products loaded.
QList<ReportPill> reportPills(const QList<TaxReviewProduct>& products, const TaxReviewSummary& summary);

// "NCM", "Perfis tributarios" and "Reforma Tributaria", each with its first 15 groups.
QList<ReportBlock> reportBlocks(const QList<TaxReviewProduct>& products);

// "name | NCM code | alert | alert" for the first 40 products with an alert, in list order.
QStringList reportAlertLines(const QList<TaxReviewProduct>& products);

// The nine tiles of the PDF, in order.
QList<ReportPill> taxReviewMetrics(const QList<TaxReviewProduct>& products, const TaxReviewSummary& summary);

// The six small tables of the PDF (two rows of three), each with its first 6 groups.
QList<ReportBlock> taxReviewGroupings(const QList<TaxReviewProduct>& products);

// Rows of {priority, problem, practical advice}, one per predicate at least one product meets,
// in a fixed order.
QList<QStringList> taxReviewSuggestions(const QList<TaxReviewProduct>& products);

// The advice for one product: the first rule that applies.
QString taxReviewProductSuggestion(const TaxReviewProduct& product);

// The rows of the PDF's product table: the first 360 products with an alert, or the first
// 120 products when none has one. Seven cells each, lines joined by "\n".
QList<QStringList> taxReviewProductRows(const QList<TaxReviewProduct>& products);

// "07/03/2025 09:05".
QString taxDateLabel(const QDateTime& time);

// The report's file name for a company document and a local time stamp
// ("2025-03-07T09:05:03.120"): relatorio_tributario_<document>_2025-03-07T09-05-03-120.pdf,
// made safe by safeNamePart (what Windows forbids and runs of blanks become "_"), a long
// document cut to the name limit.
QString taxReviewPdfFileName(const QString& document, const QString& localTimeStamp);

}  // namespace tax_review
