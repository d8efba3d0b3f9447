#include "screens/legacy_systems_screen/legacy_systems_state.h"

#include <QPointer>
#include <QSet>

#include "local_database/local_database.h"
#include "models/calendar_dates.h"
#include "models/json_conversions.h"
#include "platform/json/json_node.h"
#include "platform/json/json_value.h"
#include "platform/local_time_stamp.h"
#include "platform/secret_protection.h"
#include "pradelso_api_client/pradelso_api_client.h"

namespace {

const QString kAll = QStringLiteral("all");
const QString kValidatedText = QStringLiteral("Acesso legado validado e salvo neste computador.");

QDate firstOfMonth(const QDate& day) {
    return QDate(day.year(), day.month(), 1);
}

QDate lastOfMonth(const QDate& day) {
    return firstOfMonth(day).addMonths(1).addDays(-1);
}

bool hasCode(const LegacyOptions& options, const QString& code) {
    for (const auto& option : options) {
        if (option.first == code)
            return true;
    }
    return false;
}

// A saved date: "YYYY-MM-DD"; none when empty or not a calendar date.
std::optional<QDate> parseSavedDate(const QString& text) {
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

}  // namespace

LegacyAccount LegacyAccount::fromRow(const SqlRow& row) {
    LegacyAccount account;
    account.id = row.value(QStringLiteral("id")).toLongLong();
    account.email = row.value(QStringLiteral("email")).toString().trimmed();
    account.password = row.value(QStringLiteral("password")).toString();
    account.legacyUserId = row.value(QStringLiteral("legacy_user_id")).toLongLong();
    return account;
}

LegacyCompany LegacyCompany::fromJson(const JsonValue& value) {
    LegacyCompany company;
    company.document = asText(firstPresent(value, {"document", "cnpj", "cpf"})).toUpper();
    const JsonValue id = firstPresent(value, {"legacy_id", "id"});
    company.id = id.isMissing() ? company.document : asText(id);
    company.name = asText(firstPresent(value, {"name", "razao_social", "fantasy_name"}));
    return company;
}

LegacySystemsServices LegacySystemsServices::withDatabase(LocalDatabase& database,
                                                          const SecretProtector* protector,
                                                          std::function<QDate()> today) {
    LegacySystemsServices services;
    services.database = &database;
    services.protector = protector ? protector : &SecretProtector::forCurrentUser();
    services.today = today ? std::move(today) : [] { return QDate::currentDate(); };
    return services;
}

const LegacyOptions& LegacySystemsScreenState::periodOptions() {
    static const LegacyOptions options{
        {QStringLiteral("current_month"), QStringLiteral("Mes atual")},
        {QStringLiteral("previous_month"), QStringLiteral("Mes anterior")},
        {QStringLiteral("today"), QStringLiteral("Hoje")},
        {QStringLiteral("last_7"), QStringLiteral("Ultimos 7 dias")},
        {QStringLiteral("last_30"), QStringLiteral("Ultimos 30 dias")},
        {QStringLiteral("custom"), QStringLiteral("Personalizado")},
        {QStringLiteral("month"), QStringLiteral("Mes selecionado")},
        {QStringLiteral("all"), QStringLiteral("Todo periodo")},
    };
    return options;
}

const LegacyOptions& LegacySystemsScreenState::sourceOptions() {
    static const LegacyOptions options{
        {QStringLiteral("tolvar_nfe"), QStringLiteral("NF-e")},
        {QStringLiteral("tolvar_nfce"), QStringLiteral("NFC-e")},
    };
    return options;
}

LegacySystemsScreenState::LegacySystemsScreenState(PradelsoApiClient& client,
                                                   std::optional<PradelsoCompany> company, bool active,
                                                   LegacySystemsScreenUi& ui, LegacySystemsServices services,
                                                   QObject* parent)
    : QObject(parent),
      m_client(client),
      m_company(std::move(company)),
      m_active(active),
      m_ui(ui),
      m_services(std::move(services)) {
    resetPeriodToCurrentMonth();
}

QDate LegacySystemsScreenState::today() const {
    return m_services.today ? m_services.today() : QDate::currentDate();
}

void LegacySystemsScreenState::start() {
    QCoro::connect(startFlow(), this, [] {});
}

QCoro::Task<void> LegacySystemsScreenState::startFlow() {
    QPointer<LegacySystemsScreenState> self(this);
    co_await loadSavedFilters();
    if (!self || !m_open)
        co_return;
    co_await loadSavedAccounts(AccountLoad{});
}

void LegacySystemsScreenState::close() {
    m_open = false;
}

std::optional<qint64> LegacySystemsScreenState::workspaceCompanyId() const {
    if (!m_company || m_company->id < 1)
        return std::nullopt;
    return m_company->id;
}

void LegacySystemsScreenState::setCompany(std::optional<PradelsoCompany> company) {
    const std::optional<qint64> oldId = m_company ? std::optional<qint64>(m_company->id) : std::nullopt;
    const std::optional<qint64> newId = company ? std::optional<qint64>(company->id) : std::nullopt;
    m_company = std::move(company);
    if (oldId == newId)
        return;
    m_companies.clear();
    m_selectedCompanyId.reset();
    m_companiesAccountId.reset();
    resetPeriodToCurrentMonth();
    emit changed();
    QCoro::connect(companyChangedFlow(), this, [] {});
}

QCoro::Task<void> LegacySystemsScreenState::companyChangedFlow() {
    QPointer<LegacySystemsScreenState> self(this);
    co_await loadSavedFilters();
    if (!self || !m_open)
        co_return;
    co_await loadSavedAccounts(AccountLoad{});
}

void LegacySystemsScreenState::setActive(bool active) {
    const bool becameActive = active && !m_active;
    m_active = active;
    if (becameActive)
        promptForLegacyLoginIfNeeded();
}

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
    const QDate day = today();
    m_period = QStringLiteral("current_month");
    m_dateFrom = firstOfMonth(day);
    m_dateTo = lastOfMonth(day);
}

void LegacySystemsScreenState::changePeriod(const QString& code) {
    const QDate day = today();
    m_period = code;
    if (code == QLatin1String("current_month")) {
        m_dateFrom = firstOfMonth(day);
        m_dateTo = lastOfMonth(day);
    } else if (code == QLatin1String("previous_month")) {
        m_dateFrom = firstOfMonth(day).addMonths(-1);
        m_dateTo = lastOfMonth(m_dateFrom);
    } else if (code == QLatin1String("today")) {
        m_dateFrom = day;
        m_dateTo = day;
    } else if (code == QLatin1String("last_7")) {
        m_dateFrom = day.addDays(-6);
        m_dateTo = day;
    } else if (code == QLatin1String("last_30")) {
        m_dateFrom = day.addDays(-29);
        m_dateTo = day;
    }
    emit changed();
    saveSavedFiltersLater();
}

void LegacySystemsScreenState::changeSource(const QString& code) {
    m_source = code;
    emit changed();
    saveSavedFiltersLater();
}

void LegacySystemsScreenState::selectCompany(const QString& id) {
    m_selectedCompanyId = id;
    emit changed();
    saveSavedFiltersLater();
}

QCoro::Task<void> LegacySystemsScreenState::pickMonth() {
    QPointer<LegacySystemsScreenState> self(this);
    const std::optional<QDate> day = co_await m_ui.pickDate(
        m_dateFrom, firstPickableDate(), lastPickableDate(), QStringLiteral("Selecionar mes"));
    if (!self || !m_open || !day)
        co_return;
    m_period = QStringLiteral("month");
    m_dateFrom = firstOfMonth(*day);
    m_dateTo = lastOfMonth(*day);
    emit changed();
    co_await saveSavedFilters();
}

QCoro::Task<void> LegacySystemsScreenState::pickDate(bool first) {
    QPointer<LegacySystemsScreenState> self(this);
    const QDate initial = first ? m_dateFrom : m_dateTo;
    const std::optional<QDate> day =
        co_await m_ui.pickDate(initial, firstPickableDate(), lastPickableDate(), QString());
    if (!self || !m_open || !day)
        co_return;
    m_period = QStringLiteral("custom");
    if (first) {
        m_dateFrom = *day;
        if (m_dateTo < m_dateFrom)
            m_dateTo = m_dateFrom;
    } else {
        m_dateTo = *day;
        if (m_dateFrom > m_dateTo)
            m_dateFrom = m_dateTo;
    }
    emit changed();
    co_await saveSavedFilters();
}

QString LegacySystemsScreenState::savedFilterJson() const {
    JsonNode filter = JsonNode::object();
    filter.insert(QStringLiteral("source"), m_source);
    filter.insert(QStringLiteral("period"), m_period);
    filter.insert(QStringLiteral("date_from"), apiDate(m_dateFrom));
    filter.insert(QStringLiteral("date_to"), apiDate(m_dateTo));
    filter.insert(QStringLiteral("company_id"), m_selectedCompanyId.value_or(QString()));
    return QString::fromUtf8(filter.toJson());
}

QCoro::Task<Result<void>> LegacySystemsScreenState::saveSavedFilters() {
    const QString json = savedFilterJson();
    Result<void> written = co_await m_services.database->setSetting(QString::fromLatin1(kFilterKey), json);
    co_return written;
}

void LegacySystemsScreenState::saveSavedFiltersLater() {
    QCoro::connect(saveSavedFilters(), this, [](const Result<void>&) {});
}

QCoro::Task<void> LegacySystemsScreenState::loadSavedFilters() {
    QPointer<LegacySystemsScreenState> self(this);
    const Result<std::optional<QString>> stored =
        co_await m_services.database->settingValue(QString::fromLatin1(kFilterKey));
    if (!self || !m_open || !stored || !*stored || (*stored)->trimmed().isEmpty())
        co_return;
    const std::optional<JsonValue> decoded = JsonValue::parse((*stored)->toUtf8());
    if (!decoded || !decoded->isObject())
        co_return;
    const JsonValue& filter = *decoded;
    const QString source = asText(filter["source"], m_source);
    const QString period = asText(filter["period"], m_period);
    const QString company = asText(filter["company_id"]).toUpper();
    const QDate first = parseSavedDate(asText(filter["date_from"])).value_or(m_dateFrom);
    const QDate last = parseSavedDate(asText(filter["date_to"])).value_or(m_dateTo);
    if (hasCode(sourceOptions(), source))
        m_source = source;
    if (hasCode(periodOptions(), period))
        m_period = period;
    m_dateFrom = first;
    m_dateTo = last < first ? first : last;
    m_selectedCompanyId = company.isEmpty() ? std::nullopt : std::optional<QString>(company);
    emit changed();
}

// --- Saved logins ------------------------------------------------------------------------------

QCoro::Task<Result<void>> LegacySystemsScreenState::loadSavedAccounts(AccountLoad options) {
    QPointer<LegacySystemsScreenState> self(this);
    const SecretProtector& protector = *m_services.protector;
    auto connection = co_await m_services.database->database();
    if (!connection)
        co_return fail(connection.error());
    std::shared_ptr<SqliteConnection> db = *connection;
    const QString sql =
        QStringLiteral("SELECT * FROM legacy_tolvar_accounts ORDER BY updated_at DESC, email ASC LIMIT %1")
            .arg(kAccountLimit);
    auto rows = co_await db->query(sql);
    if (!rows)
        co_return fail(rows.error());

    QList<LegacyAccount> kept;
    QSet<QString> seen;
    QList<std::pair<qint64, QString>> rewrites;  // clear passwords found, protected
    for (const SqlRow& row : *rows) {
        LegacyAccount account = LegacyAccount::fromRow(row);
        const QString stored = account.password;
        if (SecretProtector::isProtectedForm(stored)) {
            // Protected for another user or key: no saved password, and never the stored text.
            account.password = protector.unprotect(stored).value_or(QString());
        } else if (!stored.isEmpty()) {
            if (const std::optional<QString> protectedForm = protector.protect(stored))
                rewrites.append({account.id, *protectedForm});
        }
        const QString key = account.email.toLower();
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(account);
    }
    for (const auto& rewrite : rewrites) {
        SqlValues values{rewrite.second, rewrite.first};
        co_await db->execute(QStringLiteral("UPDATE legacy_tolvar_accounts SET password = ? WHERE id = ?"),
                             values);
    }
    if (!self || !m_open)
        co_return Result<void>();

    m_accounts = kept;
    m_loadingAccounts = false;
    if (m_accounts.isEmpty()) {
        m_selectedAccountId.reset();
    } else {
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
    if (options.prompt)
        promptForLegacyLoginIfNeeded();
    co_return Result<void>();
}

void LegacySystemsScreenState::applyAccount(const LegacyAccount& account) {
    m_selectedAccountId = account.id;
    m_userText = account.email;
    m_passwordText = account.password;
}

QCoro::Task<Result<void>> LegacySystemsScreenState::saveAccount(QString email, qint64 legacyUserId,
                                                                QString password) {
    const std::optional<QString> protectedForm = m_services.protector->protect(password);
    if (!protectedForm)
        co_return fail(
            AppError::storage(QStringLiteral("Nao foi possivel proteger a senha neste computador.")));
    const QString now = localTimeStamp();
    auto connection = co_await m_services.database->database();
    if (!connection)
        co_return fail(connection.error());
    std::shared_ptr<SqliteConnection> db = *connection;
    SqlValues values{email.trimmed(), *protectedForm, legacyUserId, now, now};
    auto written = co_await db->execute(
        QStringLiteral(
            "INSERT INTO legacy_tolvar_accounts "
            "(source_type, email, password, legacy_user_id, last_validated_at, updated_at) "
            "VALUES ('tolvar', ?, ?, ?, ?, ?) "
            "ON CONFLICT (source_type, email) DO UPDATE SET password = excluded.password, "
            "legacy_user_id = excluded.legacy_user_id, last_validated_at = excluded.last_validated_at, "
            "updated_at = excluded.updated_at"),
        values);
    if (!written)
        co_return fail(written.error());
    co_return Result<void>();
}

QCoro::Task<Result<void>> LegacySystemsScreenState::removeAccountsOf(QString email, qint64 id) {
    auto connection = co_await m_services.database->database();
    if (!connection)
        co_return fail(connection.error());
    std::shared_ptr<SqliteConnection> db = *connection;
    const QString key = email.trimmed().toLower();
    std::function<Result<void>(SqliteSession&)> batch = [key, id](SqliteSession& session) -> Result<void> {
        SqlValues byId{id};
        auto removed =
            session.execute(QStringLiteral("DELETE FROM legacy_tolvar_accounts WHERE id = ?"), byId);
        if (!removed)
            return fail(removed.error());
        if (key.isEmpty())
            return {};
        // Every letter-case variant goes with it: a hidden older row would come back otherwise.
        auto rows = session.query(QStringLiteral("SELECT id, email FROM legacy_tolvar_accounts"));
        if (!rows)
            return fail(rows.error());
        for (const SqlRow& row : *rows) {
            if (row.value(QStringLiteral("email")).toString().trimmed().toLower() != key)
                continue;
            SqlValues other{row.value(QStringLiteral("id"))};
            auto gone =
                session.execute(QStringLiteral("DELETE FROM legacy_tolvar_accounts WHERE id = ?"), other);
            if (!gone)
                return fail(gone.error());
        }
        return {};
    };
    co_return co_await db->transaction<void>(std::move(batch));
}

void LegacySystemsScreenState::applyLegacyCompanies(const JsonValue& companies) {
    QList<LegacyCompany> list;
    if (companies.isArray()) {
        for (int i = 0; i < companies.size(); ++i) {
            const JsonValue item = companies.at(i);
            if (item.isObject())
                list.append(LegacyCompany::fromJson(item));
        }
    }
    m_companies = list;
    emit changed();
    saveSavedFiltersLater();
}

void LegacySystemsScreenState::setLoginTexts(QString user, QString password) {
    m_userText = std::move(user);
    m_passwordText = std::move(password);
    emit changed();
}

void LegacySystemsScreenState::clearLoginTextsOf(const QString& email) {
    if (m_userText.trimmed().toLower() != email.trimmed().toLower())
        return;
    m_userText.clear();
    m_passwordText.clear();
    emit changed();
}

void LegacySystemsScreenState::promptForLegacyLoginIfNeeded() {
    if (!m_active || m_loginPrompted || m_loadingAccounts || !m_accounts.isEmpty() || !m_open)
        return;
    m_loginPrompted = true;
    QCoro::connect(openLegacyUsersDialog(), this, [] {});
}

QCoro::Task<void> LegacySystemsScreenState::openLegacyUsersDialog() {
    QPointer<LegacyUsersDialogState> dialog = new LegacyUsersDialogState(*this, m_ui, this);
    co_await m_ui.runUsersDialog(dialog.data());
    if (!dialog)
        co_return;
    dialog->markClosed();
    dialog->deleteLater();
}

// --- The users dialog --------------------------------------------------------------------------

LegacyUsersDialogState::LegacyUsersDialogState(LegacySystemsScreenState& page, LegacySystemsScreenUi& ui,
                                               QObject* parent)
    : QObject(parent),
      m_page(page),
      m_ui(ui),
      m_user(page.userText()),
      m_password(page.passwordText()),
      m_selectedAccountId(page.selectedAccountId()) {}

void LegacyUsersDialogState::togglePasswordHidden() {
    m_passwordHidden = !m_passwordHidden;
    emit changed();
}

void LegacyUsersDialogState::selectAccount(qint64 id) {
    for (const LegacyAccount& account : accounts()) {
        if (account.id != id)
            continue;
        m_selectedAccountId = id;
        m_user = account.email;
        m_password = account.password;
        emit changed();
        return;
    }
}

void LegacyUsersDialogState::cancel() {
    closeDialog();
}

void LegacyUsersDialogState::closeDialog() {
    if (!m_open)
        return;
    m_open = false;
    emit closeRequested();
}

QCoro::Task<void> LegacyUsersDialogState::submit() {
    QPointer<LegacyUsersDialogState> self(this);
    const QString user = m_user.trimmed();
    const QString password = m_password;
    if (m_validating)
        co_return;
    if (user.isEmpty() || password.isEmpty()) {
        co_await m_ui.showMessage(LegacyMessageKind::Warning,
                                  QStringLiteral("Informe usuario e senha do sistema antigo."),
                                  QString::fromLatin1(kTitle));
        co_return;
    }
    m_validating = true;
    emit changed();

    PradelsoApiClient::LegacyLogin login{user, password};
    const Result<JsonValue> reply = co_await m_page.client().validateLegacySystemAccess(
        m_page.workspaceCompanyId(), login, QStringLiteral("tolvar_nfe"));
    // Cancelled while validating: the reply is dropped and nothing is saved.
    if (!self || !m_open || !m_page.isOpen())
        co_return;

    std::optional<AppError> failure;
    JsonValue payload;
    if (!reply) {
        failure = reply.error();
    } else {
        payload = *reply;
        const JsonValue legacyUser = payload["legacy_user"];
        qint64 legacyUserId = 0;
        if (legacyUser.isObject() && !parseWholeNumber(asText(legacyUser["id"]), &legacyUserId))
            legacyUserId = 0;
        const Result<void> saved = co_await m_page.saveAccount(user, legacyUserId, password);
        if (!self || !m_page.isOpen())
            co_return;
        if (!saved)
            failure = saved.error();
    }
    if (failure) {
        if (m_open)
            co_await m_ui.showError(*failure);
        if (!self)
            co_return;
        m_validating = false;
        emit changed();
        co_return;
    }

    LegacySystemsScreenState& page = m_page;
    LegacySystemsScreenUi& ui = m_ui;
    QPointer<LegacySystemsScreenState> pageGuard(&page);
    page.applyLegacyCompanies(payload["companies"]);
    const QString message = asText(payload["message"]);
    m_validating = false;
    closeDialog();
    page.setLoginTexts(user, password);
    LegacySystemsScreenState::AccountLoad reload;
    reload.loadCompanies = false;
    reload.prompt = false;
    reload.selectEmail = user;
    const Result<void> reloaded = co_await page.loadSavedAccounts(reload);
    if (!pageGuard || !page.isOpen())
        co_return;
    page.setCompaniesAccountId(page.selectedAccountId());
    if (!reloaded) {
        co_await ui.showError(reloaded.error());
        co_return;
    }
    co_await ui.showMessage(LegacyMessageKind::Success, message.isEmpty() ? kValidatedText : message,
                            QString::fromLatin1(kTitle));
}

QCoro::Task<void> LegacyUsersDialogState::remove() {
    QPointer<LegacyUsersDialogState> self(this);
    if (!m_selectedAccountId)
        co_return;
    const qint64 id = *m_selectedAccountId;
    QString email;
    for (const LegacyAccount& account : accounts()) {
        if (account.id == id)
            email = account.email;
    }
    const bool confirmed = co_await m_ui.confirm(
        QStringLiteral(
            "Remove este usuario antigo salvo neste computador? A senha salva tambem sera removida."),
        QStringLiteral("Remover usuario"), QStringLiteral("Remover"));
    if (!self || !confirmed || !m_page.isOpen())
        co_return;
    const Result<void> removed = co_await m_page.removeAccountsOf(email, id);
    if (!self || !m_page.isOpen())
        co_return;
    if (!removed) {
        if (m_open)
            co_await m_ui.showError(removed.error());
        co_return;
    }
    LegacySystemsScreenState& page = m_page;
    page.clearLoginTextsOf(email);
    if (!m_open)
        co_return;
    closeDialog();
    page.setCompaniesAccountId(std::nullopt);
    co_await page.loadSavedAccounts(LegacySystemsScreenState::AccountLoad{});
}
