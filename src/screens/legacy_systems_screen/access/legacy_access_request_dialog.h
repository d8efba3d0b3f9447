#pragma once

#include <QDialog>
#include <QPointer>

#include "screens/legacy_systems_screen/access/legacy_access_request_dialog_state.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Pedir acesso a empresa antiga": the CPF/CNPJ, its check result and, when access may be
// asked, the reason. It shows a LegacyAccessRequestDialogState and hands every action to it;
// a tap outside does not close it.
class LegacyAccessRequestDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kReasonLimit = 500;

    LegacyAccessRequestDialog(LegacyAccessRequestDialogState* state, QWidget* parent = nullptr);

    QLineEdit* documentField() const { return m_document; }
    QPushButton* validateButton() const { return m_validate; }
    QFrame* resultPanel() const { return m_panel; }
    QLabel* resultText() const { return m_result; }
    QPlainTextEdit* reasonField() const { return m_reason; }
    QLabel* reasonCounter() const { return m_counter; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* submitButton() const { return m_submit; }

    void reject() override;

private:
    void refresh();
    void run(QCoro::Task<void> flow);

    QPointer<LegacyAccessRequestDialogState> m_state;
    QLineEdit* m_document = nullptr;
    QPushButton* m_validate = nullptr;
    QFrame* m_panel = nullptr;
    QLabel* m_result = nullptr;
    QLabel* m_reasonLabel = nullptr;
    QPlainTextEdit* m_reason = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
};
