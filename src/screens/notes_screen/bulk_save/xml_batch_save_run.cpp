/*
 * Runs one bulk XML save without widgets and feeds a BatchFiscalProgress that the dialog draws
 * through frame(). The constructor fixes the target path, the output and the naming from the
 * setup. run() then opens the output on a worker and fetches packages: the whole filter as one, or
 * a selection in chunks from packageChunks. A failed package falls back to saveIndividually, one
 * request per document. While a package is unpacked, the worker pushes Started, Saved and Failed
 * events into a shared queue, and a 40 ms timer drains them onto the rows through applyEvents.
 * Each coroutine holds an AsyncScope and stops touching members when the run is destroyed during
 * an await. finishRun writes the ZIP for the compact format and stores the result before finishing
 * the progress.
 */
#include "screens/notes_screen/bulk_save/xml_batch_save_run.h"

#include <QCoroFuture>
#include <QDir>
#include <QSignalBlocker>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

#include "fiscal_report/fiscal_report_text.h"
#include "models/calendar_dates.h"
#include "platform/clean_app_error.h"
#include "platform/windows_file_names.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/async_scope.h"
#include "screens/notes_screen/bulk_save/xml_batch_output.h"
#include "screens/notes_screen/download_names.h"
#include "screens/notes_screen/notes_filter.h"

namespace {

// Byte labels for download progress and for the received package's size, both in this one style.
constexpr auto kSizeStyle = FiscalReport::ByteSizeStyle::OneDecimalUpToMegabytes;
// How often the worker's saved and failed documents reach the rows.
constexpr int kEventDrainMs = 40;
// The progress dialog's height when it shows the whole filter's ZIP panel.
constexpr int kZipPanelFrameHeight = 260;

}  // namespace

// The Portuguese label shown under each row. The trailing empty return is reached only for a value
// outside the enum.
QString XmlBatchSaveRun::rowStateLabel(XmlSaveRowState state) {
    switch (state) {
        case XmlSaveRowState::Waiting:
            return QStringLiteral("Aguardando");
        case XmlSaveRowState::WaitingForZip:
            return QStringLiteral("Aguardando ZIP");
        case XmlSaveRowState::DownloadingZip:
            return QStringLiteral("Baixando ZIP");
        case XmlSaveRowState::ZipReceived:
            return QStringLiteral("ZIP recebido");
        case XmlSaveRowState::Unpacking:
            return QStringLiteral("Descompactando");
        case XmlSaveRowState::Downloading:
            return QStringLiteral("Baixando");
        case XmlSaveRowState::Saved:
            return QStringLiteral("Salva");
        case XmlSaveRowState::Skipped:
            return QStringLiteral("Ignorada");
        case XmlSaveRowState::Failed:
            return QStringLiteral("Falhou");
    }
    return {};
}

// All five package states fall through the break to Waiting. A row only shows Working while it is
// fetched on its own.
BatchRowState XmlBatchSaveRun::rowProgressState(XmlSaveRowState state) {
    switch (state) {
        case XmlSaveRowState::Waiting:
        case XmlSaveRowState::WaitingForZip:
        case XmlSaveRowState::DownloadingZip:
        case XmlSaveRowState::ZipReceived:
        case XmlSaveRowState::Unpacking:
            break;
        case XmlSaveRowState::Downloading:
            return BatchRowState::Working;
        case XmlSaveRowState::Saved:
            return BatchRowState::Done;
        case XmlSaveRowState::Skipped:
            return BatchRowState::Skipped;
        case XmlSaveRowState::Failed:
            return BatchRowState::Failed;
    }
    return BatchRowState::Waiting;
}

XmlBatchSaveRun::XmlBatchSaveRun(PradelsoApiClient& client, XmlBatchSaveSetup setup, QObject* parent)
    : QObject(parent), m_client(client), m_setup(std::move(setup)) {
    // The frame callback captures this, which is why the destructor deletes the progress before
    // any field goes.
    BatchProgressVariant variant;
    variant.runningTitle = QStringLiteral("Salvando XMLs");
    variant.finishedTitle = variant.runningTitle;
    variant.headerIcon = MaterialIcon::FolderCopy;
    variant.frame = [this](const BatchFiscalProgress&) { return frame(); };
    m_progress = new BatchFiscalProgress(m_setup.documents, std::move(variant), this);

    const int count = static_cast<int>(m_setup.documents.size());
    // One state per document, by the same index as m_setup.documents. showRow, recordSaved and
    // failDocument keep it in step with the progress list.
    m_rowStates = QList<XmlSaveRowState>(count, XmlSaveRowState::Waiting);
    if (m_setup.allOfFilter) {
        m_phase = QStringLiteral("Solicitando o pacote completo ao servidor...");
        m_phaseDetail = QStringLiteral("%1 XML(s) encontrados no filtro.").arg(count);
    } else {
        m_phase = QStringLiteral("Preparando o pacote de XMLs...");
    }
    // QHash::insert overwrites, so a uid that appears twice maps to its last position. savePackage
    // relies on this to count such a document once.
    for (int i = 0; i < count; ++i)
        m_uidIndex.insert(m_setup.documents.at(i).uid, i);

    const bool automatic = m_setup.options.destination == XmlBatchDestination::automatic;
    // Compact writes the ZIP into this base folder. Loose writes into a company subfolder of it.
    const QString base = automatic ? m_setup.automaticFolder : m_setup.options.folderPath;
    const QString company = DownloadNames::companyFolderName(m_setup.company);
    QString zipPath;
    if (m_setup.options.format == XmlBatchFormat::compact) {
        // The company's folder name is safe already; a long one is cut, the day kept.
        const QString day = QLatin1Char('-') + apiDate(m_setup.today) + QStringLiteral(".zip");
        const QString name = fitNameBytes(QStringLiteral("XMLs-") + company + day, day.size());
        zipPath = QDir(base).filePath(name);
        m_targetPath = QDir::toNativeSeparators(zipPath);
        // Only an automatic destination gets a folder to open. The empty string marks a folder the
        // user chose.
        m_openFolderPath = automatic ? QDir::toNativeSeparators(base) : QString();
    } else {
        m_targetPath = QDir::toNativeSeparators(QDir(base).filePath(company));
        m_openFolderPath = automatic ? m_targetPath : QString();
    }
    // The naming lambda captures copies of the company and the day rather than this, so it needs
    // nothing from the run.
    const PradelsoCompany fixedCompany = m_setup.company;
    const QDate today = m_setup.today;
    XmlBatchNaming naming = [fixedCompany, today](const FiscalDocumentRow& row,
                                                  const DocumentXmlPayload& payload) {
        return DownloadNames::xmlBatchRelativePath(fixedCompany, row, payload, today);
    };
    // Shared pointers let the worker lambdas copy the output and the queue and keep them alive
    // while they run.
    m_output = std::make_shared<XmlBatchOutput>(m_setup.options.format, base, zipPath, std::move(naming));
    m_events = std::make_shared<XmlBatchEventQueue>();
    // Not started here: savePackage starts it just before unpacking and stops it right after.
    m_drain = new QTimer(this);
    m_drain->setInterval(kEventDrainMs);
    connect(m_drain, &QTimer::timeout, this, &XmlBatchSaveRun::applyEvents);
}

XmlBatchSaveRun::~XmlBatchSaveRun() {
    // The progress reads this run's fields for its frame: it goes first.
    delete m_progress;
}

// The header turns amber as soon as any failure is counted, even mid-run.
BatchProgressFrame XmlBatchSaveRun::frame() const {
    BatchProgressFrame frame;
    const BatchFiscalProgress& p = *m_progress;
    const bool finished = p.finished();
    frame.title = QStringLiteral("Salvando XMLs");
    if (p.failed() == 0) {
        frame.headerIcon = MaterialIcon::FolderCopy;
        frame.headerColour = BatchProgressColours::teal();
    } else {
        frame.headerIcon = MaterialIcon::WarningAmber;
        frame.headerColour = BatchProgressColours::amber();
    }
    const int count = p.documentCount();
    // While running, a selection shows processed over count (3 of 12 gives 0.25). The whole filter
    // leaves progress unset, since one package gives no per-document share.
    if (finished)
        frame.progress = 1.0;
    else if (!m_setup.allOfFilter)
        frame.progress = count > 0 ? double(p.processed()) / count : 0.0;
    // Skipped comes from m_skipped, not from the progress's counters.
    const QString finishedText = QStringLiteral("%1 salvo(s), %2 ignorado(s), %3 falha(s).")
                                     .arg(p.succeeded())
                                     .arg(m_skipped)
                                     .arg(p.failed());
    if (finished)
        frame.summary = finishedText;
    else if (m_setup.allOfFilter)
        frame.summary = m_phase;
    else
        frame.summary = QStringLiteral("%1 de %2 documento(s).").arg(p.processed()).arg(count);
    frame.pathLine = m_targetPath;
    // Only the whole filter gets the ZIP panel. Its note switches once m_fetchedOneByOne is set,
    // and its tense follows finished.
    if (m_setup.allOfFilter) {
        BatchProgressPanel panel;
        const bool warn = finished && p.failed() > 0;
        panel.icon = warn ? MaterialIcon::WarningAmber : MaterialIcon::Archive;
        panel.colour = warn ? BatchProgressColours::amber() : BatchProgressColours::teal();
        panel.heading = finished ? finishedText : m_phase;
        panel.detail = m_phaseDetail;
        if (!m_fetchedOneByOne)
            panel.note = QStringLiteral("O download e feito em um unico ZIP; nao e uma requisicao por nota.");
        else if (finished)
            panel.note = QStringLiteral("O ZIP falhou; os XMLs foram baixados com uma requisicao por nota.");
        else
            panel.note = QStringLiteral("O ZIP falhou; os XMLs sao baixados com uma requisicao por nota.");
        frame.panel = panel;
        frame.height = kZipPanelFrameHeight;
    }
    return frame;
}

// base is the encoded query without ids: the other filters, one byte for the joining separator
// when there are any, and an empty "document_ids" item. Example: base 100, ids of 30 bytes and a
// 3-byte separator give 130 + 33 per extra id, so 121 ids fit in 4096 (4090) and the 122nd (4123)
// starts a new chunk.
QList<QList<int>> XmlBatchSaveRun::packageChunks(const QueryItems& filters,
                                                 const QList<FiscalDocumentRow>& documents) {
    // The ids replace any "document_ids" of the filters, as the request is built.
    QueryItems others = filters;
    others.removeIf([](const auto& item) { return item.first == QLatin1String("document_ids"); });
    const qsizetype base = encodeQuery(others).size() + (others.isEmpty() ? 0 : 1) +
                           encodeQuery({{QStringLiteral("document_ids"), QString()}}).size();
    const qsizetype separator = encodeUriComponent(QStringLiteral(",")).size();
    QList<QList<int>> chunks;
    QList<int> chunk;
    qsizetype length = base;
    for (int i = 0; i < documents.size(); ++i) {
        const qsizetype id = encodeUriComponent(documents.at(i).uid).size();
        const qsizetype grown = length + (chunk.isEmpty() ? 0 : separator) + id;
        // A chunk is closed only when it already holds something, so an id that alone exceeds the
        // limit still goes, in a chunk of its own.
        if (!chunk.isEmpty() && (grown > kMaxQueryBytes || chunk.size() >= kChunkSize)) {
            chunks.append(std::exchange(chunk, {}));
            length = base;
        }
        // After a flush the chunk is empty, so the new chunk's first id is added without a
        // separator on top of the reset base.
        length += (chunk.isEmpty() ? 0 : separator) + id;
        chunk.append(i);
    }
    if (!chunk.isEmpty())
        chunks.append(chunk);
    return chunks;
}

void XmlBatchSaveRun::setPhase(QString phase, QString detail) {
    m_phase = std::move(phase);
    m_phaseDetail = std::move(detail);
    // Each phase change redraws the frame through the progress.
    m_progress->notifyChanged();
}

// Steps in order: open the output, mark every row WaitingForZip, fetch each package, fall back per
// document where one fails, then finishRun.
QCoro::Task<void> XmlBatchSaveRun::run() {
    const AsyncScope alive(this);
    m_progress->markStarted();
    const int count = m_progress->documentCount();

    // The folder (and the ZIP's name) first: nothing can be saved without them.
    std::shared_ptr<XmlBatchOutput> output = m_output;
    // The lambda holds its own copy of the shared output, not the member.
    QFuture<Result<void>> opening = QtConcurrent::run(workerPool(), [output] { return output->open(); });
    const Result<void> opened = co_await opening;
    // The run was destroyed during the await: nothing of it may be touched.
    if (!alive)
        co_return;
    // A failed open counts as one failure, not one per document, and is shown on the first row.
    // finishRun still runs so that the result is set and the progress finished.
    if (!opened) {
        const QString text = cleanAppError(opened.error());
        m_progress->addCounts({.failed = 1});
        if (count > 0)
            showRow(0, m_rowStates.at(0), text);
        setPhase(QStringLiteral("Nao foi possivel salvar os XMLs."), text);
        co_await finishRun();
        co_return;
    }
    // The open can settle on another ZIP name than the one the constructor showed.
    if (m_setup.options.format == XmlBatchFormat::compact)
        m_targetPath = QDir::toNativeSeparators(m_output->zipPath());

    m_progress->setCurrentIndex(count > 0 ? 0 : -1);
    m_rowStates.fill(XmlSaveRowState::WaitingForZip);
    // Every row gets the same state and label, with its series number as the detail.
    m_progress->model().setAll(rowProgressState(XmlSaveRowState::WaitingForZip),
                               rowStateLabel(XmlSaveRowState::WaitingForZip),
                               [](const FiscalDocumentRow& row) { return row.seriesNumber; });
    setPhase(QStringLiteral("Servidor montando o ZIP completo..."),
             QStringLiteral("%1 XML(s) no filtro. Uma unica requisicao em andamento.").arg(count));

    QList<int> all;
    for (int i = 0; i < count; ++i)
        all.append(i);
    // The whole filter comes in one package, without ids; a selection in chunks of ids, one
    // request after another, so that no address grows past what servers accept (see
    // packageChunks). A package that fails is fetched document by document.
    QList<QList<int>> packages;
    if (m_setup.allOfFilter)
        packages.append(all);
    else
        packages = packageChunks(m_setup.filters, m_setup.documents);
    for (const QList<int>& chunk : packages) {
        // Cancel is checked between packages. Chunks not yet requested are left as they are.
        if (m_progress->cancelRequested())
            break;
        const Result<void> saved = co_await savePackage(chunk, !m_setup.allOfFilter);
        if (!alive)
            co_return;
        if (saved)
            continue;
        const AppError& failure = saved.error();
        // Only the whole filter stops here on a cancel. A cancelled selection chunk goes on to
        // saveIndividually, which breaks before its first document, so its rows are reset to
        // Waiting.
        if (m_setup.allOfFilter && m_progress->cancelRequested()) {
            // Cancelled while the package came: nothing is fetched on its own.
            const QString text = cleanAppError(failure);
            m_progress->addCounts({.failed = 1});
            m_progress->setCurrentIndex(-1);
            if (count > 0)
                showRow(0, m_rowStates.at(0), text);
            setPhase(QStringLiteral("Nao foi possivel concluir o pacote ZIP."), text);
            break;
        }
        const QString unavailable = QStringLiteral("ZIP indisponivel: %1").arg(cleanAppError(failure));
        // Every row of the chunk is reset to a blank Waiting, then the first shows why the ZIP was
        // not used.
        for (const int i : chunk)
            showRow(i, XmlSaveRowState::Waiting, QString());
        showRow(chunk.first(), XmlSaveRowState::Waiting, unavailable);
        m_progress->setCurrentIndex(-1);
        // Switches the panel's note to the one-request-per-document text.
        m_fetchedOneByOne = true;
        if (m_setup.allOfFilter)
            setPhase(unavailable, QStringLiteral("0 de %1 documento(s).").arg(count));
        co_await saveIndividually(chunk);
        if (!alive)
            co_return;
        // What the fetching did, beside the finished figures.
        if (m_setup.allOfFilter)
            setPhase(m_phase, QStringLiteral("%1 de %2 documento(s) processado(s).")
                                  .arg(m_progress->processed())
                                  .arg(m_progress->documentCount()));
    }
    co_await finishRun();
}

QCoro::Task<Result<DownloadedPackage>> XmlBatchSaveRun::requestPackage(QList<QString> ids, int first) {
    const AsyncScope alive(this);
    // Progress reports that arrive after the run is gone are dropped.
    DownloadProgress report = [this, alive, first](qint64 received, std::optional<qint64> total) {
        if (alive)
            downloadProgress(first, received, total);
    };
    // The whole filter asks with the maximum limit. A selection keeps the screen's limit and sends
    // its ids.
    const QueryItems filters = m_setup.allOfFilter
                                   ? NotesFilter::withLimit(m_setup.filters, NotesFilter::kLimitMax)
                                   : m_setup.filters;
    const qint64 companyId = m_setup.companyId;
    Result<DownloadedPackage> package;
    // Received documents and the company's own use different endpoints, which take the ids and the
    // filters in a different order.
    if (m_setup.received)
        package = co_await m_client.dfeDocumentsXmlZip(companyId, ids, filters, report);
    else
        package = co_await m_client.fiscalDocumentsXmlZip(companyId, filters, report, ids);
    co_return std::move(package);
}

void XmlBatchSaveRun::downloadProgress(int first, qint64 received, std::optional<qint64> total) {
    // A total below 1 counts as unknown, and then only the received size is shown. With a total of
    // 10 bytes, 10 received marks ZipReceived; 3 received stays DownloadingZip with both sizes.
    const bool known = total && *total >= 1;
    const bool complete = known && received >= *total;
    // first is -1 only for an empty whole filter, and then there are no rows, so no row is
    // touched.
    const bool any = m_progress->documentCount() > 0;
    m_progress->setCurrentIndex(any ? first : -1);
    const QString detail = known ? QStringLiteral("%1 de %2")
                                       .arg(FiscalReport::bytesLabel(received, kSizeStyle),
                                            FiscalReport::bytesLabel(*total, kSizeStyle))
                                 : FiscalReport::bytesLabel(received, kSizeStyle);
    if (any)
        showRow(first, complete ? XmlSaveRowState::ZipReceived : XmlSaveRowState::DownloadingZip, detail);
    setPhase(complete ? QStringLiteral("ZIP recebido. Preparando os arquivos...")
                      : QStringLiteral("Baixando o ZIP do servidor..."),
             detail);
}

QCoro::Task<Result<void>> XmlBatchSaveRun::savePackage(QList<int> indexes, bool withIds) {
    const AsyncScope alive(this);
    QList<QString> ids;
    // For the whole filter no ids are sent: the server packs what the filters match.
    if (withIds) {
        for (const int i : indexes)
            ids.append(m_setup.documents.at(i).uid);
    }
    const int first = indexes.isEmpty() ? -1 : indexes.first();
    Result<DownloadedPackage> package = co_await requestPackage(ids, first);
    // Failures are copied into a local before co_return (GCC 12 miscompiles returning a
    // part of a frame variable).
    Result<void> saved;
    // saved is still a success here, but the caller's own alive check returns first.
    if (!alive)
        co_return saved;
    if (!package) {
        saved = fail(package.error());
        co_return saved;
    }
    // A cancel during the download fails the package before anything is unpacked.
    if (m_progress->cancelRequested()) {
        saved = fail(AppError::cancelled(QStringLiteral("Operacao cancelada.")));
        co_return saved;
    }
    setPhase(QStringLiteral("Conferindo o pacote recebido..."),
             QStringLiteral("%1 recebidos.").arg(FiscalReport::bytesLabel((*package)->size(), kSizeStyle)));

    std::shared_ptr<XmlBatchOutput> output = m_output;
    std::shared_ptr<XmlBatchEventQueue> events = m_events;
    std::shared_ptr<const std::atomic<bool>> cancel = m_progress->cancelFlag();
    // Only this package's own documents count: an item for a document of another chunk is
    // not this package's to save (and would be counted twice).
    QHash<QString, int> uidIndex;
    // Example: a uid at positions 3 and 7 maps to 7, so in a chunk holding both, only position 7
    // takes the package's item.
    if (withIds) {
        for (const int i : indexes) {
            const QString& uid = m_setup.documents.at(i).uid;
            if (m_uidIndex.value(uid, -1) == i)
                uidIndex.insert(uid, i);
        }
    } else {
        uidIndex = m_uidIndex;
    }
    // The worker gets its own copy of the rows rather than reaching into the run.
    const QList<FiscalDocumentRow> documents = m_setup.documents;
    // Only the worker holds the package from here: its file goes when the worker is done.
    DownloadedPackage downloaded = std::move(*package);
    // Started before the worker so the rows update during the unpacking, not only at the end.
    m_drain->start();
    QFuture<XmlPackageOutcome> unpacking = QtConcurrent::run(
        workerPool(),
        [downloaded = std::move(downloaded), uidIndex, documents, output, cancel, events]() mutable {
            // Let go of the package before the result is delivered: its file is gone by then.
            const DownloadedPackage held = std::move(downloaded);
            return unpackXmlPackage(
                ZipReader::openFile(held->path(), ZipReader::kDefaultEntrySizeLimit, held), uidIndex,
                documents, *output, *cancel, *events);
        });
    const XmlPackageOutcome outcome = co_await unpacking;
    if (!alive)
        co_return saved;
    // The last drain after the timer stops picks up events queued after its final tick, before
    // missing documents are judged.
    m_drain->stop();
    applyEvents();
    // A package-level error becomes the result, and run() then falls back per document for this
    // chunk.
    if (outcome.packageError) {
        saved = fail(*outcome.packageError);
        co_return saved;
    }
    // After a cancel the documents not reached keep their status and are not counted.
    if (!outcome.cancelled && !m_progress->cancelRequested()) {
        for (const int i : indexes) {
            if (!outcome.returnedUids.contains(m_setup.documents.at(i).uid))
                failDocument(i, QStringLiteral("Documento nao retornou no ZIP."));
        }
    }
    co_return saved;
}

// Runs on the timer and once more after each unpacking. An empty queue changes nothing.
void XmlBatchSaveRun::applyEvents() {
    const std::vector<XmlBatchEvent> events = m_events->take();
    if (events.empty())
        return;
    // A worker can report thousands of documents between two drains: the dialog redraws
    // once per batch (the list's rows still update one by one) and scrolls once.
    int lastStarted = -1;
    {
        // Signals are blocked while the batch is applied, so only the single notifyChanged below
        // redraws the dialog.
        const QSignalBlocker quiet(m_progress);
        for (const XmlBatchEvent& event : events) {
            applyEvent(event);
            if (event.kind == XmlBatchEvent::Kind::Started)
                lastStarted = event.index;
        }
    }
    m_progress->notifyChanged();
    // Scrolls to the last row the worker started in this batch (-1 when none started).
    m_progress->revealRow(lastStarted);
}

void XmlBatchSaveRun::applyEvent(const XmlBatchEvent& event) {
    switch (event.kind) {
        // A started item shows its row as Unpacking with the worker's text, and the phase detail
        // counts items within the package.
        case XmlBatchEvent::Kind::Started:
            m_progress->setCurrentIndex(event.index);
            showRow(event.index, XmlSaveRowState::Unpacking, event.text);
            setPhase(QStringLiteral("Salvando os XMLs do pacote..."),
                     QStringLiteral("%1 de %2 arquivo(s).").arg(event.item).arg(event.items));
            break;
        case XmlBatchEvent::Kind::Saved:
            recordSaved(event.index, event.text);
            break;
        case XmlBatchEvent::Kind::Failed:
            failDocument(event.index, event.text);
            break;
    }
}

// index must be a valid row. The progress gets the mapped icon state, the label and the detail.
void XmlBatchSaveRun::showRow(int index, XmlSaveRowState state, const QString& detail) {
    m_rowStates[index] = state;
    m_progress->setStatus(index, rowProgressState(state), rowStateLabel(state), detail);
}

// recordSuccess does the counting. The current-row marker is cleared, as in failDocument.
void XmlBatchSaveRun::recordSaved(int index, const QString& detail) {
    m_rowStates[index] = XmlSaveRowState::Saved;
    m_progress->recordSuccess(index, rowProgressState(XmlSaveRowState::Saved),
                              rowStateLabel(XmlSaveRowState::Saved), detail);
    m_progress->setCurrentIndex(-1);
}

void XmlBatchSaveRun::failDocument(int index, const QString& text) {
    m_rowStates[index] = XmlSaveRowState::Failed;
    m_progress->recordFailure(index, rowStateLabel(XmlSaveRowState::Failed), text);
    m_progress->setCurrentIndex(-1);
}

// Cancel is checked before each document. Rows not reached keep their status and are not counted.
QCoro::Task<void> XmlBatchSaveRun::saveIndividually(QList<int> indexes) {
    const AsyncScope alive(this);
    for (const int i : indexes) {
        if (m_progress->cancelRequested())
            break;
        const FiscalDocumentRow row = m_setup.documents.at(i);
        if (m_setup.allOfFilter)
            setPhase(m_phase, QStringLiteral("%1 de %2 documento(s).")
                                  .arg(m_progress->processed())
                                  .arg(m_progress->documentCount()));
        m_progress->revealRow(i);
        m_progress->setCurrentIndex(i);
        showRow(i, XmlSaveRowState::Downloading, row.seriesNumber);
        // A row without a full XML is not requested. It is counted as processed and in m_skipped,
        // neither saved nor failed.
        if (row.hasXml) {
            const Result<DocumentXmlPayload> payload =
                co_await m_client.fiscalDocumentXml(m_setup.companyId, row.uid);
            if (!alive)
                co_return;
            if (!payload) {
                failDocument(i, cleanAppError(payload.error()));
            } else {
                std::shared_ptr<XmlBatchOutput> output = m_output;
                // The relative path is claimed here, on the calling thread, before the bytes are
                // handed to the worker to write.
                const QString relative = output->claimRelativePath(row, *payload);
                const QByteArray bytes = payload->xml.toUtf8();
                QFuture<Result<void>> writing = QtConcurrent::run(
                    workerPool(), [output, relative, bytes] { return output->saveBytes(relative, bytes); });
                const Result<void> saved = co_await writing;
                if (!alive)
                    co_return;
                if (saved) {
                    recordSaved(i, relative);
                } else {
                    failDocument(i, cleanAppError(saved.error()));
                }
            }
        } else {
            ++m_skipped;
            m_progress->addCounts({.processed = 1});
            showRow(i, XmlSaveRowState::Skipped, QStringLiteral("Documento sem XML completo."));
            m_progress->setCurrentIndex(-1);
        }
        m_progress->revealRow(i);
    }
}

// For compact the files collected so far go to the ZIP only in output->finish(). Loose files are
// already on disk.
QCoro::Task<void> XmlBatchSaveRun::finishRun() {
    const AsyncScope alive(this);
    if (m_setup.options.format == XmlBatchFormat::compact) {
        std::shared_ptr<XmlBatchOutput> output = m_output;
        QFuture<Result<void>> writing =
            QtConcurrent::run(workerPool(), [output] { return output->finish(); });
        const Result<void> written = co_await writing;
        if (!alive)
            co_return;
        // Every Saved row flips to Failed, but the failure counter grows by one only. Example: 40
        // saved gives succeeded 40 − 40 = 0 and failed + 1.
        if (!written) {
            // Nothing reached the disk: what was counted as saved was not.
            const QString text = cleanAppError(written.error());
            const int saved = m_progress->succeeded();
            for (int i = 0; i < m_progress->documentCount(); ++i) {
                if (m_rowStates.at(i) == XmlSaveRowState::Saved)
                    showRow(i, XmlSaveRowState::Failed, text);
            }
            m_progress->addCounts({.succeeded = -saved, .failed = 1});
            setPhase(QStringLiteral("Nao foi possivel gravar o ZIP."), text);
        } else if (!output->zipPath().isEmpty()) {
            // Another name than the one shown, when something took that one meanwhile.
            m_targetPath = QDir::toNativeSeparators(output->zipPath());
        }
    }
    m_progress->setCurrentIndex(-1);
    // Scrolls to the last processed row (-1 when none was processed).
    m_progress->revealRow(m_progress->processed() - 1);
    XmlBatchSaveResult result;
    result.targetPath = m_targetPath;
    result.saved = m_progress->succeeded();
    result.skipped = m_skipped;
    result.failed = m_progress->failed();
    result.cancelled = m_progress->cancelledEarly();
    result.openFolderPath = m_openFolderPath;
    // Set before finish() so the result is already there when the progress reports the end.
    m_result = result;
    m_progress->finish();
}
