/*
 * Opens a RemoteMessageDialog over the widget the callback gives when each message arrives, and
 * returns the reply as a result. A QPointer to the open dialog lets dismiss close it, and turns
 * null once the dialog is gone.
 */
#include "widgets/remote_message/remote_message_prompt.h"

#include "widgets/dialog_await.h"
#include "widgets/remote_message/remote_message_dialog.h"

RemoteMessagePrompt::RemoteMessagePrompt(DialogParent dialogParent, LinkOpener openLink)
    : m_dialogParent(std::move(dialogParent)), m_openLink(std::move(openLink)) {}

RemoteMessagePrompt::~RemoteMessagePrompt() = default;

RemoteMessageDialog* RemoteMessagePrompt::openDialog() const {
    return m_dialog.data();
}

QCoro::Task<Result<QString>> RemoteMessagePrompt::askReply(QString message, QString link) {
    QWidget* parent = m_dialogParent ? m_dialogParent() : nullptr;
    // When there is no widget to open over, a validation error is returned and no dialog is
    // opened.
    if (!parent)
        co_return fail(AppError::validation(QStringLiteral("Tela do Modulo pradelso indisponivel.")));
    auto* dialog = new RemoteMessageDialog(message, link, m_openLink, parent);
    m_dialog = dialog;
    // Nothing of this object is touched after the wait: it may be gone by then.
    const DialogAnswer<QString> answer = co_await runDialog<QString>(dialog, &RemoteMessageDialog::reply);
    // A dismissed or vanished dialog yields an empty reply.
    QString reply = answer.value.value_or(QString());
    co_return reply;
}

void RemoteMessagePrompt::dismiss() {
    if (m_dialog)
        m_dialog->dismiss();
}
