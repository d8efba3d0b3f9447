/*
 * Opens the legacy users and access-request dialogs. Each opening creates a state object parented
 * to the flow and has the UI run it; after the wait it marks the state closed and schedules its
 * deletion. An access request needs an account from the page's context; without one the flow warns
 * and may open the users dialog instead.
 */
#include "screens/legacy_systems_screen/access/legacy_access_flow.h"

#include <QPointer>

#include "screens/legacy_systems_screen/access/legacy_access_request_dialog_state.h"
#include "screens/legacy_systems_screen/access/legacy_users_dialog_state.h"

LegacyAccessFlow::LegacyAccessFlow(LegacyAccessHost& page, LegacyAccessUi& ui, QObject* parent)
    : QObject(parent), m_page(page), m_ui(ui) {}

QCoro::Task<void> LegacyAccessFlow::openLegacyUsersDialog() {
    // The state may be destroyed during the wait, e.g. with the flow; the QPointer then turns null
    // and nothing more is done with it.
    QPointer<LegacyUsersDialogState> dialog = new LegacyUsersDialogState(m_page, m_ui, this);
    co_await m_ui.runUsersDialog(dialog.data());
    if (!dialog)
        co_return;
    dialog->markClosed();
    dialog->deleteLater();
}

QCoro::Task<void> LegacyAccessFlow::openLegacyAccessRequestDialog() {
    const LegacyAccessContext context = m_page.accessContext();
    // Copied before the wait so it can be tested afterwards; the users dialog opens only if the
    // scope still tests true once the warning closes.
    const AsyncScope scope = context.scope;
    if (!context.account) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Warning,
            QStringLiteral("Configure um usuario do sistema antigo antes de pedir acesso."),
            QString::fromLatin1(LegacyAccessRequestDialogState::kTitle));
        if (scope)
            co_await openLegacyUsersDialog();
        co_return;
    }
    QPointer<LegacyAccessRequestDialogState> dialog =
        new LegacyAccessRequestDialogState(m_page, m_ui, *context.account, this);
    co_await m_ui.runAccessRequestDialog(dialog.data());
    if (!dialog)
        co_return;
    dialog->markClosed();
    dialog->deleteLater();
}
