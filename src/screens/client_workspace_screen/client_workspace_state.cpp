/*
 * Holds the client workspace's companies, selection, accounting identity, busy flags and clock,
 * and runs its asynchronous flows against the API client, the settings database, the monitor and
 * the UI interface. Every change of selection goes through setSelected, which moves the scope
 * generation on only when the company id changes, then through showInSearchField and
 * selectionChanged. Remembering the choice and the monitor sync run detached through
 * startOwnedFlow. Each coroutine opens an AsyncScope before its first await and returns after any
 * await once that scope has closed, through dispose() or the state's end. The monitor gets context
 * only once an identity is complete.
 */
#include "screens/client_workspace_screen/client_workspace_state.h"

#include "local_database/local_database.h"
#include "monitor/pradelso_monitor_service/pradelso_monitor_service.h"
#include "platform/owned_flow.h"
#include "platform/text_rules.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/client_workspace_screen/company_texts.h"

ClientWorkspaceState::ClientWorkspaceState(PradelsoApiClient& client, PradelsoUser user,
                                           QList<PradelsoCompany> companies, PradelsoMonitorService& monitor,
                                           LocalDatabase& database, ClientWorkspaceUi& ui, QObject* parent)
    : QObject(parent),
      m_client(client),
      m_user(std::move(user)),
      m_monitor(monitor),
      m_database(database),
      m_ui(ui),
      m_companies(std::move(companies)),
      m_now(QDateTime::currentDateTime()) {
    // Ticks once a second; the handler checks m_disposed so that no time is published after
    // dispose().
    m_clockTimer.setInterval(1000);
    connect(&m_clockTimer, &QTimer::timeout, this, [this] {
        if (m_disposed)
            return;
        m_now = QDateTime::currentDateTime();
        emit nowChanged(m_now);
    });
}

ClientWorkspaceState::~ClientWorkspaceState() {
    // Disposing closes the generation, so flows still suspended on this state find their scopes
    // closed when they resume.
    dispose();
}

void ClientWorkspaceState::start() {
    // Runs once; a disposed state is never started.
    if (m_started || m_disposed)
        return;
    m_started = true;
    // The login's first company is shown at once; it is neither remembered nor sent to the
    // monitor, which gets the selection with the identity.
    if (!m_companies.isEmpty()) {
        setSelected(m_companies.first());
        showInSearchField(*m_selected);
        emit selectionChanged();
    }
    // A remembered company found in the list replaces the first one later, unless it is already
    // the one selected.
    startDetached(restoreLastSelectedCompany());
    // The login has just reached the server.
    m_monitor.markOnline();
    m_clockTimer.start();
}

QCoro::Task<void> ClientWorkspaceState::runStartupDialogs() {
    // If the state is disposed during the identity step, the update check is skipped.
    const AsyncScope scope = openScope();
    co_await loadAccountingIdentity();
    if (!scope)
        co_return;
    if (m_automaticUpdateCheck)
        m_automaticUpdateCheck();
}

void ClientWorkspaceState::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    // The flag comes first so that the public setters and the clock handler stop at once; closing
    // the generation ends every open and company scope.
    m_generation.close();
    m_monitor.stop();
    m_clockTimer.stop();
}

qsizetype ClientWorkspaceState::matchingCompanyCount() const {
    return CompanyTexts::matchingCount(m_companies, m_companyFilter);
}

void ClientWorkspaceState::setSelected(std::optional<PradelsoCompany> company) {
    // Example: company 7 selected again (a refreshed record) keeps the generation; 7 to 9, none to
    // 7 or 7 to none moves it on and ends the company-scoped flows of the old selection.
    const bool sameCompany = company && m_selected && company->id == m_selected->id;
    const bool bothNone = !company && !m_selected;
    m_selected = std::move(company);
    if (!sameCompany && !bothNone)
        m_generation.advance();
}

void ClientWorkspaceState::showInSearchField(const PradelsoCompany& company) {
    m_searchText = CompanyTexts::comboLabel(company);
    emit searchTextShown(m_searchText);
}

void ClientWorkspaceState::clearSearchField() {
    m_searchText.clear();
    emit searchTextShown(m_searchText);
}

void ClientWorkspaceState::startDetached(QCoro::Task<void> task) {
    startOwnedFlow(this, std::move(task));
}
void ClientWorkspaceState::startDetached(QCoro::Task<Result<void>> task) {
    // The Result variant passes a failure to the UI's error message; the void variant has no
    // failure to report.
    startOwnedFlow(this, std::move(task), [this](const AppError& error) { return m_ui.showError(error); });
}

// --- Selection ---------------------------------------------------------------------------

void ClientWorkspaceState::selectCompany(PradelsoCompany company) {
    if (m_disposed)
        return;
    // Unlike the selection made in start(), this one is remembered and sent to the monitor, both
    // without waiting.
    setSelected(company);
    showInSearchField(company);
    emit selectionChanged();
    startDetached(saveLastSelectedCompany(company));
    startDetached(syncMonitor());
}

void ClientWorkspaceState::addCompanyFirstAndSelect(PradelsoCompany company) {
    if (m_disposed)
        return;
    // Example: list [3, 5, 7] with company 5 gives [5, 3, 7]; a new id 9 gives [9, 3, 5, 7].
    QList<PradelsoCompany> list{company};
    for (const PradelsoCompany& other : std::as_const(m_companies)) {
        if (other.id != company.id)
            list.append(other);
    }
    m_companies = list;
    setSelected(company);
    showInSearchField(company);
    emit companiesChanged();
    emit selectionChanged();
    startDetached(saveLastSelectedCompany(company));
    startDetached(syncMonitor());
}

void ClientWorkspaceState::replaceCompany(PradelsoCompany company) {
    if (m_disposed)
        return;
    QList<PradelsoCompany> list;
    bool found = false;
    // Keeps the position of the matching id: [3, 5, 7] with an updated 5 gives [3, 5', 7]; an
    // unknown 9 gives [9, 3, 5, 7] and is not selected.
    for (const PradelsoCompany& old : std::as_const(m_companies)) {
        if (old.id == company.id) {
            list.append(company);
            found = true;
        } else {
            list.append(old);
        }
    }
    if (!found)
        list.prepend(company);
    m_companies = list;
    // The selection takes the new record only when it is the one replaced; the id is the same, so
    // setSelected keeps the generation and company-scoped flows go on.
    const bool selectedReplaced = m_selected && m_selected->id == company.id;
    if (selectedReplaced) {
        setSelected(company);
        showInSearchField(company);
    }
    emit companiesChanged();
    if (selectedReplaced) {
        emit selectionChanged();
        startDetached(saveLastSelectedCompany(company));
    }
    // The monitor sync runs even when the selection is untouched.
    startDetached(syncMonitor());
}

std::optional<PradelsoCompany> ClientWorkspaceState::companyById(const QList<PradelsoCompany>& companies,
                                                                 std::optional<qint64> id) {
    // No id, or an id not in the list, gives no company; the first match wins.
    if (!id)
        return std::nullopt;
    for (const PradelsoCompany& company : companies) {
        if (company.id == *id)
            return company;
    }
    return std::nullopt;
}

QString ClientWorkspaceState::lastSelectedCompanyKey() const {
    // The key combines the user id and the API base URL, so each user on each server keeps a
    // remembered company of their own.
    return CompanyTexts::lastSelectedCompanyKey(m_user.id, m_client.baseUrl());
}

QCoro::Task<std::optional<qint64>> ClientWorkspaceState::loadLastSelectedCompanyId() {
    const QString key = lastSelectedCompanyKey();
    auto value = co_await m_database.settingValue(key);
    // A failed read and a missing setting both give no id.
    if (!value || !*value)
        co_return std::nullopt;
    bool ok = false;
    // Whitespace is trimmed and base 10 forced: " 42 " gives 42, while "4x2" fails and gives no
    // id.
    const qint64 id = trimText(**value).toLongLong(&ok, 10);
    if (!ok)
        co_return std::nullopt;
    co_return id;
}

QCoro::Task<void> ClientWorkspaceState::saveLastSelectedCompany(PradelsoCompany company) {
    // A failed write only means the next start opens on another company.
    const QString key = lastSelectedCompanyKey();
    auto written = co_await m_database.setSetting(key, QString::number(company.id));
    Q_UNUSED(written);
}

QCoro::Task<void> ClientWorkspaceState::restoreLastSelectedCompany() {
    const AsyncScope scope = openScope();
    const std::optional<qint64> id = co_await loadLastSelectedCompanyId();
    // A closed scope or nothing remembered leaves the current selection as it is.
    if (!scope || !id)
        co_return;
    const std::optional<PradelsoCompany> company = companyById(m_companies, id);
    if (!company)
        co_return;
    // Already selected, usually by start(): nothing to change or send to the monitor.
    if (m_selected && m_selected->id == company->id)
        co_return;
    setSelected(company);
    showInSearchField(*company);
    emit selectionChanged();
    // Unlike the first company chosen at start, the restored one goes to the monitor.
    co_await syncMonitorShowingFailure();
}

QCoro::Task<void> ClientWorkspaceState::refreshCompanies() {
    // A second request while one runs is ignored; refreshingChanged also keeps the company buttons
    // disabled meanwhile.
    if (m_disposed || m_refreshing)
        co_return;
    const AsyncScope scope = openScope();
    m_refreshing = true;
    emit refreshingChanged(true);

    // The one failure shown at the end, either from the download or from the monitor sync.
    std::optional<AppError> failure;
    auto fresh = co_await m_client.companies();
    if (!scope)
        co_return;
    if (!fresh) {
        failure = fresh.error();
    } else {
        // Read before the list is replaced, so a fallback choice can prefer the remembered
        // company.
        const std::optional<qint64> remembered = co_await loadLastSelectedCompanyId();
        if (!scope)
            co_return;
        m_companies = *fresh;
        // Example: with 7 selected and a fresh list [3, 9], a remembered 9 selects 9, nothing
        // remembered selects 3, and an empty list clears the selection.
        if (!m_selected || !companyById(m_companies, m_selected->id)) {
            // The selected company left the list: the remembered one, else the first, else
            // none. A choice made here is not remembered.
            std::optional<PradelsoCompany> next = companyById(m_companies, remembered);
            if (!next && !m_companies.isEmpty())
                next = m_companies.first();
            setSelected(std::move(next));
            emit selectionChanged();
        }
        // The search field is rewritten in every case, or cleared when no company remains.
        if (m_selected) {
            showInSearchField(*m_selected);
        } else {
            clearSearchField();
        }
        emit companiesChanged();
        // A successful download shows that the server is reachable.
        m_monitor.markOnline();
        auto synced = co_await syncMonitor();
        if (!scope)
            co_return;
        // A sync failure is handled like a download failure: the monitor is marked offline and the
        // error shown.
        if (!synced) {
            failure = synced.error();
        } else {
            co_await m_ui.showSuccess(QStringLiteral("Clientes atualizados."), QStringLiteral("Clientes"));
            if (!scope)
                co_return;
        }
    }
    if (failure) {
        m_monitor.markOffline(*failure);
        co_await m_ui.showError(*failure);
        if (!scope)
            co_return;
    }
    // Reached only after any message has been dismissed, so the buttons stay disabled while it is
    // open.
    m_refreshing = false;
    emit refreshingChanged(false);
}

// --- Identity and monitor ------------------------------------------------------------------

QCoro::Task<void> ClientWorkspaceState::syncMonitorShowingFailure() {
    const AsyncScope scope = openScope();
    const Result<void> synced = co_await syncMonitor();
    // A cancelled sync is not shown as an error.
    if (scope && !synced && !synced.error().isCancelled())
        co_await m_ui.showError(synced.error());
}

QCoro::Task<Result<void>> ClientWorkspaceState::syncMonitor() {
    // Without a complete identity the sync reports success and the monitor is not contacted.
    if (m_disposed || !m_identity || !m_identity->isComplete())
        co_return Result<void>{};
    // Copies taken before the await, so the call works on this moment's values even if the
    // selection changes meanwhile.
    const AccountingIdentity identity = *m_identity;
    const std::optional<PradelsoCompany> company = m_selected;
    const PradelsoUser user = m_user;
    co_return co_await m_monitor.updateContext(identity, company, user);
}

QCoro::Task<void> ClientWorkspaceState::loadAccountingIdentity() {
    const AsyncScope scope = openScope();
    const AccountingIdentityStore store(m_database);
    auto stored = co_await store.load();
    if (!scope)
        co_return;
    if (!stored) {
        // Without the settings table there is nothing to ask for: the monitor stays paused.
        co_await m_ui.showError(stored.error());
        co_return;
    }
    // A stored identity skips the dialog.
    if (*stored) {
        m_identity = **stored;
        emit accountingIdentityChanged();
        co_await syncMonitorShowingFailure();
        co_return;
    }

    const std::optional<AccountingIdentity> entered = co_await m_ui.askAccountingIdentity();
    if (!scope)
        co_return;
    // Cancelled: a warning and no identity, so syncMonitor keeps returning without contacting the
    // monitor.
    if (!entered) {
        co_await m_ui.showWarning(
            QStringLiteral("O monitoramento no Durare REDo ficara pausado ate informar CPF/CNPJ e "
                           "nome fantasia da contabilidade."),
            QStringLiteral("Contabilidade"));
        co_return;
    }
    auto saved = co_await store.save(*entered);
    if (!scope)
        co_return;
    if (!saved) {
        // The entry still serves this session; the next start asks again.
        co_await m_ui.showError(saved.error());
        if (!scope)
            co_return;
    }
    // Set even when saving failed.
    m_identity = *entered;
    emit accountingIdentityChanged();
    if (saved) {
        co_await syncMonitorShowingFailure();
    } else {
        // The sync writes to the settings that just refused the entry, whose failure was shown.
        (void)co_await syncMonitor();
    }
}

// --- What the widgets report ------------------------------------------------------------

void ClientWorkspaceState::setSelectedModule(int index) {
    // Example with 4 modules: indexes 0 to 3 are accepted; 4, -1 or the current index change
    // nothing and emit nothing.
    if (index < 0 || index >= m_moduleCount || index == m_selectedModule)
        return;
    m_selectedModule = index;
    emit selectedModuleChanged(index);
}

void ClientWorkspaceState::setCompanyFilter(const QString& text) {
    // Emits on every call, even when the text is unchanged.
    m_companyFilter = text;
    emit companyFilterChanged(text);
}

void ClientWorkspaceState::setSupportChatExpanded(bool expanded) {
    if (m_disposed || expanded == m_supportChatExpanded)
        return;
    m_supportChatExpanded = expanded;
    emit supportChatExpandedChanged(expanded);
}

// --- Hooks ----------------------------------------------------------------------------------

void ClientWorkspaceState::setFeatureHandler(WorkspaceFeature feature, std::function<void()> handler) {
    // An empty function removes the entry, so hasFeatureHandler turns false and the button is
    // disabled.
    if (handler) {
        m_features[feature] = std::move(handler);
    } else {
        m_features.erase(feature);
    }
    emit featuresChanged();
}

bool ClientWorkspaceState::hasFeatureHandler(WorkspaceFeature feature) const {
    return m_features.count(feature) > 0;
}

void ClientWorkspaceState::runFeature(WorkspaceFeature feature) {
    if (m_disposed)
        return;
    const auto found = m_features.find(feature);
    if (found == m_features.end())
        return;
    // A copy: the handler may replace itself.
    const std::function<void()> handler = found->second;
    handler();
}

void ClientWorkspaceState::setAutomaticUpdateCheck(std::function<void()> check) {
    // Only stored here; runStartupDialogs calls it after the identity step.
    m_automaticUpdateCheck = std::move(check);
}

void ClientWorkspaceState::setCheckingUpdates(bool checking) {
    if (m_disposed)
        return;
    // No equality check: each report emits updateStateChanged.
    m_checkingUpdates = checking;
    emit updateStateChanged();
}

void ClientWorkspaceState::setAvailableUpdate(std::optional<WorkspaceUpdateNotice> update) {
    if (m_disposed)
        return;
    m_availableUpdate = std::move(update);
    emit updateStateChanged();
}
