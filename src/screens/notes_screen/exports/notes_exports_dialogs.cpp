/*
 * Puts the exports' messages and the SPED dialog on screen over the notes page. Notices and errors
 * are handed to the shared message helpers with the page as parent, while the SPED dialog is built
 * on the page with the default postal-code service, awaited through runDialog, and its request
 * read back through takeRequest.
 */
#include "screens/notes_screen/exports/notes_exports_dialogs.h"

#include "screens/notes_screen/document_operation_dialogs.h"
#include "screens/notes_screen/exports/sped_export_dialog.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"

QCoro::Task<void> NotesExportsDialogs::showNotice(NotesNoticeKind kind, QString message, QString title) {
    return showNotesNotice(m_page, kind, std::move(message), std::move(title));
}

QCoro::Task<void> NotesExportsDialogs::showError(AppError error) {
    return showAppError(m_page, std::move(error));
}

QCoro::Task<std::optional<SpedExportRequest>> NotesExportsDialogs::askSpedExport(PradelsoCompany company,
                                                                                 SpedConfig config,
                                                                                 QDate dateFrom,
                                                                                 QDate dateTo) {
    auto* dialog = new SpedExportDialog(std::move(company), std::move(config), dateFrom, dateTo,
                                        SpedExportDialog::defaultZipCodeService(), m_page);
    const auto read = &SpedExportDialog::takeRequest;
    DialogAnswer<std::optional<SpedExportRequest>> answer =
        co_await runDialog<std::optional<SpedExportRequest>>(dialog, read);
    std::optional<SpedExportRequest> request;
    // A request comes back only when the dialog was accepted and the reader produced a value that
    // itself holds a request; a cancel, or an accept without a request, yields none.
    if (answer.code == QDialog::Accepted && answer.value && *answer.value)
        request = std::move(**answer.value);
    co_return request;
}
