#pragma once

#include <QDialog>
#include <QHash>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "screens/client_workspace_screen/company_dialogs/company_registration_flow.h"
#include "screens/client_workspace_screen/company_dialogs/company_registration_state.h"

class BusyIcon;
class DialogField;
class PradelsoApiClient;
class QAction;
class QComboBox;
class QPushButton;
class ViaCepService;

// "Cadastrar empresa": fifteen inputs, the document check, the postal-code lookup and the
// creation of the company. It ends with Cancelar, with a created company, or by handing the
// document over to the access request (see the accessors below). It cannot be closed while
// the company is being created. The client must outlive the dialog. Its flows live in
// CompanyRegistrationFlow; the dialog is their UI.
class CompanyRegistrationDialog : public QDialog, private CompanyRegistrationUi {
    Q_OBJECT
public:
    // Result code of a dialog that handed over to the access request.
    static constexpr int kHandOver = 2;

    CompanyRegistrationDialog(PradelsoApiClient& client, std::shared_ptr<ViaCepService> cepService,
                              const QString& initialDocument, QWidget* parent = nullptr);

    // Once ended: the company the server created, or the document to ask access for.
    const std::optional<PradelsoCompany>& createdCompany() const { return m_flow->createdCompany(); }
    const std::optional<QString>& accessRequestDocument() const { return m_flow->accessRequestDocument(); }

    CompanyRegistrationState& state() { return m_state; }
    DialogField* field(const QString& key) const { return m_fields.value(key); }
    QComboBox* regimeChoice() const { return m_regime; }
    QAction* checkDocumentAction() const { return m_checkDocument; }
    QAction* lookupCepAction() const { return m_lookupCep; }
    QPushButton* submitButton() const { return m_submit; }
    QPushButton* cancelButton() const { return m_cancel; }

    CompanyRegistrationFlow& flow() { return *m_flow; }

    void done(int result) override;
    void reject() override;

private:
    void buildFields(QWidget* content);
    void updateEnabled();

    QCoro::Task<void> showError(AppError error) override;
    QCoro::Task<void> showWarning(QString message, QString title) override;
    QCoro::Task<void> showInfo(QString message, QString title) override;
    QCoro::Task<void> showSuccess(QString message, QString title) override;
    QCoro::Task<bool> confirmAccessRequest(QString message, QString title) override;
    void end(Ending ending) override;

    CompanyRegistrationState m_state;
    std::unique_ptr<CompanyRegistrationFlow> m_flow;  // goes before the state it reads
    QHash<QString, DialogField*> m_fields;
    QComboBox* m_regime = nullptr;
    QAction* m_checkDocument = nullptr;
    QAction* m_lookupCep = nullptr;
    BusyIcon* m_checkDocumentBusy = nullptr;
    BusyIcon* m_lookupCepBusy = nullptr;
    QPushButton* m_submit = nullptr;
    QPushButton* m_cancel = nullptr;
};
