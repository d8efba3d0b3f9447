// The legacy fiscal report run: checks, loading both sources, the analysis, the issues, the
// PDF file and the report kept on the page.
#include "screens/legacy_systems_screen/report/legacy_report_flow.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>

#include <QCoroFuture>
#include <QCoroTimer>

#include "local_database/local_database.h"
#include "models/calendar_dates.h"
#include "models/json_conversions.h"
#include "models/legacy_source.h"
#include "platform/clean_app_error.h"
#include "platform/json/json_value.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/legacy_systems_screen/legacy_files.h"
#include "screens/legacy_systems_screen/legacy_worker_progress.h"
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_data.h"
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_pdf.h"
#include "xml_analysis_issues/xml_analysis_issue.h"

namespace {

using LegacyReport::LegacyFiscalReportData;

const QString kReportTitle = QStringLiteral("Relatorio legado");
const QString kProgressTitle = QStringLiteral("Gerando relatorio legado");
// At most this many failed documents are quoted in a source's "nao foram carregados" warning. The
// others are only counted.
constexpr int kFailureExamples = 3;
// A failed ZIP's line stays this long in the dialog before the documents are read one by one.
constexpr std::chrono::milliseconds kZipFailureShownFor{900};
// Reading thousands of ZIP entries, the dialog is told at most this often.
constexpr std::chrono::milliseconds kZipProgressEvery{50};

// The page went while the report ran: nobody is left to be told.
AppError interrupted() {
    // Reported as a cancellation, not a failure. It is returned whenever `alive` has ended after
    // an await.
    return AppError::cancelled(QStringLiteral("Relatorio interrompido."));
}

}  // namespace

// Only references to the page and the UI are kept, so both must outlive the flow.
LegacyReportFlow::LegacyReportFlow(LegacyCapabilityHost& page, LegacyReportUi& ui, QObject* parent)
    : QObject(parent), m_page(page), m_ui(ui) {}

// Emits changed only when a report was actually dropped, so repeated calls signal once.
void LegacyReportFlow::dropReport() {
    if (!m_reportData)
        return;
    m_reportData.reset();
    emit changed();
}

// The stored path is made absolute before opening. When openLegacyFile returns false the coroutine
// ends quietly; when it returns true, a warning naming the path is shown.
QCoro::Task<void> LegacyReportFlow::openReportPdf() {
    if (!m_reportData)
        co_return;
    const LinkOpener opener = m_page.capabilityContext().openLink;
    const QString path = QFileInfo(m_reportData->pdfPath).absoluteFilePath();
    if (!openLegacyFile(path, opener))
        co_return;
    co_await m_ui.showMessage(LegacyMessageKind::Warning, noProgramOpenedFileText(path),
                              QStringLiteral("Abrir PDF"));
}

// What a report run takes once, as the page stood when it started, and uses throughout.
struct LegacyReportFlow::ReportRun {
    // Raw pointers copied from the page's context when the run was prepared. The later steps
    // dereference them without checking.
    PradelsoApiClient* client = nullptr;
    LocalDatabase* database = nullptr;
    LegacyAccount account;
    std::optional<qint64> workspace;
    QString key;  // the legacy company's id
    FilterPeriod period;
    QString filtersLabel;
    PradelsoCompany company;
    QString folder;
    QString fileName;
};

// Each await may outlive the page, so the scope is rechecked after every one. Errors are shown
// only while the page still exists.
QCoro::Task<void> LegacyReportFlow::generateLegacyReport() {
    const AsyncScope scope = m_page.capabilityContext().scope;
    std::optional<ReportRun> run = co_await prepareLegacyReport();
    if (!scope || !run)
        co_return;
    // The busy scope starts only once preparation succeeded. It is held until the coroutine
    // returns, which includes the error dialog.
    const BusyScope busy = m_page.busyScope();
    const Result<void> ran = co_await runLegacyReport(std::move(*run));
    if (!scope)
        co_return;
    if (!ran)
        co_await m_ui.showError(ran.error());
}

// Returns nullopt after telling the user why. A missing account also opens the legacy users
// dialog, but only while the page still exists.
QCoro::Task<std::optional<LegacyReportFlow::ReportRun>> LegacyReportFlow::prepareLegacyReport() {
    const LegacyCapabilityContext context = m_page.capabilityContext();
    const AsyncScope scope = context.scope;
    const std::optional<LegacyAccount> account = context.account;
    if (!account) {
        co_await m_ui.showMessage(LegacyMessageKind::Warning,
                                  QStringLiteral("Configure um usuario antigo antes de gerar o relatorio."),
                                  kReportTitle);
        if (scope)
            co_await m_page.openLegacyUsersDialog();
        co_return std::nullopt;
    }
    const QList<LegacyCompany>& companies = context.companies.companies;
    // The trimmed selection is used; a blank selection falls back to the first company. For
    // example, a selection of "  " with companies [A, B] uses A's id. With no companies at all,
    // the warning below is shown.
    QString key = context.companies.selectedId.value_or(QString()).trimmed();
    if (key.isEmpty() && !companies.isEmpty())
        key = companies.first().id;
    if (key.isEmpty()) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Warning,
            QStringLiteral("Selecione uma empresa do sistema antigo antes de gerar o relatorio."),
            kReportTitle);
        co_return std::nullopt;
    }
    const FilterPeriod& period = context.period;
    ReportRun run;
    run.client = context.client;
    run.database = context.database;
    run.account = *account;
    run.workspace = context.workspaceCompanyId;
    run.key = key;
    run.period = period;
    // The filters label, the company and the PDF file name are all derived here from the same key
    // and period, so they agree with each other.
    run.filtersLabel = LegacyReport::legacyReportFiltersLabel(key, period.choice, period.from, period.to);
    run.company =
        LegacyReport::legacyReportCompany(context.company ? &*context.company : nullptr, companies, key);
    run.folder = context.downloadFolder;
    run.fileName = LegacyReport::legacyReportFileName(key, period.from, period.to);
    co_return run;
}

// Runs the steps in order: load, analyse, save issues, write the PDF, keep the report. Whenever
// the page has gone after an await, success is returned so nothing is shown.
QCoro::Task<Result<void>> LegacyReportFlow::runLegacyReport(ReportRun run) {
    const AsyncScope scope = m_page.capabilityContext().scope;
    Result<LegacyReportBundle> bundle = co_await loadReportInDialog(run);
    if (!scope)
        co_return Result<void>{};
    if (!bundle)
        co_return fail(bundle.error());
    // With no rows, an information message replaces the report. No analysis or PDF is produced and
    // any earlier report is kept.
    if (bundle->rows.isEmpty()) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Information,
            QStringLiteral("Nenhuma NF-e ou NFC-e do sistema antigo foi encontrada no periodo."),
            kReportTitle);
        co_return Result<void>{};
    }
    const std::shared_ptr<LegacyFiscalReportData> analysed =
        co_await analyseReportInDialog(run, std::move(*bundle));
    if (!scope)
        co_return Result<void>{};
    // Issues are saved before the PDF is written, so a failed save stops the run with no file
    // written.
    if (!analysed->issues.isEmpty()) {
        const Result<void> saved = co_await saveXmlAnalysisIssues(*run.database, analysed->issues);
        if (!scope)
            co_return Result<void>{};
        if (!saved)
            co_return fail(saved.error());
    }
    const Result<QString> path = co_await writeReportPdfInDialog(run, analysed);
    if (!scope)
        co_return Result<void>{};
    if (!path)
        co_return fail(path.error());
    // The report replaces the previous one only after the PDF exists. It is stored with the saved
    // path, which later enables "Abrir PDF".
    m_reportData = std::make_shared<const LegacyFiscalReportData>(analysed->copyWith(*path));
    co_return Result<void>{};
}

QCoro::Task<Result<LegacyReportBundle>> LegacyReportFlow::loadReportInDialog(ReportRun run) {
    // Checked inside the loading lambda, because runLegacyProgressDialog may start it after this
    // flow is gone.
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    std::function<QCoro::Task<Result<LegacyReportBundle>>(LegacyProgressReport)> loading =
        [alive, this, run](LegacyProgressReport report) -> QCoro::Task<Result<LegacyReportBundle>> {
        if (!alive)
            co_return fail(interrupted());
        Result<LegacyReportBundle> loaded = co_await loadLegacyReportBundle(run, report);
        co_return loaded;
    };
    Result<LegacyReportBundle> bundle = co_await runLegacyProgressDialog<Result<LegacyReportBundle>>(
        AsyncScope(this), &m_ui, kProgressTitle, loading);
    co_return bundle;
}

// The analysis runs on a worker.
QCoro::Task<std::shared_ptr<LegacyFiscalReportData>> LegacyReportFlow::analyseReportInDialog(
    ReportRun run, LegacyReportBundle bundle) {
    // The row count is taken before the bundle is moved into the lambda. It is both the progress
    // total and its final value.
    const qint64 documents = bundle.rows.size();
    std::function<QCoro::Task<std::shared_ptr<LegacyFiscalReportData>>(LegacyProgressReport)> analysing =
        [run, documents, input = std::move(bundle)](
            LegacyProgressReport report) -> QCoro::Task<std::shared_ptr<LegacyFiscalReportData>> {
        report({QStringLiteral("Analisando XMLs do sistema antigo"), 0, documents,
                QStringLiteral("documentos")});
        QFuture<std::shared_ptr<LegacyFiscalReportData>> running =
            QtConcurrent::run(workerPool(), [run, input]() {
                return std::make_shared<LegacyFiscalReportData>(LegacyFiscalReportData::fromDocuments(
                    run.company, input.rows, run.filtersLabel, run.key, input.warnings, input.xmlById));
            });
        std::shared_ptr<LegacyFiscalReportData> analysed = co_await running;
        report(
            {QStringLiteral("Analise fiscal concluida"), documents, documents, QStringLiteral("documentos")});
        co_return analysed;
    };
    std::shared_ptr<LegacyFiscalReportData> analysed =
        co_await runLegacyProgressDialog<std::shared_ptr<LegacyFiscalReportData>>(AsyncScope(this), &m_ui,
                                                                                  kProgressTitle, analysing);
    co_return analysed;
}

// The PDF is built and written on a worker.
QCoro::Task<Result<QString>> LegacyReportFlow::writeReportPdfInDialog(
    ReportRun run, std::shared_ptr<const LegacyFiscalReportData> finished) {
    std::function<QCoro::Task<Result<QString>>(LegacyProgressReport)> writing =
        [finished, folder = run.folder,
         fileName = run.fileName](LegacyProgressReport report) -> QCoro::Task<Result<QString>> {
        const qint64 count = finished->totals.documentCount;
        report({QStringLiteral("Montando PDF do relatorio"), 0, count, QStringLiteral("documentos")});
        // The relay gives the worker a queued reporter. `relay` lives in the coroutine frame until
        // the future is awaited, which covers the worker's single report call.
        LegacyWorkerProgress relay(report);
        const LegacyProgressReport queued = relay.forWorker();
        QFuture<Result<QString>> running =
            QtConcurrent::run(workerPool(), [finished, folder, fileName, count, queued]() -> Result<QString> {
                // A failed build returns its error without saving. "Salvando" is reported only
                // between a successful build and the save.
                const Result<QByteArray> bytes = LegacyReport::buildLegacyFiscalReportPdf(*finished);
                if (!bytes)
                    return fail(bytes.error());
                queued({QStringLiteral("Salvando PDF do relatorio"), count, count,
                        QStringLiteral("documentos")});
                return LegacyReport::saveLegacyReportPdf(*bytes, folder, fileName);
            });
        const Result<QString> path = co_await running;
        co_return path;
    };
    Result<QString> path =
        co_await runLegacyProgressDialog<Result<QString>>(AsyncScope(this), &m_ui, kProgressTitle, writing);
    co_return path;
}

QCoro::Task<Result<LegacyReportBundle>> LegacyReportFlow::loadLegacyReportBundle(
    ReportRun run, LegacyProgressReport report) {
    LegacyReportBundle bundle;
    // Sources load in the order legacySources gives them, and the first failing source fails the
    // whole load. When two sources share an id, the later source's XML replaces the earlier one.
    for (const LegacySource source : legacySources()) {
        Result<LegacyReportBundle> part = co_await loadReportSource(run, source, report);
        if (!part)
            co_return fail(part.error());
        bundle.rows.append(std::move(part->rows));
        for (auto it = part->xmlById.constBegin(); it != part->xmlById.constEnd(); ++it)
            bundle.xmlById.insert(it.key(), it.value());
        bundle.warnings.append(part->warnings);
    }
    // Sorted once after both sources, so rows from the two sources are interleaved by date, model,
    // series and number.
    sortLegacyReportRows(bundle.rows);
    co_return bundle;
}

namespace {

// The rows of a documents answer with an id; `withXml` gets those the legacy system holds an
// XML of.
QList<LegacyNoteRow> reportRowsOf(const JsonValue& reply, QList<LegacyNoteRow>& withXml) {
    // A reply whose "items" is not an array gives no rows. Items that are not objects, or whose
    // row has an empty id, are skipped in both lists.
    QList<LegacyNoteRow> rows;
    const JsonValue items = reply["items"];
    for (int i = 0; items.isArray() && i < items.size(); ++i) {
        const JsonValue item = items.at(i);
        if (!item.isObject())
            continue;
        LegacyNoteRow row = LegacyNoteRow::fromJson(item);
        if (row.id.isEmpty())
            continue;
        if (row.hasXml)
            withXml.append(row);
        rows.append(std::move(row));
    }
    return rows;
}

// insert replaces an existing id, so a later map wins for a duplicate id.
void addXmls(LegacyReportBundle& bundle, const QHash<QString, QByteArray>& xmlById) {
    for (auto it = xmlById.constBegin(); it != xmlById.constEnd(); ++it)
        bundle.xmlById.insert(it.key(), it.value());
}

}  // namespace

// One source: its rows, then their XMLs from the server's ZIP, else (and for what the ZIP
// lacked) one request each.
QCoro::Task<Result<LegacyReportBundle>> LegacyReportFlow::loadReportSource(ReportRun run, LegacySource source,
                                                                           LegacyProgressReport report) {
    // Rows come first. Only rows flagged hasXml lead to a ZIP download and, when needed,
    // individual requests.
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const QString label = legacySourceLabel(source);
    report({QStringLiteral("Consultando %1 do sistema antigo").arg(label), 0, std::nullopt, std::nullopt});
    const PradelsoApiClient::LegacyLogin login{run.account.email, run.account.password};
    const Result<JsonValue> reply = co_await run.client->legacySystemDocuments(
        run.workspace, login, legacySourceCode(source), run.key, run.period.apiDay(PeriodEnd::From),
        run.period.apiDay(PeriodEnd::To));
    if (!alive)
        co_return fail(interrupted());
    if (!reply)
        co_return fail(reply.error());
    LegacyReportBundle part;
    QList<LegacyNoteRow> withXml;
    part.rows = reportRowsOf(*reply, withXml);
    // Rows without any XML skip the ZIP request entirely.
    if (withXml.isEmpty())
        co_return part;

    Result<std::optional<LegacyZipXmls>> zip = co_await readReportZip(run, source, report);
    // Only an interruption makes readReportZip fail. A bad ZIP comes back as an empty optional and
    // leads to the fallback below.
    if (!zip)
        co_return fail(zip.error());
    QList<LegacyNoteRow> individually = withXml;
    if (*zip) {
        addXmls(part, (*zip)->xmlById);
        // Only documents the ZIP did not supply are fetched alone. For example, 10 rows with XML
        // and 8 found in the ZIP leave 2 requests.
        individually.removeIf([&part](const LegacyNoteRow& row) { return part.xmlById.contains(row.id); });
        if (individually.isEmpty())
            co_return part;
    } else {
        report({QStringLiteral("ZIP de %1 falhou. Lendo XML individual.").arg(label), 0, withXml.size(),
                QStringLiteral("XMLs")});
        // Pauses 900 ms so the failure line stays readable before it is replaced. The page may
        // close during the pause, so `alive` is checked again.
        co_await QCoro::sleepFor(kZipFailureShownFor);
        if (!alive)
            co_return fail(interrupted());
    }
    Result<IndividualXmls> fetched =
        co_await loadLegacyXmlsIndividually(run.account, individually, label, report);
    if (!alive)
        co_return fail(interrupted());
    if (!fetched)
        co_return fail(fetched.error());
    addXmls(part, fetched->xmlById);
    if (fetched->warning)
        part.warnings << *fetched->warning;
    co_return part;
}

// The source's XMLs from the server's ZIP, read on a worker; none when the package failed,
// whether to arrive or to be read.
QCoro::Task<Result<std::optional<LegacyZipXmls>>> LegacyReportFlow::readReportZip(
    ReportRun run, LegacySource source, LegacyProgressReport report) {
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const QString label = legacySourceLabel(source);
    DownloadProgress downloading = [report, label](qint64 received, std::optional<qint64> total) {
        // The text switches to "Finalizando pacote de" once a known, non-zero total has been
        // reached, such as 5,000 of 5,000 bytes. With an unknown total it always reads "Baixando
        // ZIP de".
        const bool finishing = total && *total >= 1 && received >= *total;
        report({(finishing ? QStringLiteral("Finalizando pacote de ") : QStringLiteral("Baixando ZIP de ")) +
                    label,
                received, total, std::nullopt});
    };
    const PradelsoApiClient::LegacyLogin login{run.account.email, run.account.password};
    const QList<QString> everyDocument;  // no ids: the server packs the whole period
    const Result<DownloadedPackage> zip = co_await run.client->legacySystemDocumentsXmlZip(
        run.workspace, login, legacySourceCode(source), run.key, run.period.apiDay(PeriodEnd::From),
        run.period.apiDay(PeriodEnd::To), false, downloading, everyDocument);
    if (!alive)
        co_return fail(interrupted());
    // A failed download is not an error. An empty optional makes the caller read every document
    // individually.
    if (!zip)
        co_return std::optional<LegacyZipXmls>();
    const DownloadedPackage package = *zip;
    report({QStringLiteral("Descompactando ZIP de %1").arg(label), package->size(), package->size(),
            std::nullopt});
    LegacyWorkerProgress relay(report);
    const LegacyProgressReport queued = relay.forWorker();
    // The lambda is mutable so the package can be moved out of its capture into `held`.
    QFuture<Result<LegacyZipXmls>> decoding = QtConcurrent::run(workerPool(), [package, label,
                                                                               queued]() mutable {
        // Let go of the package before the result is delivered: its file is gone by then.
        const DownloadedPackage held = std::move(package);
        // Thousands of entries: the dialog is told at most every kZipProgressEvery.
        QElapsedTimer clock;
        clock.start();
        return decodeLegacyXmlZip(
            ZipReader::openFile(held->path(), kLegacyZipEntryLimit, held), label,
            [&clock, &queued, &label](int i, int n, const QString& name) {
                if (i != 1 && i != n && clock.elapsed() < kZipProgressEvery.count())
                    return;
                clock.restart();
                queued({QStringLiteral("Lendo XMLs do ZIP %1/%2 - %3 - %4").arg(i).arg(n).arg(label, name), i,
                        n, QStringLiteral("XMLs")});
            });
    });
    Result<LegacyZipXmls> decoded = co_await decoding;
    if (!alive)
        co_return fail(interrupted());
    // A ZIP that could not be read is treated like a failed download: an empty optional, not an
    // error.
    if (!decoded)
        co_return std::optional<LegacyZipXmls>();
    co_return std::optional<LegacyZipXmls>(std::move(*decoded));
}

// Fetches each document with its own request, one after another. Each request is awaited before
// the next starts, and progress is reported just before each one, counting from 1.
QCoro::Task<Result<LegacyReportFlow::IndividualXmls>> LegacyReportFlow::loadLegacyXmlsIndividually(
    LegacyAccount account, QList<LegacyNoteRow> rows, QString label, LegacyProgressReport report) {
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const LegacyCapabilityContext context = m_page.capabilityContext();
    const std::optional<qint64> workspace = context.workspaceCompanyId;
    const PradelsoApiClient::LegacyLogin login{account.email, account.password};
    // The client comes from the page's current context, not from run.client.
    PradelsoApiClient& client = *context.client;
    IndividualXmls result;
    int failures = 0;
    QStringList examples;
    const qint64 n = rows.size();
    for (qint64 i = 0; i < n; ++i) {
        const LegacyNoteRow row = rows[i];
        report({QStringLiteral("Lendo XML individual %1/%2 - %3").arg(i + 1).arg(n).arg(label), i + 1, n,
                QStringLiteral("XMLs")});
        const Result<DocumentXmlPayload> payload =
            co_await client.legacySystemDocumentXml(workspace, login, row.id);
        if (!alive)
            co_return fail(interrupted());
        // A failed document is counted and skipped. Only the first kFailureExamples failures are
        // described, with the cleaned error message.
        if (!payload) {
            ++failures;
            if (examples.size() < kFailureExamples)
                examples << legacyIndividualFailureExample(row, cleanAppError(payload.error()));
            continue;
        }
        // The payload's XML text is stored as UTF-8 bytes under the row's id.
        result.xmlById.insert(row.id, payload->xml.toUtf8());
    }
    // A warning exists only when at least one request failed. Otherwise `warning` stays empty and
    // loadReportSource adds nothing.
    if (failures > 0)
        result.warning = legacyIndividualFailureWarning(failures, label, examples);
    co_return result;
}
