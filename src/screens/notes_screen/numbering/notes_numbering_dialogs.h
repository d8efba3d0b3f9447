#pragma once

#include "screens/notes_screen/numbering/notes_numbering.h"

class QWidget;

// The numbering tools' window side: the breaks, the terminals, the range invalidation, the
// reason, the report's viewer and the messages, each modal over the notes page. Lives as long
// as the page; after a dialog's wait it touches nothing of itself.
class NotesNumberingDialogs : public NotesNumberingUi {
public:
    explicit NotesNumberingDialogs(QWidget* page) : m_page(page) {}

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override;
    QCoro::Task<void> showError(AppError error) override;
    QCoro::Task<std::optional<QString>> askReason(QString hint, QString message, int minLength,
                                                  QString title) override;
    QCoro::Task<void> showPdfViewer(QString title, QString pdfPath) override;
    QCoro::Task<std::optional<NumberingGapChoice>> showNumberingBreaks(
        QList<FiscalNumberingGroup> groups, QList<PdvFiscalConfiguration> configurations,
        std::function<void()> exportPdf) override;
    QCoro::Task<void> showPdvConfigurations(QList<PdvFiscalConfiguration> configurations) override;
    QCoro::Task<std::optional<InvalidateRangeRequest>> askInvalidateRange(
        InvalidateRangeInput initial) override;

private:
    QWidget* m_page;
};
