/*
 * Builds the "Inutilizacao por faixa" form: model and environment boxes, series, the two number
 * fields, the justification and a hidden error line, with Cancel and OK below. Both boxes keep
 * their option codes as item data, and input() reads those codes back together with the text
 * fields. OK runs submit(), which hands input() to InvalidateRangeRequest::validate. A failure
 * shows its message and leaves the dialog open; a valid request is stored before the dialog is
 * accepted.
 */
#include "screens/notes_screen/numbering/invalidate_range_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "models/fiscal_codes.h"
#include "screens/notes_screen/document_operation_inputs.h"
#include "theme/theme_style.h"

namespace {

constexpr int kContentWidth = 560;

// Puts a caption above `field` in a margin-free box, in the palette's placeholder colour. Adding
// `field` to the box's layout reparents it into the box.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(label, box);
    caption->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(caption);
    column->addWidget(field);
    return box;
}

// The validator checks the whole text, so only digits can be typed. The pattern also accepts empty
// text, so an empty number is left for validate to report.
QLineEdit* numberField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    static const QRegularExpression digits(QStringLiteral("[0-9]*"));
    field->setValidator(new QRegularExpressionValidator(digits, field));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

// A value not found among the item data falls back to the first option. For example, a model code
// missing from the list gives index -1, which becomes 0, the first model offered.
void selectData(QComboBox* box, const QString& value) {
    const int index = box->findData(value);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

InvalidateRangeDialog::InvalidateRangeDialog(InvalidateRangeInput initial, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("invalidateRangeDialog"));
    setWindowTitle(QStringLiteral("Inutilizacao por faixa"));
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Inutilizacao por faixa"), this);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(18);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    column->addWidget(heading);

    auto* form = new QWidget(this);
    form->setFixedWidth(kContentWidth);
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);

    m_model = new QComboBox(form);
    m_model->setObjectName(QStringLiteral("modelBox"));
    // NFC-e first, as the form has always offered them.
    for (const auto& [code, label] : documentModels().options({DocumentModel::Nfce, DocumentModel::Nfe}))
        m_model->addItem(label, code);
    selectData(m_model, initial.model);
    m_environment = new QComboBox(form);
    m_environment->setObjectName(QStringLiteral("environmentBox"));
    for (const auto& [code, label] : fiscalEnvironments().options())
        m_environment->addItem(label, code);
    selectData(m_environment, initial.environment);
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    first->addWidget(labelled(QStringLiteral("Modelo"), m_model, form), 1);
    first->addWidget(labelled(QStringLiteral("Ambiente"), m_environment, form), 1);
    rows->addLayout(first);

    m_series = new QLineEdit(initial.series, form);
    m_series->setObjectName(QStringLiteral("seriesField"));
    m_from = numberField(form);
    m_from->setObjectName(QStringLiteral("fromField"));
    m_to = numberField(form);
    m_to->setObjectName(QStringLiteral("toField"));
    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    second->addWidget(labelled(QStringLiteral("Serie"), m_series, form), 1);
    second->addWidget(labelled(QStringLiteral("Numero inicial"), m_from, form), 1);
    second->addWidget(labelled(QStringLiteral("Numero final"), m_to, form), 1);
    rows->addLayout(second);

    m_reason = new QPlainTextEdit(form);
    m_reason->setObjectName(QStringLiteral("reasonField"));
    m_reason->setPlaceholderText(
        DocumentOperationInputs::reasonHint(InvalidateRangeRequest::kMinReasonLength));
    m_reason->setTabChangesFocus(true);
    // The box is at least three and at most five text lines tall, plus the frame and document
    // margin on both sides. For example, a 16 px line with a 1 px frame and a 4 px margin gives 58
    // to 90 px.
    const int line = m_reason->fontMetrics().lineSpacing();
    const int frame = 2 * (m_reason->frameWidth() + static_cast<int>(m_reason->document()->documentMargin()));
    m_reason->setMinimumHeight(3 * line + frame);
    m_reason->setMaximumHeight(5 * line + frame);
    rows->addWidget(labelled(QStringLiteral("Justificativa"), m_reason, form));

    m_error = new QLabel(form);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    // Plain text, so a validation message is never read as rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    ThemeStyle::setThemedStyleSheet(m_error, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("color: %1;").arg(errorTextColour(palette).name());
    });
    m_error->hide();
    rows->addWidget(m_error);
    column->addWidget(form);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Turning off auto-default stops Cancel from becoming the default button when it takes focus,
    // so Enter keeps running OK.
    cancel->setAutoDefault(false);
    ThemeStyle::setButtonVariant(cancel, ThemeStyle::ButtonVariant::Text);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    ThemeStyle::setButtonVariant(m_ok, ThemeStyle::ButtonVariant::Filled);
    m_ok->setDefault(true);
    // OK goes through submit, not accept, so the dialog closes only after the checks pass.
    connect(m_ok, &QPushButton::clicked, this, &InvalidateRangeDialog::submit);
    footer->addWidget(cancel);
    footer->addWidget(m_ok);
    column->addLayout(footer);
}

// The braces follow InvalidateRangeInput's field order: model, environment, series, first number,
// last number, reason.
InvalidateRangeInput InvalidateRangeDialog::input() const {
    return {m_model->currentData().toString(),
            m_environment->currentData().toString(),
            m_series->text(),
            m_from->text(),
            m_to->text(),
            m_reason->toPlainText()};
}

void InvalidateRangeDialog::submit() {
    tl::expected<InvalidateRangeRequest, QString> checked = InvalidateRangeRequest::validate(input());
    if (!checked) {
        m_errorText = checked.error();
        m_error->setText(m_errorText);
        m_error->show();
        return;
    }
    // Clears the message left by an earlier failed OK.
    m_errorText.clear();
    m_error->hide();
    // The request is stored before accept(), so a caller that reads request() after the dialog
    // closes finds it set.
    m_request = std::move(*checked);
    accept();
}

// The base handler runs first; focusing OK afterwards lets the prefilled values be confirmed with
// one key.
void InvalidateRangeDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_ok->setFocus();
}
