/*
 * Holds the access request dialog's data and runs its two server calls for the login the dialog
 * was opened with. validate sends the trimmed CPF/CNPJ and stores the answer as a CheckResult.
 * submit sends the request once a check allows one, and otherwise runs validate. Both flows share
 * the validating and sending flags and emit changed whenever the dialog must redraw. cancel and a
 * successful send close the scope from openScope, after which a reply still on its way is dropped.
 */
#include "screens/legacy_systems_screen/access/legacy_access_request_dialog_state.h"

#include "models/json_conversions.h"
#include "platform/json/json_value.h"
#include "pradelso_api_client/pradelso_api_client.h"

// --- The access request dialog -----------------------------------------------------------------

QString LegacyAccessRequestDialogState::CheckResult::headline() const {
    // Uses the company's name when the server gave one. Otherwise it shows the document of a found
    // company, or a not-found text. Example: no name with company_found true shows the returned
    // document.
    if (!name.isEmpty())
        return name;
    return companyFound ? document : QStringLiteral("Empresa nao localizada no modulo antigo");
}

QString LegacyAccessRequestDialogState::CheckResult::place() const {
    // Empty parts are skipped: with both present the result is "city/state", and either one alone
    // appears without a slash.
    QStringList parts;
    if (!city.isEmpty())
        parts << city;
    if (!state.isEmpty())
        parts << state;
    return parts.join(QLatin1Char('/'));
}

bool LegacyAccessRequestDialogState::CheckResult::isGood() const {
    // A company_not_found status keeps the panel amber even if the server also allows a request.
    return canRequestAccess && status != QLatin1String("company_not_found");
}

LegacyAccessRequestDialogState::LegacyAccessRequestDialogState(LegacyAccessHost& page, LegacyAccessUi& ui,
                                                               LegacyAccount account, QObject* parent)
    : QObject(parent), m_page(page), m_ui(ui), m_account(std::move(account)) {}

QString LegacyAccessRequestDialogState::submitLabel() const {
    if (m_sending)
        return QStringLiteral("Enviando...");
    // With no result, or a result that forbids a request, the label stays "Validar", because
    // submit then only validates.
    return m_result && m_result->canRequestAccess ? QStringLiteral("Enviar solicitacao")
                                                  : QStringLiteral("Validar");
}

void LegacyAccessRequestDialogState::setDocument(const QString& document) {
    m_document = document;
    // Any edit invalidates the earlier check, which also hides the reason fields. changed is
    // emitted only when there was a result to drop.
    if (m_result) {
        m_result.reset();
        emit changed();
    }
}

void LegacyAccessRequestDialogState::cancel() {
    // Refused while sending, so the dialog stays open until the send has ended.
    if (!isOpen() || m_sending)
        return;
    m_generation.close();
    emit closeRequested();
}

QCoro::Task<void> LegacyAccessRequestDialogState::validate() {
    // The scope is taken before any await, so a cancel during the server call is seen after it
    // returns.
    const AsyncScope scope = openScope();
    const QString title = QString::fromLatin1(kTitle);
    const QString document = m_document.trimmed();
    // While a validation or a send is running, this call returns without effect.
    if (m_validating || m_sending)
        co_return;
    if (document.isEmpty()) {
        co_await m_ui.showMessage(LegacyMessageKind::Warning,
                                  QStringLiteral("Informe o CPF/CNPJ da empresa do sistema antigo."), title);
        co_return;
    }
    m_validating = true;
    // The old result is dropped before the call, so the panel hides while checking and stays
    // hidden if the call fails.
    m_result.reset();
    emit changed();
    PradelsoApiClient::LegacyLogin login{m_account.email, m_account.password};
    const LegacyAccessContext context = m_page.accessContext();
    const Result<JsonValue> reply =
        co_await context.client->checkLegacySystemAccessRequest(context.workspaceCompanyId, login, document);
    // If the state was closed or deleted during the call, the reply is discarded and no member is
    // touched.
    if (!scope)
        co_return;
    if (reply) {
        const JsonValue& payload = *reply;
        CheckResult result;
        // Only a JSON boolean counts: a missing field or the string "true" reads as false.
        const JsonValue can = payload["can_request_access"];
        const JsonValue found = payload["company_found"];
        result.canRequestAccess = can.isBool() && can.boolValue();
        result.companyFound = found.isBool() && found.boolValue();
        const JsonValue company = payload["company"];
        if (company.isObject()) {
            result.name = asText(company["name"]);
            result.document = asText(company["document"]);
            result.city = asText(company["city"]);
            result.state = asText(company["state"]);
        }
        result.status = asText(payload["status"]);
        result.message = asText(payload["message"]);
        m_result = result;
    }
    m_validating = false;
    emit changed();
    // The error is shown after the flag is reset, so the buttons are already enabled again while
    // the message is up.
    if (!reply)
        co_await m_ui.showError(reply.error());
}

QCoro::Task<void> LegacyAccessRequestDialogState::submit() {
    const AsyncScope scope = openScope();
    const LegacyAccessContext context = m_page.accessContext();
    const AsyncScope pageScope = context.scope;
    const QString title = QString::fromLatin1(kTitle);
    if (m_validating || m_sending)
        co_return;
    // Without a check that allows access, the submit button acts as Validar.
    if (!m_result || !m_result->canRequestAccess) {
        co_await validate();
        co_return;
    }
    // The minimum is counted after trimming: "  curto  " has 5 characters and is refused.
    const QString reason = m_reason.trimmed();
    if (reason.size() < kMinimumReason) {
        co_await m_ui.showMessage(
            LegacyMessageKind::Warning,
            QStringLiteral("Explique o motivo do pedido com pelo menos %1 caracteres.").arg(kMinimumReason),
            title);
        co_return;
    }
    m_sending = true;
    emit changed();
    PradelsoApiClient::LegacyLogin login{m_account.email, m_account.password};
    const Result<JsonValue> reply = co_await context.client->createLegacySystemAccessRequest(
        context.workspaceCompanyId, login, m_document.trimmed(), reason);
    if (!scope)
        co_return;
    m_sending = false;
    // On failure the dialog stays open with its result and reason, so the user can send again.
    if (!reply) {
        emit changed();
        co_await m_ui.showError(reply.error());
        co_return;
    }
    // The UI reference is taken out of the state for the message shown after the close below.
    LegacyAccessUi& ui = m_ui;
    // Chosen before the wait: GCC 12 destroys the copy a conditional makes inside a co_await
    // expression twice.
    const QString reported = asText((*reply)["message"]);
    const QString message =
        reported.isEmpty() ? QStringLiteral("Solicitacao enviada e pendente de aprovacao.") : reported;
    // The scope is closed before the signal, so the state is no longer open when the dialog's done
    // runs.
    m_generation.close();
    emit closeRequested();
    // This state may be gone once the dialog closed: only the page's scope is read.
    if (!pageScope)
        co_return;
    co_await ui.showMessage(LegacyMessageKind::Success, message, title);
}
