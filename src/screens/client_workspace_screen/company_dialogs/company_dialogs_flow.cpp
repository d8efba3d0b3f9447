/*
 * Drives the company dialogs only through the CompanyDialogsUi interface, so the order of dialogs,
 * the hand-over callbacks and the success messages are decided here, away from the widgets.
 * runCompanyDialogFlow moves between registration and access request until one of them ends the
 * run. runCertificateUpdateFlow runs one dialog and reports its result.
 */
#include "screens/client_workspace_screen/company_dialogs/company_dialogs_flow.h"

QCoro::Task<std::optional<PradelsoCompany>> runCompanyDialogFlow(CompanyDialogsUi& ui,
                                                                 CompanyDialogStep first, QString document,
                                                                 CompanyHandOver onCreated) {
    CompanyDialogStep step = first;
    // Checked before each dialog opens, so a workspace destroyed while the last dialog was closing
    // stops the flow before the next one opens; the loop then gives none.
    while (!ui.workspaceGone()) {
        if (step == CompanyDialogStep::Registration) {
            const std::optional<RegistrationDialogEnd> ended = co_await ui.runRegistration(document);
            if (!ended)
                co_return std::nullopt;
            if (ended->created) {
                // The callback runs before the success message and only while the workspace
                // exists; the message is shown only while the workspace is on screen.
                if (onCreated && !ui.workspaceGone())
                    onCreated(*ended->created);
                if (ui.workspaceShown()) {
                    co_await ui.showSuccess(
                        QStringLiteral("Empresa cadastrada e liberada como gestor para este usuario."),
                        QStringLiteral("Empresa cadastrada"));
                }
                const std::optional<PradelsoCompany> created = ended->created;
                co_return created;
            }
            // Going on to the access request needs the workspace on screen, not just existing. For
            // example, registration hands over a document, the access request opens with it, and a
            // hand-back reopens registration with the document it returns.
            if (!ended->accessRequestDocument || !ui.workspaceShown())
                co_return std::nullopt;
            step = CompanyDialogStep::AccessRequest;
            document = *ended->accessRequestDocument;
        } else {
            const std::optional<AccessRequestDialogEnd> ended = co_await ui.runAccessRequest(document);
            if (!ended)
                co_return std::nullopt;
            if (ended->successMessage) {
                if (ui.workspaceShown())
                    co_await ui.showSuccess(*ended->successMessage, QStringLiteral("Pedido enviado"));
                // A sent request creates no company, so the flow gives none even on success.
                co_return std::nullopt;
            }
            if (!ended->registrationDocument || ui.workspaceGone())
                co_return std::nullopt;
            step = CompanyDialogStep::Registration;
            document = *ended->registrationDocument;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<PradelsoCompany>> runCertificateUpdateFlow(CompanyDialogsUi& ui,
                                                                     PradelsoCompany company,
                                                                     CompanyHandOver onReplaced) {
    const std::optional<PradelsoCompany> updated = co_await ui.runCertificateUpdate(std::move(company));
    if (!updated)
        co_return std::nullopt;
    // As in registration, the callback needs only the workspace to exist, while the message needs
    // it to be shown.
    if (onReplaced && !ui.workspaceGone())
        onReplaced(*updated);
    if (ui.workspaceShown()) {
        co_await ui.showSuccess(
            QStringLiteral("Certificado salvo com sucesso. O vencimento atualizado ja aparece na tela."),
            QStringLiteral("Certificado atualizado"));
    }
    co_return updated;
}
