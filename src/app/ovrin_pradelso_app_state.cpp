/*
 * Holds the API client, the session store, a lazily built monitor, the logged-in user and the
 * theme variant. When the dependencies leave the database or session store null, it fills them in
 * with the process-wide database and a store it owns. Login and logout change the user and emit
 * homeChanged. The theme is read from and written to the database setting "theme_variant". The
 * coroutines keep a QPointer to `this` across each await and stop if the state was destroyed in
 * the meantime.
 */
#include "app/ovrin_pradelso_app_state.h"

#include "local_database/local_database.h"
#include "monitor/pradelso_monitor_service/pradelso_monitor_service.h"
#include "platform/secret_protection.h"
#include "widgets/remote_message/remote_message_prompt.h"

namespace {
const QString kThemeKey = QStringLiteral("theme_variant");
}

OvrinPradelsoAppState::OvrinPradelsoAppState(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies)), m_client(m_dependencies.defaultServerUrl) {
    if (!m_dependencies.database)
        m_dependencies.database = &LocalDatabase::shared();
    if (m_dependencies.sessionStore) {
        m_sessionStore = m_dependencies.sessionStore;
    } else {
        // The owned store takes its server URL from the client rather than from the raw dependency
        // field.
        m_ownedSessionStore = std::make_unique<SessionStore>(
            *m_dependencies.database, SecretProtector::forCurrentUser(), m_client.defaultServerUrl());
        m_sessionStore = m_ownedSessionStore.get();
    }
}

OvrinPradelsoAppState::~OvrinPradelsoAppState() {
    // The monitor is disposed explicitly before the unique_ptr frees it.
    if (m_monitor)
        m_monitor->dispose();
}

PradelsoMonitorService& OvrinPradelsoAppState::monitorService() {
    if (!m_monitor) {
        // The prompt and the monitor are built once, on the first call, with the database chosen
        // in the constructor.
        auto prompt = std::make_shared<RemoteMessagePrompt>(m_dependencies.dialogParent);
        LocalDatabase& database = *m_dependencies.database;
        m_monitor = m_dependencies.monitorFactory
                        ? m_dependencies.monitorFactory(m_client, std::move(prompt), database)
                        : std::make_unique<PradelsoMonitorService>(m_client, std::move(prompt), database);
    }
    return *m_monitor;
}

QCoro::Task<void> OvrinPradelsoAppState::loadThemeVariant() {
    QPointer<OvrinPradelsoAppState> self(this);
    auto stored = co_await m_dependencies.database->settingValue(kThemeKey);
    // Two checks: the outer result covers a failed read and the inner optional a missing setting.
    // Either one leaves the current variant.
    if (!self || !stored || !stored->has_value())
        co_return;
    const PradelsoThemeVariant variant = themeVariantFromCode(stored->value());
    // Emits only on a real change, so a stored light variant over the light default sends no
    // signal.
    if (variant != m_themeVariant) {
        m_themeVariant = variant;
        emit themeVariantChanged(variant);
    }
}

QCoro::Task<void> OvrinPradelsoAppState::setThemeVariant(PradelsoThemeVariant variant) {
    if (variant != m_themeVariant) {
        m_themeVariant = variant;
        emit themeVariantChanged(variant);
    }
    // A failed write keeps the look on screen; nothing to tell the user.
    co_await m_dependencies.database->setSetting(kThemeKey, themeVariantCode(variant));
}

void OvrinPradelsoAppState::onLoggedIn(LoginResult result) {
    m_user = std::move(result.user);
    m_companies = std::move(result.companies);
    emit homeChanged();
}

QCoro::Task<void> OvrinPradelsoAppState::logout() {
    QPointer<OvrinPradelsoAppState> self(this);
    auto loggedOut = co_await m_client.logout();
    if (!self)
        co_return;
    // A failed server logout still drops the token from the client at once, before the saved copy
    // is cleared.
    if (!loggedOut)
        m_client.setToken(QString());

    auto cleared = co_await m_sessionStore->clearToken();
    if (!self)
        co_return;
    // The user is never left in a workspace whose token is gone: the in-memory logout
    // completes, and a failed disk write is shown.
    monitorService().stop();
    m_user.reset();
    m_companies.clear();
    m_client.setToken(QString());
    emit homeChanged();
    if (!cleared && m_dependencies.reportError)
        m_dependencies.reportError(cleared.error());
}
