#pragma once

#include <QPointer>

#include "screens/notes_screen/bulk_save/notes_xml_batch_save.h"

class QWidget;

// The bulk save's window side: its options, the overlay while the filter is fetched, the
// progress, the question and the messages, over the notes page. Lives as long as the page
// (the overlay, which lies over the whole window, goes with it); after a dialog's wait it
// touches nothing of itself.
class NotesBulkSaveDialogs : public NotesBulkSaveUi {
public:
    explicit NotesBulkSaveDialogs(QWidget* page) : m_page(page) {}
    ~NotesBulkSaveDialogs() override;

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override;
    QCoro::Task<void> showError(AppError error) override;
    QCoro::Task<bool> askQuestion(QString message, QString title, QString confirmLabel) override;
    void setPreparingOverlay(bool shown) override;
    QCoro::Task<std::optional<XmlBatchSaveOptions>> askXmlBatchSaveOptions(XmlBatchSaveOptions initial,
                                                                           QString automaticFolder) override;
    QCoro::Task<void> runBatchProgress(BatchFiscalProgress* progress, std::function<void()> start) override;

private:
    QWidget* m_page;
    QPointer<QWidget> m_preparingOverlay;
};
