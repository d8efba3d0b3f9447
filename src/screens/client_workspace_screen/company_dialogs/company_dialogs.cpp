#include "screens/client_workspace_screen/company_dialogs/company_dialogs.h"

#include <QPointer>
#include <QWidget>
#include <memory>

#include "screens/client_workspace_screen/company_dialogs/access_request_dialog.h"
#include "screens/client_workspace_screen/company_dialogs/certificate_update_dialog.h"
#include "screens/client_workspace_screen/company_dialogs/company_registration_dialog.h"
#include "screens/client_workspace_screen/company_dialogs/via_cep_service.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"

namespace {

enum class Step { Registration, AccessRequest };

// How each dialog ended, read from it once it closed.
struct RegistrationEnd {
    std::optional<PradelsoCompany> created;
    std::optional<QString> handOver;
};
RegistrationEnd registrationEnd(const CompanyRegistrationDialog& dialog) {
    return {dialog.createdCompany(), dialog.accessRequestDocument()};
}

struct AccessRequestEnd {
    std::optional<QString> success;
    std::optional<QString> handOver;
};
AccessRequestEnd accessRequestEnd(const AccessRequestDialog& dialog) {
    return {dialog.successMessage(), dialog.registrationDocument()};
}

// The workspace a run was started over, and whether it is still on screen. A run without a
// parent widget has no workspace to lose.
class Workspace {
public:
    explicit Workspace(QWidget* widget) : m_widget(widget), m_given(widget != nullptr) {}
    QWidget* widget() const { return m_widget; }
    bool gone() const { return m_given && !m_widget; }
    bool shown() const { return !m_given || (m_widget && m_widget->isVisible()); }

private:
    QPointer<QWidget> m_widget;
    bool m_given;
};

// Registration and access request hand the document to each other; each hand-over closes
// the one dialog before the other opens, so only one is open at a time.
QCoro::Task<std::optional<PradelsoCompany>> runCompanyDialogs(QWidget* parent, PradelsoApiClient& client,
                                                              Step step, QString document,
                                                              CompanyHandOver onCreated) {
    const Workspace workspace(parent);
    const auto cepService = std::make_shared<ViaCepService>();
    while (!workspace.gone()) {
        if (step == Step::Registration) {
            auto* dialog = new CompanyRegistrationDialog(client, cepService, document, workspace.widget());
            const DialogAnswer<RegistrationEnd> answer =
                co_await runDialog<RegistrationEnd>(dialog, registrationEnd);
            if (!answer.value)
                co_return std::nullopt;
            const std::optional<PradelsoCompany> created = answer.value->created;
            const std::optional<QString> handOver = answer.value->handOver;
            if (created) {
                if (onCreated && !workspace.gone())
                    onCreated(*created);
                if (workspace.shown()) {
                    co_await showAppSuccess(
                        workspace.widget(),
                        QStringLiteral("Empresa cadastrada e liberada como gestor para este usuario."),
                        QStringLiteral("Empresa cadastrada"));
                }
                co_return created;
            }
            if (!handOver || !workspace.shown())
                co_return std::nullopt;
            step = Step::AccessRequest;
            document = *handOver;
        } else {
            auto* dialog = new AccessRequestDialog(client, document, workspace.widget());
            const DialogAnswer<AccessRequestEnd> answer =
                co_await runDialog<AccessRequestEnd>(dialog, accessRequestEnd);
            if (!answer.value)
                co_return std::nullopt;
            const std::optional<QString> success = answer.value->success;
            const std::optional<QString> handOver = answer.value->handOver;
            if (success) {
                if (workspace.shown())
                    co_await showAppSuccess(workspace.widget(), *success, QStringLiteral("Pedido enviado"));
                co_return std::nullopt;
            }
            if (!handOver || workspace.gone())
                co_return std::nullopt;
            step = Step::Registration;
            document = *handOver;
        }
    }
    co_return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<PradelsoCompany>> runCompanyRegistration(QWidget* workspace,
                                                                   PradelsoApiClient& client,
                                                                   QString initialDocument,
                                                                   CompanyHandOver onCreated) {
    return runCompanyDialogs(workspace, client, Step::Registration, std::move(initialDocument),
                             std::move(onCreated));
}

QCoro::Task<std::optional<PradelsoCompany>> runAccessRequest(QWidget* workspace, PradelsoApiClient& client,
                                                             QString initialDocument,
                                                             CompanyHandOver onCreated) {
    return runCompanyDialogs(workspace, client, Step::AccessRequest, std::move(initialDocument),
                             std::move(onCreated));
}

QCoro::Task<std::optional<PradelsoCompany>> runCertificateUpdate(QWidget* parent, PradelsoApiClient& client,
                                                                 PradelsoCompany company,
                                                                 CompanyHandOver onReplaced) {
    const Workspace workspace(parent);
    auto* dialog = new CertificateUpdateDialog(client, std::move(company), workspace.widget());
    const DialogAnswer<std::optional<PradelsoCompany>> answer =
        co_await runDialog<std::optional<PradelsoCompany>>(dialog, &CertificateUpdateDialog::updatedCompany);
    const std::optional<PradelsoCompany> updated = answer.value.value_or(std::nullopt);
    if (!updated)
        co_return std::nullopt;
    if (onReplaced && !workspace.gone())
        onReplaced(*updated);
    if (workspace.shown()) {
        co_await showAppSuccess(
            workspace.widget(),
            QStringLiteral("Certificado salvo com sucesso. O vencimento atualizado ja aparece na tela."),
            QStringLiteral("Certificado atualizado"));
    }
    co_return updated;
}
