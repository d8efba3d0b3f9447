#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include <QCoroTask>

#include "screens/async_scope.h"
#include "screens/legacy_systems_screen/access/legacy_access_flow.h"

// The "Pedir acesso a empresa antiga" dialog's data and actions, for the login selected when
// it opened.
class LegacyAccessRequestDialogState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Pedir acesso";
    static constexpr int kMinimumReason = 10;

    struct CheckResult {
        bool canRequestAccess = false;
        bool companyFound = false;
        QString name, document, city, state, status, message;

        QString headline() const;
        QString place() const;
        // Green when true, amber otherwise.
        bool isGood() const;
    };

    LegacyAccessRequestDialogState(LegacyAccessHost& page, LegacyAccessUi& ui, LegacyAccount account,
                                   QObject* parent = nullptr);

    const QString& document() const { return m_document; }
    const QString& reason() const { return m_reason; }
    const std::optional<CheckResult>& result() const { return m_result; }
    bool validating() const { return m_validating; }
    bool sending() const { return m_sending; }
    bool isOpen() const { return !m_generation.isClosed(); }
    // "Enviar solicitacao" once access may be requested, else "Validar" (busy texts aside).
    QString submitLabel() const;

    // Every edit clears the check result.
    void setDocument(const QString& document);
    void setReason(const QString& reason) { m_reason = reason; }

    QCoro::Task<void> validate();
    QCoro::Task<void> submit();
    void cancel();
    void markClosed() { m_generation.close(); }

signals:
    void changed();
    void closeRequested();

private:
    // The flows end with the dialog.
    AsyncScope openScope() const { return AsyncScope(this, m_generation, AsyncScope::Follow::Open); }

    LegacyAccessHost& m_page;
    LegacyAccessUi& m_ui;
    LegacyAccount m_account;
    QString m_document;
    QString m_reason;
    std::optional<CheckResult> m_result;
    bool m_validating = false;
    bool m_sending = false;
    ScopeGeneration m_generation;
};
