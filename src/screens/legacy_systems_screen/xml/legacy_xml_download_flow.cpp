// The legacy page's XML download: choosing the rows, the options, the server ZIP run and the
// per-document fallback.
#include "screens/legacy_systems_screen/xml/legacy_xml_flow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "local_database/local_database.h"
#include "models/calendar_dates.h"
#include "platform/clean_app_error.h"
#include "platform/free_paths.h"
#include "platform/link_launcher.h"
#include "platform/worker_pool.h"
#include "platform/zip/zip_archive.h"
#include "platform/zip/zip_paths.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/legacy_systems_screen/legacy_worker_progress.h"

namespace {

const QString kDownloadTitle = QStringLiteral("Baixar XMLs");
// Settings keys for the dialog's choices. The first three are written only when "remember" is set.
// The folder key is written only when a folder was also picked.
const QString kModeKey = QStringLiteral("legacy_xml_download_mode");
const QString kStructureKey = QStringLiteral("legacy_xml_download_structure");
const QString kDestinationKey = QStringLiteral("legacy_xml_download_destination");
const QString kFolderKey = QStringLiteral("legacy_xml_download_folder");
const QString kDownloadProgressTitle = QStringLiteral("Baixando XMLs do sistema antigo");

// The page's owner went while the download ran.
AppError downloadInterrupted() {
    return AppError::storage(QStringLiteral("Download interrompido."), QString());
}

// The server's ZIP copied into `folder`, or unpacked into a folder there, on a worker: the path
// written.
QCoro::Task<Result<QString>> storeServerZip(DownloadedPackage package, QString folder, QString name,
                                            QString day, bool asZip, LegacyProgressReport report) {
    // The package's size goes in as both the done and the total count, so the dialog opens this
    // step at the size the download reached.
    const qint64 size = package->size();
    report({asZip ? QStringLiteral("Salvando ZIP na pasta local")
                  : QStringLiteral("Preparando descompactacao local"),
            size, size, std::nullopt});
    // Progress from the worker reaches the dialog through the event loop; the relay lives until
    // the worker is done, as this frame waits for it.
    LegacyWorkerProgress relay(report);
    // Workers call this copy, never `report` itself, which belongs to the UI thread.
    const LegacyProgressReport queued = relay.forWorker();
    QFuture<Result<QString>> running;
    if (asZip) {
        queued({QStringLiteral("Gravando ZIP local"), size, size, std::nullopt});
        // The workers let go of the package before their result is delivered: its file is gone
        // by then.
        running = QtConcurrent::run(workerPool(), [package, folder, name, day]() mutable -> Result<QString> {
            // Moving the captured package into a local releases it when the lambda body returns on
            // the worker. The lambda object's own copy would otherwise last as long as the
            // future's task.
            const DownloadedPackage held = std::move(package);
            return copyLegacyFile(
                QDir(folder).filePath(safeFileNameEndingWith(name, day + QStringLiteral(".zip"))),
                held->path());
        });
    } else {
        // Unpacking starts at zero of the package's size; extractLegacyZipTo then reports its own
        // "i/n" steps through `queued`.
        queued({QStringLiteral("Abrindo ZIP local"), 0, size, std::nullopt});
        running = QtConcurrent::run(
            workerPool(), [package, folder, name, day, queued]() mutable -> Result<QString> {
                const DownloadedPackage held = std::move(package);
                // The Result of openFile is passed on as it is, so a ZIP that fails to open comes
                // back as extractLegacyZipTo's failure. The folder name is the same as the ZIP's,
                // without ".zip".
                return extractLegacyZipTo(
                    ZipReader::openFile(held->path(), ZipReader::kDefaultEntrySizeLimit, held),
                    QDir(folder).filePath(safeFileNameEndingWith(name, day)), queued);
            });
    }
    // Awaiting the QFuture resumes this coroutine on the UI thread, where `relay` was made, once
    // the worker's result is ready.
    const Result<QString> done = co_await running;
    co_return done;
}

}  // namespace

QCoro::Task<void> LegacyXmlFlow::openDownloadDialog(std::optional<QList<LegacyNoteRow>> documents) {
    const LegacyCapabilityContext context = m_page.capabilityContext();
    const AsyncScope scope = context.scope;
    const std::optional<LegacyAccount> account = context.account;
    // Without a legacy login nothing is read or asked; the warning is the only effect.
    if (!account) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Warning,
            QStringLiteral("Configure um usuario do sistema antigo antes de baixar XMLs."), kDownloadTitle);
        co_return;
    }
    QList<LegacyNoteRow> rows;
    // Rows given by the caller, such as the row menu's single row, skip the marked-or-filter
    // choice and its confirmation.
    if (documents) {
        rows = *documents;
    } else {
        const LegacyDownloadSelection selection = m_page.downloadSelection();
        rows = selection.rows;
        // When nothing is marked, `rows` holds the filter's rows; downloading all of them needs an
        // explicit confirmation that shows their count.
        if (!selection.marked) {
            if (rows.isEmpty()) {
                co_await m_ui.showMessage(
                    LegacyMessageKind::Warning,
                    QStringLiteral("Nenhuma nota com XML disponivel foi encontrada no filtro."),
                    kDownloadTitle);
                co_return;
            }
            const QString question = QStringLiteral(
                                         "Nenhuma nota esta marcada.\n\nDeseja baixar todos os %1 XML(s) "
                                         "disponiveis do filtro atual?")
                                         .arg(rows.size());
            const bool all = co_await m_ui.confirm(question, kDownloadTitle, QStringLiteral("Baixar tudo"));
            // Every await can outlive the page, so the scope is checked after each one before any
            // member is touched again.
            if (!scope || !all)
                co_return;
        }
    }
    // Only rows flagged with an XML are requested. For example, 5 rows with 2 XMLs give a
    // 2-document download; none at all ends with a warning.
    QList<LegacyNoteRow> withXml;
    for (const LegacyNoteRow& row : rows) {
        if (row.hasXml)
            withXml << row;
    }
    if (withXml.isEmpty()) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Warning,
            QStringLiteral("Nenhuma nota marcada com XML disponivel foi encontrada na selecao."),
            kDownloadTitle);
        co_return;
    }

    LocalDatabase& database = *context.database;
    // A failed read and a missing setting both give an empty text, which fromCodes turns into the
    // default choice.
    const auto setting = [&database](QString key) -> QCoro::Task<QString> {
        const Result<std::optional<QString>> value = co_await database.settingValue(key);
        co_return value&&* value ? **value : QString();
    };
    const QString storedMode = co_await setting(kModeKey);
    const QString storedStructure = co_await setting(kStructureKey);
    const QString storedDestination = co_await setting(kDestinationKey);
    const QString storedFolder = co_await setting(kFolderKey);
    if (!scope)
        co_return;
    const LegacyDownloadOptions options =
        LegacyDownloadOptions::fromCodes(storedMode, storedStructure, storedDestination, storedFolder);

    // The context's download folder is both the hint shown in the dialog and the destination
    // unless "choose" is picked.
    const QString automatic = context.downloadFolder;
    const std::optional<LegacyDownloadOptions> chosen =
        co_await m_ui.runDownloadOptionsDialog(options, automatic);
    if (!scope || !chosen)
        co_return;
    const bool remember = chosen->remember;
    const bool structured = chosen->structured;
    const bool asZip = chosen->format == XmlBatchFormat::compact;
    const bool chooseFolder = chosen->destination == XmlBatchDestination::chooseFolder;
    // Results of setSetting are ignored: failing to remember the choices never stops the download.
    if (remember) {
        (void)co_await database.setSetting(kModeKey, chosen->formatCode());
        (void)co_await database.setSetting(kStructureKey, chosen->structureCode());
        (void)co_await database.setSetting(kDestinationKey, chosen->destinationCode());
        if (!scope)
            co_return;
    }
    QString folder = automatic;
    if (chooseFolder) {
        const std::optional<QString> picked = co_await m_ui.pickDownloadFolder();
        // A cancelled picker and a blank path both end the flow without downloading.
        if (!scope || !picked || picked->trimmed().isEmpty())
            co_return;
        folder = *picked;
        if (remember) {
            (void)co_await database.setSetting(kFolderKey, folder);
            if (!scope)
                co_return;
        }
    }
    // The account is copied out of the optional before the long await that follows.
    const LegacyAccount login = *account;
    co_await downloadLegacyXmls(login, withXml, folder, structured, asZip);
}

// One XML download, as the page stood when it started, used by each of its steps.
struct LegacyXmlFlow::XmlDownloadRun {
    PradelsoApiClient* client = nullptr;
    AsyncScope scope{static_cast<const QObject*>(nullptr)};  // the page's
    FolderOpener openFolder;
    LegacyAccount account;
    QList<LegacyNoteRow> documents;
    QString folder;
    bool structured = true;
    // True keeps the server's ZIP as a file; false unpacks it into a folder.
    bool asZip = true;
    // The server ZIP's file or folder: "xmls_legado_" and the company's text, then "_" and the day.
    QString name;
    // "_" followed by apiDate of the context's today, shared by the ZIP and folder names.
    QString day;
    QString first, last;  // the period's days; empty for every period
    // The workspace company id sent with each request, as the context held it.
    std::optional<qint64> workspace;
    QString source;
    QString company;  // the legacy company's id, empty when none
};

// Tries the server's single ZIP first. Only after it fails, and only with the user's consent, does
// it fetch one XML per request.
QCoro::Task<void> LegacyXmlFlow::downloadLegacyXmls(LegacyAccount account, QList<LegacyNoteRow> documents,
                                                    QString folder, bool structured, bool asZip) {
    const XmlDownloadRun run =
        prepareXmlDownload(std::move(account), std::move(documents), std::move(folder), structured, asZip);
    const AsyncScope scope = run.scope;
    // The mkpath result is ignored; a folder that cannot be made shows up as the failure of the
    // later write.
    QDir().mkpath(run.folder);
    const Result<QString> path = co_await downloadServerZipInDialog(run);
    if (!scope)
        co_return;
    // On success the written file or folder is opened for the user before the message is shown.
    if (path) {
        const QString written = *path;
        run.openFolder(written);
        co_await m_ui.showMessage(
            LegacyMessageKind::Success,
            QStringLiteral("XMLs do sistema antigo baixados em lote pelo servidor.\n\nArquivo/pasta: %1")
                .arg(written),
            QStringLiteral("XMLs baixados"));
        co_return;
    }
    // The server's failure text is shown cleaned inside the question, so the user decides on the
    // fallback knowing why the ZIP failed.
    const QString question =
        QStringLiteral(
            "O servidor nao entregou o ZIP de XMLs antigos.\n\n%1\n\nDeseja tentar baixar "
            "individualmente agora?")
            .arg(cleanAppError(path.error()));
    const bool retry =
        co_await m_ui.confirm(question, QStringLiteral("XML em lote"), QStringLiteral("Tentar individual"));
    if (!scope || !retry)
        co_return;
    // The fallback reuses the same run: the same account, documents, folder, structure and format.
    const Result<QString> individual = co_await downloadIndividuallyInDialog(run);
    if (!scope)
        co_return;
    if (!individual) {
        co_await m_ui.showError(individual.error());
        co_return;
    }
    const QString written = *individual;
    run.openFolder(written);
    co_await m_ui.showMessage(
        LegacyMessageKind::Warning,
        QStringLiteral(
            "XMLs antigos baixados individualmente porque o ZIP do servidor nao estava disponivel.\n\n"
            "Arquivo/pasta: ") +
            written,
        QStringLiteral("XMLs baixados"));
}

// Takes one snapshot of the page, so the server ZIP steps send what was current at the start even
// if the page changes meanwhile.
LegacyXmlFlow::XmlDownloadRun LegacyXmlFlow::prepareXmlDownload(LegacyAccount account,
                                                                QList<LegacyNoteRow> documents,
                                                                QString folder, bool structured,
                                                                bool asZip) const {
    const LegacyCapabilityContext context = m_page.capabilityContext();
    XmlDownloadRun run;
    run.client = context.client;
    run.scope = context.scope;
    run.openFolder = context.openFolder;
    run.account = std::move(account);
    run.documents = std::move(documents);
    run.folder = std::move(folder);
    run.structured = structured;
    run.asZip = asZip;
    // The company text comes from the selected legacy company first, else from the workspace
    // company's document.
    run.name = QStringLiteral("xmls_legado_") +
               legacyFileDocument(context.companies.selectedId,
                                  context.company ? context.company->document : QString());
    run.day = QStringLiteral("_") + apiDate(context.today);
    // Both days stay empty when the period has no bounds; they are sent to the server as they are.
    run.first = context.period.apiDay(PeriodEnd::From);
    run.last = context.period.apiDay(PeriodEnd::To);
    run.workspace = context.workspaceCompanyId;
    run.source = legacySourceCode(context.source);
    // An empty text means no legacy company is selected.
    run.company = context.companies.selectedId.value_or(QString());
    return run;
}

QCoro::Task<Result<QString>> LegacyXmlFlow::downloadServerZipInDialog(XmlDownloadRun run) {
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    std::function<QCoro::Task<Result<QString>>(LegacyProgressReport)> task =
        [alive, this, run](LegacyProgressReport report) -> QCoro::Task<Result<QString>> {
        // The owner may be gone by the time the dialog starts the task; if so, the task fails at
        // once without any request.
        if (!alive)
            co_return fail(downloadInterrupted());
        const Result<QString> done = co_await fetchServerZip(run, report);
        co_return done;
    };
    const Result<QString> path = co_await runLegacyProgressDialog<Result<QString>>(
        AsyncScope(this), &m_ui, kDownloadProgressTitle, task);
    co_return path;
}

QCoro::Task<Result<QString>> LegacyXmlFlow::fetchServerZip(XmlDownloadRun run, LegacyProgressReport report) {
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    DownloadProgress progress = [report](qint64 received, std::optional<qint64> total) {
        // Finishing means the total is known, at least 1, and fully received. For example, 2048 of
        // 2048 shows "Finalizando"; an unknown or zero total always shows "Baixando".
        const bool finishing = total && *total >= 1 && received >= *total;
        report({finishing ? QStringLiteral("Finalizando pacote recebido")
                          : QStringLiteral("Baixando ZIP do servidor"),
                received, total, std::nullopt});
    };
    // The ids of every chosen row are sent, so the server packs exactly those documents.
    QList<QString> ids;
    for (const LegacyNoteRow& row : run.documents)
        ids << row.id;
    const PradelsoApiClient::LegacyLogin login{run.account.email, run.account.password};
    const Result<DownloadedPackage> zip = co_await run.client->legacySystemDocumentsXmlZip(
        run.workspace, login, run.source, run.company, run.first, run.last, run.structured, progress, ids);
    // A failed request returns its own error, which the caller shows inside the fallback question.
    if (!zip)
        co_return fail(zip.error());
    // Checked after the download: a ZIP that arrives after the owner is gone is not stored.
    if (!alive)
        co_return fail(downloadInterrupted());
    const Result<QString> stored =
        co_await storeServerZip(*zip, run.folder, run.name, run.day, run.asZip, report);
    co_return stored;
}

QCoro::Task<Result<QString>> LegacyXmlFlow::downloadIndividuallyInDialog(XmlDownloadRun run) {
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    std::function<QCoro::Task<Result<QString>>(LegacyProgressReport)> fallback =
        [alive, this, run](LegacyProgressReport report) -> QCoro::Task<Result<QString>> {
        if (!alive)
            co_return fail(downloadInterrupted());
        const Result<QString> done = co_await downloadLegacyXmlsIndividually(
            run.account, run.folder, run.documents, run.structured, run.asZip, report);
        co_return done;
    };
    const Result<QString> path = co_await runLegacyProgressDialog<Result<QString>>(
        AsyncScope(this), &m_ui, kDownloadProgressTitle, fallback);
    co_return path;
}

QCoro::Task<Result<QString>> LegacyXmlFlow::downloadLegacyXmlsIndividually(LegacyAccount account,
                                                                           QString folder,
                                                                           QList<LegacyNoteRow> documents,
                                                                           bool structured, bool asZip,
                                                                           LegacyProgressReport report) {
    // Unlike the server ZIP run, this reads the page again for the day, names, company and
    // workspace.
    const LegacyCapabilityContext context = m_page.capabilityContext();
    const AsyncScope alive(this);  // ends only with the owner, not at a close
    // An empty list is a failure, not an empty result, so the caller never opens a folder that has
    // nothing in it.
    if (documents.isEmpty())
        co_return fail(
            AppError::storage(QStringLiteral("Nenhum XML do sistema antigo foi baixado."), QString()));
    const QDate day = context.today;
    const QString name = QStringLiteral("xmls_legado_individual_") +
                         legacyFileDocument(context.companies.selectedId,
                                            context.company ? context.company->document : QString());
    const QString dated = QStringLiteral("_") + apiDate(day);
    // Both candidate paths are built up front; only the one matching `asZip` is used.
    const QString looseFolder = QDir(folder).filePath(safeFileNameEndingWith(name, dated));
    const QString zipPath =
        QDir(folder).filePath(safeFileNameEndingWith(name, dated + QStringLiteral(".zip")));
    const std::optional<QString> company = context.companies.selectedId;
    const std::optional<qint64> workspace = context.workspaceCompanyId;
    PradelsoApiClient& client = *context.client;

    // The archive is built beside its destination and takes its name (or the next free one)
    // only at the end.
    std::optional<ZipWriter> writer;
    // The writer is created before any request, so a destination that cannot be written fails
    // before the server is asked.
    if (asZip) {
        Result<ZipWriter> created = ZipWriter::create(zipPath);
        if (!created)
            co_return fail(created.error());
        writer.emplace(std::move(*created));
    }
    std::optional<QTemporaryDir> staging;
    if (asZip) {
        // The staging folder is a QTemporaryDir inside the destination, so it is removed with its
        // files when this frame ends, whether the run succeeds or fails.
        staging.emplace(QDir(folder).filePath(QStringLiteral(".xmls_legado_XXXXXX")));
        if (!staging->isValid()) {
            co_return fail(
                AppError::storage(QStringLiteral("Nao foi possivel criar a pasta \"%1\".").arg(folder),
                                  staging->errorString()));
        }
    }
    UsedPathSet used;
    // Loose, the XMLs go to a folder of this run's own, made at the first of them.
    std::optional<QString> madeFolder;
    const qint64 n = documents.size();
    // Requests run one after another; the first failing document ends the run, and files already
    // written stay.
    for (qint64 i = 0; i < n; ++i) {
        const LegacyNoteRow row = documents[i];
        // The counter shows the documents done before this one, from 0 of n up to n-1 of n.
        if (report)
            report(
                {QStringLiteral("Baixando XML %1/%2").arg(i + 1).arg(n), i, n, QStringLiteral("arquivos")});
        const PradelsoApiClient::LegacyLogin login{account.email, account.password};
        const Result<DocumentXmlPayload> payload =
            co_await client.legacySystemDocumentXml(workspace, login, row.id);
        if (!alive)
            co_return fail(downloadInterrupted());
        if (!payload)
            co_return fail(payload.error());
        QString relative = legacyXmlRelativePath(row, payload->filename, structured, company, day);
        // Another document has that name: its id, and a number when that is taken too.
        if (!used.claim(relative))
            relative = used.claimTagged(relative, safeFileName(row.id));
        const QByteArray bytes = payload->xml.toUtf8();
        if (writer) {
            // Each XML waits on disk, not in memory, until the archive is written.
            const Result<QString> staged =
                writeLegacyFile(QDir(staging->path()).filePath(QString::number(i)), bytes);
            if (!staged)
                co_return fail(staged.error());
            if (auto added = writer->addFile(relative, *staged); !added)
                co_return fail(added.error());
            continue;
        }
        // The loose folder is made only at the first XML, taking the next free name when one
        // exists. A run that fails on its first request therefore creates no folder.
        if (!madeFolder) {
            const Result<QString> made = makeFreeFolder(
                looseFolder, QStringLiteral("Nao foi possivel criar a pasta \"%1\".").arg(looseFolder));
            if (!made)
                co_return fail(made.error());
            madeFolder = *made;
        }
        if (auto written = writeLegacyFile(QDir(*madeFolder).filePath(relative), bytes); !written)
            co_return fail(written.error());
    }
    // A last report at n of n shows the bar full before the archive is committed.
    if (report)
        report({QStringLiteral("Baixando XML %1/%2").arg(n).arg(n), n, n, QStringLiteral("arquivos")});
    // Loose output gives the folder actually made, which may be a free-name variant of
    // looseFolder.
    if (!writer)
        co_return madeFolder.value_or(looseFolder);
    // Commit gives the archive's final path, which may be the next free name beside zipPath.
    const Result<QString> committed = writer->commit();
    if (!committed)
        co_return fail(committed.error());
    co_return *committed;
}
