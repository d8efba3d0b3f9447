#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/fiscal_records.h"
#include "screens/notes_screen/document_operation_inputs.h"
#include "screens/notes_screen/notes_flow_context.h"

class ElidedTextLabel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// One input of a document operation dialog.
struct DocumentInputField {
    QString label;
    QString hint;
    QString initial;
    int lines = 1;      // 1: one-line field; more: a text area about this many lines high
                        // (at least this many when it stretches)
    int maxLength = 0;  // one-line fields: 0 for no limit
    bool monospace = false;
    bool stretch = false;  // takes the height left over
};

// The modal dialogs of the single-document operations: a heading, its fields and an error
// line; "OK" runs `check` over the fields' texts and closes only when it gives no error.
// With `offerXmlFile`, a "Selecionar XML" row fills the first field from a picked file.
class DocumentInputDialog : public QDialog {
    Q_OBJECT
public:
    using Check = std::function<std::optional<QString>(const QStringList& texts)>;

    DocumentInputDialog(QString title, QString message, QList<DocumentInputField> fields, Check check,
                        QSize size, bool clearErrorOnEdit, bool offerXmlFile, QWidget* parent = nullptr);

    QStringList texts() const;
    const QString& errorText() const { return m_error; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLineEdit* lineField(int index) const;
    QPlainTextEdit* areaField(int index) const;
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* selectFileButton() const { return m_selectFile; }
    ElidedTextLabel* selectedFileLabel() const { return m_selectedFile; }

    void confirm();
    // Picks an XML file and puts its text into the first field.
    QCoro::Task<void> selectXmlFile();

private:
    void setError(QString text);

    QList<QWidget*> m_fields;
    Check m_check;
    QString m_error;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_selectFile = nullptr;
    ElidedTextLabel* m_selectedFile = nullptr;
};

// The dialogs of the operations; each gives none when cancelled.
DocumentInputDialog* makeReasonDialog(QString hint, QString message, int minLength, QString title,
                                      QWidget* parent);
DocumentInputDialog* makeConfirmInvalidatedDialog(const FiscalDocumentRow& row, QWidget* parent);
DocumentInputDialog* makeAccessKeyDialog(const FiscalDocumentRow& row, QWidget* parent);
DocumentInputDialog* makeExternalXmlDialog(const FiscalDocumentRow& row, QWidget* parent);

// Runs one of these dialogs, modal over its parent, and deletes it later; its texts when it was
// accepted.
QCoro::Task<std::optional<QStringList>> runInputDialog(DocumentInputDialog* dialog);
// The justification dialog over `parent`: the trimmed text of at least `minLength` characters,
// or none when cancelled.
QCoro::Task<std::optional<QString>> askReasonOver(QWidget* parent, QString hint, QString message,
                                                  int minLength, QString title);
// A notice of the notes page in the application's message dialog over `parent`; returns when it
// closes.
QCoro::Task<void> showNotesNotice(QWidget* parent, NotesNoticeKind kind, QString message, QString title);
