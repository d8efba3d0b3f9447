#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include <QCoroTask>

#include "models/fiscal_records.h"
#include "platform/app_error.h"

// The actions the fiscal documents screen offers on one row or on the selection, in the order of
// the row menu. Each has one row in the action table (documentActions() below), which the row
// menu, the action bar, the availability check and the dispatch all read.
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
// One past the last member above.
inline constexpr std::size_t kDocumentActionCount =
    static_cast<std::size_t>(DocumentAction::deleteAttempt) + 1;

// The buttons of the action bar, in order.
enum class NotesBarButton {
    SelectAll,
    ClearSelection,
    ToggleOnlySelected,
    ViewDanfe,
    ViewXml,
    Events,
    DownloadXml,
    SaveXmls,
    Sped,
    Sintegra,
    DownloadPdf,
    Reprocess,
    RequestPdvNumber,
    Invalidate,
    InvalidateRange,
    NumberingBreaks,
};
// One past the last member above.
inline constexpr int kNotesBarButtonCount = static_cast<int>(NotesBarButton::NumberingBreaks) + 1;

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
bool isDuplicateNumberingRejection(const FiscalDocumentRow& row);
bool canInvalidateNumberRow(const FiscalDocumentRow& row);
bool isPdvRenumberingDuplicateRejection(const FiscalDocumentRow& row);
bool canRequestPdvNumber(const FiscalDocumentRow& row);
bool canDeleteAttempt(const FiscalDocumentRow& row);
bool canConfirmInvalidated(const FiscalDocumentRow& row);
bool canAttachExternalXml(const FiscalDocumentRow& row);

// Which actions' batch forms every selected row qualifies for; none for an empty selection,
// and never an action without a batch form.
class SelectionAggregates {
public:
    bool everyRowQualifies(DocumentAction action) const { return (m_bits & bit(action)) != 0; }
    void set(DocumentAction action, bool everyRow) {
        m_bits = everyRow ? (m_bits | bit(action)) : (m_bits & ~bit(action));
    }
    friend bool operator==(const SelectionAggregates&, const SelectionAggregates&) = default;

private:
    static quint32 bit(DocumentAction action) { return quint32(1) << static_cast<int>(action); }
    quint32 m_bits = 0;
};
SelectionAggregates selectionAggregates(const QList<FiscalDocumentRow>& selectedRows);

// --- The action table ----------------------------------------------------------------------

// What the table runs on one document: the document capability (NotesDocumentOperations)
// implements it. A failure is the result.
class DocumentRowOperations {
public:
    virtual QCoro::Task<Result<void>> viewXml(FiscalDocumentRow row) = 0;
    virtual QCoro::Task<Result<void>> viewDanfe(FiscalDocumentRow row) = 0;
    virtual QCoro::Task<Result<void>> viewEvents(FiscalDocumentRow row) = 0;
    virtual QCoro::Task<Result<void>> downloadXml(FiscalDocumentRow row) = 0;
    virtual QCoro::Task<Result<void>> downloadDanfe(FiscalDocumentRow row) = 0;
    virtual QCoro::Task<Result<void>> invalidateNumber(FiscalDocumentRow row) = 0;
    virtual QCoro::Task<Result<void>> confirmInvalidated(FiscalDocumentRow row) = 0;
    virtual QCoro::Task<Result<void>> recoverExternalXml(FiscalDocumentRow row) = 0;
    virtual QCoro::Task<Result<void>> importExternalXml(FiscalDocumentRow row) = 0;

protected:
    ~DocumentRowOperations() = default;
};

// What the table runs as a batch, on the documents given or on the selection: the batch
// capability (NotesBatchOperations) implements it. Each shows its own failures.
class DocumentBatchOperations {
public:
    virtual QCoro::Task<void> reprocessDocuments(QList<FiscalDocumentRow> documents, bool newKey) = 0;
    virtual QCoro::Task<void> reprocessSelected() = 0;
    virtual QCoro::Task<void> requestPdvNumberDocuments(QList<FiscalDocumentRow> documents) = 0;
    virtual QCoro::Task<void> requestPdvNumberSelected() = 0;
    virtual QCoro::Task<void> invalidateSelected() = 0;
    virtual QCoro::Task<void> deleteErrorAttempts(QList<FiscalDocumentRow> documents) = 0;
    virtual QCoro::Task<void> deleteSelectedAttempts() = 0;

protected:
    ~DocumentBatchOperations() = default;
};

// What the operations of the table run on: the page's two document capabilities, and the two
// things the page does itself. All set while the page lives.
struct DocumentActionTargets {
    DocumentRowOperations* documents = nullptr;
    DocumentBatchOperations* batch = nullptr;
    // "Ver erro", then the fix chosen in its dialog, which may be another capability's.
    std::function<QCoro::Task<Result<void>>(FiscalDocumentRow row)> viewError;
    // Marks or unmarks the row, at once.
    std::function<void(const FiscalDocumentRow& row)> toggle;
};

// Where an action sits on the action bar and what its button runs: the action on the one
// selected row (disabled unless exactly one row is selected), or its batch form on the
// selection (disabled unless every selected row qualifies).
struct DocumentBarPlacement {
    enum class Runs { OnSelectedRow, OnSelection };
    NotesBarButton button;
    Runs runs;
    // Offered only for issued documents, also where the row menu offers the action on both tabs.
    bool issuedOnly = false;
};

// One action: its rule, its row menu entry, its bar button and its operations.
struct DocumentActionRow {
    DocumentAction action;
    // Whether the action makes sense for a row; none: always.
    bool (*qualifies)(const FiscalDocumentRow& row) = nullptr;
    // Received documents belong to another issuer: their numbers are not ours to settle, so
    // such an action is neither offered nor run on that tab.
    bool issuedOnly = false;
    // The row menu's entry, its other text where the row takes it (none: always the first),
    // and whether a divider stands above it.
    const char* menuText = nullptr;
    const char* otherMenuText = nullptr;
    bool (*takesOtherText)(const FiscalDocumentRow& row, bool rowSelected) = nullptr;
    bool dividerBefore = false;
    // The batch form's menu text, "%1" the selection count; none without a batch form.
    const char* batchMenuText = nullptr;
    std::optional<DocumentBarPlacement> bar = std::nullopt;
    // The operation on the row alone, and the batch form on the selection (none without one).
    // A failure is the result; the dispatcher shows it.
    QCoro::Task<Result<void>> (*onRow)(const DocumentActionTargets& targets, FiscalDocumentRow row) = nullptr;
    QCoro::Task<Result<void>> (*onSelection)(const DocumentActionTargets& targets) = nullptr;
};

// Every action's row, in DocumentAction order (which is the row menu's order).
std::span<const DocumentActionRow> documentActions();
const DocumentActionRow& documentAction(DocumentAction action);

// One entry of the row menu, in menu order; `dividerBefore` marks the two separators.
struct DocumentMenuEntry {
    DocumentAction action;
    QString text;
    bool enabled = false;
    bool dividerBefore = false;
};
// An entry per action for `row`. Batch mode (the row is selected and more than one row is):
// an action with a batch form takes its batch text with `selectedCount` and the aggregates'
// answer.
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
