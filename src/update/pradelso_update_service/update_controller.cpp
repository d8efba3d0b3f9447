/*
 * Runs the workspace's update flow on top of PradelsoUpdateService. A check, started automatically
 * or from the button, moves through `checkForUpdates`, then the offer in `openUpdateDialog`, then
 * `installUpdate`, which downloads the installer and either starts it and exits the application or
 * reports the failure. `m_checking` and `m_availableUpdate` are the state the button is drawn
 * from, and each change emits `stateChanged`. Every coroutine keeps a `QPointer` to itself and
 * copies the shared service, guard and exit function, because the controller can be destroyed
 * while a step is suspended.
 */
#include "update/pradelso_update_service/update_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <chrono>

#include <QCoroTimer>

#include "platform/app_version.h"
#include "platform/link_launcher.h"
#include "platform/owned_flow.h"
#include "update/pradelso_update_service/update_dialogs.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"

namespace {

const QString kUpdateTitle = QStringLiteral("Atualizacao");
const QString kMandatoryTitle = QStringLiteral("Atualizacao obrigatoria");
// The progress dialog gets this long to be painted before the download starts.
constexpr std::chrono::milliseconds kProgressPaintTime{80};

}  // namespace

// Fills any option left empty with its default. The workspace is the parent, so the controller is
// destroyed with it.
UpdateController::UpdateController(QWidget* workspace, UpdateControllerOptions options)
    : QObject(workspace), m_workspace(workspace), m_options(std::move(options)) {
    if (!m_options.service)
        m_options.service = std::make_shared<PradelsoUpdateService>();
    if (!m_options.guard)
        m_options.guard = std::make_shared<PradelsoUpdateAttemptGuard>();
    if (!m_options.exitApplication)
        m_options.exitApplication = [](int code) { QCoreApplication::exit(code); };
}

// The install dialog ignores Escape and its close button and ends only through `finish()`, so a
// controller going away must end it explicitly.
UpdateController::~UpdateController() {
    if (m_progressDialog)
        m_progressDialog->finish();
}

void UpdateController::startAutomaticCheck() {
    startOwnedFlow(this, runAutomaticCheck());
}

void UpdateController::pressUpdateButton() {
    startOwnedFlow(this, runUpdateButton());
}

QCoro::Task<void> UpdateController::runAutomaticCheck() {
    return checkForUpdates(false);
}

QCoro::Task<void> UpdateController::runManualCheck() {
    return checkForUpdates(true);
}

// Checking outranks a known update, so the button shows the spinner even while an earlier update
// is still held.
UpdateController::ButtonState UpdateController::buttonState() const {
    if (m_checking)
        return ButtonState::Checking;
    return m_availableUpdate ? ButtonState::Available : ButtonState::Idle;
}

bool UpdateController::workspaceShown() const {
    return m_workspace && m_workspace->isVisible();
}

// Emits only on a real change, so repeated calls do not redraw the button.
void UpdateController::setChecking(bool checking) {
    if (m_checking == checking)
        return;
    m_checking = checking;
    emit stateChanged();
}

// Emits even when the value is unchanged, including when a check clears an earlier update.
void UpdateController::setAvailableUpdate(std::optional<PradelsoUpdateInfo> update) {
    m_availableUpdate = std::move(update);
    emit stateChanged();
}

void UpdateController::closeProgress() {
    if (m_progressDialog)
        m_progressDialog->finish();
    m_progressDialog = nullptr;
}

// Presses during a check, offer or install are ignored, because `m_checking` stays true until
// `checkForUpdates` returns. The update is copied first, since `m_availableUpdate` can be replaced
// while the dialog is open.
QCoro::Task<void> UpdateController::runUpdateButton() {
    if (m_checking)
        co_return;
    if (m_availableUpdate) {
        const PradelsoUpdateInfo update = *m_availableUpdate;
        co_await openUpdateDialog(update, update.mandatory, false);
    } else {
        co_await checkForUpdates(true);
    }
}

QCoro::Task<void> UpdateController::checkForUpdates(bool manual) {
    // Only one check runs at a time, and nothing is checked while the workspace is hidden.
    if (m_checking || !workspaceShown())
        co_return;
    setChecking(true);
    QPointer<UpdateController> self(this);
    const auto service = m_options.service;
    const auto guard = m_options.guard;

    // While suspended here, the local copies keep the service and guard alive even if the
    // controller is destroyed.
    Result<std::optional<PradelsoUpdateInfo>> result = co_await service->check(manual);
    // Once the controller is gone, no member may be touched, not even the checking flag.
    if (!self)
        co_return;
    if (!workspaceShown()) {
        setChecking(false);
        co_return;
    }
    // On failure the known update is left unchanged; only a manual check tells the user.
    if (!result) {
        if (manual) {
            const QString text = QStringLiteral("Nao foi possivel consultar atualizacoes.\n\n%1")
                                     .arg(updateFailureDescription(result.error()));
            co_await showAppMessage(m_workspace.data(), AppMessageKind::Error, text, kUpdateTitle);
        }
    } else {
        // Stores the result even when it is none, which clears an update found by an earlier
        // check.
        setAvailableUpdate(*result);
        if (!*result) {
            if (manual) {
                const QString text =
                    QStringLiteral("Ovrin Pradelso atualizado. Versao atual: %1.").arg(appVersionWithBuild());
                co_await showAppSuccess(m_workspace.data(), text, kUpdateTitle);
            }
        } else if (const PradelsoUpdateInfo update = **result; update.mandatory) {
            // An automatic check on a system whose installers cannot run only leaves the button
            // amber.
            if (!manual && !service->installersRunHere()) {
                // Nothing here can install it: the amber button offers it, no attempt is made.
            } else if (guard->shouldSkipAutomaticAttempt(update)) {
                const QString text =
                    QStringLiteral(
                        "A atualizacao %1 falhou %2 vez(es) hoje. O sistema tentara novamente amanha ou "
                        "voce pode tentar manualmente.")
                        .arg(update.versionLabel(), QString::number(guard->failureCountToday(update)));
                co_await showAppMessage(m_workspace.data(), AppMessageKind::Warning, text, kMandatoryTitle);
            } else {
                // `automatic` is true only for the automatic check, and `installUpdate` counts
                // failures only then.
                co_await openUpdateDialog(update, true, !manual);
            }
        } else {
            // Failures of an optional update are never counted, even from the automatic check.
            co_await openUpdateDialog(update, false, false);
        }
    }
    // The flag is cleared only after the offer and the install are finished, so the button stays
    // locked throughout.
    if (self)
        setChecking(false);
}

QCoro::Task<void> UpdateController::openUpdateDialog(PradelsoUpdateInfo update, bool mandatory,
                                                     bool automatic) {
    if (!workspaceShown())
        co_return;
    QPointer<UpdateController> self(this);
    auto* dialog = new UpdateOfferDialog(update, mandatory, m_workspace.data());
    const DialogAnswer<int> answer = co_await runDialog<int>(dialog, &QDialog::result);
    const int result = answer.code;
    if (!self)
        co_return;
    // A mandatory update is installed however the offer ends, including through Escape.
    if (result == QDialog::Accepted || mandatory)
        co_await installUpdate(update, automatic, mandatory);
}

// Every member the flow needs after a suspension is copied into a local first, so it can still run
// its steps, or exit the application, after the controller is gone.
QCoro::Task<void> UpdateController::installUpdate(PradelsoUpdateInfo update, bool automatic, bool mandatory) {
    QPointer<UpdateController> self(this);
    const auto service = m_options.service;
    const auto guard = m_options.guard;
    const auto exitApplication = m_options.exitApplication;
    const auto exitDelay = m_options.mandatoryExitDelay;

    // The holder is a child of the controller and is watched through a `QPointer`, so both the
    // progress callback and the dialog cope with it disappearing.
    QPointer<UpdateInstallProgressHolder> progress = new UpdateInstallProgressHolder(this);
    // With the workspace hidden, no dialog is opened, but the download still runs.
    if (workspaceShown()) {
        m_progressDialog = new UpdateInstallDialog(update, progress, mandatory, m_workspace.data());
        m_progressDialog->setAttribute(Qt::WA_DeleteOnClose);
        openModal(m_progressDialog);
    }
    co_await QCoro::sleepFor(kProgressPaintTime);

    // The lambda captures the `QPointer` by value and checks it on every call.
    InstallerProgress onProgress = [progress](qint64 received, std::optional<qint64> total) {
        if (progress)
            progress->setValue(updateDownloadProgress(received, total));
    };
    Result<QString> file = co_await service->downloadInstaller(update, onProgress);
    // On success where installers cannot run, nothing is started and the application is not
    // closed.
    if (file && !service->installersRunHere()) {
        // The Windows installer cannot run here: the verified file is shown in its folder;
        // nothing failed and the program keeps running.
        if (progress)
            progress->setValue({QStringLiteral("Instalador baixado e verificado."), 1.0, *file});
        const std::optional<QString> revealFailure = service->revealDownloadedInstaller(*file);
        if (!self)
            co_return;
        closeProgress();
        if (workspaceShown()) {
            const QString path = QDir::toNativeSeparators(*file);
            // The launcher's own error text (Qt's English) never reaches the user.
            const QString text =
                revealFailure
                    ? QStringLiteral(
                          "O instalador foi baixado e verificado:\n%1\n\nEle e um programa para Windows e "
                          "nao e iniciado neste sistema. %2")
                          .arg(path, noProgramOpenedFolderText(QFileInfo(*file).absolutePath()))
                    : QStringLiteral(
                          "O instalador foi baixado e verificado:\n%1\n\nEle e um programa para Windows e "
                          "nao e iniciado neste sistema. A pasta do arquivo foi aberta.")
                          .arg(path);
            co_await showAppMessage(m_workspace.data(), AppMessageKind::Info, text, kUpdateTitle);
        }
        if (progress)
            progress->deleteLater();
        co_return;
    }
    // Both a download failure and a start failure end up in `started`, so a single branch handles
    // them.
    Result<void> started;
    if (file) {
        if (progress) {
            progress->setValue({QStringLiteral("Instalador baixado. Abrindo instalacao..."), 1.0, *file});
        }
        started = co_await service->startDownloadedInstaller(*file, mandatory);
    } else {
        started = fail(file.error());
    }

    if (started) {
        // The installer runs now and will close this program: nothing after this point may
        // turn the start into a reported failure, so a stale attempts file is only left.
        (void)guard->clear(update);
        if (self)
            closeProgress();
        // With no one to read a message, or for a mandatory update, it only waits the exit delay
        // (600 ms by default) before exiting.
        if (mandatory || !self || !workspaceShown()) {
            co_await QCoro::sleepFor(exitDelay);
        } else {
            const QString text = QStringLiteral(
                "O instalador foi baixado e iniciado.\n\n"
                "O Ovrin Pradelso sera fechado para concluir a instalacao.");
            co_await showAppMessage(m_workspace.data(), AppMessageKind::Info, text, kUpdateTitle);
        }
        exitApplication(0);
        co_return;
    }

    const QString description = updateFailureDescription(started.error());
    bool limitReached = false;
    // Only mandatory attempts from the automatic check are counted. `limitReached` holds once the
    // recorded count reaches `kDailyAttempts`, and a failure to record leaves it false.
    if (mandatory && automatic) {
        const Result<int> count = guard->recordFailure(update, description);
        limitReached = count && *count >= PradelsoUpdateAttemptGuard::kDailyAttempts;
    }
    if (!self)
        co_return;
    closeProgress();
    if (workspaceShown()) {
        const QString text =
            limitReached
                ? QStringLiteral(
                      "Nao foi possivel baixar ou iniciar o atualizador.\n\n%1\n\nO sistema tentou atualizar "
                      "%2 vezes hoje e vai tentar novamente amanha.")
                      .arg(description, QString::number(PradelsoUpdateAttemptGuard::kDailyAttempts))
                : QStringLiteral("Nao foi possivel baixar ou iniciar o atualizador.\n\n%1").arg(description);
        co_await showAppMessage(m_workspace.data(), AppMessageKind::Error, text, kUpdateTitle);
    }
    // Deletion is deferred because the dialog may still hold the holder until its own deletion is
    // processed.
    if (progress)
        progress->deleteLater();
}
