/*
 * Builds the two dialogs for the batch operations. makeBatchReasonDialog returns a
 * DocumentInputDialog with one stretching "Motivo" field, whose check blocks acceptance until the
 * reason passes DocumentOperationInputs::reason. NewKeyConfirmDialog is a modal question with a
 * Cancel button and a confirm button, wired to reject and accept.
 */
#include "screens/notes_screen/batch_operations/batch_operation_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/theme_style.h"
#include "widgets/dialog_enter_key.h"
#include "widgets/material_icons.h"

DocumentInputDialog* makeBatchReasonDialog(int count, QWidget* parent) {
    // The check receives the field texts on OK. It returns no message when the reason passes and
    // the rule's error text otherwise. value(0) yields an empty string if there are no texts, so
    // that case is validated as an empty reason.
    const DocumentInputDialog::Check check = [](const QStringList& texts) -> std::optional<QString> {
        const auto reason = DocumentOperationInputs::reason(
            texts.value(0), DocumentOperationInputs::kInvalidationReasonLength);
        return reason ? std::nullopt : std::optional<QString>(reason.error());
    };
    // Three lines to start with; the field grows with the dialog.
    DocumentInputField reason{
        QStringLiteral("Motivo"),
        DocumentOperationInputs::reasonHint(DocumentOperationInputs::kInvalidationReasonLength),
        {},
        3};
    // stretch lets the reason field take the extra height when the dialog is resized.
    reason.stretch = true;
    return new DocumentInputDialog(QStringLiteral("Inutilizar selecionadas"),
                                   QStringLiteral("%1 numero(s) selecionado(s).").arg(count), {reason}, check,
                                   QSize(540, 0), true, false, parent);
}

NewKeyConfirmDialog::NewKeyConfirmDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Gerar nova chave fiscal?"));
    setModal(true);
    setMinimumWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    // The heading reuses the window title, so both always show the same question.
    auto* heading = new QLabel(windowTitle(), this);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(18);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    column->addWidget(heading);
    auto* text = new QLabel(
        QStringLiteral(
            "O sistema vai regerar esta NFC-e com nova chave fiscal mantendo a mesma serie e numero. Se ela "
            "exigir nova numeracao, o PDV responsavel precisa estar ligado e sincronizando para gerar."),
        this);
    // PlainText keeps the explanation from being interpreted as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    column->addWidget(text);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_confirm = new QPushButton(MaterialIcons::icon(MaterialIcon::VpnKey),
                                QStringLiteral("Nova chave mesmo numero"), this);
    m_confirm->setIconSize(QSize(18, 18));
    for (QPushButton* button : {m_cancel, m_confirm}) {
        // With autoDefault off, neither button becomes the dialog's default just by receiving
        // focus.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        buttons->addWidget(button);
    }
    ThemeStyle::setButtonVariant(m_cancel, ThemeStyle::ButtonVariant::Text);
    ThemeStyle::setButtonVariant(m_confirm, ThemeStyle::ButtonVariant::Filled);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    keepEnterForAction(this, m_confirm);
}
