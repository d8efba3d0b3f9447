#pragma once

#include <QDialog>
#include <QString>
#include <QValidator>
#include <optional>

#include "monitor/accounting_identity/accounting_identity.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Filters every edit of a CPF/CNPJ field: upper case, only A-Z and 0-9, at most maxLength
// characters, caret at the end. It rewrites the text instead of refusing it, so a pasted
// mask is stripped rather than rejected; the field must not have a maxLength of its own,
// which would cut the paste before the mask is removed.
class UpperAlphanumericValidator : public QValidator {
public:
    explicit UpperAlphanumericValidator(int maxLength, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    static QString filter(const QString& text, int maxLength);

private:
    int m_maxLength;
};

namespace AccountingIdentityInput {

// The normalised document when it is a valid CPF or CNPJ, else "".
QString normalizeValidCpfCnpj(const QString& text);

struct Check {
    std::optional<AccountingIdentity> identity;  // set when the input is accepted
    QString error;                               // the message otherwise
};
// The document is checked first, so its message wins when both fields are wrong.
Check check(const QString& documentText, const QString& tradeNameText);

}  // namespace AccountingIdentityInput

// Asks for the accounting firm's CPF/CNPJ and trade name. Closes accepted with identity()
// set (Salvar), or rejected with none (Cancelar, Escape, the window's close button).
class AccountingIdentityDialog : public QDialog {
    Q_OBJECT

public:
    explicit AccountingIdentityDialog(QWidget* parent = nullptr);

    const std::optional<AccountingIdentity>& identity() const { return m_identity; }

    QLineEdit* documentField() const { return m_document; }
    QLineEdit* tradeNameField() const { return m_tradeName; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

    void submit();

private:
    QLineEdit* m_document = nullptr;
    QLineEdit* m_tradeName = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    std::optional<AccountingIdentity> m_identity;
};
