#pragma once

#include <QList>
#include <QString>
#include <optional>

#include <QCoroTask>

#include "platform/app_error.h"
#include "platform/clean_app_error.h"
#include "widgets/app_message_dialog/app_message_dialog.h"

class QWidget;

// One button of a message dialog and what the dialog returns when it is pressed.
template <typename T>
struct AppMessageAction {
    QString label;
    std::optional<T> value;  // none: pressing the button returns none
    bool primary = false;    // the filled button; always asks for the focus
    bool autofocus = false;  // a button that is not primary asks for the focus
    // Takes the focus (and Enter) before a primary button that starts a larger job.
    bool keyboardDefault = false;
};

namespace detail {
// The index of the pressed button, or none when the dialog closed otherwise (Escape, the
// window's close button, the parent destroyed). No buttons stands for one primary "OK".
QCoro::Task<std::optional<int>> showAppMessageChoice(QWidget* parent, AppMessageKind kind, QString message,
                                                     QString title, QList<AppMessageButton> buttons);
}  // namespace detail

// The one modal message of the application, over `parent`. Returns the pressed action's value,
// or none when the dialog is closed otherwise. An empty list stands for one primary "OK"
// without a value. A confirmation lists "Cancelar" first (value false, autofocus) and then
// the primary confirming action (value true).
template <typename T>
QCoro::Task<std::optional<T>> showAppMessage(QWidget* parent, AppMessageKind kind, QString message,
                                             QString title, QList<AppMessageAction<T>> actions = {}) {
    QList<AppMessageButton> buttons;
    for (const AppMessageAction<T>& action : actions) {
        buttons.append(
            AppMessageButton{action.label, action.primary, action.autofocus, action.keyboardDefault});
    }
    const std::optional<int> chosen =
        co_await detail::showAppMessageChoice(parent, kind, std::move(message), std::move(title), buttons);
    if (!chosen || *chosen < 0 || *chosen >= actions.size())
        co_return std::nullopt;
    co_return actions.at(*chosen).value;
}

// A message with the single "OK" button; returns when the dialog closes.
QCoro::Task<void> showAppMessage(QWidget* parent, AppMessageKind kind, QString message, QString title);

// The failure's cleanAppError text under "Atencao", with the single "OK" button.
QCoro::Task<void> showAppError(QWidget* parent, AppError error);
QCoro::Task<void> showAppError(QWidget* parent, QString errorText);

// A success message with the single "OK" button.
QCoro::Task<void> showAppSuccess(QWidget* parent, QString message, QString title);
