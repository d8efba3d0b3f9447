#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include <QCoroTask>

#include "local_database/legacy_account_store.h"
#include "platform/app_error.h"
#include "screens/async_scope.h"
#include "screens/legacy_systems_screen/legacy_capability_context.h"

class JsonValue;
class LocalDatabase;
class PradelsoApiClient;
class SecretProtector;
class LegacyUsersDialogState;
class LegacyAccessRequestDialogState;

// What the legacy logins and the access requests ask of the widgets. Each call returns when its
// dialog has closed.
class LegacyAccessUi {
public:
    virtual ~LegacyAccessUi() = default;
    virtual QCoro::Task<void> showMessage(LegacyMessageKind kind, QString message, QString title) = 0;
    virtual QCoro::Task<void> showError(AppError error) = 0;
    // A question with "Cancelar" (focused) and the confirming action; true only for the latter.
    virtual QCoro::Task<bool> confirm(QString message, QString title, QString confirmLabel) = 0;
    // Shows "Usuarios do modulo antigo" over `dialog` until it closes (by its own close
    // request or by the user).
    virtual QCoro::Task<void> runUsersDialog(LegacyUsersDialogState* dialog) = 0;
    // Shows "Pedir acesso a empresa antiga" over `dialog` until it closes.
    virtual QCoro::Task<void> runAccessRequestDialog(LegacyAccessRequestDialogState* dialog) = 0;
};

// The page as a login flow found it when it started. Values only, but for the client, the
// database and the protector, which outlive the page.
struct LegacyAccessContext {
    PradelsoApiClient* client = nullptr;
    LocalDatabase* database = nullptr;
    const SecretProtector* protector = nullptr;
    // Holds while the page is open.
    AsyncScope scope{static_cast<const QObject*>(nullptr)};
    // The company id the server calls are scoped to: none without a company or below 1.
    std::optional<qint64> workspaceCompanyId;
    std::optional<LegacyAccount> account;  // the selected login
    std::optional<qint64> selectedAccountId;
    // The login fields the users dialog starts from.
    QString userText;
    QString passwordText;
};

// What the login flows ask of the page. The page implements it; it lives as long as the flows'
// owner.
class LegacyAccessHost {
public:
    virtual LegacyAccessContext accessContext() const = 0;
    // The saved logins as the page lists them now.
    virtual const QList<LegacyAccount>& savedAccounts() const = 0;
    // The companies of a validated login replace the page's (documents and marks cleared).
    virtual void applyValidatedCompanies(const JsonValue& companies) = 0;
    // A login was validated and saved: the page takes its fields, reads the logins again with
    // that one selected, and counts the companies just applied as its own.
    virtual QCoro::Task<Result<void>> adoptSavedLogin(QString user, QString password) = 0;
    // The saved login of `email` is gone: the page's login fields empty when they held it.
    virtual void forgetLoginTexts(const QString& email) = 0;
    // After a removal the dialog closed on: the logins read again with the defaults.
    virtual QCoro::Task<Result<void>> reloadAfterRemoval() = 0;

protected:
    ~LegacyAccessHost() = default;
};

// The legacy page's logins ("Usuarios") and its access requests ("Pedir acesso"). UI thread;
// the page owns it, and each dialog's state lives while its dialog is open.
class LegacyAccessFlow : public QObject {
    Q_OBJECT
public:
    LegacyAccessFlow(LegacyAccessHost& page, LegacyAccessUi& ui, QObject* parent = nullptr);

    // "Usuarios", and every flow that needs a login and finds none.
    QCoro::Task<void> openLegacyUsersDialog();
    // "Pedir acesso": for the login selected now; without one, a warning and the users dialog.
    QCoro::Task<void> openLegacyAccessRequestDialog();

private:
    LegacyAccessHost& m_page;
    LegacyAccessUi& m_ui;
};
