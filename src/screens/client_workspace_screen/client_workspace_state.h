#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "monitor/accounting_identity/accounting_identity.h"
#include "platform/app_error.h"
#include "screens/async_scope.h"

class LocalDatabase;
class PradelsoApiClient;
class PradelsoMonitorService;

// What the workspace's flows ask of the screen: the messages and the identity question they
// wait for. An implementation touches nothing of its own after its waits (the screen may be
// gone by then).
class ClientWorkspaceUi {
public:
    virtual ~ClientWorkspaceUi() = default;
    virtual QCoro::Task<void> showError(AppError error) = 0;
    virtual QCoro::Task<void> showSuccess(QString message, QString title) = 0;
    virtual QCoro::Task<void> showWarning(QString message, QString title) = 0;
    // The accounting identity dialog; none when it was cancelled or closed.
    virtual QCoro::Task<std::optional<AccountingIdentity>> askAccountingIdentity() = 0;
};

// The workspace actions that open dialogs or panels of their own. Their buttons stay
// disabled until a handler is set with ClientWorkspaceState::setFeatureHandler.
enum class WorkspaceFeature {
    CompanyRegistration,  // "Cadastrar empresa"
    AccessRequest,        // "Pedir acesso"
    Certificate,          // a click on the certificate pill of the selected company
    Update,               // the update button
    SupportChat,          // the floating chat button
    Suggestions,          // the light-bulb button
};

// What the update button shows about an update found.
struct WorkspaceUpdateNotice {
    QString versionLabel;
    bool mandatory = false;
};

// Everything the client workspace remembers between redraws: the companies, the selection,
// the tab, the busy flags, the accounting identity, the clock. Runs on the UI thread. The API
// client, the monitor, the database and the UI belong to the caller and must outlive this
// object.
//
// Operations check after each await, through an AsyncScope, that the state still exists and
// has not been disposed; after dispose() they do nothing. `companyGeneration()` moves on with
// each change of the selected company, for flows (module pages) scoped to one company.
class ClientWorkspaceState : public QObject {
    Q_OBJECT

public:
    ClientWorkspaceState(PradelsoApiClient& client, PradelsoUser user, QList<PradelsoCompany> companies,
                         PradelsoMonitorService& monitor, LocalDatabase& database, ClientWorkspaceUi& ui,
                         QObject* parent = nullptr);
    ~ClientWorkspaceState() override;

    // The creation steps: first company selected, restore of the remembered one started, the
    // API marked online, the clock running. Once.
    void start();
    // Identity step, then the automatic update check when one is set.
    QCoro::Task<void> runStartupDialogs();
    // Stops the monitor and the clock; later async steps do nothing. Safe to repeat.
    void dispose();
    bool isActive() const { return !m_disposed; }
    // Moves on when another company is selected; closed by dispose().
    const ScopeGeneration& companyGeneration() const { return m_generation; }
    // For a flow of the selected company: ends with the state, at dispose() and when the
    // selection moves to another company.
    AsyncScope companyScope() const { return AsyncScope(this, m_generation, AsyncScope::Follow::Company); }

    PradelsoApiClient& client() const { return m_client; }
    LocalDatabase& database() const { return m_database; }
    const PradelsoUser& user() const { return m_user; }
    const QList<PradelsoCompany>& companies() const { return m_companies; }
    const std::optional<PradelsoCompany>& selectedCompany() const { return m_selected; }
    int selectedModule() const { return m_selectedModule; }
    bool refreshingCompanies() const { return m_refreshing; }
    bool checkingUpdates() const { return m_checkingUpdates; }
    bool supportChatExpanded() const { return m_supportChatExpanded; }
    const QString& companyFilter() const { return m_companyFilter; }
    qsizetype matchingCompanyCount() const;
    const std::optional<AccountingIdentity>& accountingIdentity() const { return m_identity; }
    const std::optional<WorkspaceUpdateNotice>& availableUpdate() const { return m_availableUpdate; }
    const QDateTime& now() const { return m_now; }
    // The search field's text as the selection operations last wrote it.
    const QString& searchText() const { return m_searchText; }

    // --- Selection ---------------------------------------------------------------------
    // Selects and shows the company in the search field; the remembered id is written and the
    // monitor synced without waiting.
    void selectCompany(PradelsoCompany company);
    // The hand-over of the company registration: the new company first (the old list without
    // its id after it), selected, remembered and sent to the monitor.
    void addCompanyFirstAndSelect(PradelsoCompany company);
    // The hand-over of an updated record (certificate): replaced in place by id, or put first
    // unselected when its id is not in the list; the selection takes the new record.
    void replaceCompany(PradelsoCompany company);
    // Reloads the list from the server ("Atualizar clientes").
    QCoro::Task<void> refreshCompanies();
    QCoro::Task<void> restoreLastSelectedCompany();
    QCoro::Task<std::optional<qint64>> loadLastSelectedCompanyId();
    QCoro::Task<void> saveLastSelectedCompany(PradelsoCompany company);
    QString lastSelectedCompanyKey() const;
    static std::optional<PradelsoCompany> companyById(const QList<PradelsoCompany>& companies,
                                                      std::optional<qint64> id);

    // --- Identity and monitor -------------------------------------------------------------
    // The stored identity, or the one asked for in the identity dialog; then the monitor sync.
    QCoro::Task<void> loadAccountingIdentity();
    // Gives the monitor the identity, the selection and the user when the identity is complete.
    QCoro::Task<Result<void>> syncMonitor();

    // --- What the widgets report ------------------------------------------------------------
    // The module tab: an index into the workspace's table of modules, 0 at start. Indexes
    // outside [0, moduleCount) are ignored; the screen sets the count from its table.
    void setModuleCount(int count) { m_moduleCount = count; }
    int moduleCount() const { return m_moduleCount; }
    void setSelectedModule(int index);
    void setCompanyFilter(const QString& text);
    void setSupportChatExpanded(bool expanded);

    // --- Hooks for the features that come with their own dialogs -----------------------------
    // Sets (or with an empty function clears) what a feature button does; the button is
    // enabled exactly while a handler is set (and, for the company buttons, no refresh runs).
    void setFeatureHandler(WorkspaceFeature feature, std::function<void()> handler);
    bool hasFeatureHandler(WorkspaceFeature feature) const;
    // Runs the handler, if any.
    void runFeature(WorkspaceFeature feature);
    // Called once after the identity step, while the workspace is still active.
    void setAutomaticUpdateCheck(std::function<void()> check);
    // The update check reports through these.
    void setCheckingUpdates(bool checking);
    void setAvailableUpdate(std::optional<WorkspaceUpdateNotice> update);

signals:
    void companiesChanged();
    void selectionChanged();
    // A selection operation rewrote the search field (caret at the end).
    void searchTextShown(const QString& text);
    void selectedModuleChanged(int index);
    void refreshingChanged(bool refreshing);
    void companyFilterChanged(const QString& filter);
    void accountingIdentityChanged();
    void updateStateChanged();
    void supportChatExpandedChanged(bool expanded);
    void nowChanged(const QDateTime& now);
    void featuresChanged();

private:
    // The state's own flows: they end with the state or at dispose().
    AsyncScope openScope() const { return AsyncScope(this, m_generation, AsyncScope::Follow::Open); }
    // Sets the selection; the generation moves on when the company's id changes.
    void setSelected(std::optional<PradelsoCompany> company);
    void showInSearchField(const PradelsoCompany& company);
    void clearSearchField();
    void startDetached(QCoro::Task<void> task);
    void startDetached(QCoro::Task<Result<void>> task);
    // syncMonitor inside a flow of this state, its failure shown while the state is open.
    QCoro::Task<void> syncMonitorShowingFailure();

    PradelsoApiClient& m_client;
    PradelsoUser m_user;
    PradelsoMonitorService& m_monitor;
    LocalDatabase& m_database;
    ClientWorkspaceUi& m_ui;
    ScopeGeneration m_generation;

    QString m_searchText;
    QList<PradelsoCompany> m_companies;
    std::optional<PradelsoCompany> m_selected;
    int m_selectedModule = 0;
    int m_moduleCount = 0;
    bool m_refreshing = false;
    bool m_checkingUpdates = false;
    bool m_supportChatExpanded = false;
    QString m_companyFilter;
    std::optional<AccountingIdentity> m_identity;
    std::optional<WorkspaceUpdateNotice> m_availableUpdate;
    QDateTime m_now;
    QTimer m_clockTimer;

    std::map<WorkspaceFeature, std::function<void()>> m_features;
    std::function<void()> m_automaticUpdateCheck;
    bool m_started = false;
    bool m_disposed = false;
};
