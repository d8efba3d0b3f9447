/*
 * Non-template entry points for the application's message dialog. showAppMessageChoice supplies
 * the default button, builds the dialog and hands it to runDialog, which owns and deletes it. It
 * then maps the outcome to a button index or none. The other functions all go through it with an
 * empty button list.
 */
#include "widgets/app_message_dialog/app_message.h"

#include "widgets/dialog_await.h"

namespace detail {

QCoro::Task<std::optional<int>> showAppMessageChoice(QWidget* parent, AppMessageKind kind, QString message,
                                                     QString title, QList<AppMessageButton> buttons) {
    // Fields in order: label, primary true, autofocus false, so the lone "OK" takes the focus.
    if (buttons.isEmpty())
        buttons.append(AppMessageButton{QStringLiteral("OK"), true, false});
    auto* dialog = new AppMessageDialog(kind, title, message, buttons, parent);
    const DialogAnswer<int> answer = co_await runDialog<int>(dialog, &AppMessageDialog::chosenIndex);
    // Two outcomes become -1: no value when the dialog was destroyed, and chosenIndex's -1 when it
    // closed without a button.
    const int chosen = answer.value.value_or(-1);
    if (chosen < 0)
        co_return std::nullopt;
    co_return chosen;
}

}  // namespace detail

QCoro::Task<void> showAppMessage(QWidget* parent, AppMessageKind kind, QString message, QString title) {
    co_await detail::showAppMessageChoice(parent, kind, std::move(message), std::move(title),
                                          QList<AppMessageButton>());
}

QCoro::Task<void> showAppError(QWidget* parent, AppError error) {
    // The shown text is cleanAppError's, never the raw error, under the fixed title "Atencao".
    co_await showAppMessage(parent, AppMessageKind::Error, cleanAppError(error), QStringLiteral("Atencao"));
}

QCoro::Task<void> showAppError(QWidget* parent, QString errorText) {
    co_await showAppMessage(parent, AppMessageKind::Error, cleanAppError(errorText),
                            QStringLiteral("Atencao"));
}

QCoro::Task<void> showAppSuccess(QWidget* parent, QString message, QString title) {
    co_await showAppMessage(parent, AppMessageKind::Success, std::move(message), std::move(title));
}
