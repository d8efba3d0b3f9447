#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include <QCoroTask>

#include "screens/async_scope.h"
#include "screens/legacy_systems_screen/access/legacy_access_flow.h"

// The users dialog's own data and actions; the dialog widget shows it and the access flow owns
// it while the dialog is open.
class LegacyUsersDialogState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Antigo modulo pradelso Tolvar";

    LegacyUsersDialogState(LegacyAccessHost& page, LegacyAccessUi& ui, QObject* parent = nullptr);

    const QList<LegacyAccount>& accounts() const { return m_page.savedAccounts(); }
    const QString& user() const { return m_user; }
    const QString& password() const { return m_password; }
    bool validating() const { return m_validating; }
    bool passwordHidden() const { return m_passwordHidden; }
    std::optional<qint64> selectedAccountId() const { return m_selectedAccountId; }
    bool isOpen() const { return !m_generation.isClosed(); }

    void setUser(const QString& user) { m_user = user; }
    void setPassword(const QString& password) { m_password = password; }
    void togglePasswordHidden();
    // Tapping a listed login: it becomes the dialog's selection and fills both fields.
    void selectAccount(qint64 id);

    // "Validar e salvar".
    QCoro::Task<void> submit();
    // "Remover", after the question.
    QCoro::Task<void> remove();
    // "Cancelar", Escape: closes; a validation under way is dropped when it answers.
    void cancel();
    // The dialog is gone (closed by any means).
    void markClosed() { m_generation.close(); }

signals:
    void changed();
    // The flows ask the dialog to close.
    void closeRequested();

private:
    void closeDialog();
    // Flows that end with the dialog; those that go on after it closed take AsyncScope(this).
    AsyncScope openScope() const { return AsyncScope(this, m_generation, AsyncScope::Follow::Open); }

    LegacyAccessHost& m_page;
    LegacyAccessUi& m_ui;
    QString m_user;
    QString m_password;
    bool m_validating = false;
    bool m_passwordHidden = true;
    std::optional<qint64> m_selectedAccountId;
    ScopeGeneration m_generation;
};
