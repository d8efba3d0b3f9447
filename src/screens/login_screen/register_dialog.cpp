/*
 * Builds the registration dialog: a fixed-width card with six labelled fields and two buttons,
 * centred over a grabbed, dimmed image of the parent window. The create button and Enter in the
 * confirmation field both start submit(). submit() validates locally, locks the form through
 * setCreating, awaits the server, and then either accepts with the created e-mail and server
 * message or shows the error and unlocks. A press outside the card rejects the dialog at any time,
 * and submit detects this after its wait.
 */
#include "screens/login_screen/register_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "document_validators/document_validators.h"
#include "platform/owned_flow.h"
#include "platform/text_rules.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/login_screen/no_paste_line_edit.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/ovrin_pradelso_theme.h"
#include "theme/theme_style.h"
#include "widgets/app_message_dialog/app_message.h"

// Checks run in the order name, CPF, e-mail, password length, then match, and only the first
// failure is returned; WhatsApp is not checked. For example, an empty name with a bad CPF gives
// only the name message.
std::optional<QString> validateRegistration(const RegistrationForm& form) {
    if (trimText(form.name).isEmpty())
        return QStringLiteral("Informe o nome completo.");
    if (!DocumentValidators::isValidCpf(form.cpf))
        return QStringLiteral("Informe um CPF valido.");
    if (!DocumentValidators::isValidEmail(form.email))
        return QStringLiteral("Informe um e-mail valido.");
    const QString password = trimText(form.password);
    // Length is counted after trimming, so "  abc1234 " is 7 characters and fails.
    if (password.size() < 8)
        return QStringLiteral("A senha deve ter pelo menos 8 caracteres.");
    if (password != trimText(form.confirmation))
        return QStringLiteral("A senha e a confirmacao precisam ser iguais.");
    return std::nullopt;
}

namespace {

constexpr int kCardWidth = 440;

// Indexed by RegisterDialog::Field, so the order must match the enum.
const char* const kLabels[RegisterDialog::FieldCount] = {"Nome",     "CPF",   "E-mail",
                                                         "WhatsApp", "Senha", "Confirmar senha"};

QString createLabel(bool creating) {
    return creating ? QStringLiteral("Criando...") : QStringLiteral("Criar cadastro");
}

}  // namespace

RegisterDialog::RegisterDialog(PradelsoApiClient& client, std::function<QString()> apiUrl, QWidget* parent)
    : QDialog(parent), m_client(client), m_apiUrl(std::move(apiUrl)) {
    setWindowTitle(QStringLiteral("Criar cadastro"));
    setModal(true);
    // Without a parent the dialog stays an ordinary framed window, and the backdrop and
    // outside-click handling are skipped.
    if (parent) {
        // Covers the parent window: the dimmed area around the card is "outside".
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    }

    m_card = new QFrame(this);
    ThemeStyle::markCard(m_card);
    m_card->setFixedWidth(kCardWidth);
    m_card->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(6);

    auto* heading = new QLabel(QStringLiteral("Criar cadastro"), m_card);
    heading->setFont(OvrinPradelsoTheme::font(20));
    column->addWidget(heading);
    column->addSpacing(8);

    for (int i = 0; i < FieldCount; ++i) {
        // Only the two password fields use NoPasteLineEdit, which undoes any edit that adds 2 or
        // more characters at once.
        const bool secret = i == Password || i == Confirmation;
        QLineEdit* field = secret ? new NoPasteLineEdit(m_card) : new QLineEdit(m_card);
        auto* label = new QLabel(QString::fromLatin1(kLabels[i]), m_card);
        label->setBuddy(field);
        field->setAccessibleName(label->text());
        // Lets eventFilter intercept Enter in every field.
        field->installEventFilter(this);
        column->addWidget(label);
        column->addWidget(field);
        if (i + 1 < FieldCount)
            column->addSpacing(4);
        m_fields[i] = field;
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), m_card);
    ThemeStyle::setButtonVariant(m_cancel, ThemeStyle::ButtonVariant::Text);
    m_create = new QPushButton(createLabel(false), m_card);
    ThemeStyle::setButtonVariant(m_create, ThemeStyle::ButtonVariant::Filled);
    // Enter on a focused button presses it; Enter in the fields is handled in eventFilter.
    m_cancel->setAutoDefault(true);
    m_create->setAutoDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);
    column->addSpacing(12);
    column->addLayout(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(m_card);
    centred->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(1);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, [this] { startOwnedFlow(this, submit()); });
}

RegistrationForm RegisterDialog::form() const {
    return {m_fields[Name]->text(),     m_fields[Cpf]->text(),      m_fields[Email]->text(),
            m_fields[Whatsapp]->text(), m_fields[Password]->text(), m_fields[Confirmation]->text()};
}

// Locks every field and both buttons while a request runs. m_creating also makes submit() and
// Enter do nothing.
void RegisterDialog::setCreating(bool creating) {
    m_creating = creating;
    for (QLineEdit* field : m_fields)
        field->setEnabled(!creating);
    m_cancel->setEnabled(!creating);
    m_create->setEnabled(!creating);
    m_create->setText(createLabel(creating));
}

QCoro::Task<void> RegisterDialog::submit() {
    if (m_creating)
        co_return;
    const RegistrationForm typed = form();
    // Taken before the first wait, because the dialog may be destroyed while a message or the
    // request is pending.
    QPointer<RegisterDialog> self(this);
    if (const std::optional<QString> problem = validateRegistration(typed)) {
        co_await showAppMessage(this, AppMessageKind::Warning, *problem,
                                QStringLiteral("Cadastro de pradelso"));
        co_return;
    }
    setCreating(true);
    PradelsoApiClient& client = m_client;
    // Every value is sent trimmed, including the confirmation. The server address is read through
    // m_apiUrl now, at send time.
    auto created = co_await client.registerPradelso(m_apiUrl(), trimText(typed.cpf), trimText(typed.email),
                                                    trimText(typed.name), trimText(typed.password),
                                                    trimText(typed.confirmation), trimText(typed.whatsapp));
    // Closed meanwhile (a click outside): the account may exist, but nothing is shown.
    if (!self || !isVisible())
        co_return;
    // The trimmed e-mail and the server message are stored before accept(), so a reader of the
    // Accepted result finds them set.
    if (created) {
        m_createdEmail = trimText(typed.email);
        m_serverMessage = *created;
        accept();
        co_return;
    }
    // The error message is awaited, so the guard is checked again before unlocking: the dialog may
    // be gone by then.
    co_await showAppError(this, created.error());
    if (self)
        setCreating(false);
}

bool RegisterDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Only "Confirmar senha" submits; Enter elsewhere must not reach the dialog's
            // default button either.
            if (watched == m_fields[Confirmation] && !m_creating)
                startOwnedFlow(this, submit());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void RegisterDialog::showEvent(QShowEvent* event) {
    if (parentWidget()) {
        QWidget* window = parentWidget()->window();
        // The parent window is grabbed once per show, so the backdrop is a still image. The dialog
        // takes the window's geometry to cover it exactly.
        m_backdrop = window->grab();
        setGeometry(window->geometry());
    }
    QDialog::showEvent(event);
    // Focus returns to the name field each time the dialog is shown.
    m_fields[Name]->setFocus();
}

void RegisterDialog::paintEvent(QPaintEvent* event) {
    if (!m_backdrop.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(rect(), m_backdrop);
        // An alpha of 138 out of 255 covers the backdrop with black at about 54% opacity.
        painter.fillRect(rect(), QColor(0, 0, 0, 138));
        return;
    }
    QDialog::paintEvent(event);
}

void RegisterDialog::mousePressEvent(QMouseEvent* event) {
    // A press outside the card rejects only when there is a parent, since that is when the dimmed
    // area exists. m_creating is not checked, so this also works during a request.
    if (parentWidget() && !m_card->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}
