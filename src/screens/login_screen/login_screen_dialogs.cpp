/*
 * Implements the login screen's UI calls with application dialogs shown modal over the parent
 * widget. The message calls forward to the shared message helpers. Registration builds a
 * RegisterDialog, awaits it through runDialog and turns how it ended into an account or none.
 */
#include "screens/login_screen/login_screen_dialogs.h"

#include "screens/login_screen/register_dialog.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"

namespace {

// Only an Accepted result yields an account; a cancel or a click outside the card gives none.
std::optional<RegisteredAccount> createdAccount(const RegisterDialog& dialog) {
    if (dialog.result() != QDialog::Accepted)
        return std::nullopt;
    return RegisteredAccount{dialog.createdEmail(), dialog.serverMessage()};
}

}  // namespace

QCoro::Task<void> LoginScreenDialogs::showError(AppError error) {
    return showAppError(m_parent, std::move(error));
}

QCoro::Task<void> LoginScreenDialogs::showWarning(QString message, QString title) {
    return showAppMessage(m_parent, AppMessageKind::Warning, std::move(message), std::move(title));
}

QCoro::Task<void> LoginScreenDialogs::showSuccess(QString message, QString title) {
    return showAppSuccess(m_parent, std::move(message), std::move(title));
}

QCoro::Task<std::optional<RegisteredAccount>> LoginScreenDialogs::registerAccount(
    std::function<QString()> apiUrl) {
    auto* dialog = new RegisterDialog(m_client, std::move(apiUrl), m_parent);
    const DialogAnswer<std::optional<RegisteredAccount>> answer =
        co_await runDialog<std::optional<RegisteredAccount>>(dialog, createdAccount);
    // An answer that carries no value also becomes none, so callers see a single "no account"
    // case.
    std::optional<RegisteredAccount> account = answer.value.value_or(std::nullopt);
    co_return account;
}

void LoginScreenDialogs::closeWindow() {
    // m_parent is a QPointer, so if the parent widget is already destroyed this does nothing.
    if (m_parent)
        m_parent->window()->close();
}
