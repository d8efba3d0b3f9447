#pragma once

#include <QPointer>

#include "screens/notes_screen/diagnostics/notes_error_diagnosis.h"

class DiagnosisBusyDialog;
class QWidget;

// "Ver erro"'s window side: the error dialog and the busy dialog of its search, modal over the
// notes page. Lives as long as the page; after a dialog's wait it touches nothing of itself.
class NotesDiagnosisDialogs : public NotesDiagnosisUi {
public:
    explicit NotesDiagnosisDialogs(QWidget* page) : m_page(page) {}

    QCoro::Task<std::optional<ErrorDiagnostics::ErrorDialogAction>> showErrorDetails(
        ErrorDiagnostics::ErrorDetailsContent content) override;
    void showDiagnosisBusy(std::function<void()> cancel) override;
    void hideDiagnosisBusy() override;

private:
    QWidget* m_page;
    QPointer<DiagnosisBusyDialog> m_busy;
};
