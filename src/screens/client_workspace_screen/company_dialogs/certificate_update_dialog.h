#pragma once

#include <QDialog>
#include <optional>

#include <QCoroTask>

#include "screens/client_workspace_screen/company_dialogs/certificate_update_state.h"

class BusyIcon;
class PradelsoApiClient;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

// "Atualizar certificado do cliente": pick a PFX/P12 file, type its password twice, confirm,
// and send it. The file is read off the UI thread; the passwords and the bytes live only in
// the dialog and are dropped as soon as it ends, in whatever way. It cannot be closed while
// saving. The client must outlive the dialog.
class CertificateUpdateDialog : public QDialog {
    Q_OBJECT
public:
    CertificateUpdateDialog(PradelsoApiClient& client, PradelsoCompany company, QWidget* parent = nullptr);
    ~CertificateUpdateDialog() override;

    // Once ended after a save: the company record the server returned.
    const std::optional<PradelsoCompany>& updatedCompany() const { return m_updated; }

    const CertificateUpdateState& state() const { return m_state; }
    QLabel* companyLabel() const { return m_companyName; }
    QPushButton* fileButton() const { return m_fileButton; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* confirmationField() const { return m_confirmation; }
    QAction* revealAction() const { return m_reveal; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    QCoro::Task<void> pickFile();
    QCoro::Task<void> submit();

    void done(int result) override;
    void reject() override;

private:
    void refresh();
    void releaseSecrets();

    PradelsoApiClient& m_client;
    CertificateUpdateState m_state;
    bool m_ended = false;
    std::optional<PradelsoCompany> m_updated;
    QLabel* m_companyName = nullptr;
    QPushButton* m_fileButton = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirmation = nullptr;
    QAction* m_reveal = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    BusyIcon* m_saveBusy = nullptr;
};
