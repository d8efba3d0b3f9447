#pragma once

#include <QPointer>
#include <QWidget>

#include "screens/login_screen/login_screen_controller.h"

class PradelsoApiClient;

// The login screen's dialogs as the application shows them, modal over `parent`. The client
// outlives this object. Touches nothing of its own after a wait.
class LoginScreenDialogs : public LoginScreenUi {
public:
    LoginScreenDialogs(PradelsoApiClient& client, QWidget* parent) : m_client(client), m_parent(parent) {}

    QCoro::Task<void> showError(AppError error) override;
    QCoro::Task<void> showWarning(QString message, QString title) override;
    QCoro::Task<void> showSuccess(QString message, QString title) override;
    QCoro::Task<std::optional<RegisteredAccount>> registerAccount(std::function<QString()> apiUrl) override;
    void closeWindow() override;

private:
    PradelsoApiClient& m_client;
    QPointer<QWidget> m_parent;
};
