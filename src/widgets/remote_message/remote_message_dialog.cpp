/*
 * Shows a modal server message with a capped reply field and an optional link button, and closes
 * only by sending or by being dismissed. onReplyChanged keeps the reply within kMaxReplyLength and
 * enables sending. submit and dismiss set m_closing before accept or reject; closeEvent,
 * keyPressEvent and the reply field's event filter block other ways out, and the filter makes
 * Enter send. Opening the link shows a status line and grows the dialog to fit it.
 */
#include "widgets/remote_message/remote_message_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/text_rules.h"
#include "theme/theme_style.h"
#include "widgets/dialog_fit/dialog_fit.h"
#include "widgets/wrapped_text_label.h"

// These flags ask for a title bar without the close and other title-bar buttons.
RemoteMessageDialog::RemoteMessageDialog(const QString& message, const QString& link, LinkOpener openLink,
                                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_link(link),
      m_openLink(std::move(openLink)) {
    setWindowTitle(QStringLiteral("Mensagem da Ovrin"));
    setModal(true);
    // The width is fixed, so growForLinkStatus only ever adds height.
    setFixedWidth(520);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Mensagem da Ovrin"), this);
    QFont titleFont = ThemeStyle::enlarged(title->font(), 1.2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("remoteMessageText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(text);

    if (!link.isEmpty()) {
        // The browser opens in a window of its own.
        const QIcon openInNewWindow = QIcon::fromTheme(
            QStringLiteral("window-new"), style()->standardIcon(QStyle::SP_TitleBarNormalButton));
        m_openLinkButton = new QPushButton(openInNewWindow, QStringLiteral("Abrir link"), this);
        // Not auto-default, so Enter never presses this button; in the reply field Enter goes
        // through eventFilter instead.
        m_openLinkButton->setAutoDefault(false);
        connect(m_openLinkButton, &QPushButton::clicked, this, &RemoteMessageDialog::openLink);
        auto* row = new QHBoxLayout;
        row->addWidget(m_openLinkButton);
        row->addStretch();
        layout->addLayout(row);
        // The address can be read whole, and copied, where no program opens it.
        m_linkStatus = new WrappedTextLabel(0, this);
        m_linkStatus->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_linkStatus->setVisible(false);
        layout->addWidget(m_linkStatus);
    }

    layout->addWidget(new QLabel(QStringLiteral("Resposta"), this));
    m_replyField = new QPlainTextEdit(this);
    const int line = m_replyField->fontMetrics().lineSpacing();
    // Two to four lines tall, plus 12 px; a longer reply scrolls inside the field.
    m_replyField->setMinimumHeight(line * 2 + 12);
    m_replyField->setMaximumHeight(line * 4 + 12);
    m_replyField->installEventFilter(this);
    connect(m_replyField, &QPlainTextEdit::textChanged, this, &RemoteMessageDialog::onReplyChanged);
    layout->addWidget(m_replyField);
    m_counter = new QLabel(QStringLiteral("0/%1").arg(kMaxReplyLength), this);
    m_counter->setAlignment(Qt::AlignRight);
    layout->addWidget(m_counter);

    m_sendButton = new QPushButton(QStringLiteral("Enviar resposta"), this);
    m_sendButton->setEnabled(false);
    m_sendButton->setAutoDefault(false);
    connect(m_sendButton, &QPushButton::clicked, this, &RemoteMessageDialog::submit);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(m_sendButton);
    layout->addLayout(actions);

    m_replyField->setFocus();
}

QString RemoteMessageDialog::linkStatus() const {
    return m_linkStatus ? m_linkStatus->fullText() : QString();
}

void RemoteMessageDialog::onReplyChanged() {
    QString text = m_replyField->toPlainText();
    if (text.size() > kMaxReplyLength) {
        // The field stops at the limit, as if the rest had not been typed.
        const QSignalBlocker blocker(m_replyField);
        text.truncate(kMaxReplyLength);
        m_replyField->setPlainText(text);
        QTextCursor cursor = m_replyField->textCursor();
        cursor.movePosition(QTextCursor::End);
        m_replyField->setTextCursor(cursor);
    }
    m_counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kMaxReplyLength));
    // "   " counts 3 toward the limit but leaves sending disabled, since only the trimmed text is
    // tested.
    m_sendButton->setEnabled(!trimText(text).isEmpty());
}

void RemoteMessageDialog::submit() {
    // Checked again because Enter in the field calls submit whatever the button's state.
    const QString reply = trimText(m_replyField->toPlainText());
    if (reply.isEmpty())
        return;
    m_reply = reply;
    // Marks this close as wanted; closeEvent lets close events through only once m_closing is set.
    m_closing = true;
    accept();
}

void RemoteMessageDialog::dismiss() {
    m_reply.clear();
    m_closing = true;
    reject();
}

void RemoteMessageDialog::openLink() {
    // The status first reads "Abrindo link..." and is then replaced by a problem text or the
    // success text.
    m_linkStatus->setVisible(true);
    m_linkStatus->setFullText(QStringLiteral("Abrindo link..."));
    std::optional<QString> problem;
    if (m_link.isEmpty()) {
        problem = QStringLiteral("Link invalido.");
    } else if (m_openLink && m_openLink(m_link)) {
        // The launcher's own error text (Qt's English, or the system's "execv: ...") never
        // reaches the user.
        problem = noProgramOpenedLinkText(m_link);
    }
    m_linkStatus->setFullText(problem.value_or(QStringLiteral("Link aberto no navegador.")));
    growForLinkStatus();
}

void RemoteMessageDialog::growForLinkStatus() {
    // The status takes lines the dialog did not have: it grows for them, rather than squeezing
    // them (the last line lost its descenders) and the reply field.
    QLayout* box = layout();
    // activate recomputes the layout with the new status text before its height is asked for at
    // the current width.
    box->activate();
    const int needed = box->totalHeightForWidth(width());
    if (needed <= height())
        return;
    resize(width(), needed);
    // Still inside the screen, where it stands unless it must move.
    DialogFit::fit(this);
}

void RemoteMessageDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Ignored and not passed to QDialog, whose Escape handling would reject the dialog.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RemoteMessageDialog::closeEvent(QCloseEvent* event) {
    if (!m_closing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool RemoteMessageDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_replyField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return or Enter without Shift sends and is consumed, so no line break is typed;
        // Shift+Enter falls through to the field.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            submit();  // a blank reply does nothing
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
