#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "models/fiscal_records.h"
#include "models/json_conversions.h"
#include "models/tax_review_records.h"
#include "screens/notes_screen/grid/document_list.h"

// What the notes page shows besides its filter: what the last list answer brought, the
// selection, the sort and the status line. Only the page's state writes them; a default one is
// a company's first look.
struct NotesPageFields {
    // The rows with what was worked out from them once: positions, rules, sort keys. The grid
    // shows this same list.
    std::shared_ptr<DocumentList> documentList = DocumentList::make();
    // Moves on whenever the rows are replaced, so views can tell a new answer cheaply.
    quint64 documentsVersion = 0;
    QList<PdvFiscalConfiguration> pdvConfigurations;
    QList<FiscalNumberingGroup> numberingGroups;
    IntMap summary;
    FiscalOutsideSummary outsideSummary;
    // How many rows the server has for the filter; fewer may be loaded.
    qint64 totalAvailable = 0;
    // The products whose NCM code needs attention, found after the last load.
    QList<TaxReviewProduct> ncmAttentionProducts;
    QString statusMessage = QStringLiteral("Defina os filtros e clique em Consultar.");
    bool loading = false;
    bool loadingNcmAttention = false;
    std::optional<DocumentColumn> sortColumn;
    int sortDirection = 0;
    // Each selected uid once, in the order chosen: a document is a uid, which the server may
    // list twice.
    QStringList selectedUids;
    // The same selection by position in documentList; uids not listed have no mark.
    RowMarks selectedMarks;
    QString focusedUid;
    bool showOnlySelected = false;
    // The last out-of-period warning shown; the same one is not shown twice in a row.
    QString lastOutsideWarningKey;

    const QList<FiscalDocumentRow>& documents() const { return documentList->rows(); }
    // Fewer rows loaded than the server has, and no query running.
    bool canLoadMore() const { return !loading && documentList->size() < totalAvailable; }
};
