#pragma once

#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "screens/client_workspace_screen/company_dialogs/company_dialogs_flow.h"

class PradelsoApiClient;
class QWidget;

// The workspace's company dialogs. Each opens its dialog over `workspace`, runs it to its end
// and completes once it has closed (and its success message, while the workspace is still
// shown, has been answered). The client must outlive the call. UI thread only. The flows
// themselves are in company_dialogs_flow.h; these give them their dialogs.

// "Cadastrar empresa", optionally with a CPF/CNPJ already typed (it is normalised). Hands over
// to the access request and back as the user chooses. Gives the company the server created:
// the workspace puts it first in its list (dropping any other record with its id), selects
// it, remembers it and syncs the monitor. None when nothing was created.
QCoro::Task<std::optional<PradelsoCompany>> runCompanyRegistration(QWidget* workspace,
                                                                   PradelsoApiClient& client,
                                                                   QString initialDocument = {},
                                                                   CompanyHandOver onCreated = {});

// "Pedir acesso ao cliente", optionally with a document (kept as given). A request does not
// change the workspace; when the server does not know the company and the user goes on to
// register it, gives the created company as runCompanyRegistration does.
QCoro::Task<std::optional<PradelsoCompany>> runAccessRequest(QWidget* workspace, PradelsoApiClient& client,
                                                             QString initialDocument = {},
                                                             CompanyHandOver onCreated = {});

// "Atualizar certificado do cliente" for one company. Gives the record the server returned
// after saving the certificate; the workspace puts it in place of the company with its id
// (first in the list when there is none) and, for the selected company, shows its new
// validity date. None when nothing was saved.
QCoro::Task<std::optional<PradelsoCompany>> runCertificateUpdate(QWidget* workspace,
                                                                 PradelsoApiClient& client,
                                                                 PradelsoCompany company,
                                                                 CompanyHandOver onReplaced = {});
