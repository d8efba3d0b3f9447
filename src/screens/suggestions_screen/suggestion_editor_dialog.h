#pragma once

#include <QDialog>
#include <QList>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "monitor/accounting_identity/accounting_identity.h"
#include "screens/suggestions_screen/suggestion_draft.h"
#include "screens/suggestions_screen/suggestion_markup.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class FlowLayout;

// The editor of a new suggestion: title, contacts, a description in the suggestion markup
// with its toolbar, and up to four images. Closes accepted with a checked request, or
// rejected. Makes no server call. Filled from `previous` when the board reopens it after a
// failed publication.
class SuggestionEditorDialog : public QDialog {
    Q_OBJECT
public:
    SuggestionEditorDialog(PradelsoUser user, std::optional<PradelsoCompany> company,
                           std::optional<AccountingIdentity> identity,
                           std::optional<SuggestionCreateRequest> previous = std::nullopt,
                           QWidget* parent = nullptr);

    // Set once "Publicar" passed every check.
    const std::optional<SuggestionCreateRequest>& request() const { return m_request; }

    const QList<SuggestionAttachmentUpload>& attachments() const { return m_attachments; }
    const QString& error() const { return m_error; }

    // The toolbar's and buttons' actions.
    void wrapSelection(const QString& open, const QString& close, const QString& placeholder);
    void insertEditorText(const QString& text);
    void insertListLine();
    QCoro::Task<void> pickImages();
    void removeAttachment(int index);
    void submit();

    QLineEdit* titleField() const { return m_title; }
    QLineEdit* emailField() const { return m_email; }
    QLineEdit* whatsappField() const { return m_whatsapp; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLabel* companyLabel() const { return m_companyLabel; }
    // "Negrito", "Italico", "Titulo", "Lista", "Imagem", in this order.
    const QList<QToolButton*>& toolbarButtons() const { return m_toolbar; }
    QPushButton* attachButton() const { return m_attach; }
    QPushButton* publishButton() const { return m_publish; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* chipArea() const { return m_chips; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MarkupSelection selection() const;
    void applyEdit(const MarkupEdit& edit);
    void setError(const QString& error);
    void refreshAttachments();

    std::optional<AccountingIdentity> m_identity;
    QList<SuggestionAttachmentUpload> m_attachments;
    QString m_error;
    std::optional<SuggestionCreateRequest> m_request;
    bool m_caretKnown = false;  // the description had a caret: focused, or edited by us

    QLabel* m_companyLabel = nullptr;
    QLineEdit* m_title = nullptr;
    QLabel* m_titleCounter = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_whatsapp = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QList<QToolButton*> m_toolbar;
    QPushButton* m_attach = nullptr;
    QWidget* m_chips = nullptr;
    FlowLayout* m_chipFlow = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_publish = nullptr;
    QPushButton* m_cancel = nullptr;
};
