#pragma once

#include <QDialog>

#include "platform/link_launcher.h"

class QLabel;
class WrappedTextLabel;
class QPlainTextEdit;
class QPushButton;

// The operator's dialog for a message relayed by the server. It has no close or cancel
// button and ignores Escape and clicks outside: it ends with a reply, or when the
// application dismisses it (logout), with none.
class RemoteMessageDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxReplyLength = 500;

    RemoteMessageDialog(const QString& message, const QString& link, LinkOpener openLink, QWidget* parent);

    // The reply, trimmed; empty unless the operator sent one.
    QString reply() const { return m_reply; }
    // Closes the dialog without a reply.
    void dismiss();

    QPlainTextEdit* replyField() const { return m_replyField; }
    QPushButton* sendButton() const { return m_sendButton; }
    QPushButton* openLinkButton() const { return m_openLinkButton; }
    QString linkStatus() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onReplyChanged();
    void submit();
    void openLink();
    void growForLinkStatus();

    QString m_link;
    LinkOpener m_openLink;
    QString m_reply;
    bool m_closing = false;
    QPlainTextEdit* m_replyField = nullptr;
    QLabel* m_counter = nullptr;
    WrappedTextLabel* m_linkStatus = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_openLinkButton = nullptr;
};
