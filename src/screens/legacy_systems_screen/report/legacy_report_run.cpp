// The legacy fiscal report run: checks, loading both sources, the analysis, the issues, the
// PDF file and the report kept on the page.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>

#include <QCoroFuture>
#include <QCoroTimer>

#include "models/calendar_dates.h"
#include "models/json_conversions.h"
#include "platform/clean_app_error.h"
#include "platform/json/json_value.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/legacy_systems_screen/legacy_systems_state.h"
#include "screens/legacy_systems_screen/legacy_worker_progress.h"
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_data.h"
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_pdf.h"
#include "screens/legacy_systems_screen/xml/legacy_xml_view.h"
#include "xml_analysis_issues/xml_analysis_issue.h"

namespace {

using namespace std::chrono_literals;
using LegacyReport::LegacyFiscalReportData;

const QString kReportTitle = QStringLiteral("Relatorio legado");
const QString kProgressTitle = QStringLiteral("Gerando relatorio legado");
constexpr int kFailureExamples = 3;

AppError interrupted() {
    return AppError::storage(QStringLiteral("Relatorio interrompido."), QString());
}

}  // namespace

void LegacySystemsScreenState::dropReport() {
    if (!m_reportData)
        return;
    m_reportData.reset();
    emit changed();
}

QCoro::Task<void> LegacySystemsScreenState::openReportPdf() {
    if (!m_reportData)
        co_return;
    const LinkOpener opener =
        m_services.openLink ? LinkOpener(m_services.openLink) : LinkOpener(openLinkInBrowser);
    const QString path = QFileInfo(m_reportData->pdfPath).absoluteFilePath();
    if (!LegacyXmlView::openLegacyFile(path, opener))
        co_return;
    co_await m_ui.showMessage(LegacyMessageKind::Warning, noProgramOpenedFileText(path),
                              QStringLiteral("Abrir PDF"));
}

QCoro::Task<void> LegacySystemsScreenState::generateLegacyReport() {
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const std::optional<LegacyAccount> account = selectedAccount();
    if (!account) {
        co_await m_ui.showMessage(LegacyMessageKind::Warning,
                                  QStringLiteral("Configure um usuario antigo antes de gerar o relatorio."),
                                  kReportTitle);
        if (scope)
            co_await openLegacyUsersDialog();
        co_return;
    }
    QString key = m_selectedCompanyId.value_or(QString()).trimmed();
    if (key.isEmpty() && !m_companies.isEmpty())
        key = m_companies.first().id;
    if (key.isEmpty()) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Warning,
            QStringLiteral("Selecione uma empresa do sistema antigo antes de gerar o relatorio."),
            kReportTitle);
        co_return;
    }

    // What the report describes, as it stood when it started.
    const PeriodChoice period = m_period;
    const QDate dateFrom = m_dateFrom;
    const QDate dateTo = m_dateTo;
    const QString filtersLabel = LegacyReport::legacyReportFiltersLabel(key, period, dateFrom, dateTo);
    const PradelsoCompany reportCompany =
        LegacyReport::legacyReportCompany(m_company ? &*m_company : nullptr, m_companies, key);
    const QString folder = legacyDownloadBasePath();
    const QString fileName = LegacyReport::legacyReportFileName(key, dateFrom, dateTo);
    LocalDatabase* database = m_services.database;

    beginBusy();
    const LegacyAccount login = *account;
    std::function<QCoro::Task<Result<LegacyReportBundle>>(LegacyProgressReport)> loading =
        [alive, this, login, key](LegacyProgressReport report) -> QCoro::Task<Result<LegacyReportBundle>> {
        if (!alive)
            co_return fail(interrupted());
        Result<LegacyReportBundle> loaded = co_await loadLegacyReportBundle(login, key, report);
        co_return loaded;
    };
    Result<LegacyReportBundle> bundle =
        co_await runLegacyProgressDialog<Result<LegacyReportBundle>>(kProgressTitle, loading);
    if (!scope)
        co_return;
    if (!bundle) {
        co_await m_ui.showError(bundle.error());
        if (scope)
            endBusy();
        co_return;
    }
    if (bundle->rows.isEmpty()) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Information,
            QStringLiteral("Nenhuma NF-e ou NFC-e do sistema antigo foi encontrada no periodo."),
            kReportTitle);
        if (scope)
            endBusy();
        co_return;
    }

    // The analysis, on a worker.
    const qint64 documents = bundle->rows.size();
    std::function<QCoro::Task<std::shared_ptr<LegacyFiscalReportData>>(LegacyProgressReport)> analysing =
        [reportCompany, filtersLabel, key, documents, input = std::move(*bundle)](
            LegacyProgressReport report) -> QCoro::Task<std::shared_ptr<LegacyFiscalReportData>> {
        report({QStringLiteral("Analisando XMLs do sistema antigo"), 0, documents,
                QStringLiteral("documentos")});
        QFuture<std::shared_ptr<LegacyFiscalReportData>> running =
            QtConcurrent::run(workerPool(), [reportCompany, filtersLabel, key, input]() {
                return std::make_shared<LegacyFiscalReportData>(LegacyFiscalReportData::fromDocuments(
                    reportCompany, input.rows, filtersLabel, key, input.warnings, input.xmlById));
            });
        std::shared_ptr<LegacyFiscalReportData> analysed = co_await running;
        report(
            {QStringLiteral("Analise fiscal concluida"), documents, documents, QStringLiteral("documentos")});
        co_return analysed;
    };
    const std::shared_ptr<LegacyFiscalReportData> analysed =
        co_await runLegacyProgressDialog<std::shared_ptr<LegacyFiscalReportData>>(kProgressTitle, analysing);
    if (!scope)
        co_return;

    if (!analysed->issues.isEmpty()) {
        const Result<void> saved = co_await saveXmlAnalysisIssues(*database, analysed->issues);
        if (!scope)
            co_return;
        if (!saved) {
            co_await m_ui.showError(saved.error());
            if (scope)
                endBusy();
            co_return;
        }
    }

    // The PDF, built and written on a worker.
    std::shared_ptr<const LegacyFiscalReportData> finished = analysed;
    std::function<QCoro::Task<Result<QString>>(LegacyProgressReport)> writing =
        [finished, folder, fileName](LegacyProgressReport report) -> QCoro::Task<Result<QString>> {
        const qint64 count = finished->totals.documentCount;
        report({QStringLiteral("Montando PDF do relatorio"), 0, count, QStringLiteral("documentos")});
        LegacyWorkerProgress relay(report);
        const LegacyProgressReport queued = relay.forWorker();
        QFuture<Result<QString>> running =
            QtConcurrent::run(workerPool(), [finished, folder, fileName, count, queued]() -> Result<QString> {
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
    const Result<QString> path = co_await runLegacyProgressDialog<Result<QString>>(kProgressTitle, writing);
    if (!scope)
        co_return;
    if (!path) {
        co_await m_ui.showError(path.error());
        if (scope)
            endBusy();
        co_return;
    }
    m_reportData = std::make_shared<const LegacyFiscalReportData>(analysed->copyWith(*path));
    endBusy();
}

QCoro::Task<Result<LegacyReportBundle>> LegacySystemsScreenState::loadLegacyReportBundle(
    LegacyAccount account, QString key, LegacyProgressReport report) {
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const bool allPeriod = m_period == PeriodChoice::All;
    const QString first = allPeriod ? QString() : apiDate(m_dateFrom);
    const QString last = allPeriod ? QString() : apiDate(m_dateTo);
    const std::optional<qint64> workspace = workspaceCompanyId();
    const PradelsoApiClient::LegacyLogin login{account.email, account.password};
    PradelsoApiClient& client = m_client;

    LegacyReportBundle bundle;
    const QStringList sources{QStringLiteral("tolvar_nfe"), QStringLiteral("tolvar_nfce")};
    const QList<QString> everyDocument;  // no ids: the server packs the whole period
    for (const QString& source : sources) {
        const QString label = legacySourceLabel(source);
        report(
            {QStringLiteral("Consultando %1 do sistema antigo").arg(label), 0, std::nullopt, std::nullopt});
        const Result<JsonValue> reply =
            co_await client.legacySystemDocuments(workspace, login, source, key, first, last);
        if (!alive)
            co_return fail(interrupted());
        if (!reply)
            co_return fail(reply.error());
        QList<LegacyNoteRow> xmlRows;
        const JsonValue items = (*reply)["items"];
        for (int i = 0; items.isArray() && i < items.size(); ++i) {
            const JsonValue item = items.at(i);
            if (!item.isObject())
                continue;
            LegacyNoteRow row = LegacyNoteRow::fromJson(item);
            if (row.id.isEmpty())
                continue;
            if (row.hasXml)
                xmlRows.append(row);
            bundle.rows.append(std::move(row));
        }
        if (xmlRows.isEmpty())
            continue;

        bool zipRead = false;
        DownloadProgress downloading = [report, label](qint64 received, std::optional<qint64> total) {
            const bool finishing = total && *total >= 1 && received >= *total;
            report(
                {(finishing ? QStringLiteral("Finalizando pacote de ") : QStringLiteral("Baixando ZIP de ")) +
                     label,
                 received, total, std::nullopt});
        };
        const Result<DownloadedPackage> zip = co_await client.legacySystemDocumentsXmlZip(
            workspace, login, source, key, first, last, false, downloading, everyDocument);
        if (!alive)
            co_return fail(interrupted());
        if (zip) {
            const DownloadedPackage package = *zip;
            report({QStringLiteral("Descompactando ZIP de %1").arg(label), package->size(), package->size(),
                    std::nullopt});
            LegacyWorkerProgress relay(report);
            const LegacyProgressReport queued = relay.forWorker();
            QFuture<Result<LegacyZipXmls>> decoding =
                QtConcurrent::run(workerPool(), [package, label, queued]() mutable {
                    // Let go of the package before the result is delivered: its file is gone by then.
                    const DownloadedPackage held = std::move(package);
                    // Thousands of entries: the dialog is told at most every 50 ms.
                    QElapsedTimer clock;
                    clock.start();
                    return decodeLegacyXmlZip(ZipReader::openFile(held->path(), kLegacyZipEntryLimit, held),
                                              label,
                                              [&clock, &queued, &label](int i, int n, const QString& name) {
                                                  if (i != 1 && i != n && clock.elapsed() < 50)
                                                      return;
                                                  clock.restart();
                                                  queued({QStringLiteral("Lendo XMLs do ZIP %1/%2 - %3 - %4")
                                                              .arg(i)
                                                              .arg(n)
                                                              .arg(label, name),
                                                          i, n, QStringLiteral("XMLs")});
                                              });
                });
            const Result<LegacyZipXmls> decoded = co_await decoding;
            if (!alive)
                co_return fail(interrupted());
            if (decoded) {
                zipRead = true;
                for (auto it = decoded->xmlById.constBegin(); it != decoded->xmlById.constEnd(); ++it)
                    bundle.xmlById.insert(it.key(), it.value());
                QList<LegacyNoteRow> missing;
                for (const LegacyNoteRow& row : xmlRows) {
                    if (!bundle.xmlById.contains(row.id))
                        missing.append(row);
                }
                if (!missing.isEmpty()) {
                    Result<IndividualXmls> individual =
                        co_await loadLegacyXmlsIndividually(account, missing, label, report);
                    if (!alive)
                        co_return fail(interrupted());
                    if (!individual)
                        co_return fail(individual.error());
                    for (auto it = individual->xmlById.constBegin(); it != individual->xmlById.constEnd();
                         ++it)
                        bundle.xmlById.insert(it.key(), it.value());
                    if (individual->warning)
                        bundle.warnings << *individual->warning;
                }
            }
        }
        if (zipRead)
            continue;

        report({QStringLiteral("ZIP de %1 falhou. Lendo XML individual.").arg(label), 0, xmlRows.size(),
                QStringLiteral("XMLs")});
        co_await QCoro::sleepFor(900ms);
        if (!alive)
            co_return fail(interrupted());
        Result<IndividualXmls> individual =
            co_await loadLegacyXmlsIndividually(account, xmlRows, label, report);
        if (!alive)
            co_return fail(interrupted());
        if (!individual)
            co_return fail(individual.error());
        for (auto it = individual->xmlById.constBegin(); it != individual->xmlById.constEnd(); ++it)
            bundle.xmlById.insert(it.key(), it.value());
        if (individual->warning)
            bundle.warnings << *individual->warning;
    }
    sortLegacyReportRows(bundle.rows);
    co_return bundle;
}

QCoro::Task<Result<LegacySystemsScreenState::IndividualXmls>>
LegacySystemsScreenState::loadLegacyXmlsIndividually(LegacyAccount account, QList<LegacyNoteRow> rows,
                                                     QString label, LegacyProgressReport report) {
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    const std::optional<qint64> workspace = workspaceCompanyId();
    const PradelsoApiClient::LegacyLogin login{account.email, account.password};
    PradelsoApiClient& client = m_client;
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
        if (!payload) {
            ++failures;
            if (examples.size() < kFailureExamples)
                examples << legacyIndividualFailureExample(row, cleanAppError(payload.error()));
            continue;
        }
        result.xmlById.insert(row.id, payload->xml.toUtf8());
    }
    if (failures > 0)
        result.warning = legacyIndividualFailureWarning(failures, label, examples);
    co_return result;
}
