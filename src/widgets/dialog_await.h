#pragma once

#include <QCoroTask>
#include <QObject>

class QDialog;

namespace detail {

// Relays the end of a dialog, also when the dialog is destroyed while open, so that the
// awaiting coroutine always resumes.
class DialogEnd : public QObject {
    Q_OBJECT
signals:
    void ended(int result);
};

}  // namespace detail

// Opens the dialog modally with open() (never exec(): no nested event loop) and waits for
// it to finish. Gives the dialog's result code, or QDialog::Rejected when the dialog is
// destroyed while open. The caller keeps ownership; hold the dialog in a QPointer across
// the wait, since its parent may delete it meanwhile.
QCoro::Task<int> awaitDialog(QDialog* dialog);
