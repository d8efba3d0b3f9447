#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "screens/notes_screen/notes_screen_state.h"
#include "unexpected_calls.h"

// The screen's interface with every dialog that has a default answer made strict: a call that
// the test's fake does not script, nor allow through `calls`, fails the test when the fake
// goes (the default still answers, so the test runs on).
class StrictNotesUi : public NotesScreenUi,
                      public NotesExportsUi,
                      public NotesNumberingUi,
                      public NotesDiagnosisUi,
                      public NotesBulkSaveUi,
                      public NotesBatchUi,
                      public NotesDocumentUi {
public:
    UnexpectedCalls calls{"NotesScreenUi"};

    QCoro::Task<void> showNcmAttention(QList<TaxReviewProduct>) override {
        calls.record("showNcmAttention");
        co_return;
    }
    QCoro::Task<void> showXmlDocument(QString, QString, bool) override {
        calls.record("showXmlDocument");
        co_return;
    }
    QCoro::Task<void> showPdfViewer(QString, QString) override {
        calls.record("showPdfViewer");
        co_return;
    }
    QCoro::Task<std::optional<QString>> askReason(QString, QString, int, QString) override {
        calls.record("askReason");
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<DocumentOperationInputs::ConfirmInvalidationRequest>> askConfirmInvalidated(
        FiscalDocumentRow) override {
        calls.record("askConfirmInvalidated");
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> askAccessKeyForRecovery(FiscalDocumentRow) override {
        calls.record("askAccessKeyForRecovery");
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<DocumentOperationInputs::ExternalXmlRequest>> askExternalXml(
        FiscalDocumentRow) override {
        calls.record("askExternalXml");
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<EventActionRequest>> askEventAction(FiscalDocumentRow,
                                                                  QList<FiscalDocumentEvent>) override {
        calls.record("askEventAction");
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<SpedExportRequest>> askSpedExport(PradelsoCompany, SpedConfig, QDate,
                                                                QDate) override {
        calls.record("askSpedExport");
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<NumberingGapChoice>> showNumberingBreaks(QList<FiscalNumberingGroup>,
                                                                       QList<PdvFiscalConfiguration>,
                                                                       std::function<void()>) override {
        calls.record("showNumberingBreaks");
        co_return std::nullopt;
    }
    QCoro::Task<void> showPdvConfigurations(QList<PdvFiscalConfiguration>) override {
        calls.record("showPdvConfigurations");
        co_return;
    }
    QCoro::Task<std::optional<InvalidateRangeRequest>> askInvalidateRange(InvalidateRangeInput) override {
        calls.record("askInvalidateRange");
        co_return std::nullopt;
    }
    QCoro::Task<void> runBatchProgress(BatchFiscalProgress* progress, std::function<void()> start) override {
        calls.record("runBatchProgress");
        return runBatchProgressWithoutDialog(progress, std::move(start));
    }
    QCoro::Task<bool> askQuestion(QString, QString, QString) override {
        calls.record("askQuestion");
        co_return false;
    }
    void setPreparingOverlay(bool) override { calls.record("setPreparingOverlay"); }
    QCoro::Task<std::optional<XmlBatchSaveOptions>> askXmlBatchSaveOptions(XmlBatchSaveOptions,
                                                                           QString) override {
        calls.record("askXmlBatchSaveOptions");
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> askBatchInvalidateReason(int) override {
        calls.record("askBatchInvalidateReason");
        co_return std::nullopt;
    }
    QCoro::Task<bool> confirmReprocessWithNewKey() override {
        calls.record("confirmReprocessWithNewKey");
        co_return false;
    }
    QCoro::Task<bool> askQuestionCancelFirst(QString, QString, QString) override {
        calls.record("askQuestionCancelFirst");
        co_return false;
    }
    QCoro::Task<std::optional<ErrorDiagnostics::ErrorDialogAction>> showErrorDetails(
        ErrorDiagnostics::ErrorDetailsContent) override {
        calls.record("showErrorDetails");
        co_return std::nullopt;
    }
    void showDiagnosisBusy(std::function<void()>) override { calls.record("showDiagnosisBusy"); }
    void hideDiagnosisBusy() override { calls.record("hideDiagnosisBusy"); }
};

// The screen's dialogs as a test sees them: notices and errors are recorded, the period
// questions are declined. Tests derive from it and script the dialogs they need; any other
// dialog fails the test.
class RecordingNotesUi : public StrictNotesUi {
public:
    struct Notice {
        NotesNoticeKind kind;
        QString message;
        QString title;
    };
    QList<Notice> notices;
    QStringList errors;

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override {
        notices.append({kind, message, title});
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    QCoro::Task<bool> askShowWholePeriod(QString, QString) override { co_return false; }
    QCoro::Task<std::optional<PeriodMonth>> pickMonth(PeriodMonth, QList<int>) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QDate>> pickDate(QDate, QDate, QDate) override { co_return std::nullopt; }
};
