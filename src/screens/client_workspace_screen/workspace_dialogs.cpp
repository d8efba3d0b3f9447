/*
 * Shows the workspace's dialogs over one parent widget. The three message methods pass straight
 * through to the application's message helpers. askAccountingIdentity awaits the identity dialog.
 */
#include "screens/client_workspace_screen/workspace_dialogs.h"

#include "screens/client_workspace_screen/accounting_identity_dialog.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"

QCoro::Task<void> WorkspaceDialogs::showError(AppError error) {
    return showAppError(m_parent, std::move(error));
}

QCoro::Task<void> WorkspaceDialogs::showSuccess(QString message, QString title) {
    return showAppSuccess(m_parent, std::move(message), std::move(title));
}

QCoro::Task<void> WorkspaceDialogs::showWarning(QString message, QString title) {
    return showAppMessage(m_parent, AppMessageKind::Warning, std::move(message), std::move(title));
}

QCoro::Task<std::optional<AccountingIdentity>> WorkspaceDialogs::askAccountingIdentity() {
    // The dialog is given m_parent as its parent. If that widget has already gone, the QPointer
    // yields null and the dialog has no parent.
    auto* dialog = new AccountingIdentityDialog(m_parent);
    const DialogAnswer<std::optional<AccountingIdentity>> answer =
        co_await runDialog<std::optional<AccountingIdentity>>(dialog, &AccountingIdentityDialog::identity);
    // The answer holds an optional around the dialog's own optional. An absent outer value and an
    // empty inner one both come out as std::nullopt.
    std::optional<AccountingIdentity> identity = answer.value.value_or(std::nullopt);
    co_return identity;
}
