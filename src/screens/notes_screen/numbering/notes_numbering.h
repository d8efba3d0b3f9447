#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/filter_period.h"
#include "models/fiscal_records.h"
#include "platform/app_error.h"
#include "screens/notes_screen/notes_flow_context.h"
#include "screens/notes_screen/numbering/numbering_breaks_pdf.h"
#include "screens/notes_screen/numbering/numbering_requests.h"

// What the numbering tools ask of the page's widgets. Each call returns when its dialog has
// closed; a dialog closed without a choice gives none.
class NotesNumberingUi {
public:
    virtual ~NotesNumberingUi() = default;
    virtual QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) = 0;
    virtual QCoro::Task<void> showError(AppError error) = 0;
    // The justification dialog: the trimmed text of at least `minLength` characters, or none.
    virtual QCoro::Task<std::optional<QString>> askReason(QString hint, QString message, int minLength,
                                                          QString title) = 0;
    // The PDF viewer over the file at `pdfPath`; returns when it closes.
    virtual QCoro::Task<void> showPdfViewer(QString title, QString pdfPath) = 0;
    // The numbering breaks dialog; "PDF" runs `exportPdf` and leaves it open. The gap whose
    // "Inutilizar" or "Justificar" closed it, or none for "OK".
    virtual QCoro::Task<std::optional<NumberingGapChoice>> showNumberingBreaks(
        QList<FiscalNumberingGroup> groups, QList<PdvFiscalConfiguration> configurations,
        std::function<void()> exportPdf) = 0;
    // "PDVs e series fiscais"; returns when it closes.
    virtual QCoro::Task<void> showPdvConfigurations(QList<PdvFiscalConfiguration> configurations) = 0;
    // "Inutilizacao por faixa" opened on `initial`; a valid request, or none when cancelled.
    virtual QCoro::Task<std::optional<InvalidateRangeRequest>> askInvalidateRange(
        InvalidateRangeInput initial) = 0;
};

// The numbering as the page's last answer gave it.
struct NotesNumberingContext {
    NotesFlowContext flow;
    QList<FiscalNumberingGroup> groups;
    QList<PdvFiscalConfiguration> configurations;
    // The period of the query whose answer gave `groups`; the filter's until a query answers.
    FilterPeriod period;
    // Whether a list answer has come for the company: before it the lists are not known yet.
    bool answered = false;
};

// The numbering tools of the issued documents: the terminals dialog, the numbering breaks
// with their gap actions and report, and range invalidation. Each action keeps the company it
// started for: on another company, or on received documents, nothing is sent. Lives as long
// as its page; the UI must outlive it.
class NotesNumbering : public QObject {
    Q_OBJECT
public:
    // Lays out the breaks report (on a worker).
    using PdfBuilder = std::function<Result<QByteArray>(const NumberingBreaksReport&)>;

    // `start` gives the page as it is when an action starts; no `pdf`: buildNumberingBreaksPdf.
    NotesNumbering(NotesNumberingUi& ui, std::function<NotesNumberingContext()> start, PdfBuilder pdf = {},
                   QObject* parent = nullptr);

    // The period the breaks are of (all or the dates).
    QString numberingPeriodText() const;
    // The breaks dialog over the last answer's groups, then the gap action chosen in it.
    QCoro::Task<void> showNumberingBreaks();
    // "PDVs e series fiscais" over the last answer's terminals. Before the first answer they are
    // asked of the server with the page's filter, since they come only with the list, and the
    // page is left as it was: no rows, no saved filter, no status line, no out-of-period
    // question (a failed request shows its error instead of the dialog).
    QCoro::Task<void> showPdvConfigurationsDialog();
    // Ask a reason, send the gap to the server, say so and query again.
    QCoro::Task<void> justifyNumberingGap(FiscalNumberingGroup group, FiscalNumberingGap gap);
    QCoro::Task<void> invalidateNumberingGap(FiscalNumberingGroup group, FiscalNumberingGap gap);
    // "Inutilizacao por faixa" from the filters, then the server call and a new query.
    QCoro::Task<void> invalidateRange();
    // The report built on a worker, then shown in the PDF viewer; failures in the error dialog.
    QCoro::Task<void> exportNumberingBreaksPdf();
    QCoro::Task<Result<QByteArray>> buildNumberingBreaksPdf();

private:
    // The terminals of a list answer for `flow`'s company and filter; nothing else is kept.
    static QCoro::Task<Result<QList<PdvFiscalConfiguration>>> fetchTerminals(NotesFlowContext flow);
    QCoro::Task<void> runNumberingGapAction(NumberingGapChoice::Action action, FiscalNumberingGroup group,
                                            FiscalNumberingGap gap);
    // A range change's answer: its message, then the list again while the page shows the
    // flow's company; a failure in the error dialog. Nothing once the page is closed.
    QCoro::Task<void> finishRangeChange(const NotesFlowContext& context, Result<QString> answer,
                                        QString title);

    NotesNumberingUi& m_ui;
    std::function<NotesNumberingContext()> m_start;
    PdfBuilder m_pdf;
    bool m_fetchingTerminals = false;
};
