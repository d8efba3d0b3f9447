/*
 * Routes each numbering-tool prompt to a modal dialog over the notes page held in m_page and hands
 * the answer back as a coroutine result. The simple notices, errors, reason prompts and PDF viewer
 * go to shared helper functions. The breaks, terminals and range dialogs are built here on the
 * heap with the page as parent. The breaks and range dialogs are read back through runDialog with
 * a member pointer to their answer getter. The terminals dialog is only awaited and then released.
 */
#include "screens/notes_screen/numbering/notes_numbering_dialogs.h"

#include <QPointer>

#include "screens/notes_screen/document_operation_dialogs.h"
#include "screens/notes_screen/numbering/invalidate_range_dialog.h"
#include "screens/notes_screen/numbering/numbering_breaks_dialog.h"
#include "screens/notes_screen/numbering/pdv_configurations_dialog.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"

QCoro::Task<void> NotesNumberingDialogs::showNotice(NotesNoticeKind kind, QString message, QString title) {
    return showNotesNotice(m_page, kind, std::move(message), std::move(title));
}

QCoro::Task<void> NotesNumberingDialogs::showError(AppError error) {
    return showAppError(m_page, std::move(error));
}

QCoro::Task<std::optional<QString>> NotesNumberingDialogs::askReason(QString hint, QString message,
                                                                     int minLength, QString title) {
    return askReasonOver(m_page, std::move(hint), std::move(message), minLength, std::move(title));
}

QCoro::Task<void> NotesNumberingDialogs::showPdfViewer(QString title, QString pdfPath) {
    return showPdfViewerOver(m_page, std::move(title), std::move(pdfPath));
}

QCoro::Task<std::optional<NumberingGapChoice>> NotesNumberingDialogs::showNumberingBreaks(
    QList<FiscalNumberingGroup> groups, QList<PdvFiscalConfiguration> configurations,
    std::function<void()> exportPdf) {
    auto* dialog =
        new NumberingBreaksDialog(std::move(groups), std::move(configurations), std::move(exportPdf), m_page);
    // The answer nests two optionals, and a choice is taken only when both hold a value; the close
    // code is not checked, so whatever code the dialog ended with, a stored gap choice still
    // counts.
    const auto read = &NumberingBreaksDialog::choice;
    const DialogAnswer<std::optional<NumberingGapChoice>> answer =
        co_await runDialog<std::optional<NumberingGapChoice>>(dialog, read);
    std::optional<NumberingGapChoice> choice;
    if (answer.value && *answer.value)
        choice = **answer.value;
    co_return choice;
}

QCoro::Task<void> NotesNumberingDialogs::showPdvConfigurations(QList<PdvFiscalConfiguration> configurations) {
    // A QPointer because the dialog may be destroyed with its parent during the wait; deleteLater
    // runs only if it still exists.
    QPointer<PdvConfigurationsDialog> dialog = new PdvConfigurationsDialog(std::move(configurations), m_page);
    co_await awaitDialog(dialog);
    if (dialog)
        dialog->deleteLater();
}

QCoro::Task<std::optional<InvalidateRangeRequest>> NotesNumberingDialogs::askInvalidateRange(
    InvalidateRangeInput initial) {
    auto* dialog = new InvalidateRangeDialog(std::move(initial), m_page);
    const auto read = &InvalidateRangeDialog::request;
    const DialogAnswer<std::optional<InvalidateRangeRequest>> answer =
        co_await runDialog<std::optional<InvalidateRangeRequest>>(dialog, read);
    std::optional<InvalidateRangeRequest> request;
    // Unlike the breaks dialog, the range request is taken only when the dialog closed as
    // Accepted, so a rejected close yields no request even if the form held one.
    if (answer.code == QDialog::Accepted && answer.value && *answer.value)
        request = **answer.value;
    co_return request;
}
