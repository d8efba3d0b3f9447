#pragma once

#include <QDialog>
#include <optional>

#include "screens/notes_screen/numbering/numbering_requests.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Inutilizacao por faixa": model, environment, series, first and last number and the
// justification. "OK" checks the form (InvalidateRangeRequest::validate) and closes with a
// request, or shows the message under the form and stays open; the message stays until the
// next "OK". "Cancelar" closes without a request. A click outside does not close it.
class InvalidateRangeDialog : public QDialog {
    Q_OBJECT
public:
    explicit InvalidateRangeDialog(InvalidateRangeInput initial, QWidget* parent = nullptr);

    // The fields as they stand.
    InvalidateRangeInput input() const;
    // Set once "OK" passed the checks.
    std::optional<InvalidateRangeRequest> request() const { return m_request; }
    QString errorText() const { return m_errorText; }

    QComboBox* modelBox() const { return m_model; }
    QComboBox* environmentBox() const { return m_environment; }
    QLineEdit* seriesField() const { return m_series; }
    QLineEdit* fromField() const { return m_from; }
    QLineEdit* toField() const { return m_to; }
    QPlainTextEdit* reasonField() const { return m_reason; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void submit();

    QComboBox* m_model = nullptr;
    QComboBox* m_environment = nullptr;
    QLineEdit* m_series = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QPlainTextEdit* m_reason = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_ok = nullptr;
    QString m_errorText;
    std::optional<InvalidateRangeRequest> m_request;
};
