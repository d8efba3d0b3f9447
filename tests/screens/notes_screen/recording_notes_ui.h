/*
 * Stands in for each interface of the notes page so a test can drive a flow without dialogs and
 * then inspect what it was told. Notices and errors land in the shared NotesToldMessages lists,
 * and every default dialog answer declines: false, nullopt or nothing. The batch-progress fakes
 * still run the work through runBatchProgressWithoutDialog. NotesFakeUis owns one fake of each and
 * hands out raw pointers to them, so it must outlive any NotesFlowUis it builds.
 */
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "screens/notes_screen/notes_screen_state.h"
#include "unexpected_calls.h"

// The notes page's interfaces as the tests see them, one fake per interface: each records the
// notices and errors it is told, and every dialog with a default answer is strict: a call the
// test neither scripts (by overriding it) nor allows through `calls` fails the test when the
// fake goes (the default still answers, so the test runs on). A test of one capability derives
// its own fake from that capability's and takes the others from NotesFakeUis.

// What a fake was told.
struct NotesToldMessages {
    // One showNotice call, with its three arguments kept as given.
    struct Notice {
        NotesNoticeKind kind;
        QString message;
        QString title;
    };
    // Appended in call order, so tests can check order as well as content.
    QList<Notice> notices;
    // Only the AppError's message is kept, not the rest of the error.
    QStringList errors;
};

// The page's own: notices and errors recorded, the out-of-period questions recorded and declined.
class RecordingNotesUi : public NotesScreenUi, public NotesToldMessages {
public:
    UnexpectedCalls calls{"NotesScreenUi"};
    // The message of every askShowWholePeriod call. The fake always declines, so the flow stays in
    // its own period.
    QStringList outsidePeriodQuestions;

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override {
        notices.append({kind, message, title});
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    QCoro::Task<bool> askShowWholePeriod(QString message, QString) override {
        outsidePeriodQuestions << message;
        co_return false;
    }
    // Unlike the other dialogs here, the month and date pickers answer nullopt without recording a
    // call, so a test need not allow them.
    QCoro::Task<std::optional<PeriodMonth>> pickMonth(PeriodMonth, QList<int>) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QDate>> pickDate(QDate, QDate, QDate) override { co_return std::nullopt; }
    QCoro::Task<void> showNcmAttention(QList<TaxReviewProduct>) override {
        calls.record("showNcmAttention");
        co_return;
    }
};

class RecordingExportsUi : public NotesExportsUi, public NotesToldMessages {
public:
    UnexpectedCalls calls{"NotesExportsUi"};

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override {
        notices.append({kind, message, title});
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    QCoro::Task<std::optional<SpedExportRequest>> askSpedExport(PradelsoCompany, SpedConfig, QDate,
                                                                QDate) override {
        calls.record("askSpedExport");
        co_return std::nullopt;
    }
};

class RecordingNumberingUi : public NotesNumberingUi, public NotesToldMessages {
public:
    UnexpectedCalls calls{"NotesNumberingUi"};

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override {
        notices.append({kind, message, title});
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
    }
    QCoro::Task<std::optional<QString>> askReason(QString, QString, int, QString) override {
        calls.record("askReason");
        co_return std::nullopt;
    }
    QCoro::Task<void> showPdfViewer(QString, QString) override {
        calls.record("showPdfViewer");
        co_return;
    }
    // The callback passed in is never invoked, and the dialog returns no choice.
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
};

// Has no notice or error lists, since its interface offers only the details dialog and the busy
// overlay. Both overlay calls are recorded too, so a test that expects them must allow each one.
class RecordingDiagnosisUi : public NotesDiagnosisUi {
public:
    UnexpectedCalls calls{"NotesDiagnosisUi"};

    QCoro::Task<std::optional<ErrorDiagnostics::ErrorDialogAction>> showErrorDetails(
        ErrorDiagnostics::ErrorDetailsContent) override {
        calls.record("showErrorDetails");
        co_return std::nullopt;
    }
    // The callback is dropped without being called.
    void showDiagnosisBusy(std::function<void()>) override { calls.record("showDiagnosisBusy"); }
    void hideDiagnosisBusy() override { calls.record("hideDiagnosisBusy"); }
};

class RecordingBulkSaveUi : public NotesBulkSaveUi, public NotesToldMessages {
public:
    UnexpectedCalls calls{"NotesBulkSaveUi"};

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override {
        notices.append({kind, message, title});
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors << error.message;
        co_return;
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
    // Not a coroutine: after recording, it returns the task from runBatchProgressWithoutDialog, so
    // the batch still starts and runs without any dialog.
    QCoro::Task<void> runBatchProgress(BatchFiscalProgress* progress, std::function<void()> start) override {
        calls.record("runBatchProgress");
        return runBatchProgressWithoutDialog(progress, std::move(start));
    }
};

// Overrides no showError, so its errors list stays empty.
class RecordingBatchUi : public NotesBatchUi, public NotesToldMessages {
public:
    UnexpectedCalls calls{"NotesBatchUi"};

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override {
        notices.append({kind, message, title});
        co_return;
    }
    QCoro::Task<std::optional<QString>> askReason(QString, QString, int, QString) override {
        calls.record("askReason");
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
    QCoro::Task<void> runBatchProgress(BatchFiscalProgress* progress, std::function<void()> start) override {
        calls.record("runBatchProgress");
        return runBatchProgressWithoutDialog(progress, std::move(start));
    }
};

// Like the batch fake, it records no errors, only notices.
class RecordingDocumentUi : public NotesDocumentUi, public NotesToldMessages {
public:
    UnexpectedCalls calls{"NotesDocumentUi"};

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override {
        notices.append({kind, message, title});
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
};

// One fake of each interface. A test that drives one capability keeps its own fake and takes
// the others from here: `flows()` with that one replaced.
struct NotesFakeUis {
    // Kept outside flows(), since a test passes the page's own interface separately.
    RecordingNotesUi page;
    RecordingExportsUi exports;
    RecordingNumberingUi numbering;
    RecordingDiagnosisUi diagnosis;
    RecordingBulkSaveUi bulkSave;
    RecordingBatchUi batch;
    RecordingDocumentUi documents;

    // Pointers into this struct, in the order exports, numbering, diagnosis, bulk save, batch,
    // documents. A test that drives one capability swaps its own fake into the returned value.
    NotesFlowUis flows() {
        return NotesFlowUis{&exports, &numbering, &diagnosis, &bulkSave, &batch, &documents};
    }
};
