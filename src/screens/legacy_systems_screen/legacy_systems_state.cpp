/*
 * The state behind the legacy documents page: it holds the selected legacy login, the legacy
 * company list, the source and period filter and the document model, and runs the coroutine flows
 * that read saved filters and logins from the local database, validate a login to list its
 * companies, remove a company and query documents. Each flow opens an AsyncScope and checks it
 * after every await, returning without touching members once it reports false. Every visible
 * change is announced through the changed signal, and filter changes are written back to the
 * settings store. The SPED, XML, report and access flows are built with this state and their own
 * UI, and reach it through capabilityContext, accessContext and busyScope.
 */
#include "screens/legacy_systems_screen/legacy_systems_state.h"

#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <tuple>

#include <QCoroFuture>

#include "local_database/local_database.h"
#include "models/calendar_dates.h"
#include "models/json_conversions.h"
#include "models/period_rules.h"
#include "platform/json/json_node.h"
#include "platform/json/json_value.h"
#include "platform/legacy_services.h"
#include "platform/link_launcher.h"
#include "platform/local_time_stamp.h"
#include "platform/owned_flow.h"
#include "platform/secret_protection.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/period_pick.h"

// Fills only the defaults: the current user's protector when none is given and the system date
// when no clock is given; every other service keeps its default value.
LegacySystemsServices LegacySystemsServices::withDatabase(LocalDatabase& database,
                                                          const SecretProtector* protector,
                                                          std::function<QDate()> today) {
    LegacySystemsServices services;
    services.database = &database;
    services.protector = protector ? protector : &SecretProtector::forCurrentUser();
    services.today = today ? std::move(today) : [] { return QDate::currentDate(); };
    return services;
}

LegacySystemsScreenState::LegacySystemsScreenState(PradelsoApiClient& client,
                                                   std::optional<PradelsoCompany> company, bool active,
                                                   LegacyPageUis uis, LegacySystemsServices services,
                                                   QObject* parent)
    : QObject(parent),
      m_client(client),
      m_company(std::move(company)),
      m_active(active),
      m_ui(uis.page),
      m_services(std::move(services)),
      m_notes(new LegacyNotesModel(this)),
      m_sped(new LegacySpedExport(*this, uis.sped, this)),
      m_xml(new LegacyXmlFlow(*this, uis.xml, this)),
      m_report(new LegacyReportFlow(*this, uis.report, this)),
      m_access(new LegacyAccessFlow(*this, uis.access, this)) {
    // The period starts as the month containing today(); a saved filter read later by
    // loadSavedFilters can replace it.
    resetPeriodToCurrentMonth();
    // A report change is relayed as the state's own changed signal, so the page repaints for it
    // like for any other change.
    connect(m_report, &LegacyReportFlow::changed, this, &LegacySystemsScreenState::changed);
}

// A fresh snapshot for the capability flows, with fallbacks: the download folder is derived from
// the local data directory when the services give no base path, and the folder and link openers
// fall back to the platform functions.
LegacyCapabilityContext LegacySystemsScreenState::capabilityContext() const {
    LegacyCapabilityContext context;
    context.client = &m_client;
    context.database = m_services.database;
    context.scope = openScope();
    context.company = m_company;
    context.workspaceCompanyId = workspaceCompanyId();
    context.account = selectedAccount();
    context.companies = LegacyCompanyChoice{m_companies, m_selectedCompanyId};
    context.source = m_source;
    context.period = m_period;
    context.today = today();
    context.busy = busy();
    context.downloadFolder = m_services.downloadBasePath.isEmpty()
                                 ? ::legacyDownloadBasePath(LocalDatabase::dataDirectoryPath())
                                 : m_services.downloadBasePath;
    context.openFolder = m_services.openFolder
                             ? FolderOpener(m_services.openFolder)
                             : FolderOpener([](const QString& path) { return openFolder(path); });
    context.openLink = m_services.openLink ? LinkOpener(m_services.openLink) : LinkOpener(openLinkInBrowser);
    context.cepServiceUrl = m_services.cepServiceUrl;
    context.positioned = m_notes->selectedDocument();
    return context;
}

// Marks win: with any mark, the selection is every marked row of documents(), in that order, and
// marked tells the caller so. Without marks it is every visible row, in view order, that has an
// XML.
LegacyDownloadSelection LegacySystemsScreenState::downloadSelection() const {
    LegacyDownloadSelection selection;
    selection.marked = m_notes->hasMarks();
    if (selection.marked) {
        for (const LegacyNoteRow& row : m_notes->documents()) {
            if (m_notes->isMarked(row.id))
                selection.rows << row;
        }
        return selection;
    }
    for (int place = 0; place < m_notes->rowCount(); ++place) {
        if (m_notes->visibleRow(place).hasXml)
            selection.rows << m_notes->visibleRow(place);
    }
    return selection;
}

// Asks for the companies with errors shown; if the state goes away meanwhile, an empty choice is
// returned.
QCoro::Task<LegacyCompanyChoice> LegacySystemsScreenState::loadCompanies() {
    const AsyncScope alive(this);
    co_await loadCompaniesForSelectedAccount(true);
    if (!alive)
        co_return LegacyCompanyChoice{};
    co_return LegacyCompanyChoice{m_companies, m_selectedCompanyId};
}

QDate LegacySystemsScreenState::today() const {
    return m_services.today ? m_services.today() : QDate::currentDate();
}

// The flow is owned by this object, so it is tied to the state's lifetime.
void LegacySystemsScreenState::start() {
    startOwnedFlow(this, loadFiltersAndAccounts());
}

// Filters are read before logins, so a company load started by the login read sees the saved
// source and company.
QCoro::Task<void> LegacySystemsScreenState::loadFiltersAndAccounts() {
    const AsyncScope scope = openScope();
    co_await loadSavedFilters();
    if (!scope)
        co_return;
    // The error of the login read is shown inside this call; the filter read reports nothing.
    co_await loadSavedAccountsShowingFailure();
}

QCoro::Task<void> LegacySystemsScreenState::loadSavedAccountsShowingFailure() {
    const AsyncScope scope = openScope();
    const Result<void> loaded = co_await loadSavedAccounts(AccountLoad{});
    if (!loaded && scope)
        co_await m_ui.showError(loaded.error());
}

// Scopes opened before this report closed, so every pending flow stops at its next check.
void LegacySystemsScreenState::close() {
    m_generation.close();
}

// An id below 1 counts as no workspace company: id 0 gives nullopt, id 7 gives 7.
std::optional<qint64> LegacySystemsScreenState::workspaceCompanyId() const {
    if (!m_company || m_company->id < 1)
        return std::nullopt;
    return m_company->id;
}

// Only the id decides: the same id, or none before and after, just stores the new value. A
// different id empties the companies, documents and marks, resets the period and reloads the
// filter and logins.
void LegacySystemsScreenState::setCompany(std::optional<PradelsoCompany> company) {
    const std::optional<qint64> oldId = m_company ? std::optional<qint64>(m_company->id) : std::nullopt;
    const std::optional<qint64> newId = company ? std::optional<qint64>(company->id) : std::nullopt;
    m_company = std::move(company);
    if (oldId == newId)
        return;
    m_companies.clear();
    m_selectedCompanyId.reset();
    m_companiesAccountId.reset();
    clearDocumentsAndCursor();
    m_notes->clearMarks();
    resetPeriodToCurrentMonth();
    emit changed();
    startOwnedFlow(this, loadFiltersAndAccounts());
}

// Only a change from inactive to active acts; staying active or going inactive only stores the
// flag.
void LegacySystemsScreenState::setActive(bool active) {
    const bool becameActive = active && !m_active;
    m_active = active;
    if (!becameActive)
        return;
    promptForLegacyLoginIfNeeded();
    startOwnedFlow(this, loadCompaniesForSelectedAccount(false));
}

// A copy of the listed login with the selected id; nullopt when nothing is selected or the id is
// no longer listed.
std::optional<LegacyAccount> LegacySystemsScreenState::selectedAccount() const {
    if (!m_selectedAccountId)
        return std::nullopt;
    for (const LegacyAccount& account : m_accounts) {
        if (account.id == *m_selectedAccountId)
            return account;
    }
    return std::nullopt;
}

// --- Period and filters ----------------------------------------------------------------------

void LegacySystemsScreenState::resetPeriodToCurrentMonth() {
    m_period = FilterPeriod::currentMonth(today());
}

// The period is recomputed against today(), then saved in the background.
void LegacySystemsScreenState::changePeriod(PeriodChoice period) {
    m_period.choose(period, today());
    emit changed();
    saveSavedFiltersLater();
}

void LegacySystemsScreenState::changeSource(LegacySource source) {
    // The shown documents belong to the old source, so they and the cursor are dropped; marks are
    // not cleared here.
    m_source = source;
    clearDocumentsAndCursor();
    emit changed();
    saveSavedFiltersLater();
}

void LegacySystemsScreenState::selectCompany(const QString& id) {
    m_selectedCompanyId = id;
    clearDocumentsAndCursor();
    emit changed();
    saveSavedFiltersLater();
}

QCoro::Task<void> LegacySystemsScreenState::pickMonth() {
    // The month is picked as one of its days, in the calendar the period's ends use.
    const DayPickRange range =
        dayPickRange(m_period, PeriodEnd::From, firstPickableDate(), lastPickableDate());
    const AsyncScope scope = openScope();
    const DayAsk ask = [this, range] {
        return m_ui.pickDate(range.initial, range.first, range.last, QStringLiteral("Selecionar mes"));
    };
    // Named first: GCC 12 destroys a temporary made inside a co_await expression twice.
    const bool picked = co_await pickPeriodMonthOfDay(m_period, scope, ask);
    // With nothing picked, the filter stays as it was and nothing is written.
    if (!picked)
        co_return;
    emit changed();
    // Not reported, as after any other change of the filter: the next query writes it again.
    (void)co_await saveSavedFilters();
}

QCoro::Task<void> LegacySystemsScreenState::pickDate(PeriodEnd end) {
    const DayPickRange range = dayPickRange(m_period, end, firstPickableDate(), lastPickableDate());
    const AsyncScope scope = openScope();
    const DayAsk ask = [this, range] {
        return m_ui.pickDate(range.initial, range.first, range.last, QString());
    };
    // Named first: GCC 12 destroys a temporary made inside a co_await expression twice.
    const bool picked = co_await pickPeriodDay(m_period, end, scope, ask);
    if (!picked)
        co_return;
    emit changed();
    // Not reported, as after any other change of the filter: the next query writes it again.
    (void)co_await saveSavedFilters();
}

// The filter is stored as one JSON object: the source code, the period's own fields and
// company_id, an empty string when no company is selected.
QString LegacySystemsScreenState::savedFilterJson() const {
    JsonNode filter = JsonNode::object();
    filter.insert(QStringLiteral("source"), legacySourceCode(m_source));
    m_period.writeJson(filter);
    filter.insert(QStringLiteral("company_id"), m_selectedCompanyId.value_or(QString()));
    return QString::fromUtf8(filter.toJson());
}

// The write result goes to the caller; only the awaited call in refreshLegacyData shows it.
QCoro::Task<Result<void>> LegacySystemsScreenState::saveSavedFilters() {
    const QString json = savedFilterJson();
    Result<void> written = co_await m_services.database->setSetting(QString::fromLatin1(kFilterKey), json);
    co_return written;
}

void LegacySystemsScreenState::saveSavedFiltersLater() {
    // Its failure shows nothing: every query writes the filter again, awaited, and reports it.
    startOwnedFlow(this, saveSavedFilters(), failureNotShown);
}

QCoro::Task<void> LegacySystemsScreenState::loadSavedFilters() {
    const AsyncScope scope = openScope();
    const Result<std::optional<QString>> stored =
        co_await m_services.database->settingValue(QString::fromLatin1(kFilterKey));
    // A failed read, a missing or blank value, or a value that is not a JSON object leaves the
    // current filter untouched.
    if (!scope || !stored || !*stored || (*stored)->trimmed().isEmpty())
        co_return;
    const std::optional<JsonValue> decoded = JsonValue::parse((*stored)->toUtf8());
    if (!decoded || !decoded->isObject())
        co_return;
    const JsonValue& filter = *decoded;
    // An unknown source code keeps the current source; the company id is uppercased, and an empty
    // one means no company.
    const std::optional<LegacySource> source = legacySourceFromCode(asText(filter["source"]));
    const QString company = asText(filter["company_id"]).toUpper();
    if (source)
        m_source = *source;
    // The current period is passed in alongside the stored object.
    m_period = FilterPeriod::fromJson(filter, m_period);
    m_selectedCompanyId = company.isEmpty() ? std::nullopt : std::optional<QString>(company);
    emit changed();
}

// --- Saved logins ------------------------------------------------------------------------------

QCoro::Task<Result<void>> LegacySystemsScreenState::loadSavedAccounts(AccountLoad options) {
    // Reads at most kAccountLimit rows from the store's newest(), recovers the passwords, rewrites
    // clear ones protected, and lists one login per e-mail.
    const AsyncScope scope = openScope();
    const SecretProtector& protector = *m_services.protector;
    // A failed read still ends the wait for the logins: the page stays usable (the users
    // dialog, a save) instead of waiting for a read that will not come.
    const auto failed = [this, &scope](const AppError& error) -> Result<void> {
        if (scope && m_loadingAccounts) {
            m_loadingAccounts = false;
            emit changed();
        }
        return fail(error);
    };
    // The scope is checked right after the read, before the protector or database is used again.
    LegacyAccountStore store(*m_services.database);
    auto rows = co_await store.newest(kAccountLimit);
    // Gone with the page: its protector and database.
    if (!scope)
        co_return Result<void>{};
    if (!rows)
        co_return failed(rows.error());

    QList<LegacyAccount> kept;
    QSet<QString> seen;
    QList<std::pair<qint64, QString>> rewrites;  // clear passwords found, protected
    for (LegacyAccount account : *rows) {
        const QString stored = account.password;
        if (SecretProtector::isProtectedForm(stored)) {
            // Protected for another user or key: no saved password, and never the stored text.
            account.password = protector.unprotect(stored).value_or(QString());
        } else if (!stored.isEmpty()) {
            // The in-memory login keeps the clear text; only the stored copy is replaced. If
            // protect gives nothing, the row stays as it is.
            if (const std::optional<QString> protectedForm = protector.protect(stored))
                rewrites.append({account.id, *protectedForm});
        }
        const QString key = account.email.toLower();
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(account);
    }
    // All the clear passwords are protected together or none is; the logins read stay listed
    // either way, and a failure is returned to be shown.
    Result<void> rewritten;
    if (!rewrites.isEmpty())
        rewritten = co_await store.rewritePasswords(rewrites);
    // The store may have been rewritten even if the page is gone; its result is still returned.
    if (!scope)
        co_return rewritten;

    m_accounts = kept;
    m_loadingAccounts = false;
    if (m_accounts.isEmpty()) {
        m_selectedAccountId.reset();
    } else {
        // The wanted e-mail is compared trimmed and lowercased; when it is empty or not listed,
        // the first kept login is selected.
        const QString wanted = options.selectEmail.trimmed().toLower();
        const LegacyAccount* chosen = &m_accounts.first();
        if (!wanted.isEmpty()) {
            for (const LegacyAccount& account : m_accounts) {
                if (account.email.toLower() == wanted) {
                    chosen = &account;
                    break;
                }
            }
        }
        applyAccount(*chosen);
    }
    emit changed();
    // The prompt and the company load are optional, so callers such as adoptSavedLogin can reload
    // without either.
    if (options.prompt)
        promptForLegacyLoginIfNeeded();
    if (options.loadCompanies && m_active)
        startOwnedFlow(this, loadCompaniesForSelectedAccount(false));
    co_return rewritten;
}

// The editable user and password texts follow the chosen login, replacing whatever was typed.
void LegacySystemsScreenState::applyAccount(const LegacyAccount& account) {
    m_selectedAccountId = account.id;
    m_userText = account.email;
    m_passwordText = account.password;
}

// The access flow gets both the listed login and the texts being edited, which may differ from it.
LegacyAccessContext LegacySystemsScreenState::accessContext() const {
    LegacyAccessContext context;
    context.client = &m_client;
    context.database = m_services.database;
    context.protector = m_services.protector;
    context.scope = openScope();
    context.workspaceCompanyId = workspaceCompanyId();
    context.account = selectedAccount();
    context.selectedAccountId = m_selectedAccountId;
    context.userText = m_userText;
    context.passwordText = m_passwordText;
    return context;
}

void LegacySystemsScreenState::applyValidatedCompanies(const JsonValue& companies) {
    applyLegacyCompanies(companies, true);
}

// The typed texts are set and announced first, so the page shows them during the reload, which
// selects the login with this e-mail.
QCoro::Task<Result<void>> LegacySystemsScreenState::adoptSavedLogin(QString user, QString password) {
    const AsyncScope scope = openScope();
    m_userText = user;
    m_passwordText = std::move(password);
    emit changed();
    AccountLoad reload;
    reload.loadCompanies = false;
    reload.prompt = false;
    reload.selectEmail = std::move(user);
    const Result<void> reloaded = co_await loadSavedAccounts(reload);
    // The companies the validation brought are the selected login's.
    if (scope)
        m_companiesAccountId = m_selectedAccountId;
    co_return reloaded;
}

// Forgetting whose companies are listed makes the next company load ask the server again.
QCoro::Task<Result<void>> LegacySystemsScreenState::reloadAfterRemoval() {
    m_companiesAccountId.reset();
    co_return co_await loadSavedAccounts(AccountLoad{});
}

// A non-array reply gives an empty list; items that are not objects or have an empty id are
// skipped.
void LegacySystemsScreenState::applyLegacyCompanies(const JsonValue& companies, bool clearDocuments) {
    QList<LegacyCompany> list;
    if (companies.isArray()) {
        for (int i = 0; i < companies.size(); ++i) {
            const JsonValue item = companies.at(i);
            if (!item.isObject())
                continue;
            LegacyCompany company = LegacyCompany::fromJson(item);
            if (!company.id.isEmpty())
                list.append(company);
        }
    }
    // The state is checked only after the parse; a closed state applies nothing.
    if (!isOpen())
        return;
    m_companies = list;
    if (m_companies.isEmpty()) {
        m_selectedCompanyId.reset();
    } else {
        // The listed company's own spelling of the id is kept and sent.
        const std::optional<QString> listed =
            m_selectedCompanyId ? listedCompanyId(*m_selectedCompanyId) : std::nullopt;
        // The selection survives if still listed, in the listed spelling: "abc" selected with
        // "ABC" listed becomes "ABC"; otherwise the first listed company is taken.
        m_selectedCompanyId = listed ? *listed : m_companies.first().id;
    }
    // The query passes false, because it sets the documents of the same reply right after.
    if (clearDocuments) {
        m_notes->clearDocuments();
        m_notes->clearMarks();
        m_notes->clearPosition();
    }
    emit changed();
    // The saved filter follows the company now selected.
    saveSavedFiltersLater();
}

// The id is trimmed and compared case-insensitively; the listed spelling is returned, so " abc "
// finds "ABC".
std::optional<QString> LegacySystemsScreenState::listedCompanyId(const QString& id) const {
    const QString wanted = id.trimmed();
    for (const LegacyCompany& company : m_companies) {
        if (company.id.compare(wanted, Qt::CaseInsensitive) == 0)
            return company.id;
    }
    return std::nullopt;
}

// Matches by id or by document; an empty name, or no match, gives back the text passed in.
QString LegacySystemsScreenState::companyDisplayName(const QString& idOrDocument) const {
    for (const LegacyCompany& company : m_companies) {
        if (company.id.compare(idOrDocument, Qt::CaseInsensitive) == 0 ||
            company.document.compare(idOrDocument, Qt::CaseInsensitive) == 0)
            return company.name.isEmpty() ? idOrDocument : company.name;
    }
    return idOrDocument;
}

// The busy flag is tied to a scope of the current state.
BusyScope LegacySystemsScreenState::busyScope() {
    return BusyScope(m_busy, openScope());
}

// Marks are kept; callers that want them gone clear them too.
void LegacySystemsScreenState::clearDocumentsAndCursor() {
    m_report->dropReport();
    m_notes->clearDocuments();
    m_notes->clearPosition();
}

// --- Companies ---------------------------------------------------------------------------------

QCoro::Task<void> LegacySystemsScreenState::loadCompaniesForSelectedAccount(bool showErrors) {
    const AsyncScope scope = openScope();
    // Nothing is asked while inactive, while logins are still loading or after the state has
    // closed.
    if (!m_active || m_loadingAccounts || !scope)
        co_return;
    const std::optional<LegacyAccount> account = selectedAccount();
    if (!account)
        co_return;
    // Companies already listed for this login are reused; an empty list is always asked again.
    if (m_companiesAccountId == account->id && !m_companies.isEmpty())
        co_return;
    // One load per login and workspace company at a time: showing the tab twice quickly asks
    // once, while another workspace company starts its own load beside the one it replaces.
    const std::optional<qint64> workspace = workspaceCompanyId();
    const CompaniesLoad load{account->id, workspace};
    // The same login and workspace company already waiting for a reply: this call leaves.
    if (m_companiesLoadFor == load)
        co_return;
    m_companiesLoadFor = load;
    BusyScope busy = busyScope();
    PradelsoApiClient::LegacyLogin login{account->email, account->password};
    const Result<JsonValue> reply =
        co_await m_client.validateLegacySystemAccess(workspaceCompanyId(), login, legacySourceCode(m_source));
    if (!scope)
        co_return;
    // Clearing only its own marker keeps a newer load's marker in place.
    if (m_companiesLoadFor == load)
        m_companiesLoadFor.reset();
    // Another login, or another workspace company whose own load follows: not ours to apply.
    if (m_selectedAccountId != account->id || workspaceCompanyId() != workspace) {
        busy.end();
        co_return;
    }
    // A failed reply leaves the current company list as it is.
    if (reply) {
        m_companiesAccountId = account->id;
        applyLegacyCompanies((*reply)["companies"], true);
    }
    busy.end();
    // Busy ends before the error is shown, so the dialog is not shown over a busy page.
    if (!reply && showErrors)
        co_await m_ui.showError(reply.error());
}

// Checks the login and the company, asks for confirmation, removes the link on the server and
// applies the company list the reply carries.
QCoro::Task<void> LegacySystemsScreenState::removeSelectedLegacyCompany() {
    const AsyncScope scope = openScope();
    const QString title = QStringLiteral("Remover empresa");
    const std::optional<LegacyAccount> account = selectedAccount();
    if (!account) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Warning,
            QStringLiteral("Configure um usuario do sistema antigo antes de remover empresa."), title);
        co_return;
    }
    const QString company = m_selectedCompanyId.value_or(QString()).trimmed();
    if (company.isEmpty()) {
        co_await m_ui.showMessage(LegacyMessageKind::Warning,
                                  QStringLiteral("Selecione a empresa do sistema antigo que deseja remover."),
                                  title);
        co_return;
    }
    const QString question = QStringLiteral(
                                 "Remover o vinculo de \"%1\" deste usuario antigo?\n\n"
                                 "As notas e XMLs do sistema antigo nao serao apagados.")
                                 .arg(companyDisplayName(company));
    const bool confirmed = co_await m_ui.confirm(question, title, QStringLiteral("Remover"));
    // Cancelled, or the state went away while the dialog was open: nothing is sent.
    if (!scope || !confirmed)
        co_return;
    BusyScope busy = busyScope();
    PradelsoApiClient::LegacyLogin login{account->email, account->password};
    const Result<JsonValue> reply =
        co_await m_client.removeLegacySystemCompany(workspaceCompanyId(), login, company);
    if (!scope)
        co_return;
    if (!reply) {
        co_await m_ui.showError(reply.error());
        // The error dialog is awaited first, so busy ends only if the state is still open
        // afterwards.
        if (scope)
            busy.end();
        co_return;
    }
    // The removed company's selection and documents go first, so applyLegacyCompanies falls back
    // to the first company the reply lists.
    m_companiesAccountId.reset();
    m_selectedCompanyId.reset();
    m_report->dropReport();
    m_notes->clearDocuments();
    m_notes->clearMarks();
    m_notes->clearPosition();
    applyLegacyCompanies((*reply)["companies"], true);
    busy.end();
    // Chosen before the wait: GCC 12 destroys the copy a conditional makes inside a co_await
    // expression twice.
    const QString reported = asText((*reply)["message"]);
    const QString message = reported.isEmpty() ? QStringLiteral("Empresa removida.") : reported;
    co_await m_ui.showMessage(LegacyMessageKind::Success, message, title);
}

// --- The query ---------------------------------------------------------------------------------

QCoro::Task<void> LegacySystemsScreenState::refreshLegacyData() {
    const AsyncScope scope = openScope();
    const std::optional<LegacyAccount> account = selectedAccount();
    // Without a login the user is warned, then the users dialog opens if the state is still open.
    if (!account) {
        co_await m_ui.showMessage(LegacyMessageKind::Warning,
                                  QStringLiteral("Configure um usuario antigo antes de consultar as notas."),
                                  QStringLiteral("Modulo antigo"));
        if (scope)
            co_await openLegacyUsersDialog();
        co_return;
    }
    // Position, marks and report go at once; the old documents stay until the new list is set.
    m_notes->clearPosition();
    m_notes->clearMarks();
    m_report->dropReport();
    BusyScope busy = busyScope();

    // What the reply must still match to be applied.
    struct Snapshot {
        std::optional<qint64> account, workspace;
        std::optional<QString> company;
        LegacySource source;
        FilterPeriod period;
        bool operator==(const Snapshot&) const = default;
    };
    const auto snapshot = [this] {
        return Snapshot{m_selectedAccountId, workspaceCompanyId(), m_selectedCompanyId, m_source, m_period};
    };
    const Snapshot sent = snapshot();
    PradelsoApiClient::LegacyLogin login{account->email, account->password};
    Result<JsonValue> reply = co_await m_client.legacySystemDocuments(
        workspaceCompanyId(), login, legacySourceCode(m_source), m_selectedCompanyId.value_or(QString()),
        m_period.apiDay(PeriodEnd::From), m_period.apiDay(PeriodEnd::To));
    if (!scope)
        co_return;
    if (!reply) {
        busy.end();
        co_await m_ui.showError(reply.error());
        co_return;
    }
    // The filter changed while waiting: the stale reply is dropped with nothing shown.
    if (!(snapshot() == sent)) {
        busy.end();
        co_return;
    }
    const JsonValue companies = (*reply)["companies"];
    const JsonValue selected = (*reply)["selected_company_document"];
    // Tens of thousands of rows: read, indexed and given their sort keys on a worker, which
    // also lets go of the items; the model then takes the list at once.
    QFuture<std::shared_ptr<LegacyDocumentList>> making =
        QtConcurrent::run(workerPool(), [items = (*reply)["items"]]() mutable {
            QList<LegacyNoteRow> rows;
            if (items.isArray()) {
                rows.reserve(items.size());
                for (int i = 0; i < items.size(); ++i) {
                    const JsonValue item = items.at(i);
                    if (!item.isObject())
                        continue;
                    LegacyNoteRow row = LegacyNoteRow::fromJson(item);
                    if (!row.id.isEmpty())
                        rows.append(std::move(row));
                }
            }
            items = JsonValue();
            return LegacyDocumentList::make(std::move(rows));
        });
    // The companies and selected document were taken out above, so the whole reply is let go
    // before the wait.
    reply = JsonValue();
    std::shared_ptr<LegacyDocumentList> list = co_await making;
    if (!scope)
        co_return;
    // Checked again, because the filter may change while the worker runs.
    if (!(snapshot() == sent)) {
        busy.end();
        co_return;
    }
    // The documents are not cleared here, since the new list is set just below.
    applyLegacyCompanies(companies, false);
    // The reply's company document decides when present; otherwise the current selection is
    // normalised. "abc" becomes "ABC", and if "Abc" is listed, "Abc" is kept.
    const QString document =
        (selected.isMissingOrNull() ? m_selectedCompanyId.value_or(QString()) : asText(selected))
            .trimmed()
            .toUpper();
    if (!document.isEmpty())
        m_selectedCompanyId = listedCompanyId(document).value_or(document);
    m_notes->setDocuments(std::move(list));
    emit changed();
    // Unlike other filter changes, this save is awaited and its failure shown.
    const Result<void> saved = co_await saveSavedFilters();
    if (!scope)
        co_return;
    busy.end();
    if (!saved)
        co_await m_ui.showError(saved.error());
}

QCoro::Task<void> LegacySystemsScreenState::copyAccessKey(QString key) {
    // The text is copied even when empty; the message then says the note has no access key.
    m_ui.copyText(key);
    co_await m_ui.showMessage(LegacyMessageKind::Success,
                              key.isEmpty() ? QStringLiteral("Esta nota nao possui chave de acesso.")
                                            : QStringLiteral("Chave de acesso copiada."),
                              QStringLiteral("Chave copiada"));
}

// Only texts for this e-mail are cleared, compared trimmed and lowercased; another login's texts
// stay.
void LegacySystemsScreenState::forgetLoginTexts(const QString& email) {
    if (m_userText.trimmed().toLower() != email.trimmed().toLower())
        return;
    m_userText.clear();
    m_passwordText.clear();
    emit changed();
}

void LegacySystemsScreenState::promptForLegacyLoginIfNeeded() {
    // Asks only when active, open, done loading and with no saved login; m_loginPrompted is never
    // cleared, so this state prompts at most once.
    if (!m_active || m_loginPrompted || m_loadingAccounts || !m_accounts.isEmpty() || !isOpen())
        return;
    m_loginPrompted = true;
    startOwnedFlow(this, openLegacyUsersDialog());
}

// The access flow owns the users dialog; this only forwards to it.
QCoro::Task<void> LegacySystemsScreenState::openLegacyUsersDialog() {
    return m_access->openLegacyUsersDialog();
}
