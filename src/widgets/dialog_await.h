#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <utility>

namespace detail {

// Relays the end of a dialog, also when the dialog is destroyed while open, so that the
// awaiting coroutine always resumes.
class DialogEnd : public QObject {
    Q_OBJECT
signals:
    void ended(int result);
};

}  // namespace detail

// Opens the dialog window-modal with open() (never exec(): no nested event loop). When a
// modal dialog already stands over the window the dialog's parent is in, the dialog's window
// is made to stand over that dialog (its transient parent), not owned by it: two window-modal
// dialogs side by side over one window block each other, and neither answers again. When the
// dialog below ends first, this one moves down onto what that one stood over and lives on.
void openModal(QDialog* dialog);

// Opens the dialog modally with openModal (never exec(): no nested event loop) and waits for
// it to finish. Gives the dialog's result code, or QDialog::Rejected when the dialog is
// destroyed while open. The caller keeps ownership; hold the dialog in a QPointer across
// the wait, since its parent may delete it meanwhile.
QCoro::Task<int> awaitDialog(QDialog* dialog);

// What a dialog run by runDialog ended with.
template <typename T>
struct DialogAnswer {
    int code = QDialog::Rejected;  // the result code; Rejected when the dialog was destroyed while open
    std::optional<T> value;        // read from the ended dialog; none when it was destroyed while open
};

// The whole life of a modal dialog in a flow: open it with open(), wait for its end, read the
// answer with `read` (a member function or a callable taking the dialog, called only while the
// dialog still exists) and delete it later. Takes ownership of `dialog` (made with `new`,
// with or without a parent). Name a callable before the co_await, never as a temporary inside
// it (GCC 12 miscompiles lambda temporaries in co_await):
//
//     QPointer<RegisterDialog> dialog = new RegisterDialog(...);
//     const DialogAnswer<QString> answer = co_await runDialog<QString>(dialog.data(),
//     &RegisterDialog::createdEmail);
template <typename T, typename Dialog, typename Read>
QCoro::Task<DialogAnswer<T>> runDialog(Dialog* dialog, Read read) {
    QPointer<Dialog> guard(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    DialogAnswer<T> answer;
    answer.code = co_await awaitDialog(dialog);
    if (guard) {
        answer.value.emplace(std::invoke(read, *guard));
        guard->deleteLater();
    }
    co_return answer;
}
