#pragma once

#include <QPointer>
#include <QWidget>

#include "screens/client_workspace_screen/client_workspace_state.h"

// The workspace's dialogs as the application shows them: message dialogs and the identity
// dialog, modal over `parent`. Touches nothing of its own after a wait.
class WorkspaceDialogs : public ClientWorkspaceUi {
public:
    explicit WorkspaceDialogs(QWidget* parent) : m_parent(parent) {}

    QCoro::Task<void> showError(AppError error) override;
    QCoro::Task<void> showSuccess(QString message, QString title) override;
    QCoro::Task<void> showWarning(QString message, QString title) override;
    QCoro::Task<std::optional<AccountingIdentity>> askAccountingIdentity() override;

private:
    QPointer<QWidget> m_parent;
};
