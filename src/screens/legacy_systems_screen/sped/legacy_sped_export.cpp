/*
 * Runs the legacy page's SPED and SINTEGRA exports as coroutines, each working from the page's
 * context as it stood when the export started. SPED goes through chooseSpedCompany, then
 * prepareLegacySped (the server config check and the SPED dialog), then runLegacySped, which sends
 * the request under the progress dialog and saves the file and its report through writeExport.
 * SINTEGRA does its checks, request and saving in one method, guarded by the m_sintegra busy
 * count. After every await each step re-checks the page's AsyncScope and shows nothing once the
 * page is gone, but a file already received is still written.
 */
#include "screens/legacy_systems_screen/sped/legacy_sped_export.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "models/calendar_dates.h"
#include "platform/link_launcher.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/legacy_systems_screen/legacy_files.h"
#include "screens/legacy_systems_screen/sped/legacy_sped_dialog_state.h"
#include "screens/legacy_systems_screen/sped/legacy_sped_form.h"
#include "via_cep_service/via_cep_service.h"
#include "via_cep_service/zip_code_lookup.h"

namespace {

// Window titles for the messages, so that every warning and result of one export carries the same
// title.
const QString kSpedTitle = QStringLiteral("SPED Fiscal");
const QString kSintegraTitle = QStringLiteral("SINTEGRA");

// A reply without a usable file is a failure: an empty file must never be saved as if the
// export had worked.
AppError noContentError() {
    // This is built as a server error, so it reaches showError the same way as a request that
    // failed.
    return AppError::server(
        QStringLiteral("O servidor nao enviou o conteudo do arquivo. Nenhum arquivo foi salvo."));
}

// Full paths of the exported file and of its report, in the order writeLegacyFiles returned them.
struct WrittenExport {
    QString filePath;
    QString reportPath;
};

// The file under its safe name and the report beside it, both or neither, under one free number
// when a name is taken (the tax file the notes page wrote for the same month): their names
// still pair. A report's name that a long name's cut makes the file's own takes its "(2)" form.
Result<WrittenExport> writeExport(const QString& folder, const SpedExportResult& result,
                                  const QString& reportSuffix, const QByteArray& report) {
    const QDir dir(folder);
    // The order matters: entry 0 is the tax file and entry 1 the report, and the return below
    // reads them back by those indexes. The report's name is built from the server name's base
    // name plus reportSuffix; for example "efd.txt" gives the base "efd", and with
    // "_relatorio.txt" that becomes "efd_relatorio.txt".
    const Result<QStringList> written = writeLegacyFiles(
        {{dir.filePath(safeFileName(result.filename)), result.bytes},
         {dir.filePath(safeFileNameEndingWith(legacyFileBaseName(result.filename), reportSuffix)), report}});
    // A failed write passes its error up unchanged, and no path is returned.
    if (!written)
        return fail(written.error());
    return WrittenExport{written->at(0), written->at(1)};
}

}  // namespace

// The page and the UI are held by reference, so both must outlive this object.
LegacySpedExport::LegacySpedExport(LegacyCapabilityHost& page, LegacySpedUi& ui, QObject* parent)
    : QObject(parent), m_page(page), m_ui(ui) {}

// What a SPED export takes once, as the page stood when it started and as the dialog answered.
struct LegacySpedExport::SpedRun {
    // The run's inputs are copied here, so later changes on the page, or the dialog state being
    // destroyed, do not reach a run in progress.
    PradelsoApiClient* client = nullptr;
    LegacyAccount login;
    LegacyCompany company;
    LegacySpedRequest request;
    QString folder;
    // Called with the written file's path only after both files are saved.
    FolderOpener opener;
};

QCoro::Task<void> LegacySpedExport::exportLegacySped() {
    // The scope is captured before any await. It reports false once the page is gone, and every
    // later step checks it before touching the UI.
    const AsyncScope scope = m_page.capabilityContext().scope;
    // There are three outcomes: an error to show; an empty optional, when a warning was already
    // shown or the dialog was cancelled; or the run's inputs.
    const Result<std::optional<SpedRun>> run = co_await prepareLegacySped();
    if (!scope)
        co_return;
    if (!run) {
        co_await m_ui.showError(run.error());
        co_return;
    }
    // An empty optional means the user was already told why the export cannot start, or cancelled
    // it, so nothing more is shown.
    if (!*run)
        co_return;
    // The page stays busy through the request and the file writing. BusyScope releases it on every
    // return path below.
    const BusyScope busy = m_page.busyScope();
    // On success the result carries the message text, which runLegacySped builds.
    const Result<QString> done = co_await runLegacySped(**run);
    if (!scope)
        co_return;
    if (done)
        co_await m_ui.showMessage(LegacyMessageKind::Success, *done, kSpedTitle);
    else
        co_await m_ui.showError(done.error());
}

QCoro::Task<std::optional<LegacyCompany>> LegacySpedExport::chooseSpedCompany(
    LegacyCapabilityContext context) {
    const AsyncScope scope = context.scope;
    std::optional<LegacyCompany> none;
    // With no legacy account, the warning is followed by the users dialog, unless the page went
    // away while the warning was open.
    if (!context.account) {
        co_await m_ui.showMessage(LegacyMessageKind::Warning,
                                  QStringLiteral("Configure um usuario antigo antes de gerar o SPED."),
                                  kSpedTitle);
        if (!scope)
            co_return none;
        co_await m_page.openLegacyUsersDialog();
        co_return none;
    }
    // A period covering all dates is refused, because the export sends a start date and an end
    // date.
    if (context.period.isAll()) {
        co_await m_ui.showMessage(LegacyMessageKind::Warning,
                                  QStringLiteral("Informe um periodo inicial e final para gerar o SPED."),
                                  kSpedTitle);
        co_return none;
    }
    // The page's company list is used when it has entries; otherwise the list is loaded, and it
    // may still come back empty.
    LegacyCompanyChoice companies = context.companies;
    if (companies.companies.isEmpty()) {
        companies = co_await m_page.loadCompanies();
        if (!scope)
            co_return none;
    }
    // The selected company is used first; with none selected, the first listed company is taken,
    // so an account with one company needs no choice.
    std::optional<LegacyCompany> company = companies.selected();
    if (!company && !companies.companies.isEmpty())
        company = companies.companies.first();
    // The company's document is sent as legacy_company_document, so a company with a blank
    // document gets the same warning as having no company.
    if (!company || company->document.trimmed().isEmpty()) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Warning,
            QStringLiteral("Selecione uma empresa do sistema antigo antes de gerar o SPED."), kSpedTitle);
        co_return none;
    }
    co_return company;
}

QCoro::Task<Result<std::optional<LegacySpedExport::SpedRun>>> LegacySpedExport::prepareLegacySped() {
    // One snapshot of the context is taken here. The client, account, period and folder the run
    // uses all come from it, not from the page later.
    const LegacyCapabilityContext context = m_page.capabilityContext();
    const AsyncScope scope = context.scope;
    std::optional<SpedRun> none;
    const std::optional<LegacyCompany> company = co_await chooseSpedCompany(context);
    // A page that went away and a refused company both end quietly; chooseSpedCompany already
    // showed any warning.
    if (!scope || !company)
        co_return none;

    const Result<SpedConfig> config = co_await context.client->spedAccountantConfig();
    if (!scope)
        co_return none;
    // A failed config request is the only error this step returns; exportLegacySped shows it.
    if (!config)
        co_return fail(config.error());
    // When the server lacks the SPED tables, a warning is shown and the step returns an empty
    // result, so no second error message follows.
    if (!config->tablesReady) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Warning,
            QStringLiteral("A estrutura de SPED ainda nao foi aplicada no servidor. Aplique a "
                           "migration e tente novamente."),
            kSpedTitle);
        co_return none;
    }

    const QString cepUrl = context.cepServiceUrl;
    // An empty CEP URL uses the ViaCepService constructor that takes no URL. Both constructors get
    // the lookup timeout.
    auto cep = cepUrl.isEmpty() ? std::make_shared<ViaCepService>(ZipCodeLookup::kTimeoutMs)
                                : std::make_shared<ViaCepService>(cepUrl, ZipCodeLookup::kTimeoutMs);
    auto dialog = std::make_unique<LegacySpedDialogState>(*company, *config, context.period, std::move(cep));
    co_await m_ui.runSpedDialog(dialog.get());
    // The state is marked closed and its answer copied out before the state is destroyed, so the
    // run keeps only the copied request.
    dialog->markClosed();
    const std::optional<LegacySpedRequest> answer = dialog->answer();
    dialog.reset();
    // A cancelled dialog leaves the answer empty. That case and a page that went away both end
    // without a message.
    if (!scope || !answer)
        co_return none;
    std::optional<SpedRun> run;
    // The account is dereferenced without a check. chooseSpedCompany, given this same context,
    // returns no company when the account is missing, so the account is set here.
    run.emplace(SpedRun{context.client, *context.account, *company, *answer, context.downloadFolder,
                        context.openFolder});
    co_return run;
}

// The server's file under the progress dialog, then the file and its report. The files are
// written even when the page went away meanwhile; only the messages need it. The success
// message.
QCoro::Task<Result<QString>> LegacySpedExport::runLegacySped(SpedRun run) {
    // The run's values are copied for the task's captures. The task runs across suspensions, so it
    // captures values and not references into run.
    PradelsoApiClient* client = run.client;
    const LegacyAccount login = run.login;
    const LegacyCompany target = run.company;
    const LegacySpedRequest request = run.request;
    std::function<QCoro::Task<Result<SpedExportResult>>(LegacyProgressReport)> task =
        [client, login, target,
         request](LegacyProgressReport report) -> QCoro::Task<Result<SpedExportResult>> {
        // The first report has a zero count and no total.
        report({QStringLiteral("Processando XMLs do sistema antigo"), 0, std::nullopt, std::nullopt});
        // source_types lists the codes of the ticked NF-e/NFC-e types in the request's order, and
        // is nested inside the legacy object.
        JsonNode sources = JsonNode::array();
        for (const LegacySource type : request.sourceTypes)
            sources.append(legacySourceCode(type));
        JsonNode legacy = JsonNode::object({
            {QStringLiteral("legacy_user"), login.email},
            {QStringLiteral("legacy_password"), login.password},
            {QStringLiteral("legacy_company_document"), target.document},
        });
        legacy.insert(QStringLiteral("source_types"), std::move(sources));
        // The dates are sent in the API's format. Settings and accountant go out exactly as
        // LegacySpedRequest::of built them.
        Result<SpedExportResult> result =
            co_await client->exportLegacySpedOutOnly(apiDate(request.dateFrom), apiDate(request.dateTo),
                                                     request.settings, request.accountant, std::move(legacy));
        if (!result)
            co_return fail(result.error());
        // A successful reply with no bytes becomes a failure, so no empty file is written.
        if (result->bytes.isEmpty())
            co_return fail(noContentError());
        const qint64 size = result->bytes.size();
        // The byte count is reported both as done and as total; a 2048-byte file reports 2048 of
        // 2048 before the file is saved.
        report({QStringLiteral("Salvando arquivo SPED"), size, size, std::nullopt});
        co_return result;
    };
    // The progress dialog is tied to this object's scope, not the page's. Its result is whatever
    // the task returned.
    const Result<SpedExportResult> result = co_await runLegacyProgressDialog<Result<SpedExportResult>>(
        AsyncScope(this), &m_ui, QStringLiteral("Gerando SPED Fiscal"), task);
    if (!result)
        co_return fail(result.error());

    // The report is built from the target, the request and the result, then encoded as UTF-8.
    const QByteArray report = legacySpedReportText(target, request, *result).toUtf8();
    const Result<WrittenExport> written =
        writeExport(run.folder, *result, QStringLiteral("_relatorio.txt"), report);
    if (!written)
        co_return fail(written.error());
    // The folder is opened before the message is built, and the opener's outcome is not checked.
    run.opener(written->filePath);
    QString message =
        QStringLiteral("SPED gerado: %1. Relatorio: %2.")
            .arg(QFileInfo(written->filePath).fileName(), QFileInfo(written->reportPath).fileName());
    // Only the number of warnings goes into the message; the report written beside the file lists
    // them. Three warnings, for example, append " Avisos: 3.".
    if (!result->warnings.isEmpty())
        message += QStringLiteral(" Avisos: %1.").arg(result->warnings.size());
    co_return message;
}

QCoro::Task<void> LegacySpedExport::exportLegacySintegra() {
    const LegacyCapabilityContext context = m_page.capabilityContext();
    const AsyncScope scope = context.scope;
    const AsyncScope alive(this);  // the run ends also after a close
    // If a SINTEGRA run is already going, or the page is busy, another start returns at once
    // without a message.
    if (m_sintegra.isBusy() || context.busy)
        co_return;
    const std::optional<LegacyAccount> account = context.account;
    const std::optional<LegacyCompany> company = context.companies.selected();
    // The export needs an account, a selected company, the NFC-e source in the filter and a
    // bounded period. Any one missing gives this same warning.
    if (!account || !company || context.source != LegacySource::Nfce || context.period.isAll()) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Warning,
            QStringLiteral("Selecione a empresa, o tipo NFC-e e um periodo de um unico mes no filtro."),
            kSintegraTitle);
        co_return;
    }

    // m_sintegra is marked busy for the rest of the run and tied to this object's scope, so
    // exportingSintegra stays true until the coroutine ends.
    const BusyScope running(m_sintegra, alive);
    // These values are copied now, so the request uses the filter as it stood when the export
    // started.
    const QString folder = context.downloadFolder;
    const FolderOpener opener = context.openFolder;
    const LegacyAccount login = *account;
    const QString document = company->document;
    const QString dateFrom = apiDate(context.period.from);
    const QString dateTo = apiDate(context.period.to);
    // The task captures the client by reference, so the client must stay alive until the request
    // completes.
    PradelsoApiClient& client = *context.client;
    std::function<QCoro::Task<Result<SpedExportResult>>(LegacyProgressReport)> task =
        [&client, login, document, dateFrom,
         dateTo](LegacyProgressReport report) -> QCoro::Task<Result<SpedExportResult>> {
        report({QStringLiteral("Conferindo todas as NFC-e do filtro"), 0, std::nullopt, std::nullopt});
        JsonNode filters = JsonNode::object({
            {QStringLiteral("date_from"), dateFrom},
            {QStringLiteral("date_to"), dateTo},
        });
        JsonNode legacy = JsonNode::object({
            {QStringLiteral("legacy_user"), login.email},
            {QStringLiteral("legacy_password"), login.password},
            {QStringLiteral("legacy_company_document"), document},
        });
        // The second argument is left empty here.
        Result<SpedExportResult> result =
            co_await client.exportSintegra(std::move(filters), std::nullopt, std::move(legacy));
        if (!result)
            co_return fail(result.error());
        if (result->bytes.isEmpty())
            co_return fail(noContentError());
        co_return result;
    };
    const Result<SpedExportResult> result = co_await runLegacyProgressDialog<Result<SpedExportResult>>(
        AsyncScope(this), &m_ui, QStringLiteral("Gerando SINTEGRA"), task);

    // The outcome and the files are settled before the scope check, so the files are still written
    // when the page closed during the request. Only the messages depend on the page.
    std::optional<AppError> failure;
    std::optional<WrittenExport> written;
    if (!result) {
        failure = result.error();
    } else {
        const QByteArray report = legacySintegraReportText(*result).toUtf8();
        Result<WrittenExport> saved =
            writeExport(folder, *result, QStringLiteral("_conferencia.txt"), report);
        if (saved)
            written = *saved;
        else
            failure = saved.error();
    }
    if (!scope)
        co_return;
    if (failure) {
        co_await m_ui.showError(*failure);
    } else {
        // Without warnings the message holds the two full paths. With warnings, they follow the
        // paths after a blank line, one per line.
        const QString message =
            result->warnings.isEmpty()
                ? QStringLiteral("Arquivo: %1\nConferencia: %2").arg(written->filePath, written->reportPath)
                : QStringLiteral("Arquivo: %1\nConferencia: %2\n\n%3")
                      .arg(written->filePath, written->reportPath,
                           QStringList(result->warnings).join(QLatin1Char('\n')));
        // The folder is opened only after showMessage's task has finished.
        co_await m_ui.showMessage(LegacyMessageKind::Success, message, kSintegraTitle);
        // A file manager that does not start changes nothing: the paths were shown.
        opener(written->filePath);
    }
}
