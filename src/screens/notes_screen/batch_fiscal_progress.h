#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "models/fiscal_records.h"
#include "models/material_icon.h"

class BatchFiscalProgress;

// What every batch progress dialog closes with: the number of documents attempted.
struct BatchInvalidationProgressResult {
    qint64 processed = 0;
    friend bool operator==(const BatchInvalidationProgressResult&,
                           const BatchInvalidationProgressResult&) = default;
};

// The panel a run without a per-document list shows instead of its rows.
struct BatchProgressPanel {
    MaterialIcon icon = MaterialIcon::Archive;
    QColor colour;
    QString heading;  // bold
    QString detail;
    QString note;  // grey
};

// Everything the progress frame shows at one moment, worked out from the run's state.
struct BatchProgressFrame {
    QString title;
    MaterialIcon headerIcon = MaterialIcon::FactCheck;
    QColor headerColour;
    std::optional<double> progress;  // 0..1; none: indeterminate
    QString summary;
    QString stopNote;                         // amber, shown when not empty
    QString pathLine;                         // grey one-liner under the summary, shown when not empty
    std::optional<BatchProgressPanel> panel;  // replaces the row list when set
    int height = 500;                         // of the content box; the width is 840
};

// The texts and icon that tell the batch operations apart, and an optional hook that builds
// the whole frame for runs that show more than counts (the bulk XML save).
struct BatchProgressVariant {
    QString runningTitle;
    QString finishedTitle;
    MaterialIcon headerIcon = MaterialIcon::FactCheck;
    // The finished count, %1 succeeded and %2 failed: "%1 concluida(s), %2 falha(s).", and
    // the same when the user stopped the run early.
    QString finishedSummary;
    QString cancelledSummary;
    QString stopNote;
    std::function<BatchProgressFrame(const BatchFiscalProgress&)> frame;
};

// Where a document of a run stands, as its row's icon and colour show it. The run that sets a
// row's word sets its state with it: the word is for reading, never compared.
enum class BatchRowState {
    Waiting,  // not reached yet, or handed on and waiting there ("Aguardando PDV")
    Working,  // its request or download is under way
    Done,
    Skipped,  // nothing to do for it
    Failed,
};

// --- Pure helpers of the tile and the header -------------------------------------------------
// Model, " ", series_number, " - ", type, and " - " access_key when there is one.
QString batchDocumentTitle(const FiscalDocumentRow& row);
// The row's status icon and its colour; `active` wins over any state.
MaterialIcon batchProgressIcon(BatchRowState state, bool active);
QColor batchProgressColor(BatchRowState state, bool active);
// `status`, and " - " with the trimmed detail when that is not blank.
QString batchDetailLine(const QString& status, const QString& detail);

namespace BatchProgressColours {
inline QColor teal() {
    return QColor(0xFF0F766E);
}
inline QColor amber() {
    return QColor(0xFF9A6700);
}
inline QColor green() {
    return QColor(0xFF18794E);
}
inline QColor red() {
    return QColor(0xFFB42318);
}
inline QColor slate() {
    return QColor(0xFF64748B);
}
}  // namespace BatchProgressColours

// The rows of the progress list: one per document with its state, its status word, its detail
// and whether it is the one being worked on. UI thread.
class BatchFiscalProgressModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,  // batchDocumentTitle
        DocumentStatusRole,            // the document's own status label, trimmed
        StatusRole,
        DetailRole,
        DetailLineRole,  // batchDetailLine
        ActiveRole,
        IconRole,  // MaterialIcon as int
        ColourRole,
    };

    explicit BatchFiscalProgressModel(QList<FiscalDocumentRow> documents, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const QList<FiscalDocumentRow>& documents() const { return m_documents; }
    const QList<BatchRowState>& states() const { return m_states; }
    const QStringList& statuses() const { return m_statuses; }
    const QStringList& details() const { return m_details; }
    int activeIndex() const { return m_active; }

    void setStatus(int index, BatchRowState state, const QString& status, const QString& detail);
    // Every row to `state` and `status`, details empty or, when `detailOf` is given, its text.
    void setAll(BatchRowState state, const QString& status,
                const std::function<QString(const FiscalDocumentRow&)>& detailOf);
    void setActiveIndex(int index);

private:
    void rowChanged(int index);

    QList<FiscalDocumentRow> m_documents;
    QList<BatchRowState> m_states;
    QStringList m_statuses;
    QStringList m_details;
    int m_active = -1;
};

// Counters a run moves itself; each may be negative (a run that takes back what it counted).
struct BatchCountChange {
    int processed = 0;
    int succeeded = 0;
    int failed = 0;
};

// The state of one open progress dialog, shared by the dialog and its run. The run changes it
// through these calls (UI thread); each emits changed() so the dialog redraws. Cancelling is
// cooperative: the run reads cancelRequested() (or, on a worker, the flag of cancelFlag())
// between documents.
class BatchFiscalProgress : public QObject {
    Q_OBJECT
public:
    BatchFiscalProgress(QList<FiscalDocumentRow> documents, BatchProgressVariant variant,
                        QObject* parent = nullptr);

    const BatchProgressVariant& variant() const { return m_variant; }
    BatchFiscalProgressModel& model() { return m_model; }
    const BatchFiscalProgressModel& model() const { return m_model; }
    const QList<FiscalDocumentRow>& documents() const { return m_model.documents(); }
    int documentCount() const { return static_cast<int>(m_model.documents().size()); }

    bool started() const { return m_started; }
    bool finished() const { return m_finished; }
    bool cancelRequested() const { return m_cancel->load(); }
    int currentIndex() const { return m_model.activeIndex(); }
    int processed() const { return m_processed; }
    int succeeded() const { return m_succeeded; }
    int failed() const { return m_failed; }
    const QString& status(int index) const { return m_model.statuses().at(index); }
    const QString& detail(int index) const { return m_model.details().at(index); }
    // A stop requested and not every document attempted.
    bool cancelledEarly() const { return cancelRequested() && m_processed < documentCount(); }

    // The flag behind cancelRequested(), for work running on another thread.
    std::shared_ptr<const std::atomic<bool>> cancelFlag() const { return m_cancel; }

    // --- What the frame shows ---------------------------------------------------------------
    // The variant's hook when it has one, else the shared layout: running or finished title,
    // the variant's icon until the first failure, the bar, the summary and the stop note.
    BatchProgressFrame frame() const;
    // "N de M processada(s)." while running; successes, success word, failures, " falha(s)",
    // ", cancelada pelo usuario" when stopped early, ".".
    QString summaryText() const;
    // What "OK" closes the dialog with.
    BatchInvalidationProgressResult result() const { return {m_processed}; }

    // --- What the run does ------------------------------------------------------------------
    void markStarted();
    void setCurrentIndex(int index);
    void setStatus(int index, BatchRowState state, const QString& status, const QString& detail);
    // One document done: processed + 1 and succeeded or failed + 1, with its status row. A
    // success is Done, or Waiting where it was handed on; a failure is Failed.
    void recordSuccess(int index, BatchRowState state, const QString& status, const QString& detail);
    void recordFailure(int index, const QString& status, const QString& detail);
    // Counters moved by the caller (runs with counts of their own).
    void addCounts(BatchCountChange change);
    // Ends the run: the bar fills and "OK" replaces the stop button.
    void finish();
    // Asks the row list to bring `index` into view (clamped to the last row); ignored
    // without rows or for a negative index.
    void revealRow(int index);
    // Any other field of the caller's own frame changed.
    void notifyChanged() { emit changed(); }

    // "Cancelar apos atual".
    void requestCancel();

signals:
    void changed();
    void finishedRun();
    void revealRequested(int row);

private:
    BatchProgressVariant m_variant;
    BatchFiscalProgressModel m_model;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    bool m_started = false;
    bool m_finished = false;
    int m_processed = 0;
    int m_succeeded = 0;
    int m_failed = 0;
};

// The `start` a progress dialog calls once it is up: marks `progress` started, runs `run` and
// finishes `progress` when the run ends. `run` must check its own guards after every wait:
// make it a plain callable that returns a member coroutine's task, never a capturing
// coroutine lambda (its captures would be gone once the call returns).
std::function<void()> batchProgressStart(BatchFiscalProgress* progress,
                                         std::function<QCoro::Task<void>()> run);

// No dialog: calls `start` at once and returns when the run has finished.
QCoro::Task<void> runBatchProgressWithoutDialog(BatchFiscalProgress* progress, std::function<void()> start);
