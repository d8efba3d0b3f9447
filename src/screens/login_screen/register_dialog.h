#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include <QCoroTask>

class PradelsoApiClient;
class QFrame;
class QLineEdit;
class QPushButton;

// What the registration form holds, as typed.
struct RegistrationForm {
    QString name;
    QString cpf;
    QString email;
    QString whatsapp;
    QString password;
    QString confirmation;
};

// The first local check that fails, in the order the user reads them, or none. Passwords
// are compared and measured trimmed.
std::optional<QString> validateRegistration(const RegistrationForm& form);

// Creates an account on the server. Checks the form locally, sends it trimmed, and on
// success closes with Accepted; createdEmail() and serverMessage() then hold the result.
//
// Drawn as a card over a dimmed copy of the parent window: a click outside the card closes
// it at any time, also while creating. A call still running when it closes goes on, and its
// end is ignored.
class RegisterDialog : public QDialog {
    Q_OBJECT
public:
    enum Field { Name, Cpf, Email, Whatsapp, Password, Confirmation, FieldCount };

    // `apiUrl` is read when the form is sent: the login screen's server address.
    RegisterDialog(PradelsoApiClient& client, std::function<QString()> apiUrl, QWidget* parent = nullptr);

    QLineEdit* field(Field which) const { return m_fields.at(which); }
    QPushButton* createButton() const { return m_create; }
    QPushButton* cancelButton() const { return m_cancel; }
    QFrame* card() const { return m_card; }
    RegistrationForm form() const;
    bool isCreating() const { return m_creating; }

    const QString& createdEmail() const { return m_createdEmail; }
    const QString& serverMessage() const { return m_serverMessage; }

    // Behind "Criar cadastro" and Enter in "Confirmar senha"; does nothing while creating.
    QCoro::Task<void> submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setCreating(bool creating);

    PradelsoApiClient& m_client;
    std::function<QString()> m_apiUrl;
    std::array<QLineEdit*, FieldCount> m_fields{};
    QPushButton* m_create = nullptr;
    QPushButton* m_cancel = nullptr;
    QFrame* m_card = nullptr;
    QPixmap m_backdrop;
    bool m_creating = false;
    QString m_createdEmail;
    QString m_serverMessage;
};
