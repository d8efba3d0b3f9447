/*
 * Connects the company flows to real dialogs over a workspace widget. Each public entry point
 * builds a WorkspaceCompanyDialogs in its coroutine frame and passes it to runCompanyDialogFlow or
 * runCertificateUpdateFlow. Those flows call back into it to open each dialog, show success and
 * ask whether the workspace still exists. Dialogs are created on the heap with the workspace as
 * parent. runDialog runs each one to its end and turns the closed dialog into a value through the
 * extractors below.
 */
#include "screens/client_workspace_screen/company_dialogs/company_dialogs.h"

#include <QPointer>
#include <QWidget>
#include <memory>

#include "screens/client_workspace_screen/company_dialogs/access_request_dialog.h"
#include "screens/client_workspace_screen/company_dialogs/certificate_update_dialog.h"
#include "screens/client_workspace_screen/company_dialogs/company_registration_dialog.h"
#include "via_cep_service/via_cep_service.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"

namespace {

// Copies the dialog's two end accessors into the flow's struct; it is handed to runDialog, which
// reads the ended dialog through it.
RegistrationDialogEnd registrationEnd(const CompanyRegistrationDialog& dialog) {
    return {dialog.createdCompany(), dialog.accessRequestDocument()};
}

AccessRequestDialogEnd accessRequestEnd(const AccessRequestDialog& dialog) {
    return {dialog.successMessage(), dialog.registrationDocument()};
}

// The company dialogs over the workspace a run was started over. A run without a parent
// widget has no workspace to lose. The postal-code service is shared by the run's dialogs.
class WorkspaceCompanyDialogs : public CompanyDialogsUi {
public:
    WorkspaceCompanyDialogs(QWidget* workspace, PradelsoApiClient& client)
        : m_workspace(workspace), m_given(workspace != nullptr), m_client(client) {}

    QCoro::Task<std::optional<RegistrationDialogEnd>> runRegistration(QString document) override {
        // Once the workspace is gone, data() is null and the dialog opens without a parent.
        auto* dialog = new CompanyRegistrationDialog(m_client, cepService(), document, m_workspace.data());
        const DialogAnswer<RegistrationDialogEnd> answer =
            co_await runDialog<RegistrationDialogEnd>(dialog, registrationEnd);
        std::optional<RegistrationDialogEnd> ended = answer.value;
        co_return ended;
    }
    QCoro::Task<std::optional<AccessRequestDialogEnd>> runAccessRequest(QString document) override {
        auto* dialog = new AccessRequestDialog(m_client, document, m_workspace.data());
        const DialogAnswer<AccessRequestDialogEnd> answer =
            co_await runDialog<AccessRequestDialogEnd>(dialog, accessRequestEnd);
        std::optional<AccessRequestDialogEnd> ended = answer.value;
        co_return ended;
    }
    QCoro::Task<std::optional<PradelsoCompany>> runCertificateUpdate(PradelsoCompany company) override {
        auto* dialog = new CertificateUpdateDialog(m_client, std::move(company), m_workspace.data());
        const DialogAnswer<std::optional<PradelsoCompany>> answer =
            co_await runDialog<std::optional<PradelsoCompany>>(dialog,
                                                               &CertificateUpdateDialog::updatedCompany);
        // The answer wraps an optional record in a second optional; value_or flattens it, so a
        // dialog with no answer and one that ended without saving both give none.
        std::optional<PradelsoCompany> updated = answer.value.value_or(std::nullopt);
        co_return updated;
    }
    QCoro::Task<void> showSuccess(QString message, QString title) override {
        // Returns the task from showAppSuccess directly instead of awaiting it in a coroutine.
        return showAppSuccess(m_workspace.data(), std::move(message), std::move(title));
    }
    bool workspaceGone() const override { return m_given && !m_workspace; }
    bool workspaceShown() const override { return !m_given || (m_workspace && m_workspace->isVisible()); }

private:
    // Created on the first registration of the run and shared with any later one, for example
    // after the user goes to the access request and back.
    std::shared_ptr<ViaCepService> cepService() {
        if (!m_cepService)
            m_cepService = std::make_shared<ViaCepService>();
        return m_cepService;
    }

    QPointer<QWidget> m_workspace;
    bool m_given;
    PradelsoApiClient& m_client;
    std::shared_ptr<ViaCepService> m_cepService;
};

QCoro::Task<std::optional<PradelsoCompany>> runOverWorkspace(QWidget* workspace, PradelsoApiClient& client,
                                                             CompanyDialogStep step, QString document,
                                                             CompanyHandOver onCreated) {
    // The dialogs object lives in this frame for the whole run.
    WorkspaceCompanyDialogs dialogs(workspace, client);
    // The two entry points below differ only in the first step they pass here.
    std::optional<PradelsoCompany> created =
        co_await runCompanyDialogFlow(dialogs, step, std::move(document), std::move(onCreated));
    co_return created;
}

}  // namespace

QCoro::Task<std::optional<PradelsoCompany>> runCompanyRegistration(QWidget* workspace,
                                                                   PradelsoApiClient& client,
                                                                   QString initialDocument,
                                                                   CompanyHandOver onCreated) {
    return runOverWorkspace(workspace, client, CompanyDialogStep::Registration, std::move(initialDocument),
                            std::move(onCreated));
}

QCoro::Task<std::optional<PradelsoCompany>> runAccessRequest(QWidget* workspace, PradelsoApiClient& client,
                                                             QString initialDocument,
                                                             CompanyHandOver onCreated) {
    return runOverWorkspace(workspace, client, CompanyDialogStep::AccessRequest, std::move(initialDocument),
                            std::move(onCreated));
}

QCoro::Task<std::optional<PradelsoCompany>> runCertificateUpdate(QWidget* workspace,
                                                                 PradelsoApiClient& client,
                                                                 PradelsoCompany company,
                                                                 CompanyHandOver onReplaced) {
    // As in runOverWorkspace, the dialogs object stays in this coroutine's frame until the
    // certificate flow completes.
    WorkspaceCompanyDialogs dialogs(workspace, client);
    std::optional<PradelsoCompany> updated =
        co_await runCertificateUpdateFlow(dialogs, std::move(company), std::move(onReplaced));
    co_return updated;
}
