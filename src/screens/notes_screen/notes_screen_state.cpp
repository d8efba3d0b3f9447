/*
 * Keeps the state of the fiscal documents screen for one company and one direction (issued or
 * received): the filter, the current document list, the selection with its running tally, and a
 * per-uid XML cache. loadDocuments is the main path: it saves the filter, queries the API, builds
 * the DocumentList on a worker thread, swaps it in through applyAnswer, and may then warn about
 * out-of-period problems and start the NCM check. Most changes end by emitting changed(), from
 * which the views redraw. Scopes, m_queryTicket, m_ncmTicket and documentsVersion let answers that
 * arrive after a company change, a newer query or a close be dropped. The helper flows are
 * children that get lambdas building their context from the current state.
 */
#include "screens/notes_screen/notes_screen_state.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <tuple>
#include <utility>

#include "local_database/local_database.h"
#include "models/calendar_dates.h"
#include "platform/json/json_node.h"
#include "platform/link_launcher.h"
#include "platform/owned_flow.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/next_frame.h"
#include "screens/notes_screen/batch_fiscal_progress.h"
#include "screens/notes_screen/grid/document_grid_rules.h"
#include "screens/notes_screen/notes_outside_problems.h"
#include "screens/period_pick.h"

namespace {

// Letting go of many XMLs takes a while, so the last holder of a replaced cache is the release
// thread. (A replaced list of rows frees itself there too.)
void releaseOnWorker(QHash<QString, DocumentXmlPayload> xmlCache) {
    // An empty cache needs no release. A non-empty one is moved into the task, so its final clear
    // runs inside startRelease's task and not on the caller's thread.
    if (xmlCache.isEmpty())
        return;
    startRelease([xmlCache = std::move(xmlCache)]() mutable { xmlCache.clear(); });
}

// Plain functions: their arguments live in the coroutine's frame, not in a closure.
QCoro::Task<void> reloadPage(QPointer<NotesScreenState> page) {
    // The state may be destroyed before the reload runs; the QPointer then reads null and nothing
    // is awaited.
    if (page)
        co_await page->loadDocuments();
}

}  // namespace

NotesScreenServices NotesScreenServices::withDatabase(LocalDatabase& database, std::function<QDate()> today) {
    NotesScreenServices services;
    // The database is captured by reference, so the LocalDatabase must outlive every copy of these
    // services.
    services.writeSetting = [&database](QString key, QString value) {
        return database.setSetting(std::move(key), std::move(value));
    };
    // A given clock is used as it is; a null one falls back to the system date.
    services.today = today ? std::move(today) : [] { return QDate::currentDate(); };
    services.dataDirectory = [] { return LocalDatabase::dataDirectoryPath(); };
    services.readSetting = [&database](QString key) { return database.settingValue(std::move(key)); };
    services.openFolder = [](const QString& path) { return ::openFolder(path); };
    return services;
}

NotesScreenState::NotesScreenState(PradelsoApiClient& client, PradelsoCompany company, bool received,
                                   NotesScreenUi& ui, NotesFlowUis flowUis, NotesScreenServices services,
                                   QObject* parent)
    : QObject(parent),
      m_client(client),
      m_company(std::move(company)),
      m_received(received),
      m_ui(ui),
      m_services(std::move(services)) {
    // today() reads m_services, so this call must stay after m_services is initialised in the list
    // above.
    resetPeriodToCurrentMonth();
    // Handed to the flows as a lambda, so a context is built from the state as it is when asked
    // for, not as it was at construction.
    const auto start = [this] { return flowContext(); };
    m_exports = new NotesExports(*flowUis.exports, start, this);
    const auto startNumbering = [this] {
        NotesNumberingContext context;
        context.flow = flowContext();
        context.groups = m_fields.numberingGroups;
        context.configurations = m_fields.pdvConfigurations;
        // Once a query has been answered, the period of that answered query is used, not the
        // filter's current period, which may have been edited without querying since; answered
        // tells the flow which of the two it got.
        context.period = m_numberingPeriod ? *m_numberingPeriod : m_filter.period;
        context.answered = m_numberingPeriod.has_value();
        return context;
    };
    m_numbering = new NotesNumbering(*flowUis.numbering, startNumbering, m_services.numberingBreaksPdf, this);
    m_diagnosis = new NotesErrorDiagnosis(*flowUis.diagnosis, start, this);
    // The marked documents and the date are read when the save starts, not when the state is
    // built.
    const auto startBulkSave = [this] {
        NotesBulkSaveContext context;
        context.flow = flowContext();
        context.marked = selectedDocuments();
        context.today = today();
        return context;
    };
    const auto startBatch = [this] {
        NotesBatchContext context;
        context.flow = flowContext();
        context.selected = selectedDocuments();
        return context;
    };
    m_batch = new NotesBatchOperations(*flowUis.batch, startBatch, this);
    m_documents = new NotesDocumentOperations(*flowUis.documents, start, this);
    m_bulkSave = new NotesXmlBatchSave(*flowUis.bulkSave, startBulkSave, m_services.readSetting,
                                       m_services.writeSetting, this);
}

// Snapshots the company, filter and rows by value; the callbacks reach back into the state only
// through a QPointer.
NotesFlowContext NotesScreenState::flowContext() {
    NotesFlowContext context;
    context.client = &m_client;
    context.company = m_company;
    context.received = m_received;
    context.filter = m_filter;
    context.documents = m_fields.documentList->rows();
    context.page = openScope();
    // The callbacks capture a QPointer, not this: a flow that outlives the state gets -1, an empty
    // path or a cancelled XML load instead of using a destroyed object.
    const QPointer<NotesScreenState> page(this);
    // Returns -1 once the state is gone, so a flow comparing it with the company it started for
    // sees a mismatch.
    context.shownCompanyId = [page]() -> qint64 { return page ? page->m_company.id : -1; };
    context.setStatus = [page](QString message) {
        if (!page)
            return;
        page->m_fields.statusMessage = std::move(message);
        emit page->changed();
    };
    context.reloadList = [page] { return reloadPage(page); };
    context.loadXml = [page](FiscalDocumentRow row) { return loadPageXml(page, std::move(row)); };
    context.dataDirectory = [page] { return page ? page->dataDirectory() : QString(); };
    context.openFolder = m_services.openFolder;
    return context;
}

QDate NotesScreenState::today() const {
    return m_services.today ? m_services.today() : QDate::currentDate();
}

void NotesScreenState::close() {
    // loadDocumentXmlPayload's alive scope is not ended by this; it lasts as long as the object.
    m_generation.close();
}

// With the same id only the company data is replaced; the list, filter and selection stay.
void NotesScreenState::setCompany(PradelsoCompany company) {
    const bool same = company.id == m_company.id;
    m_company = std::move(company);
    if (same)
        return;
    // Whatever the old company's flows still do, they no longer own the screen.
    m_generation.advance();
    // Bumping the ticket makes any loadDocuments still waiting return without touching the fields.
    ++m_queryTicket;
    // The old company's NCM load may not turn away the new company's first one.
    ++m_ncmTicket;
    m_numberingPeriod.reset();
    m_filter = {};
    resetPeriodToCurrentMonth();
    // The first look again; the views take the empty list for a new answer.
    const quint64 version = m_fields.documentsVersion;
    // The fields are cleared but the version moves on: from 7 it becomes 8, so an XML answer
    // started at 7 is not cached and the views see a new, empty list.
    m_fields = {};
    m_fields.documentsVersion = version + 1;
    m_tally = {};
    emit changed();
}

// --- The list query ------------------------------------------------------------------------

QCoro::Task<Result<void>> NotesScreenState::saveSavedFilters() {
    // With no writer there is nothing to save, and that counts as success.
    if (!m_services.writeSetting)
        co_return Result<void>{};
    Result<void> written = co_await m_services.writeSetting(NotesFilter::storageKey(m_received, m_company.id),
                                                            m_filter.savedJson());
    co_return written;
}

void NotesScreenState::saveSavedFiltersLater() {
    // Its failure shows nothing: every query writes the filter again, awaited, and reports it.
    startOwnedFlow(this, saveSavedFilters(), failureNotShown);
}

// Each call takes a new ticket. If query 5 is still waiting when query 6 starts, query 5 finds the
// ticket at 6 after its wait and returns, leaving the loading flag and status to query 6.
QCoro::Task<void> NotesScreenState::loadDocuments(bool notify) {
    const AsyncScope scope = companyScope();
    const qint64 companyId = m_company.id;
    const quint64 ticket = ++m_queryTicket;
    // The scope is tested before the state is read: after a wait the state may be gone.
    const auto isLatestQuery = [this, &scope, ticket] { return scope && ticket == m_queryTicket; };
    m_fields.loading = true;
    m_fields.statusMessage = QStringLiteral("Consultando notas...");
    emit changed();
    const QueryItems query = m_filter.queryItems();
    // Copied before any wait, so m_numberingPeriod records the period actually queried even if the
    // filter changes meanwhile.
    FilterPeriod queriedPeriod = m_filter.period;

    // "Consultando" is drawn first, then the filter is saved and the query sent: on a busy core
    // the write and the reply's reading would otherwise hold that paint back.
    co_await nextFrame();
    if (!isLatestQuery())
        co_return;
    // Both a failed save and a failed query land here, so they share the single reporting path
    // below.
    std::optional<AppError> failure;
    Result<void> saved = co_await saveSavedFilters();
    if (!isLatestQuery())
        co_return;
    // A failed filter save stops the query: no request is sent.
    if (!saved) {
        failure = saved.error();
    } else {
        Result<FiscalDocumentResult> answer;
        if (m_received) {
            answer = co_await m_client.dfeDocuments(companyId, query);
        } else {
            answer = co_await m_client.fiscalDocuments(companyId, query);
        }
        // An older query, another company or a closed screen: the answer belongs to nobody.
        if (!isLatestQuery())
            co_return;
        if (!answer) {
            failure = answer.error();
        } else {
            // Taken before the items are moved into the worker task.
            const bool found = !answer->items.isEmpty();
            // The rows' positions, rules and sort keys are made off this thread; the list is
            // then swapped in at once.
            QFuture<std::shared_ptr<DocumentList>> making = QtConcurrent::run(
                workerPool(),
                [rows = std::move(answer->items)]() mutable { return DocumentList::make(std::move(rows)); });
            std::shared_ptr<DocumentList> list = co_await making;
            if (!isLatestQuery())
                co_return;
            // Set only after a successful answer, so a failed query keeps the numbering flows on
            // the last answered period.
            m_numberingPeriod = std::move(queriedPeriod);
            applyAnswer(std::move(*answer), std::move(list));
            // In this file only submitFilters passes true; reloads from flows, quick filters and
            // load-more show no notice.
            if (notify) {
                co_await m_ui.showNotice(found ? NotesNoticeKind::Success : NotesNoticeKind::Info,
                                         m_fields.statusMessage, QStringLiteral("Consulta de notas"));
                if (!isLatestQuery())
                    co_return;
            }
            // Awaited before the loading flag is cleared below, so the question comes while this
            // query still counts as running.
            co_await warnOutsidePeriodIfNeeded();
            // "Ver tudo" starts a newer query, which then owns the loading state.
            if (!isLatestQuery())
                co_return;
            // Received documents get no NCM check; for issued ones it runs as its own flow and is
            // not awaited.
            if (!m_received)
                startOwnedFlow(this, loadNcmAttention());
        }
    }
    if (failure && isLatestQuery()) {
        m_fields.statusMessage = QStringLiteral("Falha na consulta.");
        emit changed();
        co_await m_ui.showError(*failure);
        // After the error dialog the state may be gone, so the scope is tested before any field is
        // read.
        if (!scope)
            co_return;
    }
    // Only the latest query clears the flag; an outdated one returned earlier without doing so.
    if (isLatestQuery()) {
        m_fields.loading = false;
        emit changed();
    }
}

void NotesScreenState::applyAnswer(FiscalDocumentResult answer, std::shared_ptr<DocumentList> list) {
    m_fields.documentList = std::move(list);
    // The cached XMLs belong to the old list: the cache is swapped for an empty one and the old
    // one released off this thread.
    releaseOnWorker(std::exchange(m_xmlCache, {}));
    // A new version makes XML loads still in flight skip the cache, since their answer belongs to
    // the previous list.
    ++m_fields.documentsVersion;
    m_fields.pdvConfigurations = std::move(answer.pdvConfigurations);
    m_fields.numberingGroups = std::move(answer.numbering);
    m_fields.summary = std::move(answer.summary);
    m_fields.totalAvailable = answer.totalAvailable;
    m_fields.outsideSummary = std::move(answer.outsideSummary);
    // The marks are sized from the list, so this must follow the list swap above.
    clearSelectionFields();
    m_fields.focusedUid.clear();
    m_fields.showOnlySelected = false;
    if (m_fields.documentList->isEmpty()) {
        m_fields.statusMessage = m_received ? QStringLiteral("Nenhuma nota destinada encontrada no filtro.")
                                            : QStringLiteral("Nenhuma nota encontrada no filtro.");
    } else {
        // With 50 rows shown out of 312 available this reads "Exibindo 50 de 312 nota(s)."
        m_fields.statusMessage = (m_received ? QStringLiteral("Exibindo %1 de %2 nota(s) destinada(s).")
                                             : QStringLiteral("Exibindo %1 de %2 nota(s)."))
                                     .arg(m_fields.documentList->size())
                                     .arg(m_fields.totalAvailable);
    }
    emit changed();
}

QCoro::Task<void> NotesScreenState::loadNcmAttention() {
    // A call made while a load runs is dropped, not queued.
    if (m_fields.loadingNcmAttention || !isOpen())
        co_return;
    const AsyncScope scope = openScope();
    const qint64 companyId = m_company.id;
    // setCompany bumps this ticket, so an answer for the previous company is thrown away.
    const quint64 ticket = ++m_ncmTicket;
    m_fields.loadingNcmAttention = true;
    emit changed();
    QueryItems query;
    query.append({QStringLiteral("ncm_status"), QStringLiteral("attention")});
    query.append({QStringLiteral("active"), QStringLiteral("active")});
    // The query asks for at most 200 products needing NCM attention among the active ones.
    query.append({QStringLiteral("limit"), QStringLiteral("200")});
    Result<TaxReviewResult> answer = co_await m_client.taxReviewProducts(companyId, query);
    // The company id is compared as well as the ticket and scope before the answer is stored.
    if (!scope || ticket != m_ncmTicket || companyId != m_company.id)
        co_return;
    // A failed query shows no error; the banner just ends up with no products.
    if (answer) {
        m_fields.ncmAttentionProducts = std::move(answer->items);
    } else {
        m_fields.ncmAttentionProducts.clear();
    }
    m_fields.loadingNcmAttention = false;
    emit changed();
}

QCoro::Task<void> NotesScreenState::showNcmAttentionDialog() {
    if (m_fields.ncmAttentionProducts.isEmpty())
        co_return;
    // The dialog gets its own list, so a reload while it is open does not alter what it shows.
    QList<TaxReviewProduct> products = m_fields.ncmAttentionProducts;
    co_await m_ui.showNcmAttention(std::move(products));
}

QCoro::Task<void> NotesScreenState::loadMoreDocuments() {
    // Raises the limit by one step, held between one step and kLimitMax; at the maximum the same
    // query is simply sent again.
    m_filter.limit = std::clamp(m_filter.limit + kLimitStep, kLimitStep, kLimitMax);
    co_await loadDocuments();
}

// --- Out-of-period problems ---------------------------------------------------------------

QCoro::Task<void> NotesScreenState::warnOutsidePeriodIfNeeded() {
    const qint64 outsideTotal = NotesOutsideProblems::total(m_fields.outsideSummary);
    // There is nothing outside the period when the period is already "all", or when no bucket has
    // problems.
    if (m_filter.period.isAll() || outsideTotal == 0)
        co_return;
    QStringList query;
    for (const auto& [key, value] : m_filter.queryItems())
        query << key + QLatin1Char('=') + value;
    QStringList bucketKeys;
    for (const auto& [key, bucket] : m_fields.outsideSummary)
        bucketKeys << key;
    // Company, query, total and bucket keys together; an identical key means this exact result was
    // already warned about, so running the same query again does not ask again.
    const QString warningKey =
        QString::number(m_company.id) + QLatin1Char('|') + query.join(QLatin1Char('&')) + QLatin1Char('|') +
        QString::number(outsideTotal) + QLatin1Char('|') + bucketKeys.join(QLatin1Char(','));
    if (warningKey == m_fields.lastOutsideWarningKey)
        co_return;
    // Stored before the question is shown, so a run that starts while the dialog is open does not
    // ask a second time.
    m_fields.lastOutsideWarningKey = warningKey;

    const AsyncScope scope = openScope();
    const qint64 companyId = m_company.id;
    const bool wholePeriod =
        co_await m_ui.askShowWholePeriod(NotesOutsideProblems::message(m_fields.outsideSummary, m_filter),
                                         QStringLiteral("Notas fora do periodo"));
    // Besides the scope, the company is compared: a company change while the question was open
    // must not widen the new company's filter.
    if (!scope || companyId != m_company.id || !wholePeriod)
        co_return;
    showFullPeriodProblems();
}

void NotesScreenState::showFullPeriodProblems() {
    // The status view and status are cleared too, so the problem documents are not filtered out of
    // the whole-period query.
    m_filter.period.choice = PeriodChoice::All;
    m_filter.statusView = NotesFilter::kAll;
    m_filter.status.clear();
    startOwnedFlow(this, loadDocuments());
}

// --- Selection ------------------------------------------------------------------------------

bool NotesScreenState::isSelected(const QString& uid) const {
    // A uid present in the list is answered from the row marks; one that is not in the list falls
    // back to the uid list.
    const int position = m_fields.documentList->positionOf(uid);
    return position >= 0 ? m_fields.selectedMarks.contains(position) : m_fields.selectedUids.contains(uid);
}

// Emits nothing; the callers emit changed() once they are done.
void NotesScreenState::setSelected(const QString& uid, bool selected) {
    // A set of uids: the server may list one twice, and it is one document.
    if (selected && !isSelected(uid))
        m_fields.selectedUids.append(uid);
    else if (!selected)
        m_fields.selectedUids.removeAll(uid);
    // A duplicated uid occupies several positions and each is marked. The tally moves only when
    // set returns true, so marking an already-marked row does not count it twice.
    m_fields.documentList->forEachPosition(uid, [&](qsizetype position) {
        if (m_fields.selectedMarks.set(position, selected))
            m_fields.documentList->count(m_tally, position, selected ? 1 : -1);
    });
}

void NotesScreenState::clearSelectionFields() {
    m_fields.selectedUids.clear();
    // Sized to the current list: every position starts unmarked.
    m_fields.selectedMarks = RowMarks(m_fields.documentList->size());
    m_tally = {};
}

// Positions that repeat an earlier uid are skipped, so a document listed twice by the server is
// returned once.
QList<FiscalDocumentRow> NotesScreenState::selectedDocuments() const {
    QList<FiscalDocumentRow> rows;
    rows.reserve(m_tally.documents);
    m_fields.selectedMarks.forEach([&](qsizetype position) {
        if (!m_fields.documentList->repeatsUid(position))
            rows.append(m_fields.documentList->rows()[position]);
    });
    return rows;
}

std::optional<FiscalDocumentRow> NotesScreenState::singleSelectedDocument() const {
    // Exactly one selected document is required; zero or several give nullopt.
    if (m_tally.documents != 1)
        return std::nullopt;
    std::optional<FiscalDocumentRow> single;
    m_fields.selectedMarks.forEach([&](qsizetype position) {
        if (!m_fields.documentList->repeatsUid(position))
            single = m_fields.documentList->rows()[position];
    });
    return single;
}

qint64 NotesScreenState::selectedItemCount() const {
    return m_tally.items;
}

// --- The grid -------------------------------------------------------------------------------

std::vector<int> NotesScreenState::visiblePositions() const {
    // The sort order comes from the list's sorting; with only the selected shown, the marked
    // positions are kept in that same order.
    const std::vector<int>& order =
        m_fields.documentList->sorting().order(m_fields.sortColumn, m_fields.sortDirection);
    if (!m_fields.showOnlySelected)
        return order;
    std::vector<int> shown;
    shown.reserve(static_cast<size_t>(m_fields.selectedMarks.count()));
    for (int position : order) {
        if (m_fields.selectedMarks.contains(position))
            shown.push_back(position);
    }
    return shown;
}

QList<FiscalDocumentRow> NotesScreenState::visibleDocuments() const {
    QList<FiscalDocumentRow> rows;
    for (int position : visiblePositions())
        rows.append(m_fields.documentList->rows()[position]);
    return rows;
}

qsizetype NotesScreenState::visibleCount() const {
    // Counts marked positions, so a repeated uid that is marked counts once for each position.
    return m_fields.showOnlySelected ? m_fields.selectedMarks.count() : m_fields.documentList->size();
}

bool NotesScreenState::anyVisibleWithXml() const {
    // With only the selected shown the tally's XML count is used; otherwise the count for every
    // row.
    return (m_fields.showOnlySelected ? m_tally.withXml : m_fields.documentList->everyRow().withXml) > 0;
}

void NotesScreenState::cycleSort(DocumentColumn column) {
    // DocumentGridRules decides the next column and direction; this just stores them and redraws.
    std::tie(m_fields.sortColumn, m_fields.sortDirection) =
        DocumentGridRules::cycleSort(m_fields.sortColumn, m_fields.sortDirection, column);
    emit changed();
}

void NotesScreenState::toggle(const FiscalDocumentRow& row) {
    // Focus moves to the row as well as toggling its mark.
    m_fields.focusedUid = row.uid;
    setSelected(row.uid, !isSelected(row.uid));
    emit changed();
}

void NotesScreenState::positionDocument(const FiscalDocumentRow& row) {
    // Focusing the row already focused emits nothing.
    if (m_fields.focusedUid == row.uid)
        return;
    m_fields.focusedUid = row.uid;
    emit changed();
}

// The uid list is rebuilt from the visible rows, once per document. With only the selected shown,
// the visible rows are those already marked, so the marks and tally stay as they are; otherwise
// every row is marked and the tally taken from the whole list.
void NotesScreenState::selectAll() {
    const std::vector<int> visible = visiblePositions();
    m_fields.selectedUids.clear();
    m_fields.selectedUids.reserve(static_cast<qsizetype>(visible.size()));
    for (int position : visible) {
        if (!m_fields.documentList->repeatsUid(position))
            m_fields.selectedUids.append(m_fields.documentList->rows()[position].uid);
    }
    if (!m_fields.showOnlySelected) {
        m_fields.selectedMarks.setAll(true);
        m_tally = m_fields.documentList->everyRow();
    }
    emit changed();
}

void NotesScreenState::clearSelection() {
    clearSelectionFields();
    emit changed();
}

void NotesScreenState::toggleShowOnlySelected() {
    m_fields.showOnlySelected = !m_fields.showOnlySelected;
    emit changed();
}

QList<std::pair<QString, QString>> NotesScreenState::originFilterOptions() const {
    return DocumentGridRules::originFilterOptions(m_fields.documentList->pdvLabels(),
                                                  m_fields.pdvConfigurations, m_filter.origin);
}

// --- Document actions -------------------------------------------------------------------------

NotesActionAvailability NotesScreenState::actionAvailability() const {
    using B = NotesBarButton;
    // Kept up to date by every mark: nothing here walks or sorts the list.
    const DocumentRules::SelectionAggregates aggregates = m_tally.aggregates();
    const bool issued = !m_received;
    NotesActionAvailability a;
    // The aggregates come from the tally, which setSelected and selectAll keep current.
    a[B::SelectAll] = visibleCount() > 0;
    a[B::SaveXmls] = anyVisibleWithXml();
    // These four depend only on the direction: on for issued documents, off for received ones,
    // whatever is selected.
    a[B::Sped] = a[B::Sintegra] = a[B::InvalidateRange] = a[B::NumberingBreaks] = issued;
    // The other bar buttons come from the action table, each through the same test handleBarAction
    // uses.
    for (const DocumentRules::DocumentActionRow& action : DocumentRules::documentActions()) {
        if (action.bar)
            a[action.bar->button] = isBarActionAvailable(action, aggregates);
    }
    return a;
}

bool NotesScreenState::isBarActionAvailable(const DocumentRules::DocumentActionRow& action,
                                            const DocumentRules::SelectionAggregates& aggregates) const {
    if (!action.bar || !isDocumentActionAvailable(action.action) || (m_received && action.bar->issuedOnly))
        return false;
    using Runs = DocumentRules::DocumentBarPlacement::Runs;
    // A row action needs exactly one selected document; a selection action needs every selected
    // row to qualify according to the aggregates.
    return action.bar->runs == Runs::OnSelectedRow ? m_tally.documents == 1
                                                   : aggregates.everyRowQualifies(action.action);
}

bool NotesScreenState::usesSelectedBatch(const FiscalDocumentRow& row) const {
    // With three documents selected, an action on one of them applies to all three; on an
    // unselected row, or when it is the only one selected, it applies to that row alone.
    return isSelected(row.uid) && m_tally.documents > 1;
}

QList<FiscalDocumentRow> NotesScreenState::documentsForContextAction(const FiscalDocumentRow& row) const {
    if (usesSelectedBatch(row))
        return selectedDocuments();
    return {row};
}

bool NotesScreenState::isDocumentActionAvailable(DocumentAction action) const {
    return !(m_received && DocumentRules::documentAction(action).issuedOnly);
}

DocumentRules::DocumentActionTargets NotesScreenState::actionTargets() {
    DocumentRules::DocumentActionTargets targets;
    targets.documents = m_documents;
    targets.batch = m_batch;
    // These lambdas capture this directly, so the targets must not be used after the state is
    // destroyed.
    targets.viewError = [this](FiscalDocumentRow row) { return viewError(std::move(row)); };
    targets.toggle = [this](const FiscalDocumentRow& row) { toggle(row); };
    return targets;
}

QCoro::Task<void> NotesScreenState::handleDocumentAction(DocumentAction action, FiscalDocumentRow row) {
    if (!isDocumentActionAvailable(action))
        co_return;
    const DocumentRules::DocumentActionRow& chosen = DocumentRules::documentAction(action);
    const DocumentRules::DocumentActionTargets targets = actionTargets();
    // Actions without an onSelection always run on the row, even when it is part of a larger
    // selection.
    if (chosen.onSelection && usesSelectedBatch(row))
        co_await runAction(chosen.onSelection(targets));
    else
        co_await runAction(chosen.onRow(targets, std::move(row)));
}

QCoro::Task<void> NotesScreenState::handleBarAction(DocumentAction action) {
    const DocumentRules::DocumentActionRow& chosen = DocumentRules::documentAction(action);
    // Tested again because the selection may have changed since the bar was drawn.
    if (!isBarActionAvailable(chosen, m_tally.aggregates()))
        co_return;
    const DocumentRules::DocumentActionTargets targets = actionTargets();
    if (chosen.bar->runs == DocumentRules::DocumentBarPlacement::Runs::OnSelection) {
        co_await runAction(chosen.onSelection(targets));
    } else if (std::optional<FiscalDocumentRow> single = singleSelectedDocument()) {
        co_await runAction(chosen.onRow(targets, std::move(*single)));
    }
}

QCoro::Task<void> NotesScreenState::runAction(QCoro::Task<Result<void>> operation) {
    const AsyncScope scope = openScope();
    const Result<void> result = co_await std::move(operation);
    // Errors are shown only while the screen is open; a success shows nothing here.
    if (!scope || result)
        co_return;
    co_await m_ui.showError(result.error());
}

QCoro::Task<Result<DocumentXmlPayload>> NotesScreenState::loadDocumentXmlPayload(FiscalDocumentRow row) {
    // A cached payload is returned as a copy with no request.
    if (const auto cached = m_xmlCache.constFind(row.uid); cached != m_xmlCache.constEnd()) {
        DocumentXmlPayload payload = *cached;
        co_return payload;
    }
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const quint64 version = m_fields.documentsVersion;
    Result<DocumentXmlPayload> payload = co_await m_client.fiscalDocumentXml(m_company.id, row.uid);
    // An answer that crossed a new list load is not kept: that load emptied the cache.
    if (payload && alive && m_fields.documentsVersion == version)
        m_xmlCache.insert(row.uid, *payload);
    co_return payload;
}

QCoro::Task<Result<DocumentXmlPayload>> NotesScreenState::loadPageXml(QPointer<NotesScreenState> page,
                                                                      FiscalDocumentRow row) {
    // A closed screen answers with a cancellation error instead of a request.
    if (!page)
        co_return fail(AppError::cancelled(QStringLiteral("A tela de notas foi fechada.")));
    co_return co_await page->loadDocumentXmlPayload(std::move(row));
}

QString NotesScreenState::dataDirectory() const {
    return m_services.dataDirectory ? m_services.dataDirectory() : LocalDatabase::dataDirectoryPath();
}

QCoro::Task<Result<void>> NotesScreenState::viewError(FiscalDocumentRow row) {
    using ErrorDiagnostics::ErrorDialogAction;
    const AsyncScope scope = openScope();
    std::optional<ErrorDiagnosisChoice> choice = co_await m_diagnosis->viewError(row);
    // A dismissed dialog, or a screen closed while it was open, counts as success.
    if (!choice || !scope)
        co_return Result<void>{};
    switch (choice->action) {
        case ErrorDialogAction::ok:
            break;
        // Similar documents are added to the selection; nothing already selected is unmarked.
        case ErrorDialogAction::selectSimilar:
            for (const FiscalDocumentRow& document : choice->similar) {
                if (!isSelected(document.uid))
                    setSelected(document.uid, true);
            }
            m_fields.focusedUid = row.uid;
            emit changed();
            break;
        case ErrorDialogAction::reprocessDocument: {
            QList<FiscalDocumentRow> alone{row};
            co_await m_batch->reprocessDocuments(std::move(alone), false);
            break;
        }
        case ErrorDialogAction::reprocessNewKey:
            co_await m_batch->reprocessWithNewKey(std::move(row));
            break;
        case ErrorDialogAction::reprocessSimilar:
            co_await m_batch->reprocessDocuments(std::move(choice->regenerable), false);
            break;
        // These two return their operation's result, so runAction shows a failure.
        case ErrorDialogAction::invalidate:
            co_return co_await m_documents->invalidateNumber(std::move(row));
        case ErrorDialogAction::confirmInvalidated:
            co_return co_await m_documents->confirmInvalidated(std::move(row));
    }
    co_return Result<void>{};
}

// --- Period and filters ---------------------------------------------------------------------

void NotesScreenState::resetPeriodToCurrentMonth() {
    m_filter.period = FilterPeriod::currentMonth(today());
}

void NotesScreenState::changePeriod(PeriodChoice period) {
    m_filter.period.choose(period, today());
    emit changed();
    // The changed period is saved in the background; the list is not queried again until a query
    // is run.
    saveSavedFiltersLater();
}

void NotesScreenState::setChoice(NotesChoiceFilter filter, const QString& value) {
    m_filter.choice(filter) = value;
    emit changed();
    saveSavedFiltersLater();
}

QCoro::Task<void> NotesScreenState::pickMonth() {
    const MonthPickRange range = monthPickRange(m_filter.period, today());
    const AsyncScope scope = openScope();
    const MonthAsk ask = [this, range] { return m_ui.pickMonth(range.initial, range.years); };
    // Named first: GCC 12 destroys a temporary made inside a co_await expression twice.
    const bool picked = co_await pickPeriodMonth(m_filter.period, scope, ask);
    // A pick that was cancelled, or whose scope ended, changes and saves nothing.
    if (!picked)
        co_return;
    emit changed();
    saveSavedFiltersLater();
}

QCoro::Task<void> NotesScreenState::pickDate(PeriodEnd end) {
    const DayPickRange range = dayPickRange(m_filter.period, end, today());
    const AsyncScope scope = openScope();
    const DayAsk ask = [this, range] { return m_ui.pickDate(range.initial, range.first, range.last); };
    // Named first: GCC 12 destroys a temporary made inside a co_await expression twice.
    const bool picked = co_await pickPeriodDay(m_filter.period, end, scope, ask);
    // A pick that was cancelled, or whose scope ended, changes and saves nothing.
    if (!picked)
        co_return;
    emit changed();
    saveSavedFiltersLater();
}

QCoro::Task<void> NotesScreenState::submitFilters() {
    // A direct search forces the "all" view, so a status view does not narrow the search.
    if (m_filter.hasDirectSearchFilter() && m_filter.statusView != NotesFilter::kAll)
        m_filter.statusView = NotesFilter::kAll;
    // A new search starts from one page again, dropping what load-more added.
    m_filter.limit = kLimitStep;
    co_await loadDocuments(true);
}

// Any other key becomes the status view, with its explicit status cleared and the limit back to
// one step.
void NotesScreenState::applyStatusQuickFilter(const QString& key) {
    // The numbering chip filters nothing: it opens the numbering breaks.
    if (key == QLatin1String("numbering")) {
        startOwnedFlow(this, m_numbering->showNumberingBreaks());
        return;
    }
    m_filter.statusView = key;
    m_filter.status.clear();
    m_filter.limit = kLimitStep;
    // The query's start redraws the screen, the chip with it: one refresh, not two.
    startOwnedFlow(this, loadDocuments());
}
