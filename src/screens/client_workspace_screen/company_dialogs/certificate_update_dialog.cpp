/*
 * Runs the certificate replacement for one company. The constructor builds the form and copies
 * each input into m_state. refresh is the one place that turns m_state into widget text, echo mode
 * and enabled state. pickFile reads the chosen file on the worker pool. submit validates, asks for
 * confirmation and sends the update, then ends the dialog with the returned record or shows the
 * error and enables the form again. After every await it checks the QPointer and m_ended, so a
 * dialog destroyed or ended meanwhile does nothing more.
 */
#include "screens/client_workspace_screen/company_dialogs/certificate_update_dialog.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "platform/owned_flow.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "theme/theme_style.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_enter_key.h"
#include "widgets/dialog_field/dialog_field.h"
#include "widgets/material_icons.h"

namespace {

constexpr int kContentWidth = 560;

// Fits text into the content column minus a 24 px margin, cutting the end with an ellipsis; for
// example, a name wider than 536 px is shortened, and the label's tooltip keeps it whole.
QString elided(const QWidget* widget, const QString& text) {
    return widget->fontMetrics().elidedText(text, Qt::ElideRight, kContentWidth - 24);
}

}  // namespace

CertificateUpdateDialog::CertificateUpdateDialog(PradelsoApiClient& client, PradelsoCompany company,
                                                 QWidget* parent)
    : QDialog(parent), m_client(client) {
    // The company record lives only in m_state, where submit reads its id for the request and its
    // name for the confirmation question.
    m_state.company = std::move(company);
    setWindowTitle(QStringLiteral("Atualizar certificado do cliente"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    // The dialog grows with the error line instead of squeezing the wrapped note under it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* title = new QLabel(QStringLiteral("Atualizar certificado do cliente"), this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont = ThemeStyle::enlarged(titleFont, 1.25);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto* content = new QWidget(this);
    content->setFixedWidth(kContentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setAlignment(Qt::AlignLeft);
    layout->addWidget(content);

    m_companyName = new QLabel(content);
    // Plain text, so a company name that contains markup is shown literally.
    m_companyName->setTextFormat(Qt::PlainText);
    QFont nameFont = m_companyName->font();
    nameFont.setWeight(QFont::DemiBold);
    m_companyName->setFont(nameFont);
    m_companyName->setText(elided(m_companyName, m_state.company.name));
    m_companyName->setToolTip(m_state.company.name);
    column->addWidget(m_companyName);

    auto* note = new QLabel(
        QStringLiteral(
            "Use um certificado A1 em formato PFX/P12 com chave privada. Se o servidor nao reconhecer o "
            "arquivo, exporte novamente pelo Windows em Opcoes da Internet, Conteudo, Certificados, "
            "marcando a chave privada."),
        content);
    note->setWordWrap(true);
    column->addWidget(note);

    m_fileButton = new QPushButton(MaterialIcons::icon(MaterialIcon::FolderOpen), QString(), content);
    ThemeStyle::setButtonVariant(m_fileButton, ThemeStyle::ButtonVariant::Outlined);
    m_fileButton->setMaximumWidth(kContentWidth);
    column->addWidget(m_fileButton, 0, Qt::AlignLeft);

    column->addWidget(new QLabel(QStringLiteral("Senha do certificado"), content));
    m_password = new QLineEdit(content);
    m_reveal =
        m_password->addAction(MaterialIcons::icon(MaterialIcon::Visibility), QLineEdit::TrailingPosition);
    column->addWidget(m_password);
    column->addWidget(new QLabel(QStringLiteral("Confirmar senha"), content));
    m_confirmation = new QLineEdit(content);
    column->addWidget(m_confirmation);

    m_error = new QLabel(content);
    // Also plain text; it shows m_state.error, and refresh hides the label whenever that is empty.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    ThemeStyle::setThemedStyleSheet(m_error, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral("color: %1;").arg(errorTextColour(p).name());
    });
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    ThemeStyle::setButtonVariant(m_cancel, ThemeStyle::ButtonVariant::Text);
    m_save = new QPushButton(MaterialIcons::icon(MaterialIcon::VerifiedUser, QColor(Qt::white)),
                             QStringLiteral("Salvar certificado"), this);
    ThemeStyle::setButtonVariant(m_save, ThemeStyle::ButtonVariant::Filled);
    m_saveBusy = new BusyIcon(m_save, this);
    // No button is default or auto-default, so Enter in a field never presses Save or Cancel
    // directly; the returnPressed connections below decide what Enter does.
    for (QPushButton* button : {m_cancel, m_save}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(m_fileButton, &QPushButton::clicked, this, [this] { startOwnedFlow(this, pickFile()); });
    // Every edit is mirrored into m_state; submit and submitProblem read only m_state, never the
    // widgets.
    connect(m_password, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state.password = text; });
    connect(m_confirmation, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state.confirmation = text; });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    // Enter in the confirmation field runs the same submit as the Save button, so validation and
    // the confirmation question still apply.
    connect(m_confirmation, &QLineEdit::returnPressed, this, [this] { startOwnedFlow(this, submit()); });
    connect(m_reveal, &QAction::triggered, this, [this] {
        m_state.hidePasswords = !m_state.hidePasswords;
        refresh();
    });
    // Cancel goes through the overridden reject, which ignores it while saving.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { startOwnedFlow(this, submit()); });
    refresh();
    // Enter belongs to the two password fields (next field, then submit).
    keepEnterForAction(this);
    m_password->setFocus();
}

// Also covers a dialog destroyed without ever reaching done, so the passwords and bytes do not
// outlive it.
CertificateUpdateDialog::~CertificateUpdateDialog() {
    releaseSecrets();
}

// Each state change is followed by a call here. While m_state.saving is true, all inputs, both
// buttons and the reveal action are disabled and Save reads Salvando..., so no second pick or
// submit can start mid-request.
void CertificateUpdateDialog::refresh() {
    const bool saving = m_state.saving;
    m_fileButton->setText(m_state.filePath.isEmpty()
                              ? QStringLiteral("Selecionar PFX/P12")
                              : elided(m_fileButton, QFileInfo(m_state.filePath).fileName()));
    const QLineEdit::EchoMode echo = m_state.hidePasswords ? QLineEdit::Password : QLineEdit::Normal;
    m_password->setEchoMode(echo);
    m_confirmation->setEchoMode(echo);
    m_reveal->setIcon(
        MaterialIcons::icon(m_state.hidePasswords ? MaterialIcon::Visibility : MaterialIcon::VisibilityOff));
    m_reveal->setToolTip(m_state.hidePasswords ? QStringLiteral("Mostrar senha")
                                               : QStringLiteral("Ocultar senha"));
    m_error->setText(m_state.error);
    m_error->setVisible(!m_state.error.isEmpty());
    for (QWidget* widget : {static_cast<QWidget*>(m_fileButton), static_cast<QWidget*>(m_password),
                            static_cast<QWidget*>(m_confirmation), static_cast<QWidget*>(m_cancel),
                            static_cast<QWidget*>(m_save)}) {
        widget->setEnabled(!saving);
    }
    m_reveal->setEnabled(!saving);
    m_save->setText(saving ? QStringLiteral("Salvando...") : QStringLiteral("Salvar certificado"));
    m_saveBusy->setBusy(saving);
}

void CertificateUpdateDialog::releaseSecrets() {
    // release also squeezes the byte array, so its buffer is freed rather than only emptied.
    m_state.release();
    // The fields' own buffers hold the passwords too.
    if (m_password)
        m_password->clear();
    if (m_confirmation)
        m_confirmation->clear();
}

void CertificateUpdateDialog::done(int result) {
    // m_ended is set first so that a pickFile or submit resumed after this point sees it and
    // returns without touching the state. Every ending passes here: Accepted from submit, and
    // reject from Cancel, Escape or the window's close button.
    m_ended = true;
    releaseSecrets();
    QDialog::done(result);
}

void CertificateUpdateDialog::reject() {
    // QDialog sends Escape and window close through reject as well, so this one check keeps the
    // dialog open for all of them while a request is in flight.
    if (m_state.saving)
        return;
    QDialog::reject();
}

QCoro::Task<void> CertificateUpdateDialog::pickFile() {
    // Guards against the dialog being deleted during either await below; m_ended separately
    // catches a dialog that has ended but still exists.
    QPointer<CertificateUpdateDialog> self(this);
    // Without a file dialog plugin no file can be picked, so the user sees the unreadable file
    // message.
    if (!PlatformPlugins::fileDialogs()) {
        m_state.error = QString::fromLatin1(CertificateUpdateState::kUnreadableFile);
        refresh();
        co_return;
    }
    const QList<FileTypeFilter> filters = {
        {QStringLiteral("Certificado A1"), {QStringLiteral("pfx"), QStringLiteral("p12")}}};
    const std::optional<QString> path =
        co_await awaitOpenFile(this, QStringLiteral("Selecionar PFX/P12"), filters);
    // No path leaves the current selection as it was.
    if (!self || m_ended || !path)
        co_return;

    const QString file = *path;
    // The future is a local: GCC 12 destroys a lambda temporary inside co_await twice.
    QFuture<CertificateFile> reading =
        QtConcurrent::run(workerPool(), [file] { return readCertificateFile(file); });
    CertificateFile read = co_await reading;
    if (!self || m_ended)
        co_return;
    // A failed read (open error, over the 1 MiB default, or a read error) sets only the error, and
    // a file picked earlier keeps its path and bytes. For example, picking a 2 MB file after a
    // good one keeps the good one and shows the message.
    if (!read.ok) {
        m_state.error = QString::fromLatin1(CertificateUpdateState::kUnreadableFile);
    } else {
        m_state.filePath = file;
        m_state.bytes = std::move(read.bytes);
        m_state.error.clear();
    }
    refresh();
}

QCoro::Task<void> CertificateUpdateDialog::submit() {
    // A second Save or Enter while the request is in flight is ignored.
    if (m_state.saving)
        co_return;
    QPointer<CertificateUpdateDialog> self(this);
    // The checks run in the order file, password, match. With password abc and confirmation abd,
    // the first two pass, the mismatch message is shown and nothing is sent.
    if (const std::optional<QString> problem = m_state.submitProblem()) {
        m_state.error = *problem;
        refresh();
        co_return;
    }
    const QList<AppMessageAction<bool>> actions = {
        {QStringLiteral("Cancelar"), false, false, true},
        {QStringLiteral("Salvar certificado"), true, true, false},
    };
    const QString question = QStringLiteral(
                                 "Confirma a troca do certificado A1 de %1? As proximas emissoes, "
                                 "inutilizacoes e consultas fiscais usarao este certificado.")
                                 .arg(m_state.company.name);
    const std::optional<bool> confirmed = co_await showAppMessage<bool>(
        this, AppMessageKind::Question, question, QStringLiteral("Atualizar certificado"), actions);
    // Only a true answer goes on; the Cancelar choice, or no answer at all, stops here and leaves
    // the form as it was.
    if (!self || m_ended || confirmed != true)
        co_return;

    // saving is set only after the question has been answered; from here refresh disables the
    // form.
    m_state.saving = true;
    m_state.error.clear();
    refresh();
    // Only the file's own name is sent as the certificate name, along with both passwords and the
    // raw bytes.
    const Result<PradelsoCompany> updated = co_await m_client.updateCompanyCertificate(
        m_state.company.id, m_state.certificateName(), m_state.password, m_state.confirmation, m_state.bytes);
    if (!self || m_ended)
        co_return;
    if (updated) {
        // m_updated is stored before done, so updatedCompany returns the server's record once the
        // dialog has ended; done then clears the secrets.
        m_updated = *updated;
        done(QDialog::Accepted);
        co_return;
    }
    // saving stays true while the error is shown, so the form stays disabled and the dialog cannot
    // be closed until the message is answered.
    co_await showAppError(this, updated.error());
    if (!self || m_ended)
        co_return;
    // The file and passwords are kept after a failure, so the user can correct one thing and save
    // again.
    m_state.saving = false;
    refresh();
}
