/*
 * Tracks a batch run over fiscal documents and exposes it to views. BatchFiscalProgressModel keeps
 * a state, a status text and a detail for each document, plus the active row, and maps them to
 * display roles, icons and colours. BatchFiscalProgress wraps the model with processed, succeeded
 * and failed counters, a cancel flag and started and finished flags; it emits changed() on each
 * update and finishedRun() once. batchProgressStart builds a one-shot starter that marks the run
 * started and finishes it when the run coroutine ends. runBatchProgressWithoutDialog starts the
 * run and waits for finishedRun.
 */
#include "screens/notes_screen/batch_fiscal_progress.h"

#include <QCoroSignal>
#include <QPointer>
#include <algorithm>

// For example, model "A", series "12" and type "T" give "A 12 - T". " - " and the access key are
// appended only when the key is non-empty.
QString batchDocumentTitle(const FiscalDocumentRow& row) {
    QString title = row.model + QLatin1Char(' ') + row.seriesNumber + QStringLiteral(" - ") + row.type;
    if (!row.accessKey.isEmpty())
        title += QStringLiteral(" - ") + row.accessKey;
    return title;
}

// The active row shows the sync icon whatever its state. Waiting falls through to the empty radio
// icon.
MaterialIcon batchProgressIcon(BatchRowState state, bool active) {
    if (active)
        return MaterialIcon::Sync;
    switch (state) {
        case BatchRowState::Working:
            return MaterialIcon::Sync;
        case BatchRowState::Done:
            return MaterialIcon::CheckCircleOutline;
        case BatchRowState::Skipped:
            return MaterialIcon::InfoOutline;
        case BatchRowState::Failed:
            return MaterialIcon::ErrorOutline;
        case BatchRowState::Waiting:
            break;
    }
    return MaterialIcon::RadioButtonUnchecked;
}

// Follows the same cases as batchProgressIcon: active or Working is teal, and Waiting falls
// through to slate.
QColor batchProgressColor(BatchRowState state, bool active) {
    if (active)
        return BatchProgressColours::teal();
    switch (state) {
        case BatchRowState::Working:
            return BatchProgressColours::teal();
        case BatchRowState::Done:
            return BatchProgressColours::green();
        case BatchRowState::Skipped:
            return BatchProgressColours::amber();
        case BatchRowState::Failed:
            return BatchProgressColours::red();
        case BatchRowState::Waiting:
            break;
    }
    return BatchProgressColours::slate();
}

// The detail is trimmed first. A blank detail gives the status alone; otherwise the result is
// status, " - ", detail. For example, "Falhou" with " tempo " gives "Falhou - tempo".
QString batchDetailLine(const QString& status, const QString& detail) {
    const QString trimmed = detail.trimmed();
    return trimmed.isEmpty() ? status : status + QStringLiteral(" - ") + trimmed;
}

// --- BatchFiscalProgressModel ------------------------------------------------------------------

BatchFiscalProgressModel::BatchFiscalProgressModel(QList<FiscalDocumentRow> documents, QObject* parent)
    : QAbstractListModel(parent), m_documents(std::move(documents)) {
    // The three per-row lists are filled in step with the documents, so any row index valid for
    // m_documents is valid for them too.
    for (qsizetype i = 0; i < m_documents.size(); ++i) {
        m_states.append(BatchRowState::Waiting);
        m_statuses.append(QStringLiteral("Aguardando"));
        m_details.append(QString());
    }
}

int BatchFiscalProgressModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat list: only the invalid root index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_documents.size());
}

QVariant BatchFiscalProgressModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_documents.size())
        return {};
    const int row = index.row();
    // Whether a row is active is derived from m_active rather than stored per row. That is why
    // setActiveIndex must signal both the old and the new row.
    const bool active = row == m_active;
    switch (role) {
        case Qt::DisplayRole:
        case TitleRole:
            return batchDocumentTitle(m_documents.at(row));
        case DocumentStatusRole:
            return m_documents.at(row).status.trimmed();
        case StatusRole:
            return m_statuses.at(row);
        case DetailRole:
            return m_details.at(row);
        case Qt::ToolTipRole:
        // The tooltip and the detail line share the same combined text.
        case DetailLineRole:
            return batchDetailLine(m_statuses.at(row), m_details.at(row));
        case ActiveRole:
            return active;
        case IconRole:
            return static_cast<int>(batchProgressIcon(m_states.at(row), active));
        case ColourRole:
            return batchProgressColor(m_states.at(row), active);
        default:
            return {};
    }
}

void BatchFiscalProgressModel::rowChanged(int index) {
    // Out-of-range indices, such as a negative one, are ignored, so callers can pass a cleared
    // active index.
    if (index >= 0 && index < m_documents.size())
        emit dataChanged(this->index(index), this->index(index));
}

void BatchFiscalProgressModel::setStatus(int index, BatchRowState state, const QString& status,
                                         const QString& detail) {
    if (index < 0 || index >= m_documents.size())
        return;
    m_states[index] = state;
    m_statuses[index] = status;
    m_details[index] = detail;
    rowChanged(index);
}

void BatchFiscalProgressModel::setAll(BatchRowState state, const QString& status,
                                      const std::function<QString(const FiscalDocumentRow&)>& detailOf) {
    for (qsizetype i = 0; i < m_documents.size(); ++i) {
        m_states[i] = state;
        m_statuses[i] = status;
        // An empty detailOf leaves every detail blank. A single dataChanged then covers all rows
        // instead of one per row.
        m_details[i] = detailOf ? detailOf(m_documents.at(i)) : QString();
    }
    // Skipped for an empty list, where the last index would be -1.
    if (!m_documents.isEmpty())
        emit dataChanged(index(0), index(static_cast<int>(m_documents.size()) - 1));
}

void BatchFiscalProgressModel::setActiveIndex(int index) {
    if (index == m_active)
        return;
    // Both rows are repainted, because the active flag changes the icon and colour of each.
    const int before = m_active;
    m_active = index;
    rowChanged(before);
    rowChanged(index);
}

// --- BatchFiscalProgress -----------------------------------------------------------------------

BatchFiscalProgress::BatchFiscalProgress(QList<FiscalDocumentRow> documents, BatchProgressVariant variant,
                                         QObject* parent)
    : QObject(parent), m_variant(std::move(variant)), m_model(std::move(documents)) {}

// While running, 3 processed of 10 gives "3 de 10 processada(s).". Once finished, the variant's
// summary receives succeeded as %1 and failed as %2.
QString BatchFiscalProgress::summaryText() const {
    if (!m_finished)
        return QStringLiteral("%1 de %2 processada(s).")
            .arg(QString::number(m_processed), QString::number(documentCount()));
    const QString& summary = cancelledEarly() ? m_variant.cancelledSummary : m_variant.finishedSummary;
    return summary.arg(QString::number(m_succeeded), QString::number(m_failed));
}

BatchProgressFrame BatchFiscalProgress::frame() const {
    // A frame function in the variant replaces the default frame entirely.
    if (m_variant.frame)
        return m_variant.frame(*this);
    BatchProgressFrame frame;
    frame.title = m_finished ? m_variant.finishedTitle : m_variant.runningTitle;
    // Any failure switches the header to the amber warning icon.
    if (m_failed == 0) {
        frame.headerIcon = m_variant.headerIcon;
        frame.headerColour = BatchProgressColours::teal();
    } else {
        frame.headerIcon = MaterialIcon::WarningAmber;
        frame.headerColour = BatchProgressColours::amber();
    }
    const int count = documentCount();
    // For example, 3 processed of 12 gives 0.25. A finished run always gives 1.0, even when
    // cancelled early, and zero documents give 0.0 instead of dividing by zero.
    frame.progress = m_finished ? 1.0 : (count > 0 ? static_cast<double>(m_processed) / count : 0.0);
    frame.summary = summaryText();
    // The stop note shows only between a cancel request and the end of the run.
    if (cancelRequested() && !m_finished)
        frame.stopNote = m_variant.stopNote;
    return frame;
}

void BatchFiscalProgress::markStarted() {
    m_started = true;
    emit changed();
}

void BatchFiscalProgress::setCurrentIndex(int index) {
    m_model.setActiveIndex(index);
    emit changed();
}

void BatchFiscalProgress::setStatus(int index, BatchRowState state, const QString& status,
                                    const QString& detail) {
    m_model.setStatus(index, state, status, detail);
    emit changed();
}

void BatchFiscalProgress::recordSuccess(int index, BatchRowState state, const QString& status,
                                        const QString& detail) {
    // The counters move before setStatus, so listeners to changed() see the new totals.
    ++m_processed;
    ++m_succeeded;
    setStatus(index, state, status, detail);
}

void BatchFiscalProgress::recordFailure(int index, const QString& status, const QString& detail) {
    ++m_processed;
    ++m_failed;
    setStatus(index, BatchRowState::Failed, status, detail);
}

void BatchFiscalProgress::addCounts(BatchCountChange change) {
    // For steps that settle several documents at once without touching any row state.
    m_processed += change.processed;
    m_succeeded += change.succeeded;
    m_failed += change.failed;
    emit changed();
}

void BatchFiscalProgress::finish() {
    // Returns early once finished, so finishedRun is emitted at most once.
    if (m_finished)
        return;
    m_finished = true;
    emit changed();
    emit finishedRun();
}

void BatchFiscalProgress::revealRow(int index) {
    const int count = documentCount();
    if (count <= 0 || index < 0)
        return;
    // Clamped to the last row: index 15 with 10 documents reveals row 9.
    emit revealRequested(std::min(index, count - 1));
}

void BatchFiscalProgress::requestCancel() {
    // exchange returns the previous flag, so only the first request emits changed(). Requests made
    // after the run finishes are ignored.
    if (m_finished || m_cancel->exchange(true))
        return;
    emit changed();
}

std::function<void()> batchProgressStart(BatchFiscalProgress* progress,
                                         std::function<QCoro::Task<void>()> run) {
    QPointer<BatchFiscalProgress> guard(progress);
    // The starter may be called more than once. started() turns every call after the first into a
    // no-op, and a destroyed progress object is skipped.
    return [guard, run = std::move(run)] {
        if (!guard || guard->started())
            return;
        guard->markStarted();
        // The completion callback checks the guard again, because the progress object may be
        // destroyed before the run ends.
        QCoro::connect(run(), guard.data(), [guard] {
            if (guard)
                guard->finish();
        });
    };
}

QCoro::Task<void> runBatchProgressWithoutDialog(BatchFiscalProgress* progress, std::function<void()> start) {
    QPointer<BatchFiscalProgress> guard(progress);
    if (start)
        start();
    // If the run already finished inside start(), finishedRun was emitted before this point. The
    // wait is skipped so the coroutine does not hang.
    if (guard && !guard->finished())
        co_await qCoro(guard.data(), &BatchFiscalProgress::finishedRun);
}
