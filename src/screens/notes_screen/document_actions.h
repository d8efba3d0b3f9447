#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "models/fiscal_records.h"

// The actions the fiscal documents screen offers on one row or on the selection, and the rules
// that decide from a row alone whether each makes sense. Widget-free: the grid's row menu, the
// action bar and the operations themselves all ask the same rules.
enum class DocumentAction {
    viewDanfe,
    viewXml,
    events,
    viewError,
    downloadXml,
    downloadDanfe,
    reprocess,
    requestPdvNumber,
    toggleSelection,
    invalidate,
    confirmInvalidated,
    recoverXml,
    importExternalXml,
    deleteAttempt,
};

inline constexpr int kDocumentActionCount = 14;

namespace DocumentRules {

// The row's error description: error, queue message and the technical status parts, one
// empty line between them. Fields as the server sent them.
QString documentErrorText(const FiscalDocumentRow& row);
// Lower-cased, with the accented letters of Portuguese folded to plain ones; nothing else changes.
QString foldFiscalMessage(const QString& text);
// Item numbers an error text names ("nItem: 3", "Item=3", "item 3"), first place kept; as text,
// so "03" and "3" differ.
QStringList errorItemNumbers(const QString& text);

bool hasDocumentError(const FiscalDocumentRow& row);
bool canInvalidateStatus(const QString& statusKey);
bool isDuplicateNumberingRejection(const FiscalDocumentRow& row);
bool canInvalidateNumberRow(const FiscalDocumentRow& row);
bool isPdvRenumberingDuplicateRejection(const FiscalDocumentRow& row);
bool canRequestPdvNumber(const FiscalDocumentRow& row);
bool canDeleteAttempt(const FiscalDocumentRow& row);
bool canConfirmInvalidated(const FiscalDocumentRow& row);
bool canAttachExternalXml(const FiscalDocumentRow& row);

// Actions that only make sense on documents the company issued: on the received documents
// (DF-e) tab they are neither offered nor run.
bool isIssuedOnlyAction(DocumentAction action);

// Whether every selected row passes each batch rule; all false for an empty selection.
struct SelectionAggregates {
    bool canReprocess = false;
    bool canInvalidate = false;
    bool canRequestPdvNumber = false;
    bool canDeleteAttempt = false;
    friend bool operator==(const SelectionAggregates&, const SelectionAggregates&) = default;
};
SelectionAggregates selectionAggregates(const QList<FiscalDocumentRow>& selectedRows);

// One entry of the row menu, in menu order; `dividerBefore` marks the two separators.
struct DocumentMenuEntry {
    DocumentAction action;
    QString text;
    bool enabled = false;
    bool dividerBefore = false;
};
// The 14 entries for `row`. Batch mode (the row is selected and more than one row is):
// four entries take the batch text with `selectedCount` and the aggregates' answer.
QList<DocumentMenuEntry> documentMenuEntries(const FiscalDocumentRow& row, bool rowSelected,
                                             qsizetype selectedCount, const SelectionAggregates& aggregates);

// --- Texts of the grid ---------------------------------------------------------------------

// Trimmed pdv_label, else trimmed origin_label, else "-".
QString rowOriginText(const FiscalDocumentRow& row);
// Trimmed sefaz_rejection_label, "-" when empty.
QString rowSefazRejectionText(const FiscalDocumentRow& row);
QString rowSefazRejectionTooltip(const FiscalDocumentRow& row);
QString statusTooltip(const FiscalDocumentRow& row);

}  // namespace DocumentRules
