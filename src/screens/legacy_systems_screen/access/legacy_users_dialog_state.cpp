/*
 * Holds the users dialog's fields and runs its two flows against the page, the server and the
 * local database. It starts from the page's login texts and selection. submit validates the typed
 * login on the server, saves it with the password protected, hands the returned companies and the
 * login to the page, and closes the dialog. remove deletes the selected login after a confirmation
 * and has the page reload. Each flow checks three guards: the dialog's scope (closed by cancel or
 * closeDialog), this object's own lifetime and the page's scope.
 */
#include "screens/legacy_systems_screen/access/legacy_users_dialog_state.h"

#include "local_database/legacy_account_store.h"
#include "models/json_conversions.h"
#include "platform/json/json_value.h"
#include "platform/secret_protection.h"
#include "pradelso_api_client/pradelso_api_client.h"

namespace {

// The success text used when the server's reply carries no message.
const QString kValidatedText = QStringLiteral("Acesso legado validado e salvo neste computador.");

// Inserts or updates the login of the trimmed e-mail with the protected password.
QCoro::Task<Result<void>> saveAccount(LegacyAccessContext context, QString email, qint64 legacyUserId,
                                      QString password) {
    // When the password cannot be protected, the flow returns a storage error and nothing is
    // written to the store.
    const std::optional<QString> protectedForm = context.protector->protect(password);
    if (!protectedForm)
        co_return fail(
            AppError::storage(QStringLiteral("Nao foi possivel proteger a senha neste computador.")));
    LegacyAccountStore store(*context.database);
    co_return co_await store.save(std::move(email), legacyUserId, *protectedForm);
}

}  // namespace

// --- The users dialog --------------------------------------------------------------------------

LegacyUsersDialogState::LegacyUsersDialogState(LegacyAccessHost& page, LegacyAccessUi& ui, QObject* parent)
    : QObject(parent), m_page(page), m_ui(ui) {
    // The dialog opens on the page's current login fields and selection. Later edits stay here
    // until a submit hands them to the page.
    const LegacyAccessContext context = page.accessContext();
    m_user = context.userText;
    m_password = context.passwordText;
    m_selectedAccountId = context.selectedAccountId;
}

void LegacyUsersDialogState::togglePasswordHidden() {
    m_passwordHidden = !m_passwordHidden;
    emit changed();
}

void LegacyUsersDialogState::selectAccount(qint64 id) {
    // A match fills the fields with that login's e-mail and stored password and emits changed. An
    // id that matches no account changes nothing and emits nothing.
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
    // A second call finds the state closed and emits nothing, so closing twice does no harm.
    if (!isOpen())
        return;
    m_generation.close();
    emit closeRequested();
}

QCoro::Task<void> LegacyUsersDialogState::submit() {
    const AsyncScope scope = openScope();
    // Saving what the server validated goes on after a cancel; the page's end stops it.
    const AsyncScope alive(this);
    const LegacyAccessContext context = m_page.accessContext();
    const AsyncScope pageScope = context.scope;
    // The user is trimmed but the password is kept exactly as typed: " ana " becomes "ana", while
    // " s3 " keeps its spaces.
    const QString user = m_user.trimmed();
    const QString password = m_password;
    // Only one validation runs at a time; a second submit returns at once.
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
    const Result<JsonValue> reply = co_await context.client->validateLegacySystemAccess(
        context.workspaceCompanyId, login, QStringLiteral("tolvar_nfe"));
    // Cancelled while validating: the reply is dropped and nothing is saved.
    if (!scope || !pageScope)
        co_return;

    std::optional<AppError> failure;
    JsonValue payload;
    if (!reply) {
        failure = reply.error();
    } else {
        payload = *reply;
        const JsonValue legacyUser = payload["legacy_user"];
        qint64 legacyUserId = 0;
        // The legacy id is 0 unless legacy_user is an object whose id reads as a whole number. The
        // reset discards anything the parser left behind on failure.
        if (legacyUser.isObject() && !parseWholeNumber(asText(legacyUser["id"]), &legacyUserId))
            legacyUserId = 0;
        const Result<void> saved = co_await saveAccount(context, user, legacyUserId, password);
        // After the save, a cancelled dialog no longer stops the flow; only the loss of this state
        // or of the page does.
        if (!alive || !pageScope)
            co_return;
        if (!saved)
            failure = saved.error();
    }
    if (failure) {
        // The error is shown only while the dialog is still open. The busy flag is reset whenever
        // this state still exists.
        if (scope)
            co_await m_ui.showError(*failure);
        if (!alive)
            co_return;
        m_validating = false;
        emit changed();
        co_return;
    }

    LegacyAccessHost& page = m_page;
    LegacyAccessUi& ui = m_ui;
    // The companies are applied before adoptSavedLogin, which counts the companies just applied as
    // the page's own.
    page.applyValidatedCompanies(payload["companies"]);
    // The message is read from the reply before the dialog is closed.
    const QString message = asText(payload["message"]);
    m_validating = false;
    closeDialog();
    // This state may be gone from here on: only the page is read.
    const Result<void> reloaded = co_await page.adoptSavedLogin(user, password);
    if (!pageScope)
        co_return;
    if (!reloaded) {
        co_await ui.showError(reloaded.error());
        co_return;
    }
    // An empty server message falls back to kValidatedText.
    co_await ui.showMessage(LegacyMessageKind::Success, message.isEmpty() ? kValidatedText : message,
                            QString::fromLatin1(kTitle));
}

QCoro::Task<void> LegacyUsersDialogState::remove() {
    const AsyncScope scope = openScope();
    const AsyncScope alive(this);
    const LegacyAccessContext context = m_page.accessContext();
    const AsyncScope pageScope = context.scope;
    // With nothing selected, no confirmation is shown.
    if (!m_selectedAccountId)
        co_return;
    const qint64 id = *m_selectedAccountId;
    QString email;
    // The selected login's e-mail is looked up for the store call and for forgetLoginTexts. With
    // no match it stays empty.
    for (const LegacyAccount& account : accounts()) {
        if (account.id == id)
            email = account.email;
    }
    const bool confirmed = co_await m_ui.confirm(
        QStringLiteral(
            "Remove este usuario antigo salvo neste computador? A senha salva tambem sera removida."),
        QStringLiteral("Remover usuario"), QStringLiteral("Remover"));
    // If the user declines, or the state or the page went away meanwhile, nothing is removed.
    if (!alive || !confirmed || !pageScope)
        co_return;
    LegacyAccountStore store(*context.database);
    const Result<void> removed = co_await store.removeAccountsOf(email, id);
    if (!alive || !pageScope)
        co_return;
    if (!removed) {
        // The error is shown only while the dialog is open; the dialog stays up.
        if (scope)
            co_await m_ui.showError(removed.error());
        co_return;
    }
    LegacyAccessHost& page = m_page;
    LegacyAccessUi& ui = m_ui;
    // The page forgets the login fields even when the dialog was cancelled during the removal. The
    // close and the reload happen only if the dialog is still open.
    page.forgetLoginTexts(email);
    if (!scope)
        co_return;
    closeDialog();
    const Result<void> reloaded = co_await page.reloadAfterRemoval();
    // A reload error is shown only while the page is still there.
    if (!reloaded && pageScope)
        co_await ui.showError(reloaded.error());
}
