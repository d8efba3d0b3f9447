#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "session_store/session_store.h"
#include "theme/pradelso_theme_variant.h"

class LocalDatabase;
class PradelsoMonitorService;
class QWidget;
class RemoteMessageUi;

// What the application owns for the life of the process: the one API client, the saved
// login, the heartbeat service, the logged-in user and the chosen look. The home screen is
// the login screen while `user()` is none and the workspace once a login succeeded.
//
// The composition root of the screens: the database, the session store and the monitor reach
// screens and services from here (`database()`, `sessionStore()`, `monitorService()`), never
// through LocalDatabase::shared() inside them.
class OvrinPradelsoAppState : public QObject {
    Q_OBJECT

public:
    using MonitorFactory = std::function<std::unique_ptr<PradelsoMonitorService>(
        PradelsoApiClient&, std::shared_ptr<RemoteMessageUi>, LocalDatabase&)>;
    // Shows a failure to the user (showAppError in the application; a recorder in tests).
    using ErrorReporter = std::function<void(const AppError&)>;

    struct Dependencies {
        LocalDatabase* database = nullptr;     // null: the process-wide database (the one place it is named)
        SessionStore* sessionStore = nullptr;  // null: one over the database
        MonitorFactory monitorFactory;         // empty: the real service
        std::function<QWidget*()> dialogParent;  // where remote messages open
        ErrorReporter reportError;
        QString defaultServerUrl;  // empty: the installation's
    };

    explicit OvrinPradelsoAppState(Dependencies dependencies, QObject* parent = nullptr);
    ~OvrinPradelsoAppState() override;

    PradelsoApiClient& client() { return m_client; }
    LocalDatabase& database() { return *m_dependencies.database; }
    SessionStore& sessionStore() { return *m_sessionStore; }
    // Made on first use and kept until the state goes.
    PradelsoMonitorService& monitorService();

    const std::optional<PradelsoUser>& user() const { return m_user; }
    const QList<PradelsoCompany>& companies() const { return m_companies; }
    PradelsoThemeVariant themeVariant() const { return m_themeVariant; }

    // Reads "theme_variant"; any failure leaves the light look.
    QCoro::Task<void> loadThemeVariant();
    // Shows the variant at once, then stores it (also when it is the one shown).
    QCoro::Task<void> setThemeVariant(PradelsoThemeVariant variant);
    void onLoggedIn(LoginResult result);
    // Server logout (failures absorbed), saved token cleared, monitor stopped, login screen.
    QCoro::Task<void> logout();

signals:
    void homeChanged();
    void themeVariantChanged(PradelsoThemeVariant variant);

private:
    Dependencies m_dependencies;
    PradelsoApiClient m_client;
    std::unique_ptr<SessionStore> m_ownedSessionStore;
    SessionStore* m_sessionStore = nullptr;
    std::unique_ptr<PradelsoMonitorService> m_monitor;
    std::optional<PradelsoUser> m_user;
    QList<PradelsoCompany> m_companies;
    PradelsoThemeVariant m_themeVariant = PradelsoThemeVariant::Claro;
};
