#pragma once

#include "screens/legacy_systems_screen/access/legacy_access_flow.h"

class QWidget;

// The window side of the logins and access requests: their dialogs and messages, each over the
// page's widget. The page owns it and hands it to the access flow.
class LegacyAccessDialogs : public LegacyAccessUi {
public:
    explicit LegacyAccessDialogs(QWidget* page) : m_page(page) {}

    QCoro::Task<void> showMessage(LegacyMessageKind kind, QString message, QString title) override;
    QCoro::Task<void> showError(AppError error) override;
    QCoro::Task<bool> confirm(QString message, QString title, QString confirmLabel) override;
    QCoro::Task<void> runUsersDialog(LegacyUsersDialogState* dialog) override;
    QCoro::Task<void> runAccessRequestDialog(LegacyAccessRequestDialogState* dialog) override;

private:
    QWidget* m_page;
};
