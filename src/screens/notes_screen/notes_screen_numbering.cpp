// The numbering dialogs of the fiscal documents screen: terminals, numbering breaks and
// range invalidation.
#include <QPointer>

#include "screens/notes_screen/notes_screen.h"
#include "screens/notes_screen/numbering/invalidate_range_dialog.h"
#include "screens/notes_screen/numbering/numbering_breaks_dialog.h"
#include "screens/notes_screen/numbering/pdv_configurations_dialog.h"
#include "widgets/dialog_await.h"

// Opens the numbering breaks dialog as a child of the screen and resolves to the gap the user
// picked, or to nullopt. Unlike askInvalidateRange, the dialog's result code is not checked: any
// choice read back from the dialog counts.
QCoro::Task<std::optional<NumberingGapChoice>> NotesScreen::showNumberingBreaks(
    QList<FiscalNumberingGroup> groups, QList<PdvFiscalConfiguration> configurations,
    std::function<void()> exportPdf) {
    auto* dialog =
        new NumberingBreaksDialog(std::move(groups), std::move(configurations), std::move(exportPdf), this);
    const auto read = &NumberingBreaksDialog::choice;
    const DialogAnswer<std::optional<NumberingGapChoice>> answer =
        co_await runDialog<std::optional<NumberingGapChoice>>(dialog, read);
    std::optional<NumberingGapChoice> choice;
    // Two layers of optional: the outer one is empty when nothing was read from the dialog, the
    // inner one when the dialog held no choice. A value comes out only when both are filled.
    if (answer.value && *answer.value)
        choice = **answer.value;
    co_return choice;
}

QCoro::Task<void> NotesScreen::showPdvConfigurations(QList<PdvFiscalConfiguration> configurations) {
    // Held in a QPointer because the dialog is parented to the screen and may be destroyed while
    // it is awaited; deleteLater is called only if it still exists.
    QPointer<PdvConfigurationsDialog> dialog = new PdvConfigurationsDialog(std::move(configurations), this);
    co_await awaitDialog(dialog);
    if (dialog)
        dialog->deleteLater();
}

QCoro::Task<std::optional<InvalidateRangeRequest>> NotesScreen::askInvalidateRange(
    InvalidateRangeInput initial) {
    auto* dialog = new InvalidateRangeDialog(std::move(initial), this);
    const auto read = &InvalidateRangeDialog::request;
    const DialogAnswer<std::optional<InvalidateRangeRequest>> answer =
        co_await runDialog<std::optional<InvalidateRangeRequest>>(dialog, read);
    std::optional<InvalidateRangeRequest> request;
    // A request is returned only on Accepted with both optionals filled, so a cancelled dialog
    // yields nullopt even if its fields were filled in.
    if (answer.code == QDialog::Accepted && answer.value && *answer.value)
        request = **answer.value;
    co_return request;
}
