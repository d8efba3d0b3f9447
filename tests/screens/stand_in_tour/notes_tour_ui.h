// The notes screen's dialogs as a user who accepts them would answer, recording what each
// one was shown. Each tour test allows through `calls` the dialogs it expects; any other
// dialog with a default answer fails the test when the fake goes.
#pragma once

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUrl>
#include <optional>

#include <QCoroSignal>

#include "screens/notes_screen/batch_fiscal_progress.h"
#include "screens/notes_screen/exports/sped_export_form.h"
#include "screens/notes_screen/notes_screen_state.h"
#include "unexpected_calls.h"

// Implements all seven notes-screen dialog interfaces in one object. A test sets the public answer
// fields before acting and afterwards reads the lists that each call appends to, so most fields
// work either as an answer fed in or as a record read back.
class TourNotesUi : public NotesScreenUi,
                    public NotesExportsUi,
                    public NotesNumberingUi,
                    public NotesDiagnosisUi,
                    public NotesBulkSaveUi,
                    public NotesBatchUi,
                    public NotesDocumentUi {
public:
    // Methods that call record pass their own name here; showNotice, showError, askShowWholePeriod
    // and the two pickers never do, so they bypass this gate.
    UnexpectedCalls calls{"TourNotesUi"};

    // One showNotice call, with its three arguments kept in the order they arrived.
    struct Notice {
        NotesNoticeKind kind;
        QString message;
        QString title;
    };
    QList<Notice> notices;
    QStringList errors;
    QStringList wholePeriodQuestions;
    // Returned by every askShowWholePeriod call; the default false answers each such question with
    // no.
    bool wholePeriodAnswer = false;

    // Shared by the XML and PDF viewers; entries in pdfs always have unauthorized false, because
    // showPdvViewer has no such argument.
    struct Viewed {
        QString title;
        QString content;  // the XML, or the PDF's path
        bool unauthorized = false;
    };
    QList<Viewed> xmls;
    QList<Viewed> pdfs;
    // Every list offered to askEventAction, including empty ones, which get no answer.
    QList<QList<FiscalDocumentEvent>> eventLists;
    // Paired with the first offered event to form the answer of askEventAction.
    EventAction eventAction = EventAction::viewXml;
    QList<ErrorDiagnostics::ErrorDetailsContent> errorDialogs;
    ErrorDiagnostics::ErrorDialogAction errorAnswer = ErrorDiagnostics::ErrorDialogAction::ok;
    QList<QList<TaxReviewProduct>> ncmDialogs;
    QList<QList<FiscalNumberingGroup>> breakDialogs;
    // Returned as it stands, so by default the numbering-break dialog gives back an empty
    // optional.
    std::optional<NumberingGapChoice> breakAnswer;
    // When true, showNumberingBreaks runs the screen's export callback synchronously before it
    // answers.
    bool exportBreaksPdf = false;
    QList<QList<PdvFiscalConfiguration>> terminalDialogs;
    // Returned unchanged by askInvalidateRange; empty unless a test sets it.
    std::optional<InvalidateRangeRequest> rangeAnswer;
    QList<SpedExportRequest> spedRequests;
    // Sent with reason as the ExternalXmlRequest of every askExternalXml call.
    QString externalXml;
    // Filled by both askQuestion and askQuestionCancelFirst, which both answer yes.
    QStringList questions;

    // One finished batch run: its documents' series/numbers and counts.
    struct Run {
        // documents, statuses and details are parallel: entry i of each comes from document i of
        // the progress.
        QStringList documents;
        int succeeded = 0;
        int failed = 0;
        QStringList statuses;
        QStringList details;
    };
    QList<Run> runs;

    // 42 characters long; askReason compares this length to the dialog's minimum, so a test can
    // shorten the string to make that dialog come back empty.
    QString reason = QStringLiteral("Numeracao nao utilizada pelo caixa da loja");

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override {
        notices.append({kind, message, title});
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    // The title is ignored; only the message is kept.
    QCoro::Task<bool> askShowWholePeriod(QString message, QString) override {
        wholePeriodQuestions << message;
        co_return wholePeriodAnswer;
    }
    // Both pickers always return an empty optional, as if the user closed them.
    QCoro::Task<std::optional<PeriodMonth>> pickMonth(PeriodMonth, QList<int>) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QDate>> pickDate(QDate, QDate, QDate) override { co_return std::nullopt; }

    // As the screen: every single-document and batch operation is connected.
    QCoro::Task<void> showNcmAttention(QList<TaxReviewProduct> products) override {
        calls.record("showNcmAttention");
        ncmDialogs.append(products);
        co_return;
    }
    QCoro::Task<void> showXmlDocument(QString title, QString xml, bool unauthorized) override {
        calls.record("showXmlDocument");
        xmls.append({title, xml, unauthorized});
        co_return;
    }
    QCoro::Task<void> showPdfViewer(QString title, QString pdfPath) override {
        calls.record("showPdfViewer");
        pdfs.append({title, pdfPath, false});
        co_return;
    }
    // Answers only when reason meets minLength: with the 42-character default, a minimum of 15
    // gives the text and a minimum of 50 gives an empty optional.
    QCoro::Task<std::optional<QString>> askReason(QString, QString, int minLength, QString) override {
        calls.record("askReason");
        std::optional<QString> answer;
        if (reason.size() >= minLength)
            answer = reason;
        co_return answer;
    }
    // Always the same fixed key with the preset confirmation reason, whatever row is passed.
    QCoro::Task<std::optional<DocumentOperationInputs::ConfirmInvalidationRequest>> askConfirmInvalidated(
        FiscalDocumentRow) override {
        calls.record("askConfirmInvalidated");
        std::optional<DocumentOperationInputs::ConfirmInvalidationRequest> answer =
            DocumentOperationInputs::ConfirmInvalidationRequest{
                QStringLiteral("126260000998877"), DocumentOperationInputs::kPresetConfirmReason};
        co_return answer;
    }
    // Gives back the row's own access key, even when that key is empty.
    QCoro::Task<std::optional<QString>> askAccessKeyForRecovery(FiscalDocumentRow row) override {
        calls.record("askAccessKeyForRecovery");
        std::optional<QString> key = row.accessKey;
        co_return key;
    }
    QCoro::Task<std::optional<DocumentOperationInputs::ExternalXmlRequest>> askExternalXml(
        FiscalDocumentRow) override {
        calls.record("askExternalXml");
        std::optional<DocumentOperationInputs::ExternalXmlRequest> answer =
            DocumentOperationInputs::ExternalXmlRequest{externalXml, reason};
        co_return answer;
    }
    // With no events the answer is empty; otherwise it is the first event combined with
    // eventAction.
    QCoro::Task<std::optional<EventActionRequest>> askEventAction(
        FiscalDocumentRow, QList<FiscalDocumentEvent> events) override {
        calls.record("askEventAction");
        eventLists.append(events);
        std::optional<EventActionRequest> answer;
        if (!events.isEmpty())
            answer = EventActionRequest{events.first(), eventAction};
        co_return answer;
    }
    // The dialog as it opens, sent without a change.
    QCoro::Task<std::optional<SpedExportRequest>> askSpedExport(PradelsoCompany company, SpedConfig config,
                                                                QDate dateFrom, QDate dateTo) override {
        calls.record("askSpedExport");
        const SpedExportValues values = SpedExportForm::initialValues(
            company, config, FilterPeriod{PeriodChoice::Custom, dateFrom, dateTo});
        std::optional<SpedExportRequest> request;
        if (SpedExportForm::validateFields(values).isEmpty()) {
            request = SpedExportForm::buildRequest(values, config.accountant["id"]);
            spedRequests.append(*request);
        } else {
            errors << QStringLiteral("SPED: ") + SpedExportForm::validateFields(values).keys().join(',');
        }
        co_return request;
    }
    // Records the groups, may export the PDF, then returns breakAnswer. The terminal list is
    // ignored.
    QCoro::Task<std::optional<NumberingGapChoice>> showNumberingBreaks(
        QList<FiscalNumberingGroup> groups, QList<PdvFiscalConfiguration>,
        std::function<void()> exportPdf) override {
        calls.record("showNumberingBreaks");
        breakDialogs.append(groups);
        if (exportBreaksPdf)
            exportPdf();
        co_return breakAnswer;
    }
    QCoro::Task<void> showPdvConfigurations(QList<PdvFiscalConfiguration> configurations) override {
        calls.record("showPdvConfigurations");
        terminalDialogs.append(configurations);
        co_return;
    }
    QCoro::Task<std::optional<InvalidateRangeRequest>> askInvalidateRange(InvalidateRangeInput) override {
        calls.record("askInvalidateRange");
        co_return rangeAnswer;
    }
    // progress may be destroyed during start() or while the run goes on, so the QPointer is
    // checked before each use.
    QCoro::Task<void> runBatchProgress(BatchFiscalProgress* progress, std::function<void()> start) override {
        calls.record("runBatchProgress");
        QPointer<BatchFiscalProgress> guard(progress);
        start();
        // The signal is awaited only if the run is still going. A run that finished inside start()
        // has already emitted finishedRun, and waiting for it would never end.
        if (guard && !guard->finished())
            co_await qCoro(guard.data(), &BatchFiscalProgress::finishedRun);
        // If the progress object was destroyed, no Run is recorded.
        if (!guard)
            co_return;
        Run run;
        // Reads each document's series/number, status and detail by index, which keeps the three
        // lists aligned.
        for (int i = 0; i < guard->documentCount(); ++i) {
            run.documents << guard->documents().at(i).seriesNumber;
            run.statuses << guard->status(i);
            run.details << guard->detail(i);
        }
        run.succeeded = guard->succeeded();
        run.failed = guard->failed();
        runs.append(run);
    }
    QCoro::Task<bool> askQuestion(QString message, QString, QString) override {
        calls.record("askQuestion");
        questions << message;
        co_return true;
    }
    // Accepts the offered options unchanged except for remember, which is always cleared; the
    // second argument is ignored.
    QCoro::Task<std::optional<XmlBatchSaveOptions>> askXmlBatchSaveOptions(XmlBatchSaveOptions initial,
                                                                           QString) override {
        calls.record("askXmlBatchSaveOptions");
        std::optional<XmlBatchSaveOptions> options = initial;
        options->remember = false;
        co_return options;
    }
    // Returns reason for any document count and, unlike askReason, with no length check.
    QCoro::Task<std::optional<QString>> askBatchInvalidateReason(int) override {
        calls.record("askBatchInvalidateReason");
        std::optional<QString> answer = reason;
        co_return answer;
    }
    // Always declines.
    QCoro::Task<bool> confirmReprocessWithNewKey() override {
        calls.record("confirmReprocessWithNewKey");
        co_return false;
    }
    QCoro::Task<bool> askQuestionCancelFirst(QString message, QString, QString) override {
        calls.record("askQuestionCancelFirst");
        questions << message;
        co_return true;
    }
    QCoro::Task<std::optional<ErrorDiagnostics::ErrorDialogAction>> showErrorDetails(
        ErrorDiagnostics::ErrorDetailsContent content) override {
        calls.record("showErrorDetails");
        errorDialogs.append(content);
        std::optional<ErrorDiagnostics::ErrorDialogAction> answer = errorAnswer;
        co_return answer;
    }
    // These three only record their call; they draw nothing and never run the busy callback.
    void setPreparingOverlay(bool) override { calls.record("setPreparingOverlay"); }
    void showDiagnosisBusy(std::function<void()>) override { calls.record("showDiagnosisBusy"); }
    void hideDiagnosisBusy() override { calls.record("hideDiagnosisBusy"); }
};
