#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "platform/app_error.h"
#include "screens/async_scope.h"

class CompanyRegistrationState;
class PradelsoApiClient;
class ViaCepService;

// What the registration flows ask of the dialog: its messages, the access-request question
// and its end. An implementation touches nothing of its own after its waits.
class CompanyRegistrationUi {
public:
    enum class Ending { Created, HandOver };

    virtual ~CompanyRegistrationUi() = default;
    virtual QCoro::Task<void> showError(AppError error) = 0;
    virtual QCoro::Task<void> showWarning(QString message, QString title) = 0;
    virtual QCoro::Task<void> showInfo(QString message, QString title) = 0;
    virtual QCoro::Task<void> showSuccess(QString message, QString title) = 0;
    // A warning with "Cancelar" and "Pedir acesso": true only for "Pedir acesso".
    virtual QCoro::Task<bool> confirmAccessRequest(QString message, QString title) = 0;
    // Closes the dialog with a created company or handing the document over; the flow's
    // close() follows.
    virtual void end(Ending ending) = 0;
};

// The flows of "Cadastrar empresa": the document check, the postal-code lookup and the
// creation of the company, over the inputs held in `state`. Once close() is called (the
// dialog ended) a running flow changes nothing and shows nothing. The client, the state and
// the UI outlive this object; the postal-code service is shared so that a lookup in progress
// outlives a closed dialog. UI thread only.
class CompanyRegistrationFlow : public QObject {
    Q_OBJECT
public:
    CompanyRegistrationFlow(PradelsoApiClient& client, std::shared_ptr<ViaCepService> cepService,
                            CompanyRegistrationState& state, CompanyRegistrationUi& ui,
                            QObject* parent = nullptr);

    // True when registration may go on: the document is valid and not yet known. A known
    // document may end the dialog with a hand-over to the access request.
    QCoro::Task<bool> checkDocument(bool showNotFound);
    QCoro::Task<void> lookupCep();
    // Validates, checks the document, then creates the company; ends the dialog on success.
    // A press while a submission runs is ignored.
    QCoro::Task<void> submit();

    void close() { m_generation.close(); }
    bool isOpen() const { return !m_generation.isClosed(); }

    // Once ended: the company the server created, or the document to ask access for.
    const std::optional<PradelsoCompany>& createdCompany() const { return m_created; }
    const std::optional<QString>& accessRequestDocument() const { return m_accessRequestDocument; }

private:
    AsyncScope scope() const { return AsyncScope(this, m_generation, AsyncScope::Follow::Open); }

    PradelsoApiClient& m_client;
    std::shared_ptr<ViaCepService> m_cepService;
    CompanyRegistrationState& m_state;
    CompanyRegistrationUi& m_ui;
    ScopeGeneration m_generation;
    bool m_submitting = false;
    std::optional<PradelsoCompany> m_created;
    std::optional<QString> m_accessRequestDocument;
};
