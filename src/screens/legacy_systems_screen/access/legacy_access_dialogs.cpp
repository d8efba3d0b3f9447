/*
 * Implements the access flow's UI interface with widget dialogs parented to the page widget. The
 * message, error and confirm calls forward to shared helpers, and the two run methods show a
 * dialog for a given state object, then wait for it to close.
 */
#include "screens/legacy_systems_screen/access/legacy_access_dialogs.h"

#include <QPointer>

#include "screens/legacy_systems_screen/access/legacy_access_request_dialog.h"
#include "screens/legacy_systems_screen/access/legacy_users_dialog.h"
#include "screens/legacy_systems_screen/legacy_messages.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"

// The page may be gone once a dialog has closed: nothing of it is touched after a wait.

QCoro::Task<void> LegacyAccessDialogs::showMessage(LegacyMessageKind kind, QString message, QString title) {
    return showLegacyMessage(m_page, kind, std::move(message), std::move(title));
}

QCoro::Task<void> LegacyAccessDialogs::showError(AppError error) {
    return showAppError(m_page, std::move(error));
}

QCoro::Task<bool> LegacyAccessDialogs::confirm(QString message, QString title, QString confirmLabel) {
    return confirmLegacy(m_page, std::move(message), std::move(title), std::move(confirmLabel));
}

QCoro::Task<void> LegacyAccessDialogs::runUsersDialog(LegacyUsersDialogState* dialog) {
    QPointer<LegacyUsersDialog> shown = new LegacyUsersDialog(dialog, m_page);
    // Deletion is kept out of the close itself and scheduled after the wait; the QPointer skips
    // this when the dialog was already destroyed, e.g. together with the page.
    shown->setAttribute(Qt::WA_DeleteOnClose, false);
    co_await awaitDialog(shown.data());
    if (shown)
        shown->deleteLater();
}

QCoro::Task<void> LegacyAccessDialogs::runAccessRequestDialog(LegacyAccessRequestDialogState* dialog) {
    QPointer<LegacyAccessRequestDialog> shown = new LegacyAccessRequestDialog(dialog, m_page);
    // Same pattern as the users dialog: no delete on close, deferred deletion only if it still
    // exists.
    shown->setAttribute(Qt::WA_DeleteOnClose, false);
    co_await awaitDialog(shown.data());
    if (shown)
        shown->deleteLater();
}
