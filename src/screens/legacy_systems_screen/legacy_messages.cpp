/*
 * Maps the legacy page's message kinds onto the app's dialogs and builds its two-button
 * confirmation. Success has its own dialog, Information shows as Info, and any other kind shows as
 * a warning.
 */
#include "screens/legacy_systems_screen/legacy_messages.h"

#include "widgets/app_message_dialog/app_message.h"

QCoro::Task<void> showLegacyMessage(QWidget* parent, LegacyMessageKind kind, QString message, QString title) {
    if (kind == LegacyMessageKind::Success)
        co_await showAppSuccess(parent, std::move(message), std::move(title));
    else if (kind == LegacyMessageKind::Information)
        co_await showAppMessage(parent, AppMessageKind::Info, std::move(message), std::move(title));
    else
        co_await showAppMessage(parent, AppMessageKind::Warning, std::move(message), std::move(title));
}

QCoro::Task<bool> confirmLegacy(QWidget* parent, QString message, QString title, QString confirmLabel) {
    QList<AppMessageAction<bool>> actions;
    actions.append({QStringLiteral("Cancelar"), false, false, true});
    actions.append({std::move(confirmLabel), true, true, false});
    const std::optional<bool> answer = co_await showAppMessage<bool>(
        parent, AppMessageKind::Question, std::move(message), std::move(title), actions);
    // A dialog closed without a choice gives no answer, which counts the same as Cancelar.
    co_return answer.value_or(false);
}
