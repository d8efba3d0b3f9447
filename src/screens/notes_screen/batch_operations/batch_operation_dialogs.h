#pragma once

#include <QDialog>

#include "screens/notes_screen/document_operation_dialogs.h"

class QPushButton;

// "Inutilizar selecionadas": the count, a "Motivo" area of three lines at first that grows
// with the dialog (Enter starts a new line) and "OK" that stays open with the error until the
// trimmed reason has 15 characters.
DocumentInputDialog* makeBatchReasonDialog(int count, QWidget* parent);

// "Gerar nova chave fiscal?": accepted only through "Nova chave mesmo numero".
class NewKeyConfirmDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewKeyConfirmDialog(QWidget* parent = nullptr);
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};
