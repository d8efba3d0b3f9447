#pragma once

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/fiscal_records.h"
#include "screens/notes_screen/diagnostics/error_diagnostics.h"
#include "screens/notes_screen/notes_flow_context.h"

// What "Ver erro" asks of the page's widgets.
class NotesDiagnosisUi {
public:
    virtual ~NotesDiagnosisUi() = default;
    // The error dialog; none when closed without a button.
    virtual QCoro::Task<std::optional<ErrorDiagnostics::ErrorDialogAction>> showErrorDetails(
        ErrorDiagnostics::ErrorDetailsContent content) = 0;
    // A busy indicator while similar documents are examined; its cancel calls `cancel`.
    virtual void showDiagnosisBusy(std::function<void()> cancel) = 0;
    virtual void hideDiagnosisBusy() = 0;
};

// What the error dialog closed with, for the page to carry out (a fix is another flow's).
struct ErrorDiagnosisChoice {
    ErrorDiagnostics::ErrorDialogAction action = ErrorDiagnostics::ErrorDialogAction::ok;
    // The rows that failed the same way on the same fiscal product, the row itself included,
    // in list order; those of them that can be reprocessed.
    QList<FiscalDocumentRow> similar;
    QList<FiscalDocumentRow> regenerable;
};

// "Ver erro": the document's error, the items it points at, the documents that failed the
// same way on the same fiscal product, and the fixes the action rules allow. Lives as long as
// its page; the UI must outlive it.
class NotesErrorDiagnosis : public QObject {
    Q_OBJECT
public:
    // `start` gives the page as it is when a diagnosis starts.
    NotesErrorDiagnosis(NotesDiagnosisUi& ui, std::function<NotesFlowContext()> start,
                        QObject* parent = nullptr);

    // The error dialog over the row; what it closed with, none when closed without a button
    // or once the page has closed.
    QCoro::Task<std::optional<ErrorDiagnosisChoice>> viewError(FiscalDocumentRow row);
    // The items of the row's XML that `errorText` names; never fails (a failure is the notice).
    static QCoro::Task<ErrorDiagnostics::DocumentErrorItemContext> loadErrorItemContext(
        NotesFlowContext context, FiscalDocumentRow row, QString errorText);
    // The loaded rows with the same error signature whose pointed items share a fiscal product
    // with `itemContext`, the row itself included, in list order. XMLs are fetched one at a
    // time; cancelDiagnosis() stops after the current one with what was found.
    QCoro::Task<QList<FiscalDocumentRow>> similarErrorDocuments(
        FiscalDocumentRow row, ErrorDiagnostics::DocumentErrorItemContext itemContext);
    void cancelDiagnosis() { m_cancelled = true; }

private:
    NotesDiagnosisUi& m_ui;
    std::function<NotesFlowContext()> m_start;
    bool m_cancelled = false;
};
