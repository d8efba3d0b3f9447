#pragma once

#include <QDialog>
#include <optional>

#include <QCoroTask>

class PradelsoApiClient;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Pedir acesso ao cliente": sends an access request for a CPF or CNPJ with an optional
// message. It can be closed at any time, also while sending; a reply that comes later is
// dropped. It ends with Cancelar, with a sent request, or by handing the document over to
// the company registration (see the accessors below). The client must outlive the dialog.
class AccessRequestDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHandOver = 2;

    AccessRequestDialog(PradelsoApiClient& client, const QString& initialDocument, QWidget* parent = nullptr);

    // Once ended: the success text to show, or the document to register.
    const std::optional<QString>& successMessage() const { return m_successMessage; }
    const std::optional<QString>& registrationDocument() const { return m_registrationDocument; }

    QLineEdit* documentField() const { return m_document; }
    QPlainTextEdit* messageField() const { return m_message; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool sending() const { return m_sending; }

    QCoro::Task<void> submit();

    void done(int result) override;

private:
    void setSending(bool on);

    PradelsoApiClient& m_client;
    QLineEdit* m_document = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_sending = false;
    bool m_ended = false;
    std::optional<QString> m_successMessage;
    std::optional<QString> m_registrationDocument;
};
