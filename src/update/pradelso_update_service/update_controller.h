#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "update/pradelso_update_service/pradelso_update_attempt_guard.h"
#include "update/pradelso_update_service/pradelso_update_service.h"

class QWidget;
class UpdateInstallDialog;

struct UpdateControllerOptions {
    std::shared_ptr<const PradelsoUpdateService> service;     // none: the installation's settings
    std::shared_ptr<const PradelsoUpdateAttemptGuard> guard;  // none: beside the executable
    std::function<void(int code)> exitApplication;            // none: QCoreApplication::exit
    std::chrono::milliseconds mandatoryExitDelay{600};
};

// The workspace's side of updating: the automatic check after the start-up dialogs, the
// top bar's update button, the offer and the install with its progress dialog, and the end
// of the application once an installer has started.
//
// The workspace runs startAutomaticCheck() once after its identity step, binds its update
// button to pressUpdateButton(), and redraws the button on stateChanged(): a spinner while
// Checking, amber (with "Atualizacao obrigatoria" for a mandatory update) while Available.
class UpdateController : public QObject {
    Q_OBJECT
public:
    enum class ButtonState { Idle, Checking, Available };

    // workspace: parent of the dialogs; the flow stops touching anything once it is gone or
    // hidden.
    explicit UpdateController(QWidget* workspace, UpdateControllerOptions options = {});
    ~UpdateController() override;

    void startAutomaticCheck();
    void pressUpdateButton();

    QCoro::Task<void> runAutomaticCheck();
    QCoro::Task<void> runManualCheck();
    // With an update known, offers it directly (not consulting the guard); else checks.
    QCoro::Task<void> runUpdateButton();
    QCoro::Task<void> checkForUpdates(bool manual);
    QCoro::Task<void> openUpdateDialog(PradelsoUpdateInfo update, bool mandatory, bool automatic);
    QCoro::Task<void> installUpdate(PradelsoUpdateInfo update, bool automatic, bool mandatory);

    bool isChecking() const { return m_checking; }
    const std::optional<PradelsoUpdateInfo>& availableUpdate() const { return m_availableUpdate; }
    ButtonState buttonState() const;

signals:
    void stateChanged();

private:
    bool workspaceShown() const;
    void setChecking(bool checking);
    void setAvailableUpdate(std::optional<PradelsoUpdateInfo> update);
    void closeProgress();

    QPointer<QWidget> m_workspace;
    UpdateControllerOptions m_options;
    bool m_checking = false;
    std::optional<PradelsoUpdateInfo> m_availableUpdate;
    QPointer<UpdateInstallDialog> m_progressDialog;
};
