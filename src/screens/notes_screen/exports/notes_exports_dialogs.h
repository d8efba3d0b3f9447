#pragma once

#include "screens/notes_screen/exports/notes_exports.h"

class QWidget;

// The exports' window side: their messages and the SPED dialog, modal over the notes page.
// Lives as long as the page; after a dialog's wait it touches nothing of itself.
class NotesExportsDialogs : public NotesExportsUi {
public:
    explicit NotesExportsDialogs(QWidget* page) : m_page(page) {}

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override;
    QCoro::Task<void> showError(AppError error) override;
    QCoro::Task<std::optional<SpedExportRequest>> askSpedExport(PradelsoCompany company, SpedConfig config,
                                                                QDate dateFrom, QDate dateTo) override;

private:
    QWidget* m_page;
};
