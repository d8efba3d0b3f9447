/*
 * Collects an accounting firm's CPF/CNPJ and trade name in a modal dialog. The document field's
 * validator uppercases input, keeps only A–Z and 0–9, and caps it at 14 characters. Enter in the
 * document field moves focus to the name field, while Enter there or the Save button runs submit.
 * submit validates both fields through AccountingIdentityInput::check. On failure it shows the
 * message in the error line; otherwise it stores the identity and accepts.
 */
#include "screens/client_workspace_screen/accounting_identity_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "document_validators/document_validators.h"
#include "platform/text_rules.h"
#include "theme/theme_style.h"
#include "widgets/dialog_enter_key.h"

UpperAlphanumericValidator::UpperAlphanumericValidator(int maxLength, QObject* parent)
    : QValidator(parent), m_maxLength(maxLength) {}

// Uppercases first, then drops every other character, then truncates. For example,
// "12.345.678/0001-9x" with a maximum of 14 becomes "1234567800019X".
QString UpperAlphanumericValidator::filter(const QString& text, int maxLength) {
    QString kept;
    for (const QChar c : text.toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            kept.append(c);
    }
    return kept.left(maxLength);
}

// Input is rewritten rather than rejected, so typed or pasted punctuation simply disappears. The
// cursor moves to the end, and the state is always Acceptable.
QValidator::State UpperAlphanumericValidator::validate(QString& input, int& pos) const {
    input = filter(input, m_maxLength);
    pos = static_cast<int>(input.size());
    return Acceptable;
}

namespace AccountingIdentityInput {

// Returns the normalized document only when it passes CPF or CNPJ validation. An invalid document
// comes back empty, which check treats the same as a missing one.
QString normalizeValidCpfCnpj(const QString& text) {
    const QString normalized = DocumentValidators::normalizeCpfCnpj(text);
    return DocumentValidators::isValidCpfOrCnpj(normalized) ? normalized : QString();
}

// The document is checked before the trade name, so only the first problem is reported. The trade
// name needs at least 3 characters after trimming, so "AB  " fails.
Check check(const QString& documentText, const QString& tradeNameText) {
    const QString document = normalizeValidCpfCnpj(documentText);
    const QString tradeName = trimText(tradeNameText);
    if (document.isEmpty()) {
        return {std::nullopt,
                QStringLiteral("Informe CPF com 11 numeros ou CNPJ com 14 posicoes alfanumericas.")};
    }
    if (tradeName.size() < 3)
        return {std::nullopt, QStringLiteral("Informe o nome fantasia da contabilidade.")};
    return {AccountingIdentity{document, tradeName}, QString()};
}

}  // namespace AccountingIdentityInput

AccountingIdentityDialog::AccountingIdentityDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Contabilidade"));
    setModal(true);

    auto* title = new QLabel(QStringLiteral("Contabilidade"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(18);
    title->setFont(titleFont);
    auto* lead = new QLabel(QStringLiteral("Configure o nome da sua contabilidade."), this);
    lead->setWordWrap(true);

    m_document = new QLineEdit(this);
    m_document->setPlaceholderText(QStringLiteral("CNPJ pode conter letras"));
    m_document->setValidator(new UpperAlphanumericValidator(14, m_document));
    m_tradeName = new QLineEdit(this);

    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignLeft);
    ThemeStyle::setThemedStyleSheet(m_error, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral("color: %1;").arg(errorTextColour(p).name());
    });
    m_error->hide();

    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_save = new QPushButton(QStringLiteral("Salvar"), this);
    ThemeStyle::setButtonVariant(m_cancel, ThemeStyle::ButtonVariant::Text);
    ThemeStyle::setButtonVariant(m_save, ThemeStyle::ButtonVariant::Filled);
    // Enter belongs to the fields: it moves on from the document and submits from the name.
    for (QPushButton* button : {m_cancel, m_save}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* layout = new QVBoxLayout(this);
    // The dialog grows with its error line instead of squeezing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(title);
    layout->addWidget(lead);
    layout->addWidget(new QLabel(QStringLiteral("CPF/CNPJ da contabilidade"), this));
    layout->addWidget(m_document);
    layout->addWidget(new QLabel(QStringLiteral("Nome fantasia da contabilidade"), this));
    layout->addWidget(m_tradeName);
    layout->addWidget(m_error);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    // 420 wide inside the margins; the fixed-size layout keeps it and grows the height.
    m_document->setMinimumWidth(420);
    // The width is fixed at 420 plus the layout's left and right margins. For example, margins of
    // 11 and 11 give 442.
    setFixedWidth(420 + layout->contentsMargins().left() + layout->contentsMargins().right());

    connect(m_document, &QLineEdit::returnPressed, m_tradeName, [this] { m_tradeName->setFocus(); });
    connect(m_tradeName, &QLineEdit::returnPressed, this, &AccountingIdentityDialog::submit);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &AccountingIdentityDialog::submit);
    keepEnterForAction(this);
    m_document->setFocus();
}

// On failure the dialog stays open with the error line shown. m_identity is set only on success,
// before accept() closes the dialog.
void AccountingIdentityDialog::submit() {
    const AccountingIdentityInput::Check result =
        AccountingIdentityInput::check(m_document->text(), m_tradeName->text());
    if (!result.identity) {
        m_error->setText(result.error);
        m_error->show();
        return;
    }
    m_identity = result.identity;
    accept();
}
