#pragma once

#include <QDialog>
#include <QList>
#include <optional>

#include "screens/notes_screen/diagnostics/error_diagnostics.h"

class QPushButton;
class QLabel;

// "Erro da nota ...": the document's error text, the items it points at with their product
// and tax fields, the documents that failed the same way on the same product, and the fixes
// the rules allow as buttons ("OK" last, focused). Modal; a click beside it does not close it.
// Widgets show; the answer is what the caller acts on.
class ErrorDetailsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ErrorDetailsDialog(ErrorDiagnostics::ErrorDetailsContent content, QWidget* parent = nullptr);

    // The button pressed; none when the dialog was closed otherwise.
    std::optional<ErrorDiagnostics::ErrorDialogAction> answer() const { return m_answer; }
    const QList<QPushButton*>& buttons() const { return m_buttons; }
    QPushButton* button(const QString& text) const;
    // Texts of the content's parts, for the tests and for copying.
    QStringList chipTexts() const;
    QStringList tileLabels() const;
    QWidget* itemNotice() const { return m_notice; }
    QWidget* content() const { return m_content; }

private:
    std::optional<ErrorDiagnostics::ErrorDialogAction> m_answer;
    QList<QPushButton*> m_buttons;
    QWidget* m_notice = nullptr;
    QWidget* m_content = nullptr;
};
