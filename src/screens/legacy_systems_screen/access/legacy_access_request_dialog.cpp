/*
 * Builds the "Pedir acesso a empresa antiga" form and mirrors a LegacyAccessRequestDialogState in
 * it. Edits and clicks go to the state, either as setters or as validate and submit flows. Each
 * changed signal from the state triggers refresh, which redraws the buttons, the result panel and
 * the reason fields from the state alone. The dialog holds no request data of its own. The state's
 * closeRequested signal is what ends it.
 */
#include "screens/legacy_systems_screen/access/legacy_access_request_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/owned_flow.h"
#include "theme/theme_style.h"
#include "widgets/material_icons.h"

namespace {

// Company fields come from the server and are shown in a rich-text label, so each is escaped
// before it is wrapped in HTML tags.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

}  // namespace

LegacyAccessRequestDialog::LegacyAccessRequestDialog(LegacyAccessRequestDialogState* state, QWidget* parent)
    : QDialog(parent), m_state(state) {
    setWindowTitle(QStringLiteral("Pedir acesso a empresa antiga"));
    setModal(true);
    setFixedWidth(kWidth);

    m_document = new QLineEdit(this);
    m_document->setPlaceholderText(QStringLiteral("CPF/CNPJ da empresa"));
    m_document->addAction(MaterialIcons::icon(MaterialIcon::Badge), QLineEdit::LeadingPosition);
    m_validate =
        new QPushButton(MaterialIcons::icon(MaterialIcon::FactCheck), QStringLiteral("Validar"), this);
    ThemeStyle::setButtonVariant(m_validate, ThemeStyle::ButtonVariant::Outlined);
    auto* documentRow = new QHBoxLayout;
    documentRow->addWidget(m_document, 1);
    documentRow->addWidget(m_validate);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("legacyAccessResult"));
    m_result = new QLabel(m_panel);
    m_result->setWordWrap(true);
    m_result->setTextFormat(Qt::RichText);
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->addWidget(m_result);

    m_reasonLabel = new QLabel(QStringLiteral("Motivo da solicitacao"), this);
    m_reason = new QPlainTextEdit(this);
    // The box is four text lines tall plus 16 px of frame; with a line spacing of 18 px it is 88
    // px.
    m_reason->setFixedHeight(m_reason->fontMetrics().lineSpacing() * 4 + 16);
    m_counter = new QLabel(this);
    m_counter->setAlignment(Qt::AlignRight);

    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    ThemeStyle::setButtonVariant(m_cancel, ThemeStyle::ButtonVariant::Text);
    m_submit = new QPushButton(MaterialIcons::icon(MaterialIcon::Send), QStringLiteral("Validar"), this);
    ThemeStyle::setButtonVariant(m_submit, ThemeStyle::ButtonVariant::Filled);
    // With auto-default off, no button becomes the dialog's default, so Return in the document
    // field starts one validation through returnPressed and is not also taken as a click on a
    // button.
    for (QPushButton* button : {m_validate, m_cancel, m_submit})
        button->setAutoDefault(false);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    actions->addWidget(m_submit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("CPF/CNPJ da empresa"), this));
    layout->addLayout(documentRow);
    layout->addWidget(m_panel);
    layout->addWidget(m_reasonLabel);
    layout->addWidget(m_reason);
    layout->addWidget(m_counter);
    layout->addLayout(actions);

    // textEdited fires only for user edits, never for setText, so the state is not fed back its
    // own values.
    connect(m_document, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_state)
            m_state->setDocument(text);
    });
    connect(m_document, &QLineEdit::returnPressed, this, [this] {
        if (m_state)
            run(m_state->validate());
    });
    // Setting the text again here emits textChanged a second time. That nested call sees exactly
    // kReasonLimit characters and does not truncate, so the recursion ends. Example: pasting 520
    // characters leaves 500, the counter reads 500/500 and the state receives those 500.
    connect(m_reason, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_reason->toPlainText();
        if (text.size() > kReasonLimit) {
            text.truncate(kReasonLimit);
            m_reason->setPlainText(text);
            m_reason->moveCursor(QTextCursor::End);
        }
        m_counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kReasonLimit));
        if (m_state)
            m_state->setReason(text);
    });
    connect(m_validate, &QPushButton::clicked, this, [this] {
        if (m_state)
            run(m_state->validate());
    });
    // Cancelar goes through the overridden reject, so the state decides whether the dialog may
    // close.
    connect(m_cancel, &QPushButton::clicked, this, &LegacyAccessRequestDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (m_state)
            run(m_state->submit());
    });
    if (m_state) {
        connect(m_state, &LegacyAccessRequestDialogState::changed, this, &LegacyAccessRequestDialog::refresh);
        // The close request ends the dialog with done, not reject, so the state is not asked to
        // cancel a second time.
        connect(m_state, &LegacyAccessRequestDialogState::closeRequested, this,
                [this] { done(QDialog::Rejected); });
    }
    // The counter starts at zero because textChanged has not fired yet for the empty field.
    m_counter->setText(QStringLiteral("0/%1").arg(kReasonLimit));
    refresh();
    m_document->setFocus();
}

void LegacyAccessRequestDialog::run(QCoro::Task<void> flow) {
    startOwnedFlow(m_state.data(), std::move(flow));
}

// While the state is open, closing is left to it: cancel closes the state and emits
// closeRequested, which calls done. During a send, cancel does nothing, so Escape leaves the
// dialog up. Only a closed or deleted state lets QDialog close the dialog directly.
void LegacyAccessRequestDialog::reject() {
    if (m_state && m_state->isOpen()) {
        m_state->cancel();
        return;
    }
    QDialog::reject();
}

// A deleted state leaves the widgets as they are.
void LegacyAccessRequestDialog::refresh() {
    if (!m_state)
        return;
    const LegacyAccessRequestDialogState& state = *m_state;
    // Validar and the submit button are disabled while either request runs. Cancelar is disabled
    // only while sending, because the state refuses to cancel then anyway.
    const bool busy = state.validating() || state.sending();
    m_validate->setText(state.validating() ? QStringLiteral("Validando...") : QStringLiteral("Validar"));
    m_validate->setEnabled(!busy);
    m_cancel->setEnabled(!state.sending());
    m_submit->setEnabled(!busy);
    // The submit button reads "Validar" until a check allows a request, so the same button first
    // validates and then sends. This replaces the text set in the constructor.
    m_submit->setText(state.submitLabel());
    const auto& result = state.result();
    m_panel->setVisible(result.has_value());
    // The reason box, its label and its counter show only when the last check allows a request. A
    // cleared result hides them again.
    const bool canAsk = result && result->canRequestAccess;
    m_reasonLabel->setVisible(canAsk);
    m_reason->setVisible(canAsk);
    m_counter->setVisible(canAsk);
    if (!result)
        return;
    // The headline is shown in bold, then the document and the place, one per line when present.
    // The server's message goes below in its own paragraph.
    QStringList lines;
    lines << QStringLiteral("<b>%1</b>").arg(escaped(result->headline()));
    if (!result->document.isEmpty())
        lines << escaped(result->document);
    if (!result->place().isEmpty())
        lines << escaped(result->place());
    QString html = lines.join(QStringLiteral("<br>"));
    if (!result->message.isEmpty())
        html += QStringLiteral("<p style='margin-top:6px'>%1</p>").arg(escaped(result->message));
    m_result->setText(html);
    const bool good = result->isGood();
    m_panel->setProperty("tone", good ? QStringLiteral("green") : QStringLiteral("amber"));
    // Light tints under the light theme's dark text, deep ones under the gray theme's light text.
    ThemeStyle::setThemedStyleSheet(m_panel, [good](const OvrinPradelsoPalette& palette) {
        // The callback builds the panel style from the palette it receives. A good result gets a
        // green fill and edge, any other result amber, and the label takes the palette's text
        // color.
        const bool dark = isDark(palette);
        const char* fill = good ? (dark ? "#143321" : "#e8f5e9") : (dark ? "#3a2c08" : "#fff8e1");
        const char* edge = good ? "#66bb6a" : "#ffb300";
        return QStringLiteral(
                   "#legacyAccessResult { background: %1; border: 1px solid %2; border-radius: 6px; }"
                   " #legacyAccessResult QLabel { color: %3; }")
            .arg(QLatin1String(fill), QLatin1String(edge), palette.text.name());
    });
}
