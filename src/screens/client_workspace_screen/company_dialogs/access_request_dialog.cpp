/*
 * Runs a modal dialog that sends a company access request for a CPF/CNPJ with an optional message.
 * The send button starts submit() as a flow owned by the dialog: it validates and normalises the
 * document, disables the form during the API call, then reads the reply's status. A
 * company_not_found status asks whether to open the registration and, on that choice, stores the
 * document and closes with kHandOver; any other successful reply stores the message and accepts;
 * an error is shown and the form re-enabled. After each await, submit stops when a QPointer finds
 * the dialog deleted or m_ended finds it closed.
 */
#include "screens/client_workspace_screen/company_dialogs/access_request_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "document_validators/document_validators.h"
#include "models/json_conversions.h"
#include "platform/owned_flow.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/client_workspace_screen/company_dialogs/company_registration_state.h"
#include "theme/theme_style.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_enter_key.h"
#include "widgets/dialog_field/input_filters.h"

AccessRequestDialog::AccessRequestDialog(PradelsoApiClient& client, const QString& initialDocument,
                                         QWidget* parent)
    : QDialog(parent), m_client(client) {
    setWindowTitle(QStringLiteral("Pedir acesso ao cliente"));
    setModal(true);
    setFixedWidth(430 + 2 * 12);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* title = new QLabel(QStringLiteral("Pedir acesso ao cliente"), this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont = ThemeStyle::enlarged(titleFont, 1.25);
    title->setFont(titleFont);
    layout->addWidget(title);

    layout->addWidget(new QLabel(QStringLiteral("CPF/CNPJ da empresa"), this));
    m_document = new QLineEdit(this);
    m_document->setPlaceholderText(QStringLiteral("CNPJ pode conter letras"));
    m_document->setValidator(new InputFilterValidator(InputFilterRule::upperAlphanumeric(14), m_document));
    // The text arrives unchanged (from the registration it is already normalised); the
    // filter applies to what is typed.
    m_document->setText(initialDocument);
    layout->addWidget(m_document);

    layout->addWidget(new QLabel(QStringLiteral("Mensagem opcional"), this));
    m_message = new QPlainTextEdit(this);
    m_message->setTabChangesFocus(true);
    const int lineHeight = m_message->fontMetrics().lineSpacing();
    // Three text lines plus the document margin above and below plus 4; example: a line spacing of
    // 16 and a margin of 4 give 48 + 8 + 4 = 60.
    m_message->setFixedHeight(3 * lineHeight + 2 * static_cast<int>(m_message->document()->documentMargin()) +
                              4);
    layout->addWidget(m_message);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    ThemeStyle::setButtonVariant(m_cancel, ThemeStyle::ButtonVariant::Text);
    m_send = new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Enviar pedido"),
                             this);
    ThemeStyle::setButtonVariant(m_send, ThemeStyle::ButtonVariant::Filled);
    // Neither button is default or auto-default, so Enter presses neither on its own.
    for (QPushButton* button : {m_cancel, m_send}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_send, &QPushButton::clicked, this, [this] { startOwnedFlow(this, submit()); });
    keepEnterForAction(this);
    m_document->setFocus();
}

void AccessRequestDialog::done(int result) {
    // Set before the base call so that submit, resuming after an await, sees the dialog has ended
    // even while the object still exists.
    m_ended = true;
    QDialog::done(result);
}

void AccessRequestDialog::setSending(bool on) {
    m_sending = on;
    m_document->setEnabled(!on);
    m_message->setEnabled(!on);
    // Cancel is disabled too, so the button cannot close the dialog during the request.
    m_cancel->setEnabled(!on);
    m_send->setEnabled(!on);
    m_send->setText(on ? QStringLiteral("Enviando...") : QStringLiteral("Enviar pedido"));
}

QCoro::Task<void> AccessRequestDialog::submit() {
    if (m_sending)
        co_return;
    // The pointer detects deletion during an await; m_ended detects a close.
    QPointer<AccessRequestDialog> self(this);
    // Validation runs on the normalised text, which replaces the field's text only when valid.
    const QString document = DocumentValidators::normalizeCpfCnpj(m_document->text());
    if (!DocumentValidators::isValidCpfOrCnpj(document)) {
        co_await showAppMessage(this, AppMessageKind::Warning,
                                QString::fromLatin1(CompanyRegistrationState::kInvalidDocument),
                                QStringLiteral("Documento"));
        co_return;
    }
    m_document->setText(document);
    setSending(true);

    const Result<JsonValue> reply =
        co_await m_client.requestCompanyAccess(document, m_message->toPlainText());
    if (!self || m_ended)
        co_return;
    if (!reply) {
        co_await showAppError(this, reply.error());
        // The form is re-enabled for another try only if the dialog is still open after the
        // message.
        if (self && !m_ended)
            setSending(false);
        co_return;
    }

    const QString status = asText((*reply)["status"]);
    const QString message = asText((*reply)["message"]);
    // This status is an answer, not an error: the user may hand the document over to the
    // registration.
    if (status == QLatin1String("company_not_found")) {
        const QList<AppMessageAction<QString>> actions = {
            {QStringLiteral("Cancelar"), QStringLiteral("cancelar"), false, true},
            {QStringLiteral("Cadastrar empresa"), QStringLiteral("cadastrar"), true, false},
        };
        const QString text =
            message.isEmpty() ? QStringLiteral("Empresa nao cadastrada. Deseja abrir o cadastro de empresa?")
                              : message;
        const std::optional<QString> choice = co_await showAppMessage<QString>(
            this, AppMessageKind::Question, text, QStringLiteral("Empresa nao cadastrada"), actions);
        if (!self || m_ended)
            co_return;
        // Re-enabled whatever the choice; only the registration choice closes the dialog, carrying
        // the document in m_registrationDocument.
        setSending(false);
        if (choice == QStringLiteral("cadastrar")) {
            m_registrationDocument = document;
            done(kHandOver);
        }
        co_return;
    }

    // The server's message, when present, replaces the default text.
    m_successMessage = message.isEmpty()
                           ? QStringLiteral(
                                 "Pedido enviado. O cliente precisa liberar o acesso na retaguarda, "
                                 "em www.ovrinpradelso.com.br.")
                           : message;
    done(QDialog::Accepted);
}
