/*
 * Holds the fiscal report page's filter, status and last report, and runs a report from that
 * filter. A run lists the documents of each view, downloads and decodes the ZIP packages of their
 * XMLs on a thread pool, reads the documents in windows with a fallback to one document at a time,
 * then writes the PDF on a worker and enters it into the local history. The filter is saved as
 * JSON in a local setting after each change and loaded back after a company change. Each
 * asynchronous step checks an AsyncScope tied to m_generation, which setCompany advances and close
 * or the destructor closes. Dialogs go through the given FiscalReportScreenUi, and each change of
 * visible state ends in changed().
 */
#include "screens/fiscal_report_screen/fiscal_report_screen_state.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>
#include <algorithm>
#include <tuple>

#include "fiscal_report/fiscal_report_pdf.h"
#include "fiscal_report/fiscal_report_text.h"
#include "local_database/local_database.h"
#include "models/calendar_dates.h"
#include "models/fiscal_codes.h"
#include "pdf_viewer_files/pdf_viewer_files.h"
#include "platform/clean_app_error.h"
#include "platform/http/request_stop.h"
#include "platform/json/json_node.h"
#include "platform/json/json_value.h"
#include "platform/owned_flow.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/next_frame.h"
#include "screens/period_pick.h"

namespace {

// The value baseFilters treats as no filter: a query item whose trimmed value equals it is left
// out, just as an empty one is.
const QString kAll = QStringLiteral("all");

// Sent as the listing limit. loadReportDocuments refuses a reply that reaches it without giving a
// total, since the listing may have been cut right there.
constexpr int kListingLimit = 5000;
// The part of the progress bar the XML packages take; reading the documents fills the bar.
constexpr double kPackageProgressShare = 0.35;
// The status line tells the first, the last and every n-th document read, and ZIP item.
constexpr std::size_t kDocumentStatusEvery = 15;
constexpr int kZipItemStatusEvery = 25;
// The number of rows readWindow hands to one worker task. readReportNotes adds up one window while
// the next is being read.
constexpr std::size_t kReadWindow = FiscalReport::kBatchReadWindow;
// The names of the two listing views, sent as status_view. kEntries also picks the entry rule of
// isReportRow and the wording of the status lines.
const QString kAuthorized = QStringLiteral("authorized");
const QString kEntries = QStringLiteral("entries");

// The listing views a run reads: the authorized documents unless only entries are asked
// for, the purchase entries unless only the issued ones are.
QStringList viewsOf(DirectionFilter direction) {
    // With Both the list is authorized then entries, in that order. loadXmlBatch uses this order
    // to split the packages' share of the bar into halves.
    QStringList views;
    if (direction != DirectionFilter::Entries)
        views.append(kAuthorized);
    if (direction != DirectionFilter::Outgoing)
        views.append(kEntries);
    return views;
}

// Any view other than entries reads as the outgoing one.
QString viewWords(const QString& view) {
    return view == kEntries ? QStringLiteral("de entradas") : QStringLiteral("de saidas");
}

// A server that stops sending is met once: the document read on its own that stalls ends
// the run, rather than every document waiting out the stall limit in turn.
bool stalled(const AppError& error) {
    return error.isTimeout();
}

// Takes the query by value, so each view gets its own copy with its own status_view item and the
// run's base query stays unchanged for the next view.
QueryItems withStatusView(QueryItems query, const QString& view) {
    query.append({QStringLiteral("status_view"), view});
    return query;
}

// A missing key gives an empty text, so a saved filter without a search clears the search.
QString trimmedText(const JsonValue& value) {
    return value.isMissing() ? QString() : value.text().trimmed();
}

}  // namespace

const QString FiscalReportScreenState::kRestingStatus =
    QStringLiteral("Pronto para gerar o relatorio fiscal.");

FiscalReportServices FiscalReportServices::withDatabase(LocalDatabase& database,
                                                        std::function<QDateTime()> now,
                                                        QString dataDirectory) {
    FiscalReportServices services;
    services.database = &database;
    // An empty clock falls back to the system time, so today() and the report's generation time
    // always have a source.
    services.now = now ? std::move(now) : [] { return QDateTime::currentDateTime(); };
    // An empty directory defers to the database's data directory, which is asked each time the
    // function runs rather than once here.
    if (dataDirectory.isEmpty())
        services.dataDirectory = [] { return LocalDatabase::dataDirectoryPath(); };
    else
        services.dataDirectory = [dataDirectory] { return dataDirectory; };
    return services;
}

FiscalReportScreenState::FiscalReportScreenState(PradelsoApiClient& client, PradelsoCompany company,
                                                 FiscalReportScreenUi& ui, FiscalReportServices services,
                                                 QObject* parent)
    : QObject(parent),
      m_client(client),
      m_company(std::move(company)),
      m_ui(ui),
      m_services(std::move(services)),
      m_pool(std::make_shared<QThreadPool>()),
      m_status(kRestingStatus) {
    // The state owns this pool for decoding packages and parsing single XMLs. It is held by
    // shared_ptr so that queued window reads can keep it alive. A workers value not above zero
    // means the ideal thread count.
    m_pool->setMaxThreadCount(m_services.workers > 0 ? m_services.workers : QThread::idealThreadCount());
    // The period starts as the current month by today(), so an injected clock decides it.
    resetPeriodToCurrentMonth();
}

FiscalReportScreenState::~FiscalReportScreenState() {
    // The generation is closed before the running download is stopped, so flows that resume later
    // find every scope ended, including the ones that follow only closing.
    m_generation.close();
    stopPackageDownload();
}

QDate FiscalReportScreenState::today() const {
    return (m_services.now ? m_services.now() : QDateTime::currentDateTime()).date();
}

void FiscalReportScreenState::close() {
    m_generation.close();
    stopPackageDownload();
}

void FiscalReportScreenState::stopPackageDownload() {
    if (m_packageStop)
        std::exchange(m_packageStop, {})->stop();
}

void FiscalReportScreenState::setCompany(PradelsoCompany company) {
    // With the same id, only the stored company record is replaced, which is the one reportTitle
    // reads. The filter, report and status are kept.
    const bool same = company.id == m_company.id;
    m_company = std::move(company);
    if (same)
        return;
    // Advancing the generation ends the plain scopes of any run, history or filter load for the
    // old company. Scopes that follow only closing stay valid.
    m_generation.advance();
    stopPackageDownload();
    m_report.reset();
    // The version moves even though the report was only reset, so the screen sees that its preview
    // is stale.
    ++m_reportVersion;
    m_lastPdf.reset();
    resetPeriodToCurrentMonth();
    m_status = kRestingStatus;
    m_progress = 0;
    emit changed();
    // The saved filter is loaded in an owned flow. Its scope ends if the company changes again
    // before the setting arrives.
    startOwnedFlow(this, loadSavedFilters());
}

bool FiscalReportScreenState::canGenerate() const {
    // Only the busy flag decides. It stays set for the whole of generatePdfReport, the filter save
    // included.
    return !m_busy;
}

void FiscalReportScreenState::setStatus(QString status, std::optional<double> progress) {
    m_status = std::move(status);
    if (progress)
        m_progress = *progress;
    emit changed();
}

void FiscalReportScreenState::setReport(std::optional<FiscalReport::FiscalReportData> report) {
    m_report = std::move(report);
    ++m_reportVersion;
    emit changed();
}

void FiscalReportScreenState::setLastPdf(std::optional<GeneratedFiscalPdf> pdf) {
    m_lastPdf = std::move(pdf);
    emit changed();
}

// --- Filter ------------------------------------------------------------------------------------

void FiscalReportScreenState::resetPeriodToCurrentMonth() {
    m_period = FilterPeriod::currentMonth(today());
}

void FiscalReportScreenState::filterChanged() {
    // Any filter change drops the last PDF, since it no longer matches the filter. That leaves
    // openLastGeneratedPdf with nothing to open.
    m_lastPdf.reset();
    emit changed();
}

void FiscalReportScreenState::changePeriod(PeriodChoice period) {
    // The fiscal report offers no last 7 days (its choices are checked where the filter is read).
    m_period.choose(period, today());
    filterChanged();
    saveSavedFiltersLater();
}

// setModel, setEnvironment and setDirection keep the same order: store the value, drop the PDF and
// notify, then save without waiting.
void FiscalReportScreenState::setModel(const QString& code) {
    m_model = code;
    filterChanged();
    saveSavedFiltersLater();
}

void FiscalReportScreenState::setEnvironment(const QString& code) {
    m_environment = code;
    filterChanged();
    saveSavedFiltersLater();
}

void FiscalReportScreenState::setDirection(DirectionFilter direction) {
    m_direction = direction;
    filterChanged();
    saveSavedFiltersLater();
}

QCoro::Task<void> FiscalReportScreenState::pickMonth() {
    // This scope follows only closing, so the dialog's answer is still applied after a company
    // change. It ends only if the state closes.
    const AsyncScope scope(this, m_generation, AsyncScope::Follow::Open);
    // The range is computed once, before the dialog opens, from the current period and today().
    const MonthPickRange range = monthPickRange(m_period, today());
    const MonthAsk ask = [this, range] { return m_ui.pickMonth(range.initial, range.years); };
    // Named first: GCC 12 destroys a temporary made inside a co_await expression twice.
    const bool picked = co_await pickPeriodMonth(m_period, scope, ask);
    // A false result from pickPeriodMonth leaves the last PDF and the saved setting untouched.
    if (!picked)
        co_return;
    filterChanged();
    // Not reported, as after a change in a list: the next report run writes it again and reports.
    (void)co_await saveSavedFilters();
}

QCoro::Task<void> FiscalReportScreenState::pickDate(PeriodEnd end) {
    const AsyncScope scope(this, m_generation, AsyncScope::Follow::Open);
    const DayPickRange range = dayPickRange(m_period, end, today());
    const DayAsk ask = [this, range] { return m_ui.pickDate(range.initial, range.first, range.last); };
    // Named first: GCC 12 destroys a temporary made inside a co_await expression twice.
    const bool picked = co_await pickPeriodDay(m_period, end, scope, ask);
    if (!picked)
        co_return;
    filterChanged();
    // Not reported, as after a change in a list: the next report run writes it again and reports.
    (void)co_await saveSavedFilters();
}

QString FiscalReportScreenState::savedFilterJson() const {
    // Builds the same object loadSavedFilters reads: the period's own fields, plus model,
    // environment, the direction code and the trimmed search.
    JsonNode filter = JsonNode::object();
    m_period.writeJson(filter);
    filter.insert(QStringLiteral("model"), m_model);
    filter.insert(QStringLiteral("environment"), m_environment);
    filter.insert(QStringLiteral("direction"), directionCode(m_direction));
    filter.insert(QStringLiteral("search"), m_searchText.trimmed());
    return QString::fromUtf8(filter.toJson());
}

QCoro::Task<Result<void>> FiscalReportScreenState::saveSavedFilters() {
    // Without a database the save fails as a storage error. generatePdfReport shows that error and
    // does not start the run.
    if (!m_services.database)
        co_return fail(AppError::storage(QStringLiteral("Banco de dados local indisponivel.")));
    LocalDatabase* database = m_services.database;
    Result<void> written = co_await database->setSetting(QString::fromLatin1(kFilterKey), savedFilterJson());
    co_return written;
}

void FiscalReportScreenState::saveSavedFiltersLater() {
    // Its failure shows nothing: every query writes the filter again, awaited, and reports it.
    startOwnedFlow(this, saveSavedFilters(), failureNotShown);
}

QCoro::Task<void> FiscalReportScreenState::loadSavedFilters() {
    // A plain scope: a second company change before the setting arrives drops this load, so it
    // cannot overwrite the reset that change made.
    const AsyncScope scope(this, m_generation);
    if (!m_services.database)
        co_return;
    LocalDatabase* database = m_services.database;
    const Result<std::optional<QString>> stored =
        co_await database->settingValue(QString::fromLatin1(kFilterKey));
    // A failed read, a missing setting or an ended scope all leave the filter as it is, and
    // nothing is shown.
    if (!scope || !stored || !stored->has_value())
        co_return;
    const std::optional<JsonValue> parsed = JsonValue::parse((*stored)->toUtf8());
    // Text that is not a JSON object is ignored as a whole. Once it parses, each field falls back
    // on its own.
    if (!parsed || !parsed->isObject())
        co_return;
    const JsonValue& filter = *parsed;
    // A missing key keeps the current value. A present key is trimmed, so a stored empty string
    // clears that filter.
    auto textOr = [&filter](const char* key, const QString& current) {
        const JsonValue value = filter[key];
        return value.isMissing() ? current : value.text().trimmed();
    };
    FilterPeriod period = FilterPeriod::fromJson(filter, m_period);
    // A choice this page does not offer (the last 7 days) keeps the page's.
    if (!periodChoices().contains(period.choice))
        period.choice = m_period.choice;
    const QString model = textOr("model", m_model);
    const QString environment = textOr("environment", m_environment);
    // An unknown or missing direction code gives no value and keeps the current direction.
    const std::optional<DirectionFilter> direction = directionFromCode(filter["direction"].text().trimmed());

    // Every field is read and checked before any is assigned. Then all are applied together, and
    // changed is emitted once.
    m_period = period;
    // A model or environment code is kept only when it is empty or its table knows it. For
    // example, a stored model code that documentModelFromCode rejects leaves m_model unchanged.
    if (model.isEmpty() || documentModelFromCode(model))
        m_model = model;
    if (environment.isEmpty() || environmentFromCode(environment))
        m_environment = environment;
    if (direction)
        m_direction = *direction;
    // The search has no fallback: a missing key clears it.
    m_searchText = trimmedText(filter["search"]);
    emit changed();
}

const QList<PeriodChoice>& FiscalReportScreenState::periodChoices() {
    // Built once, as the shared choices minus Last7. loadSavedFilters checks a stored choice
    // against this list.
    static const QList<PeriodChoice> choices = [] {
        QList<PeriodChoice> offered = PeriodRules::periodChoices();
        offered.removeAll(PeriodChoice::Last7);
        return offered;
    }();
    return choices;
}

QString FiscalReportScreenState::modelLabel(const QString& code) {
    if (code.isEmpty())
        return QStringLiteral("Todos");
    // An empty code means all models. An unknown code is labelled as DocumentModel::Nfe through
    // the value_or fallback.
    return documentModelLabel(documentModelFromCode(code).value_or(DocumentModel::Nfe));
}

QString FiscalReportScreenState::environmentFilterLabel(const QString& code) {
    return code.isEmpty() ? QStringLiteral("Todos") : FiscalReport::environmentLabel(code);
}

const CodeTable<DirectionFilter>& FiscalReportScreenState::directionTable() {
    // One table gives the code, the label and the list for every direction. directions() copies
    // its values once.
    static const CodeTable<DirectionFilter> table{CodeRows<DirectionFilter, kDirectionFilterCount>({
        {DirectionFilter::Both, "both", "Debito e credito"},
        {DirectionFilter::Outgoing, "outgoing", "Saidas/debito"},
        {DirectionFilter::Entries, "entries", "Entradas/credito"},
    })};
    return table;
}

const QList<DirectionFilter>& FiscalReportScreenState::directions() {
    static const QList<DirectionFilter> all = directionTable().values();
    return all;
}

QString FiscalReportScreenState::directionCode(DirectionFilter direction) {
    return directionTable().code(direction);
}

std::optional<DirectionFilter> FiscalReportScreenState::directionFromCode(const QString& code) {
    return directionTable().fromCode(code);
}

QString FiscalReportScreenState::directionLabel(DirectionFilter direction) {
    return directionTable().label(direction);
}

QString FiscalReportScreenState::filtersLabel() const {
    // The text handed to the report builder as its filter line. The search part appears only when
    // the trimmed search is not empty.
    QStringList parts;
    if (m_period.isAll())
        parts.append(QStringLiteral("Periodo: todo periodo"));
    else
        parts.append(
            QStringLiteral("Periodo: %1 a %2").arg(displayDate(m_period.from), displayDate(m_period.to)));
    parts.append(QStringLiteral("Modelo: %1").arg(modelLabel(m_model)));
    parts.append(QStringLiteral("Ambiente: %1").arg(environmentFilterLabel(m_environment)));
    parts.append(QStringLiteral("Movimento: %1").arg(directionLabel(m_direction)));
    const QString search = m_searchText.trimmed();
    if (!search.isEmpty())
        parts.append(QStringLiteral("Busca: %1").arg(search));
    return parts.join(QStringLiteral(" | "));
}

// --- Actions -----------------------------------------------------------------------------------

// --- Report run ---------------------------------------------------------------------------------

// What a run takes once, after the filter is saved, and uses throughout.
struct FiscalReportScreenState::RunInput {
    // Copied when the run starts, so a filter changed while the run waits does not reach its later
    // steps.
    PradelsoCompany company;
    QueryItems query;
    DirectionFilter direction;
    // Fixed at the start and handed to notes->finish in writeReport.
    QString filtersLabel;
    // period.from and period.to also name the saved PDF and go into its history entry.
    FilterPeriod period;
};

struct FiscalReportScreenState::ReportDocuments {
    // The kept rows of both views, merged and then sorted by sortReportRows.
    std::vector<FiscalDocumentRow> rows;
    // Taken from the authorized view when it is read. The entries view fills this only while it is
    // still empty.
    std::vector<FiscalNumberingGroup> numbering;
};

QueryItems FiscalReportScreenState::baseFilters() const {
    // Every item, the period's included, passes through keep. Empty values and the all value are
    // dropped, and a kept value is sent untrimmed. For example, model all and an empty search send
    // neither a model nor a q item.
    const QueryItems all{
        {QStringLiteral("model"), m_model},
        {QStringLiteral("environment"), m_environment},
        {QStringLiteral("q"), m_searchText.trimmed()},
        {QStringLiteral("limit"), QString::number(kListingLimit)},
    };
    QueryItems query;
    auto keep = [&query](const QString& key, const QString& value) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty() && trimmed != kAll)
            query.append({key, value});
    };
    for (const auto& [key, value] : all)
        keep(key, value);
    for (const auto& [key, value] : m_period.queryItems())
        keep(key, value);
    return query;
}

QCoro::Task<void> FiscalReportScreenState::generatePdfReport() {
    // A call while busy returns at once. m_busy is set before the first suspension, so a second
    // click during the save is refused.
    if (m_busy)
        co_return;
    // Two scopes. The open one, following only closing, decides whether this state may be touched
    // at all. The plain one also ends on a company change, after which the run only clears m_busy.
    const AsyncScope open(this, m_generation, AsyncScope::Follow::Open);
    const AsyncScope scope(this, m_generation);
    m_busy = true;  // no second run while the filter is saved
    const Result<void> saved = co_await saveSavedFilters();
    if (!open)
        co_return;
    // A company change during the save ends the run quietly. Only a failed save is shown.
    if (!saved || !scope) {
        m_busy = false;
        emit changed();
        if (!saved)
            co_await m_ui.showError(saved.error());
        co_return;
    }
    // baseFilters and filtersLabel read the filter as it is once the save is done.
    RunInput input{m_company, baseFilters(), m_direction, filtersLabel(), m_period};
    m_progress = 0;
    m_lastPdf.reset();
    m_status = QStringLiteral("Buscando notas autorizadas do periodo...");
    emit changed();

    const Result<void> ran = co_await runReport(std::move(input));
    if (!open)
        co_return;
    // A failure is shown only while the run still belongs to the current company. Otherwise it is
    // dropped, and only m_busy is cleared and notified.
    if (!ran && scope) {
        m_status = QStringLiteral("Falha ao gerar relatorio fiscal.");
        emit changed();
        const AppError error = ran.error();
        co_await m_ui.showError(error);
        // If the state closed while the error dialog was open, nothing more is touched, m_busy
        // included.
        if (!open)
            co_return;
    }
    m_busy = false;
    emit changed();
}

QCoro::Task<Result<FiscalReportScreenState::ReportDocuments>> FiscalReportScreenState::loadReportDocuments(
    RunInput input, AsyncScope scope) {
    ReportDocuments documents;
    const QStringList views = viewsOf(input.direction);
    for (const QString& view : views) {
        Result<FiscalDocumentResult> reply =
            co_await m_client.fiscalDocuments(input.company.id, withStatusView(input.query, view));
        // An ended scope returns the rows gathered so far as a success. runReport checks its own
        // scope first and discards them.
        if (!scope || !reply) {
            if (!reply)
                co_return fail(reply.error());
            co_return documents;
        }
        // A listing cut at the limit would make a report that silently misses documents.
        const qint64 received = reply->items.size();
        // Refused when the server's total exceeds the items received, or when no total is given
        // and the items reach the limit. For example, a total of 6200 with 5000 items fails, a
        // total of 0 with 5000 items fails, and a total of 0 with 4999 items passes.
        if (reply->totalAvailable > received || (reply->totalAvailable <= 0 && received >= kListingLimit)) {
            co_return fail(AppError::validation(
                QStringLiteral("O filtro passa de %1 notas %2. O relatorio nao foi gerado para nao ficar "
                               "incompleto. Reduza o periodo.")
                    .arg(QString::number(kListingLimit), viewWords(view))));
        }
        // With Both, authorized is read first, so its numbering stands. Entries give the numbering
        // only when authorized gave none or was not read.
        if (view == kAuthorized || documents.numbering.empty())
            documents.numbering.assign(reply->numbering.cbegin(), reply->numbering.cend());
        for (const FiscalDocumentRow& row : reply->items) {
            // isReportRow is told whether the row came from the entries view.
            if (FiscalReport::isReportRow(row, view == kEntries))
                documents.rows.push_back(row);
        }
    }
    FiscalReport::sortReportRows(documents.rows);
    co_return documents;
}

QCoro::Task<Result<FiscalReport::XmlBatchMap>> FiscalReportScreenState::loadXmlBatch(
    RunInput input, AsyncScope scope, std::shared_ptr<QStringList> batchWarnings) {
    FiscalReport::XmlBatchMap batch;
    const QStringList views = viewsOf(input.direction);
    const int count = views.size();
    // Each view downloads its own package. A failed download or decode adds a warning and moves
    // on, so the batch may cover one view, both or none. Documents the batch lacks are fetched one
    // by one later.
    for (int index = 0; index < count; ++index) {
        const QString view = views.at(index);
        // The scope holds while this state exists.
        DownloadProgress progress = [this, scope, view, index, count](qint64 received,
                                                                      std::optional<qint64> total) {
            if (!scope)
                return;
            const bool known = total && *total >= 1;
            // Without a total above zero the fraction stays 0, and the bar holds at the view's
            // start. For example, on the second of two views with 3 MB of 6 MB received: (1 + 0.5)
            // / 2 * 0.35 = 0.2625.
            const double fraction = known ? std::clamp(double(received) / double(*total), 0.0, 1.0) : 0.0;
            const QString head = known && received >= *total
                                     ? QStringLiteral("Finalizando pacote recebido")
                                     : QStringLiteral("Baixando ZIP de XMLs %1").arg(viewWords(view));
            const QString bytes = total && *total > 0 ? QStringLiteral("%1 de %2")
                                                            .arg(FiscalReport::bytesLabel(received),
                                                                 FiscalReport::bytesLabel(*total))
                                                      : FiscalReport::bytesLabel(received);
            setStatus(QStringLiteral("%1 - %2").arg(head, bytes),
                      (index + fraction) / count * kPackageProgressShare);
        };
        const auto warning = [&view](const AppError& error) {
            return QStringLiteral(
                       "Pacote de XMLs %1 nao foi baixado em lote. O app usou leitura individual quando "
                       "necessario. %2")
                .arg(viewWords(view), cleanAppError(error));
        };
        // A new stop for each package, kept in m_packageStop so that close or a company change can
        // cancel the running download.
        const auto stop = std::make_shared<RequestStop>();
        m_packageStop = stop;
        Result<DownloadedPackage> zip = co_await m_client.fiscalDocumentsXmlZip(
            input.company.id, withStatusView(input.query, view), progress, {}, stop);
        if (!scope)
            co_return batch;
        // Cleared only when it still holds this download's stop, so a newer stop is not dropped.
        if (m_packageStop == stop)
            m_packageStop.reset();
        // A package that failed, a stalled one too, is read document by document instead.
        if (!zip) {
            batchWarnings->append(warning(zip.error()));
            continue;
        }
        setStatus(QStringLiteral("Descompactando ZIP de XMLs %1...").arg(viewWords(view)));
        co_await nextFrame();  // the screen repaints between steps
        if (!scope)
            co_return batch;
        QFuture<Result<FiscalReport::XmlZipBatch>> decoding =
            QtConcurrent::run(m_pool.get(),
                              // Only the batch keeps the package: its file goes with the batch map.
                              [package = *zip]() mutable {
                                  const DownloadedPackage held = std::move(package);
                                  return FiscalReport::decodeXmlZipFile(held->path(), held);
                              });
        Result<FiscalReport::XmlZipBatch> decoded = co_await decoding;
        if (!scope)
            co_return batch;
        if (!decoded) {
            batchWarnings->append(warning(decoded.error()));
            continue;
        }
        // The item count and the indexed items are taken out before the decoded batch is moved
        // into the map.
        const int items = decoded->itemCount;
        const std::vector<int> indexed = std::move(decoded->indexedItems);
        batch.add(std::move(*decoded));
        // Item j of m read: told for the first, the last and every 25th.
        for (const int j : indexed) {
            // For example, 60 items give a status for j = 0, 25, 50 and 59, shown as 1, 26, 51 and
            // 60 of 60.
            if (j != 0 && j != items - 1 && j % kZipItemStatusEvery != 0)
                continue;
            setStatus(QStringLiteral("Lendo XMLs do ZIP %1/%2 - %3")
                          .arg(QString::number(j + 1), QString::number(items),
                               view == kEntries ? QStringLiteral("entradas") : QStringLiteral("saidas")),
                      (index + (j + 1.0) / items) / count * kPackageProgressShare);
            co_await nextFrame();  // the screen repaints between steps
            if (!scope)
                co_return batch;
        }
    }
    co_return batch;
}

namespace {

// Reads the batch documents of the rows from `start` on, one window of them, off this thread.
// Handed over behind a pointer: awaiting a future copies its result.
using WindowReads = std::shared_ptr<std::vector<FiscalReport::BatchDocumentRead>>;
QFuture<WindowReads> readWindow(std::shared_ptr<const FiscalReport::XmlBatchMap> batch,
                                const std::vector<FiscalDocumentRow>& rows, std::size_t start,
                                std::shared_ptr<QThreadPool> pool) {
    // The last window is shorter: it ends at the row count and never goes past it.
    const std::size_t end = std::min(rows.size(), start + kReadWindow);
    // The rows are copied into the task. The outer task runs on the shared worker pool and hands
    // the state's own pool to readBatchDocuments.
    std::vector<FiscalDocumentRow> window(rows.begin() + static_cast<std::ptrdiff_t>(start),
                                          rows.begin() + static_cast<std::ptrdiff_t>(end));
    return QtConcurrent::run(workerPool(),
                             [batch = std::move(batch), window = std::move(window), pool = std::move(pool)] {
                                 return std::make_shared<std::vector<FiscalReport::BatchDocumentRead>>(
                                     FiscalReport::readBatchDocuments(*batch, window, pool.get()));
                             });
}

}  // namespace

// The report data, the PDF bytes and the saved file's path, all produced on a worker by
// writeReport.
struct FiscalReportScreenState::WrittenReport {
    FiscalReport::FiscalReportData data;
    QByteArray bytes;
    QString path;
};

// The builder holding each note read, and the issues. runReport refuses the report if there is any
// issue.
struct FiscalReportScreenState::ReadNotes {
    std::shared_ptr<FiscalReport::FiscalReportBuilder> notes;
    QList<XmlAnalysisIssue> issues;
};

Result<FiscalReportScreenState::WrittenReport> FiscalReportScreenState::writeReport(
    QString filtersLabel, std::shared_ptr<FiscalReport::FiscalReportBuilder> notes,
    std::vector<FiscalNumberingGroup> numbering, PradelsoCompany company, QDate dateFrom, QDate dateTo,
    QDateTime generatedAt, QString dataFolder) {
    // Runs on a worker using only its arguments. It finishes the builder, builds the PDF and saves
    // it, in that order, and returns the first failure.
    WrittenReport written{
        notes->finish(std::move(filtersLabel), std::move(numbering), {}, generatedAt), {}, {}};
    Result<QByteArray> bytes = FiscalReport::buildPdf(written.data, company);
    if (!bytes)
        return fail(bytes.error());
    written.bytes = std::move(*bytes);
    // The file name comes from saveReportPdf, using the company document and the period's dates.
    Result<QString> path =
        FiscalReport::saveReportPdf(written.bytes, dataFolder, company.document, dateFrom, dateTo);
    if (!path)
        return fail(path.error());
    written.path = std::move(*path);
    return written;
}

// Each step answers after checking its scope; a step that ends because the scope did hands
// back what it has, and the run stops without effect.
QCoro::Task<Result<void>> FiscalReportScreenState::runReport(RunInput input) {
    const AsyncScope scope(this, m_generation);
    Result<ReportDocuments> documents = co_await loadReportDocuments(input, scope);
    // An ended scope is a success with no effect: the caller tests its own scope before reporting
    // anything.
    if (!scope)
        co_return Result<void>{};
    if (!documents)
        co_return fail(documents.error());
    // With no rows, the old report is dropped and its version moved before the info dialog. The
    // run ends as a success with no PDF.
    if (documents->rows.empty()) {
        const QString none = QStringLiteral("Nenhuma nota autorizada ou entrada encontrada no filtro.");
        m_report.reset();
        ++m_reportVersion;
        setStatus(none);
        co_await m_ui.showInfo(none, QStringLiteral("Relatorio fiscal"));
        co_return Result<void>{};
    }
    // Issues from an earlier run are cleared before this run reads anything.
    m_issues.clear();
    setStatus(QStringLiteral("Baixando XMLs em lote..."));
    auto batchWarnings = std::make_shared<QStringList>();
    Result<FiscalReport::XmlBatchMap> loaded = co_await loadXmlBatch(input, scope, batchWarnings);
    if (!scope)
        co_return Result<void>{};
    if (!loaded)
        co_return fail(loaded.error());
    // Made const and shared, so each window's read task can hold the batch while the loop moves
    // on.
    auto batch = std::make_shared<const FiscalReport::XmlBatchMap>(std::move(*loaded));
    setStatus(QStringLiteral("XMLs baixados em lote: %1. Processando local...").arg(batch->size()));

    Result<ReadNotes> read = co_await readReportNotes(input, std::move(documents->rows), batch, scope);
    if (!scope)
        co_return Result<void>{};
    if (!read)
        co_return fail(read.error());
    // Any unreadable XML stops the run. The issues are stored and shown, and the run ends in a
    // validation failure.
    if (!read->issues.isEmpty())
        co_return co_await refuseIncompleteReport(read->issues, scope);

    // The same clock as today(), so an injected clock also stamps the report.
    const QDateTime generatedAt = m_services.now ? m_services.now() : QDateTime::currentDateTime();
    // writeReport gets copies of everything it needs. The data folder is resolved here, on this
    // thread, before the task starts.
    QFuture<Result<WrittenReport>> writing =
        QtConcurrent::run(workerPool(), &FiscalReportScreenState::writeReport, input.filtersLabel,
                          read->notes, std::move(documents->numbering), input.company, input.period.from,
                          input.period.to, generatedAt, dataFolder());
    Result<WrittenReport> written = co_await writing;
    if (!scope)
        co_return Result<void>{};
    if (!written)
        co_return fail(written.error());
    const Result<qint64> history =
        co_await saveReportHistory(input, written->data, written->path, written->bytes, scope);
    if (!scope)
        co_return Result<void>{};
    if (!history) {
        // The PDF is on the disk already: the message says where, not only what failed.
        AppError failure = history.error();
        failure.message +=
            QStringLiteral("\n\nO PDF do relatorio foi salvo, sem entrar no historico, em:\n%1")
                .arg(QDir::toNativeSeparators(written->path));
        co_return fail(failure);
    }

    // The report, its version and the last PDF are set only after the history entry is written.
    m_report = written->data;
    ++m_reportVersion;
    m_lastPdf = GeneratedFiscalPdf{written->path, written->bytes};
    // Without warnings, the status names the file. With warnings, a dialog lists each view's
    // reason after the status is set.
    if (batchWarnings->isEmpty()) {
        setStatus(QStringLiteral("Relatorio gerado. Use Abrir PDF para visualizar: %1")
                      .arg(QDir::toNativeSeparators(written->path)));
        co_return Result<void>{};
    }
    setStatus(
        QStringLiteral("Relatorio gerado. Use Abrir PDF para visualizar. XML em lote indisponivel; usado "
                       "fallback individual."));
    co_await m_ui.showWarning(
        QStringLiteral("O servidor nao entregou o pacote ZIP de XMLs. O relatorio foi gerado "
                       "usando a leitura individual dos XMLs disponiveis.\n\n%1")
            .arg(batchWarnings->join(QLatin1Char('\n'))),
        QStringLiteral("XML em lote"));
    co_return Result<void>{};
}

QCoro::Task<Result<FiscalReportScreenState::ReadNotes>> FiscalReportScreenState::readReportNotes(
    RunInput input, std::vector<FiscalDocumentRow> rows,
    std::shared_ptr<const FiscalReport::XmlBatchMap> batch, AsyncScope scope) {
    const std::size_t total = rows.size();
    // Notes are added up as they are read, in report order; each keeps only its own figures.
    ReadNotes read{std::make_shared<FiscalReport::FiscalReportBuilder>(), {}};
    read.notes->reserve(total);
    std::shared_ptr<QThreadPool> pool = m_pool;
    // The next window is read on the workers while this one's notes are added up here.
    QFuture<WindowReads> reading = readWindow(batch, rows, 0, pool);
    for (std::size_t start = 0; start < total; start += kReadWindow) {
        const std::size_t end = std::min(total, start + kReadWindow);
        const WindowReads reads = co_await reading;
        if (!scope)
            co_return read;
        if (end < total)
            reading = readWindow(batch, rows, end, pool);
        for (std::size_t i = start; i < end; ++i) {
            const FiscalDocumentRow& row = rows[i];
            // For example, 40 rows show a status for i = 0, 15, 30 and 39. Progress here runs from
            // the row share up to 1.0, past the packages' 0.35 share.
            if (i == 0 || i == total - 1 || i % kDocumentStatusEvery == 0) {
                setStatus(QStringLiteral("Processando XML local %1/%2 - %3")
                              .arg(QString::number(i + 1), QString::number(total), row.seriesNumber),
                          double(i + 1) / double(total));
                co_await nextFrame();  // the screen repaints between steps
                if (!scope)
                    co_return read;
            }
            // A row without XML becomes an issue with no read tried. Its slot in the window is
            // left unused.
            if (!row.hasXml) {
                read.issues.append(XmlAnalysisIssue::fromFiscalDocument(
                    input.company, row, QStringLiteral("A API informou que nao existe XML disponivel."),
                    false, {}));
                continue;
            }
            // A window's reads are indexed from its start, so row i is entry i - start.
            FiscalReport::BatchDocumentRead& document = (*reads)[i - start];
            // A document missing from the batch is fetched on its own, and its metrics are parsed
            // on the state's pool.
            if (!document.found()) {
                Result<DocumentXmlPayload> payload =
                    co_await m_client.fiscalDocumentXml(input.company.id, row.uid);
                if (!scope)
                    co_return read;
                if (!payload) {
                    if (stalled(payload.error()))
                        co_return fail(payload.error());
                    // Nothing arrived: no repair was tried.
                    read.issues.append(XmlAnalysisIssue::fromFiscalDocument(
                        input.company, row, cleanAppError(payload.error()), false, {}));
                    continue;
                }
                const QString xml = payload->xml;
                QFuture<Result<FiscalReport::FiscalXmlMetrics>> parsing = QtConcurrent::run(
                    pool.get(), [xml, row] { return FiscalReport::parseXmlMetrics(xml, row); });
                document.metrics = co_await parsing;
                if (!scope)
                    co_return read;
                // A failed parse keeps the XML text, so the issue below can carry it.
                if (!*document.metrics)
                    document.text = xml;
            }
            Result<FiscalReport::FiscalXmlMetrics>& metrics = *document.metrics;
            if (!metrics) {
                // Passes true together with the document's text, where a row with no XML or a
                // failed fetch passes false and no text.
                read.issues.append(XmlAnalysisIssue::fromFiscalDocument(
                    input.company, row, cleanAppError(metrics.error()), true, document.text));
                continue;
            }
            read.notes->add(FiscalReport::FiscalReportNote::fromMetrics(row, std::move(*metrics)), false);
        }
    }
    co_return read;
}

QCoro::Task<Result<void>> FiscalReportScreenState::refuseIncompleteReport(QList<XmlAnalysisIssue> issues,
                                                                          AsyncScope scope) {
    // The issues are kept on the state first, even when the database is missing or storing them
    // then fails.
    m_issues = issues;
    if (!m_services.database)
        co_return fail(AppError::storage(QStringLiteral("Banco de dados local indisponivel.")));
    LocalDatabase* database = m_services.database;
    const Result<void> stored = co_await saveXmlAnalysisIssues(*database, issues);
    if (!scope)
        co_return Result<void>{};
    // A failed store becomes the run's error, and the issue dialog is not shown.
    if (!stored)
        co_return stored;
    emit changed();
    co_await m_ui.showXmlIssues(issues);
    // After the dialog the run always fails, with the issue count in the message.
    co_return fail(AppError::validation(
        QStringLiteral(
            "%1 XML(s) do filtro apresentaram problema de leitura. O relatorio nao foi gerado para "
            "nao ficar incompleto.")
            .arg(issues.size())));
}

QCoro::Task<Result<qint64>> FiscalReportScreenState::saveReportHistory(RunInput input,
                                                                       FiscalReport::FiscalReportData data,
                                                                       QString path, QByteArray bytes,
                                                                       AsyncScope scope) {
    if (!m_services.database)
        co_return fail(AppError::storage(QStringLiteral("Banco de dados local indisponivel.")));
    LocalDatabase* database = m_services.database;
    auto connection = co_await database->database();
    // An ended scope returns 0 as a success. The caller checks its scope before using the value.
    if (!scope)
        co_return qint64(0);
    if (!connection)
        co_return fail(connection.error());
    std::shared_ptr<SqliteConnection> handle = *connection;
    // Only the file name of the saved path is stored, together with the company and the period.
    FiscalReport::ReportHistoryEntry entry{input.company, input.period.choice, input.period.from,
                                           input.period.to, QFileInfo(path).fileName()};
    co_return co_await FiscalReport::saveReportHistory(handle, std::move(data), std::move(entry),
                                                       std::move(bytes));
}

QString FiscalReportScreenState::dataFolder() const {
    return m_services.dataDirectory ? m_services.dataDirectory() : LocalDatabase::dataDirectoryPath();
}

QString FiscalReportScreenState::reportTitle() const {
    return QStringLiteral("Relatorio fiscal - %1").arg(m_company.name);
}

QCoro::Task<Result<void>> FiscalReportScreenState::openPdfViewer(QByteArray bytes, QString filename,
                                                                 QString title) {
    const AsyncScope scope(this, m_generation, AsyncScope::Follow::Open);
    // The viewer file is written first. The dialog opens only while the state is still open.
    const Result<QString> pdfPath =
        PdfViewer::writeViewerPdf(dataFolder(), bytes, filename, QStringLiteral("arquivo.pdf"));
    if (!pdfPath)
        co_return fail(pdfPath.error());
    if (!scope)
        co_return Result<void>{};
    co_await m_ui.showPdfViewer(title, *pdfPath);
    co_return Result<void>{};
}

QCoro::Task<void> FiscalReportScreenState::openLastGeneratedPdf() {
    if (!m_lastPdf)
        co_return;
    const AsyncScope scope(this, m_generation, AsyncScope::Follow::Open);
    // Copied before awaiting, since a filter change during the viewer write resets m_lastPdf.
    const GeneratedFiscalPdf pdf = *m_lastPdf;
    const Result<void> shown =
        co_await openPdfViewer(pdf.bytes, QFileInfo(pdf.path).fileName(), reportTitle());
    if (!shown && scope)
        co_await m_ui.showError(shown.error());
}

QCoro::Task<void> FiscalReportScreenState::showReportHistory() {
    // A plain scope: a company change at any await ends it, so no list or PDF of the old company
    // is shown.
    const AsyncScope scope(this, m_generation);
    // The id and the title are taken before the first await, so they stay those of the company the
    // list is for.
    const qint64 companyId = m_company.id;
    const QString title = reportTitle();
    std::optional<AppError> failure;
    // Without a database the history does nothing and shows nothing, whereas a run fails in that
    // case.
    if (!m_services.database)
        co_return;
    LocalDatabase* database = m_services.database;
    auto connection = co_await database->database();
    if (!scope)
        co_return;
    if (!connection) {
        co_await m_ui.showError(connection.error());
        co_return;
    }
    std::shared_ptr<SqliteConnection> handle = *connection;
    Result<QList<FiscalReport::SavedFiscalReport>> reports =
        co_await FiscalReport::listReportHistory(handle, companyId);
    if (!scope)
        co_return;
    if (!reports) {
        co_await m_ui.showError(reports.error());
        co_return;
    }
    if (reports->isEmpty()) {
        co_await m_ui.showInfo(QStringLiteral("Ainda nao existe relatorio fiscal salvo para esta empresa."),
                               QStringLiteral("Historico de relatorios"));
        co_return;
    }
    const QList<FiscalReport::SavedFiscalReport> listed = *reports;
    const std::optional<int> chosen = co_await m_ui.chooseReport(listed);
    // A cancelled choice or an index outside the list ends quietly.
    if (!scope || !chosen || *chosen < 0 || *chosen >= listed.size())
        co_return;
    const FiscalReport::SavedFiscalReport report = listed.at(*chosen);
    // The PDF is read from the history store by the report's id, not from the file on disk.
    Result<QByteArray> pdf = co_await FiscalReport::readReportPdf(handle, report.id);
    if (!scope)
        co_return;
    if (!pdf) {
        co_await m_ui.showError(pdf.error());
        co_return;
    }
    const Result<void> shown = co_await openPdfViewer(*pdf, report.filename, title);
    if (!shown && scope)
        co_await m_ui.showError(shown.error());
}
