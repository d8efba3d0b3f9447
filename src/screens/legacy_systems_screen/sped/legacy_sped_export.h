#pragma once

#include <QObject>

#include <QCoroTask>

#include "screens/legacy_systems_screen/legacy_capability_context.h"

class LegacySpedDialogState;

// What the SPED and SINTEGRA exports ask of the widgets, besides the messages and progress.
class LegacySpedUi : public LegacyFlowUi {
public:
    // Shows "Gerar SPED Fiscal" over `dialog` until it closes; its answer stays in `dialog`.
    virtual QCoro::Task<void> runSpedDialog(LegacySpedDialogState* dialog) = 0;
};

// The legacy page's SPED and SINTEGRA exports: the checks before sending, the SPED dialog, the
// request under the progress dialog, and the file with its report in the downloads folder.
// UI thread; the page owns it, and each export takes the page as it stands when it starts.
class LegacySpedExport : public QObject {
    Q_OBJECT
public:
    LegacySpedExport(LegacyCapabilityHost& page, LegacySpedUi& ui, QObject* parent = nullptr);

    // "SPED": the register, the dialog, the server's file and its report in the downloads folder.
    QCoro::Task<void> exportLegacySped();
    // "SINTEGRA": the NFC-e of the filter, the file and its check report.
    QCoro::Task<void> exportLegacySintegra();
    bool exportingSintegra() const { return m_sintegra.isBusy(); }

private:
    // The SPED export as steps: what it needs (none when a warning said why it cannot start, or
    // the dialog was cancelled), then the run, which ends on the first failure.
    struct SpedRun;
    QCoro::Task<std::optional<LegacyCompany>> chooseSpedCompany(LegacyCapabilityContext context);
    QCoro::Task<Result<std::optional<SpedRun>>> prepareLegacySped();
    QCoro::Task<Result<QString>> runLegacySped(SpedRun run);

    LegacyCapabilityHost& m_page;
    LegacySpedUi& m_ui;
    BusyCount m_sintegra;
};
