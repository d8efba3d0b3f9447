/*
 * Builds the "Usuarios do modulo antigo" form around a LegacyUsersDialogState. The saved logins,
 * or a note when there are none, sit on the left. The user and password fields, with a show/hide
 * button, sit on the right, and Cancelar, Remover and Validar e salvar sit below. Every edit and
 * click goes to the state, as a setter or as a submit or remove flow. The state's changed signal
 * triggers refresh, which rebuilds the list and resyncs the fields and buttons; its closeRequested
 * signal ends the dialog.
 */
#include "screens/legacy_systems_screen/access/legacy_users_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/owned_flow.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/material_icons.h"

LegacyUsersDialog::LegacyUsersDialog(LegacyUsersDialogState* state, QWidget* parent)
    : QDialog(parent), m_state(state) {
    setWindowTitle(QStringLiteral("Usuarios do modulo antigo"));
    setModal(true);
    setFixedWidth(kWidth);
    // The palette is read once here, for the list border and the note color.
    const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(this);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("legacyAccountList"));
    m_empty = new QLabel(QStringLiteral("Nenhum usuario salvo."), this);
    m_empty->setAlignment(Qt::AlignCenter);
    // The stack holds the empty-list note and the list; refresh shows whichever fits the state's
    // accounts.
    m_listStack = new QStackedWidget(this);
    m_listStack->addWidget(m_empty);
    m_listStack->addWidget(m_list);
    m_listStack->setFixedSize(270, 248);
    m_listStack->setStyleSheet(QStringLiteral("QStackedWidget { border: 1px solid %1; border-radius: 6px; }")
                                   .arg(palette.border.name()));
    // Each item carries its account id under Qt::UserRole, so a click selects by id rather than by
    // row.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (m_state)
            m_state->selectAccount(item->data(Qt::UserRole).toLongLong());
    });

    m_user = new QLineEdit(this);
    m_user->setPlaceholderText(QStringLiteral("Usuario/e-mail antigo"));
    m_password = new QLineEdit(this);
    m_password->setPlaceholderText(QStringLiteral("Senha do sistema antigo"));
    m_eye = new QToolButton(this);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->setContentsMargins(0, 0, 0, 0);
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_eye);
    auto* note = new QLabel(
        QStringLiteral("Esta senha libera a consulta do antigo modulo pradelso Tolvar para NF-e e NFC-e."),
        this);
    note->setWordWrap(true);
    note->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 11px; }").arg(palette.textMuted.name()));

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Usuario/e-mail antigo"), this));
    right->addWidget(m_user);
    right->addWidget(new QLabel(QStringLiteral("Senha do sistema antigo"), this));
    right->addLayout(passwordRow);
    right->addWidget(note);
    right->addStretch(1);

    auto* body = new QHBoxLayout;
    body->addWidget(m_listStack);
    body->addLayout(right, 1);

    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    ThemeStyle::setButtonVariant(m_cancel, ThemeStyle::ButtonVariant::Text);
    m_remove = new QPushButton(QStringLiteral("Remover"), this);
    ThemeStyle::setButtonVariant(m_remove, ThemeStyle::ButtonVariant::Outlined);
    m_submit = new QPushButton(QStringLiteral("Validar e salvar"), this);
    ThemeStyle::setButtonVariant(m_submit, ThemeStyle::ButtonVariant::Filled);
    for (QPushButton* button : {m_cancel, m_remove, m_submit})
        button->setAutoDefault(false);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    actions->addWidget(m_remove);
    actions->addWidget(m_submit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(actions);

    connect(m_user, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_state)
            m_state->setUser(text);
    });
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_state)
            m_state->setPassword(text);
    });
    // Return in the user field only moves focus to the password field; Return there submits.
    connect(m_user, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        // Pressing Return during a validation starts no new flow.
        if (m_state && !m_state->validating())
            run(m_state->submit());
    });
    connect(m_eye, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->togglePasswordHidden();
    });
    // Cancelar goes through the overridden reject, so the state is the one that closes the dialog.
    connect(m_cancel, &QPushButton::clicked, this, &LegacyUsersDialog::reject);
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (m_state)
            run(m_state->remove());
    });
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (m_state)
            run(m_state->submit());
    });
    if (m_state) {
        connect(m_state, &LegacyUsersDialogState::changed, this, &LegacyUsersDialog::refresh);
        // The close request ends the dialog with done, so reject and the state's cancel are not
        // called a second time.
        connect(m_state, &LegacyUsersDialogState::closeRequested, this, [this] { done(QDialog::Rejected); });
    }
    refresh();
    m_user->setFocus();
}

void LegacyUsersDialog::run(QCoro::Task<void> flow) {
    // The flow belongs to the dialog state, which outlives the dialog's own close.
    startOwnedFlow(m_state.data(), std::move(flow));
}

void LegacyUsersDialog::reject() {
    // The state's close request ends the dialog; a closed state leaves it to QDialog.
    if (m_state && m_state->isOpen())
        m_state->cancel();
    else
        QDialog::reject();
}

void LegacyUsersDialog::refresh() {
    if (!m_state)
        return;
    const LegacyUsersDialogState& state = *m_state;
    // The list is rebuilt from scratch on every change. The item whose id matches the state's
    // selection is made current.
    m_list->clear();
    for (const LegacyAccount& account : state.accounts()) {
        auto* item = new QListWidgetItem(
            MaterialIcons::icon(MaterialIcon::Person),
            QStringLiteral("%1\nID legado %2").arg(account.email).arg(account.legacyUserId), m_list);
        item->setData(Qt::UserRole, account.id);
        item->setToolTip(account.email);
        if (state.selectedAccountId() == account.id)
            m_list->setCurrentItem(item);
    }
    m_listStack->setCurrentWidget(state.accounts().isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
    // A field is set only when it differs from the state, so typing does not reset the cursor.
    // setText emits no textEdited, so nothing is sent back to the state.
    if (m_user->text() != state.user())
        m_user->setText(state.user());
    if (m_password->text() != state.password())
        m_password->setText(state.password());
    // The eye shows the action it performs: the Visibility icon and "Mostrar senha" while the
    // password is hidden.
    m_password->setEchoMode(state.passwordHidden() ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setIcon(
        MaterialIcons::icon(state.passwordHidden() ? MaterialIcon::Visibility : MaterialIcon::VisibilityOff));
    m_eye->setToolTip(state.passwordHidden() ? QStringLiteral("Mostrar senha")
                                             : QStringLiteral("Ocultar senha"));
    // Remover needs a selected login and no running validation. Validar e salvar is blocked only
    // by a validation.
    m_remove->setEnabled(state.selectedAccountId().has_value() && !state.validating());
    m_submit->setEnabled(!state.validating());
    m_submit->setText(state.validating() ? QStringLiteral("Validando...")
                                         : QStringLiteral("Validar e salvar"));
}
