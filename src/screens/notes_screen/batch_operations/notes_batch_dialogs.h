#pragma once

#include "screens/notes_screen/batch_operations/notes_batch_operations.h"

class QWidget;

// The batch operations' window side: their reasons, questions, progress and messages, modal
// over the notes page. Lives as long as the page; after a dialog's wait it touches nothing of
// itself.
class NotesBatchDialogs : public NotesBatchUi {
public:
    explicit NotesBatchDialogs(QWidget* page) : m_page(page) {}

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override;
    QCoro::Task<std::optional<QString>> askReason(QString hint, QString message, int minLength,
                                                  QString title) override;
    QCoro::Task<std::optional<QString>> askBatchInvalidateReason(int count) override;
    QCoro::Task<bool> confirmReprocessWithNewKey() override;
    QCoro::Task<bool> askQuestionCancelFirst(QString message, QString title, QString confirmLabel) override;
    QCoro::Task<void> runBatchProgress(BatchFiscalProgress* progress, std::function<void()> start) override;

private:
    QWidget* m_page;
};
