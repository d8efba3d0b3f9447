#pragma once

#include <QDialog>
#include <QPointer>

#include "screens/legacy_systems_screen/access/legacy_users_dialog_state.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

// "Usuarios do modulo antigo": the saved logins on the left, the login fields on the right.
// It shows a LegacyUsersDialogState and hands every action to it; it closes when the state
// asks, or on "Cancelar" and Escape.
class LegacyUsersDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 760;

    LegacyUsersDialog(LegacyUsersDialogState* state, QWidget* parent = nullptr);

    QListWidget* accountList() const { return m_list; }
    QLabel* emptyLabel() const { return m_empty; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    QToolButton* eyeButton() const { return m_eye; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* submitButton() const { return m_submit; }

    void reject() override;

private:
    void refresh();
    void run(QCoro::Task<void> flow);

    QPointer<LegacyUsersDialogState> m_state;
    QStackedWidget* m_listStack = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QToolButton* m_eye = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_submit = nullptr;
};
