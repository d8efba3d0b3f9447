/*
 * Runs the registration's three asynchronous flows over the dialog's state and its UI interface:
 * the document check, the postal-code lookup and the submission, which validates, checks the
 * document silently and then creates the company. Each flow sets a busy flag in the state before
 * its network wait and clears it afterwards. After each wait it stops if close() has been called
 * meanwhile. Results are stored in m_created or m_accessRequestDocument before end() is called.
 */
#include "screens/client_workspace_screen/company_dialogs/company_registration_flow.h"

#include <QPointer>

#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/client_workspace_screen/company_dialogs/company_registration_state.h"
#include "via_cep_service/via_cep_service.h"

CompanyRegistrationFlow::CompanyRegistrationFlow(PradelsoApiClient& client,
                                                 std::shared_ptr<ViaCepService> cepService,
                                                 CompanyRegistrationState& state, CompanyRegistrationUi& ui,
                                                 QObject* parent)
    : QObject(parent), m_client(client), m_cepService(std::move(cepService)), m_state(state), m_ui(ui) {}

QCoro::Task<bool> CompanyRegistrationFlow::checkDocument(bool showNotFound) {
    // Taken before any wait; each later test of open tells whether close() ran in between.
    const AsyncScope open = scope();
    const std::optional<QString> document = m_state.normalizeDocument();
    if (!document) {
        co_await m_ui.showWarning(QString::fromLatin1(CompanyRegistrationState::kInvalidDocument),
                                  QStringLiteral("Documento"));
        co_return false;
    }

    m_state.setCheckingDocument(true);
    const Result<JsonValue> reply = co_await m_client.checkCompanyDocument(*document);
    // If the flow was closed during the request, it returns without clearing the flag or showing
    // anything, because the dialog has ended.
    if (!open)
        co_return false;

    bool mayGoOn = false;
    if (!reply) {
        co_await m_ui.showError(reply.error());
    } else {
        const DocumentCheckAnswer answer = DocumentCheckAnswer::read(*reply);
        switch (answer.kind) {
            case DocumentCheckAnswer::Kind::AlreadyLinked:
                co_await m_ui.showInfo(answer.message, answer.title);
                break;
            case DocumentCheckAnswer::Kind::NeedsAccess:
            case DocumentCheckAnswer::Kind::Pending: {
                const bool askAccess = co_await m_ui.confirmAccessRequest(answer.message, answer.title);
                // The question is itself a wait, so open is tested again. This path returns before
                // the final clear below, so the flag is cleared here, before end() closes the
                // dialog.
                if (open && askAccess) {
                    m_accessRequestDocument = *document;
                    m_state.setCheckingDocument(false);
                    m_ui.end(CompanyRegistrationUi::Ending::HandOver);
                    co_return false;
                }
                break;
            }
            case DocumentCheckAnswer::Kind::Free:
                mayGoOn = true;
                // submit() passes false, so a free document found there goes straight on to
                // creation without a message.
                if (showNotFound) {
                    co_await m_ui.showSuccess(
                        QStringLiteral("Documento valido e ainda nao cadastrado. Pode continuar o cadastro."),
                        QStringLiteral("Documento validado"));
                }
                break;
        }
    }
    if (!open)
        co_return false;
    m_state.setCheckingDocument(false);
    co_return mayGoOn;
}

QCoro::Task<void> CompanyRegistrationFlow::lookupCep() {
    const AsyncScope open = scope();
    const std::optional<QString> cep = m_state.cepForLookup();
    if (!cep) {
        co_await m_ui.showWarning(QStringLiteral("Informe CEP com 8 digitos para buscar."),
                                  QStringLiteral("CEP"));
        co_return;
    }
    m_state.setLookingUpCep(true);
    // The service outlives a dialog that closes during the lookup.
    const std::shared_ptr<ViaCepService> service = m_cepService;
    const Result<CepAddress> address = co_await service->lookup(*cep);
    if (!open)
        co_return;
    if (address) {
        m_state.applyAddress(*address);
    } else {
        co_await m_ui.showError(address.error());
        if (!open)
            co_return;
    }
    m_state.setLookingUpCep(false);
}

QCoro::Task<void> CompanyRegistrationFlow::submit() {
    // A second press while the document is being checked would create the company twice.
    if (m_submitting || m_state.saving())
        co_return;
    // alive is built from this object only and is tested before writing m_submitting. open also
    // follows close() and is tested before touching the state or the UI.
    const AsyncScope alive(this);
    const AsyncScope open = scope();
    m_submitting = true;
    if (const std::optional<QString> problem = m_state.validateFields()) {
        co_await m_ui.showWarning(*problem, QStringLiteral("Cadastro da empresa"));
        if (alive)
            m_submitting = false;
        co_return;
    }
    // A document that is invalid, already known or failing to check stops the submission here; its
    // answer may also have ended the dialog with a hand-over.
    const bool mayGoOn = co_await checkDocument(false);
    if (!alive)
        co_return;
    if (!mayGoOn || !open) {
        m_submitting = false;
        co_return;
    }

    m_state.setSaving(true);
    JsonNode body = m_state.requestBody();
    const Result<PradelsoCompany> created = co_await m_client.createCompany(std::move(body));
    if (!open)
        co_return;
    // On success the saving flag and m_submitting stay set, so no second creation can start while
    // the dialog closes.
    if (created) {
        m_created = *created;
        m_ui.end(CompanyRegistrationUi::Ending::Created);
        co_return;
    }
    co_await m_ui.showError(created.error());
    if (!open)
        co_return;
    m_state.setSaving(false);
    m_submitting = false;
}
