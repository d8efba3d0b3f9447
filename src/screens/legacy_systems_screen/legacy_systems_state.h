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
#include "screens/legacy_systems_screen/access/legacy_access_flow.h"
#include "screens/legacy_systems_screen/legacy_capability_context.h"
#include "screens/legacy_systems_screen/legacy_documents.h"
#include "screens/legacy_systems_screen/report/legacy_report_flow.h"
#include "screens/legacy_systems_screen/sped/legacy_sped_export.h"
#include "screens/legacy_systems_screen/xml/legacy_xml_flow.h"

class JsonValue;
class LocalDatabase;
class PradelsoApiClient;
class SecretProtector;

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
    // Puts a text on the system clipboard (an empty text empties it).
    virtual void copyText(QString text) = 0;
};

// The page's own UI and each capability's.
struct LegacyPageUis {
    LegacySystemsScreenUi& page;
    LegacySpedUi& sped;
    LegacyXmlUi& xml;
    LegacyReportUi& report;
    LegacyAccessUi& access;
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

// The data and flows of the legacy systems page. UI thread; lives as long as its page. After
// every wait a flow checks that the state still exists and is open.
class LegacySystemsScreenState : public QObject, private LegacyCapabilityHost, private LegacyAccessHost {
    Q_OBJECT
public:
    static constexpr const char* kFilterKey = "legacy_systems_last_filter";
    static constexpr int kAccountLimit = 50;

    LegacySystemsScreenState(PradelsoApiClient& client, std::optional<PradelsoCompany> company, bool active,
                             LegacyPageUis uis, LegacySystemsServices services, QObject* parent = nullptr);

    // Reads the saved filter, then the saved logins (prompting when needed). Call once the UI
    // can show dialogs.
    void start();
    // The page is going away: running flows end without effect.
    void close();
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
    // The period of the filter: its choice and the days it covers.
    const FilterPeriod& filterPeriod() const { return m_period; }
    const std::optional<QString>& selectedCompanyId() const { return m_selectedCompanyId; }
    std::optional<qint64> selectedAccountId() const { return m_selectedAccountId; }
    std::optional<qint64> companiesAccountId() const { return m_companiesAccountId; }
    bool loadingAccounts() const { return m_loadingAccounts; }
    // Some server call of the page is running (a company load, a query, a removal).
    bool busy() const { return m_busy.isBusy(); }
    LegacyNotesModel& notes() const { return *m_notes; }
    bool loginPrompted() const { return m_loginPrompted; }
    std::optional<LegacyAccount> selectedAccount() const;

    // --- Filters -----------------------------------------------------------------------------
    void changePeriod(PeriodChoice period);
    void changeSource(LegacySource source);
    void selectCompany(const QString& id);
    QCoro::Task<void> pickMonth();
    QCoro::Task<void> pickDate(PeriodEnd end);

    // --- Saved logins ------------------------------------------------------------------------
    struct AccountLoad {
        bool loadCompanies = true;
        bool prompt = true;
        QString selectEmail;
    };
    // Reads at most 50 logins, newest first, one per lower-cased e-mail, and selects one.
    // Clear passwords found on the way are protected and written back.
    QCoro::Task<Result<void>> loadSavedAccounts(AccountLoad options);

    // --- Companies, query and documents ---------------------------------------------------
    // "Consultar".
    QCoro::Task<void> refreshLegacyData();
    // "Remover empresa", after the question.
    QCoro::Task<void> removeSelectedLegacyCompany();
    // "Copiar chave" of a row.
    QCoro::Task<void> copyAccessKey(QString key);

    // --- Capabilities ------------------------------------------------------------------------
    // "Usuarios" and "Pedir acesso".
    LegacyAccessFlow& access() const { return *m_access; }
    // "SPED" and "SINTEGRA".
    LegacySpedExport& sped() const { return *m_sped; }
    // "Ver XML", "Ver DANFE" and "Baixar XMLs".
    LegacyXmlFlow& xml() const { return *m_xml; }
    // "Relatorio" and the report shown in place of the grid.
    LegacyReportFlow& report() const { return *m_report; }

signals:
    void changed();

private:
    bool isOpen() const { return !m_generation.isClosed(); }
    static QDate firstPickableDate() { return QDate(2010, 1, 1); }
    QDate lastPickableDate() const { return today().addDays(365); }
    QString savedFilterJson() const;
    QCoro::Task<Result<void>> saveSavedFilters();
    QCoro::Task<void> loadSavedFilters();
    // Asks the server for the selected login's companies unless they are loaded already.
    QCoro::Task<void> loadCompaniesForSelectedAccount(bool showErrors = false);
    // The company's name when listed (by id or document), else the text itself.
    QString companyDisplayName(const QString& idOrDocument) const;
    QDate today() const;
    void resetPeriodToCurrentMonth();
    void saveSavedFiltersLater();
    void applyAccount(const LegacyAccount& account);
    void promptForLegacyLoginIfNeeded();
    // The saved filters, then the saved logins: at the start and after a change of company.
    QCoro::Task<void> loadFiltersAndAccounts();
    // The saved logins read with the defaults; a failure is shown.
    QCoro::Task<void> loadSavedAccountsShowingFailure();
    // The companies of a validation or query reply; keeps the selected company when listed
    // (ids compared without regard to case), else selects the first.
    void applyLegacyCompanies(const JsonValue& companies, bool clearDocuments);
    // What the capabilities ask of the page.
    LegacyCapabilityContext capabilityContext() const override;
    LegacyDownloadSelection downloadSelection() const override;
    QCoro::Task<void> openLegacyUsersDialog() override;
    QCoro::Task<LegacyCompanyChoice> loadCompanies() override;
    BusyScope busyScope() override;
    // What the logins and access requests ask of the page.
    LegacyAccessContext accessContext() const override;
    const QList<LegacyAccount>& savedAccounts() const override { return m_accounts; }
    void applyValidatedCompanies(const JsonValue& companies) override;
    QCoro::Task<Result<void>> adoptSavedLogin(QString user, QString password) override;
    void forgetLoginTexts(const QString& email) override;
    QCoro::Task<Result<void>> reloadAfterRemoval() override;
    void clearDocumentsAndCursor();
    std::optional<QString> listedCompanyId(const QString& id) const;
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
    BusyCount m_busy{[this] { emit changed(); }};
    // The login and workspace company of the company load under way.
    using CompaniesLoad = std::pair<qint64, std::optional<qint64>>;
    std::optional<CompaniesLoad> m_companiesLoadFor;
    bool m_loginPrompted = false;
    LegacyNotesModel* m_notes = nullptr;
    LegacySpedExport* m_sped = nullptr;
    LegacyXmlFlow* m_xml = nullptr;
    LegacyReportFlow* m_report = nullptr;
    LegacyAccessFlow* m_access = nullptr;
};
