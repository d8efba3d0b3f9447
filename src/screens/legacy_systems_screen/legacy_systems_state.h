#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QCoroTask>

#include "local_database/legacy_account_store.h"
#include "models/account_records.h"
#include "models/filter_period.h"
#include "models/fiscal_records.h"
#include "models/legacy_source.h"
#include "platform/app_error.h"
#include "platform/sqlite/sqlite_session.h"
#include "screens/async_scope.h"
#include "screens/legacy_systems_screen/legacy_documents.h"
#include "screens/legacy_systems_screen/report/legacy_report_loading.h"
#include "screens/legacy_systems_screen/xml/legacy_xml_download.h"
#include "screens/legacy_systems_screen/xml/legacy_xml_view.h"

class JsonValue;
class LocalDatabase;
class PradelsoApiClient;
class SecretProtector;
class LegacyUsersDialogState;
class LegacyAccessRequestDialogState;
class LegacySpedDialogState;
namespace LegacyReport {
struct LegacyFiscalReportData;
}

// One company of the legacy module reachable with the selected login.
struct LegacyCompany {
    QString id;        // `legacy_id`, `id`, else the document; the key sent to the server
    QString document;  // upper-cased
    QString name;
    QString city;
    QString state;

    // "name | document | city/state", leaving out empty parts (the document stands in for
    // a missing name).
    QString label() const;

    static LegacyCompany fromJson(const JsonValue& value);
};

enum class LegacyMessageKind { Warning, Success, Information };

// What the page's flows ask of the widgets. Each call returns when its dialog has closed.
class LegacySystemsScreenUi {
public:
    virtual ~LegacySystemsScreenUi() = default;
    virtual QCoro::Task<void> showMessage(LegacyMessageKind kind, QString message, QString title) = 0;
    virtual QCoro::Task<void> showError(AppError error) = 0;
    // A question with "Cancelar" (focused) and the confirming action; true only for the latter.
    virtual QCoro::Task<bool> confirm(QString message, QString title, QString confirmLabel) = 0;
    // The calendar between `first` and `last`, opened on `initial`; none when cancelled.
    virtual QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last,
                                                       QString helpText) = 0;
    // Shows "Usuarios do modulo antigo" over `dialog` until it closes (by its own close
    // request or by the user).
    virtual QCoro::Task<void> runUsersDialog(LegacyUsersDialogState* dialog) = 0;
    // Shows "Pedir acesso a empresa antiga" over `dialog` until it closes.
    virtual QCoro::Task<void> runAccessRequestDialog(LegacyAccessRequestDialogState* dialog) = 0;
    // Puts a text on the system clipboard (an empty text empties it).
    virtual void copyText(QString text) = 0;
    // Shows the XML dialog over `dialog` until it closes.
    virtual QCoro::Task<void> runXmlDialog(LegacyXmlView::LegacyXmlViewState* dialog) {
        Q_UNUSED(dialog);
        co_return;
    }
    // Shows the framing page of a written PDF until the dialog closes.
    virtual QCoro::Task<void> runPdfViewer(QString title, QUrl pageUrl, QString pdfPath) {
        Q_UNUSED(title);
        Q_UNUSED(pageUrl);
        Q_UNUSED(pdfPath);
        co_return;
    }

    // --- XML download. The defaults show nothing and answer "cancelled". ---------------------
    // "Baixar XMLs do sistema antigo": the edited options, none when cancelled.
    virtual QCoro::Task<std::optional<LegacyDownloadOptions>> runDownloadOptionsDialog(
        LegacyDownloadOptions, QString /*automaticFolder*/) {
        co_return std::nullopt;
    }
    // The folder picker ("Selecionar pasta"); none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickDownloadFolder() { co_return std::nullopt; }
    // The modal progress dialog without buttons: shown, updated, then closed and gone.
    virtual void showProgress(QString /*title*/, LegacyTransferProgress /*progress*/) {}
    virtual void updateProgress(LegacyTransferProgress /*progress*/) {}
    virtual QCoro::Task<void> closeProgress() { co_return; }

    // Shows "Gerar SPED Fiscal" over `dialog` until it closes; its answer stays in `dialog`.
    // The default shows nothing (no answer).
    virtual QCoro::Task<void> runSpedDialog(LegacySpedDialogState* /*dialog*/) { co_return; }
};

// Where the page keeps its settings and logins, how it protects the passwords and what day it
// is. The database and the protector must outlive the state.
struct LegacySystemsServices {
    LocalDatabase* database = nullptr;
    const SecretProtector* protector = nullptr;
    std::function<QDate()> today;
    // Where automatic downloads go; empty: "downloads" in the data folder.
    QString downloadBasePath;
    // Shows a downloaded folder; empty: the system's file manager.
    std::function<std::optional<QString>(const QString&)> openFolder;
    // The postal-code service's address for the SPED dialog; empty: the installation setting.
    QString cepServiceUrl;
    // Opens a file: address with the system's program; empty: the browser launcher.
    std::function<std::optional<QString>(const QString&)> openLink;

    // The current user's protector and the system clock unless given.
    static LegacySystemsServices withDatabase(LocalDatabase& database,
                                              const SecretProtector* protector = nullptr,
                                              std::function<QDate()> today = {});
};

// (code, label) pairs in menu order.
using LegacyOptions = QList<std::pair<QString, QString>>;

// The data and flows of the legacy systems page. UI thread; lives as long as its page. After
// every wait a flow checks that the state still exists and is open.
class LegacySystemsScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFilterKey = "legacy_systems_last_filter";
    static constexpr int kAccountLimit = 50;

    static const LegacyOptions& periodOptions();
    static const LegacyOptions& sourceOptions();
    static QDate firstPickableDate() { return QDate(2010, 1, 1); }

    LegacySystemsScreenState(PradelsoApiClient& client, std::optional<PradelsoCompany> company, bool active,
                             LegacySystemsScreenUi& ui, LegacySystemsServices services,
                             QObject* parent = nullptr);

    // Reads the saved filter, then the saved logins (prompting when needed). Call once the UI
    // can show dialogs.
    void start();
    // The page is going away: running flows end without effect.
    void close();
    bool isOpen() const { return !m_generation.isClosed(); }
    // Flows end at their next check when the page closes; the dialogs' flows take it too.
    AsyncScope openScope() const { return AsyncScope(this, m_generation, AsyncScope::Follow::Open); }

    PradelsoApiClient& client() const { return m_client; }
    const std::optional<PradelsoCompany>& company() const { return m_company; }
    // Another id (none counting as a value) empties the page, resets the period and reads
    // the saved filter and logins again.
    void setCompany(std::optional<PradelsoCompany> company);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    // The company id the server calls are scoped to: none without a company or below 1.
    std::optional<qint64> workspaceCompanyId() const;

    // --- Fields ----------------------------------------------------------------------------
    const QString& userText() const { return m_userText; }
    const QString& passwordText() const { return m_passwordText; }
    const QList<LegacyAccount>& accounts() const { return m_accounts; }
    const QList<LegacyCompany>& companies() const { return m_companies; }
    LegacySource source() const { return m_source; }
    PeriodChoice period() const { return m_period.choice; }
    const std::optional<QString>& selectedCompanyId() const { return m_selectedCompanyId; }
    std::optional<qint64> selectedAccountId() const { return m_selectedAccountId; }
    std::optional<qint64> companiesAccountId() const { return m_companiesAccountId; }
    QDate dateFrom() const { return m_period.from; }
    QDate dateTo() const { return m_period.to; }
    bool loadingAccounts() const { return m_loadingAccounts; }
    // Some server call of the page is running (a company load, a query, a removal).
    bool busy() const { return m_busyCount > 0; }
    LegacyNotesModel& notes() const { return *m_notes; }
    bool loginPrompted() const { return m_loginPrompted; }
    std::optional<LegacyAccount> selectedAccount() const;
    QDate lastPickableDate() const { return today().addDays(365); }

    // --- Filters -----------------------------------------------------------------------------
    void changePeriod(PeriodChoice period);
    void changeSource(LegacySource source);
    void selectCompany(const QString& id);
    QCoro::Task<void> pickMonth();
    QCoro::Task<void> pickDate(PeriodEnd end);
    QString savedFilterJson() const;
    QCoro::Task<Result<void>> saveSavedFilters();
    QCoro::Task<void> loadSavedFilters();

    // --- Saved logins ------------------------------------------------------------------------
    struct AccountLoad {
        bool loadCompanies = true;
        bool prompt = true;
        QString selectEmail;
    };
    // Reads at most 50 logins, newest first, one per lower-cased e-mail, and selects one.
    // Clear passwords found on the way are protected and written back.
    QCoro::Task<Result<void>> loadSavedAccounts(AccountLoad options);
    // Inserts or updates the login of the trimmed e-mail with the protected password.
    QCoro::Task<Result<void>> saveAccount(QString email, qint64 legacyUserId, QString password);
    // Deletes every row of that e-mail (any letter case) in one transaction.
    QCoro::Task<Result<void>> removeAccountsOf(QString email, qint64 id);
    // The companies of a validation or query reply; keeps the selected company when listed
    // (ids compared without regard to case), else selects the first.
    void applyLegacyCompanies(const JsonValue& companies, bool clearDocuments = true);
    // The login fields the users dialog starts from.
    void setLoginTexts(QString user, QString password);
    void clearLoginTextsOf(const QString& email);
    void setCompaniesAccountId(std::optional<qint64> id) { m_companiesAccountId = id; }

    QCoro::Task<void> openLegacyUsersDialog();

    // --- Companies, query and documents ---------------------------------------------------
    // Asks the server for the selected login's companies unless they are loaded already.
    QCoro::Task<void> loadCompaniesForSelectedAccount(bool showErrors = false);
    // "Consultar".
    QCoro::Task<void> refreshLegacyData();
    // "Remover empresa", after the question.
    QCoro::Task<void> removeSelectedLegacyCompany();
    // "Pedir acesso".
    QCoro::Task<void> openLegacyAccessRequestDialog();
    // "Copiar chave" of a row.
    QCoro::Task<void> copyAccessKey(QString key);
    // The company's name when listed (by id or document), else the text itself.
    QString companyDisplayName(const QString& idOrDocument) const;

    // --- Viewers (legacy_viewers_state.cpp) ------------------------------------------------
    // "Ver XML" of the given row, else of the positioned one.
    QCoro::Task<void> viewLegacyXml(std::optional<LegacyNoteRow> row = std::nullopt);
    // Checks the row and login, fetches the XML; failures are shown and give none.
    QCoro::Task<std::optional<DocumentXmlPayload>> loadLegacyXml(LegacyNoteRow row);
    // "Ver DANFE" of the given row, else of the positioned one.
    QCoro::Task<void> viewLegacyDanfe(std::optional<LegacyNoteRow> row = std::nullopt);
    // Writes the PDF and its page into "visualizadores" and shows them.
    QCoro::Task<void> openLegacyPdfViewer(QByteArray bytes, QString fileName, QString title);
    // The data folder the viewer files go to; LocalDatabase::dataDirectoryPath() unless set.
    void setViewerDataDirectory(QString folder) { m_viewerDataDirectory = std::move(folder); }
    QString viewerDataDirectory() const;
    // --- XML download ------------------------------------------------------------------------
    // "Baixar XMLs" (no documents: the marked rows, else the filter's) and the row menu's
    // "Baixar XML" (that row).
    QCoro::Task<void> openDownloadDialog(std::optional<QList<LegacyNoteRow>> documents = std::nullopt);
    // The server ZIP saved or unpacked under `folder`, with the per-document fallback.
    QCoro::Task<void> downloadLegacyXmls(LegacyAccount account, QList<LegacyNoteRow> documents,
                                         QString folder, bool structured, bool asZip);
    // One request per document; the folder or ZIP written. Files written before a failure stay.
    QCoro::Task<Result<QString>> downloadLegacyXmlsIndividually(LegacyAccount account, QString folder,
                                                                QList<LegacyNoteRow> documents,
                                                                bool structured, bool asZip,
                                                                LegacyProgressReport report);
    QString legacyDownloadBasePath() const;
    QString legacyFileDocumentText() const;
    // --- Legacy fiscal report (legacy_report_run.cpp) ---------------------------------------
    // "Relatorio" and the row menu's "Relatorio da tela": both sources of the period loaded,
    // analysed, the issues kept, the PDF written to the downloads folder and the report shown.
    QCoro::Task<void> generateLegacyReport();
    // The report shown in place of the grid; none while the grid shows.
    std::shared_ptr<const LegacyReport::LegacyFiscalReportData> reportData() const { return m_reportData; }
    // "Notas", and every change that empties the list: the grid comes back.
    void dropReport();
    // "Abrir PDF": the report's file with the system's program; when no program opens it, a
    // warning that says so and where the file is.
    QCoro::Task<void> openReportPdf();

    // Runs the task under the modal progress dialog titled `title`; the dialog is gone
    // before the task's result is returned.
    // --- SPED and SINTEGRA (legacy_sped_export_flow.cpp) -------------------------------------
    // "SPED": the register, the dialog, the server's file and its report in the downloads folder.
    QCoro::Task<void> exportLegacySped();
    // "SINTEGRA": the NFC-e of the filter, the file and its check report.
    QCoro::Task<void> exportLegacySintegra();
    bool exportingSintegra() const { return m_exportingSintegra; }

    template <class T>
    QCoro::Task<T> runLegacyProgressDialog(QString title,
                                           std::function<QCoro::Task<T>(LegacyProgressReport)> task);

signals:
    void changed();

private:
    QDate today() const;
    void resetPeriodToCurrentMonth();
    void saveSavedFiltersLater();
    void applyAccount(const LegacyAccount& account);
    void promptForLegacyLoginIfNeeded();
    // The saved filters, then the saved logins: at the start and after a change of company.
    QCoro::Task<void> loadFiltersAndAccounts();
    // The saved logins read with the defaults; a failure is shown.
    QCoro::Task<void> loadSavedAccountsShowingFailure();
    void beginBusy();
    void endBusy();
    void clearDocumentsAndCursor();
    std::optional<QString> listedCompanyId(const QString& id) const;
    // The report run, as steps that each end on the first failure (legacy_report_run.cpp).
    struct ReportRun;
    // What the run needs, or none when a warning said why it cannot start.
    QCoro::Task<std::optional<ReportRun>> prepareLegacyReport();
    QCoro::Task<Result<void>> runLegacyReport(ReportRun run);
    QCoro::Task<Result<LegacyReportBundle>> loadReportInDialog(ReportRun run);
    QCoro::Task<std::shared_ptr<LegacyReport::LegacyFiscalReportData>> analyseReportInDialog(
        ReportRun run, LegacyReportBundle bundle);
    QCoro::Task<Result<QString>> writeReportPdfInDialog(
        ReportRun run, std::shared_ptr<const LegacyReport::LegacyFiscalReportData> finished);
    QCoro::Task<Result<LegacyReportBundle>> loadLegacyReportBundle(ReportRun run,
                                                                   LegacyProgressReport report);
    QCoro::Task<Result<LegacyReportBundle>> loadReportSource(ReportRun run, LegacySource source,
                                                             LegacyProgressReport report);
    QCoro::Task<Result<std::optional<LegacyZipXmls>>> readReportZip(ReportRun run, LegacySource source,
                                                                    LegacyProgressReport report);
    // The XMLs of the rows, one request each; a warning when some failed.
    struct IndividualXmls {
        QHash<QString, QByteArray> xmlById;
        std::optional<QString> warning;
    };
    QCoro::Task<Result<IndividualXmls>> loadLegacyXmlsIndividually(LegacyAccount account,
                                                                   QList<LegacyNoteRow> rows, QString label,
                                                                   LegacyProgressReport report);

    PradelsoApiClient& m_client;
    std::optional<PradelsoCompany> m_company;
    bool m_active;
    LegacySystemsScreenUi& m_ui;
    LegacySystemsServices m_services;
    ScopeGeneration m_generation;

    QString m_userText;
    QString m_passwordText;
    QList<LegacyAccount> m_accounts;
    QList<LegacyCompany> m_companies;
    LegacySource m_source = LegacySource::Nfe;
    FilterPeriod m_period;
    std::optional<QString> m_selectedCompanyId;
    std::optional<qint64> m_selectedAccountId;
    std::optional<qint64> m_companiesAccountId;
    bool m_loadingAccounts = true;
    int m_busyCount = 0;
    // The login and workspace company of the company load under way.
    using CompaniesLoad = std::pair<qint64, std::optional<qint64>>;
    std::optional<CompaniesLoad> m_companiesLoadFor;
    bool m_loginPrompted = false;
    LegacyNotesModel* m_notes = nullptr;
    QString m_viewerDataDirectory;
    bool m_exportingSintegra = false;
    std::shared_ptr<const LegacyReport::LegacyFiscalReportData> m_reportData;
};

template <class T>
QCoro::Task<T> LegacySystemsScreenState::runLegacyProgressDialog(
    QString title, std::function<QCoro::Task<T>(LegacyProgressReport)> task) {
    // The progress is closed even after the page closed, while the state exists.
    const AsyncScope alive(this);
    LegacySystemsScreenUi& ui = m_ui;
    ui.showProgress(
        title, LegacyTransferProgress{QStringLiteral("Preparando download"), 0, std::nullopt, std::nullopt});
    LegacyProgressReport report = [alive, &ui](const LegacyTransferProgress& progress) {
        if (alive)
            ui.updateProgress(progress);
    };
    T result = co_await task(report);
    if (alive)
        co_await ui.closeProgress();
    co_return result;
}
