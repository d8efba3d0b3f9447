#pragma once

#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"

// How the registration dialog ended: a created company, or the document to ask access for.
struct RegistrationDialogEnd {
    std::optional<PradelsoCompany> created;
    std::optional<QString> accessRequestDocument;
};

// How the access request dialog ended: the server's success text, or the document to register.
struct AccessRequestDialogEnd {
    std::optional<QString> successMessage;
    std::optional<QString> registrationDocument;
};

// What the workspace's company flows ask of the screen: the dialogs, run to their end over the
// workspace, the success message, and whether the workspace is still there. An implementation
// touches nothing of its own after its waits.
class CompanyDialogsUi {
public:
    virtual ~CompanyDialogsUi() = default;
    // None when the dialog was destroyed while open.
    virtual QCoro::Task<std::optional<RegistrationDialogEnd>> runRegistration(QString document) = 0;
    virtual QCoro::Task<std::optional<AccessRequestDialogEnd>> runAccessRequest(QString document) = 0;
    // The record the server returned after saving the certificate; none when nothing was saved.
    virtual QCoro::Task<std::optional<PradelsoCompany>> runCertificateUpdate(PradelsoCompany company) = 0;
    virtual QCoro::Task<void> showSuccess(QString message, QString title) = 0;
    // The workspace was destroyed (a flow without a workspace never loses it).
    virtual bool workspaceGone() const = 0;
    // The workspace is on screen (always, for a flow without a workspace).
    virtual bool workspaceShown() const = 0;
};

// Told the company record a dialog produced, right after the dialog closed and before its
// success message: the workspace lists and selects it there.
using CompanyHandOver = std::function<void(const PradelsoCompany&)>;

enum class CompanyDialogStep { Registration, AccessRequest };

// Registration and access request from `first` on: each hands the document to the other as the
// user chooses, closing the one dialog before the other opens. Gives the company the server
// created (told to `onCreated` first, while the workspace exists), or none. The UI outlives
// the call.
QCoro::Task<std::optional<PradelsoCompany>> runCompanyDialogFlow(CompanyDialogsUi& ui,
                                                                 CompanyDialogStep first, QString document,
                                                                 CompanyHandOver onCreated);

// The certificate dialog for one company; gives the record the server returned after saving,
// told to `onReplaced` first while the workspace exists. None when nothing was saved.
QCoro::Task<std::optional<PradelsoCompany>> runCertificateUpdateFlow(CompanyDialogsUi& ui,
                                                                     PradelsoCompany company,
                                                                     CompanyHandOver onReplaced);
