#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "monitor/pradelso_monitor_service/remote_message_ui.h"
#include "platform/link_launcher.h"

class QWidget;
class RemoteMessageDialog;

// The monitor's prompt as a RemoteMessageDialog over the widget that `dialogParent` gives at
// the time of the message. UI thread only.
class RemoteMessagePrompt : public QObject, public RemoteMessageUi {
    Q_OBJECT
public:
    // Gives the widget the dialog opens over; none when no screen is shown.
    using DialogParent = std::function<QWidget*()>;

    explicit RemoteMessagePrompt(DialogParent dialogParent, LinkOpener openLink = openLinkInBrowser);
    ~RemoteMessagePrompt() override;

    QCoro::Task<Result<QString>> askReply(QString message, QString link) override;
    void dismiss() override;

    // The dialog waiting for the operator, if any.
    RemoteMessageDialog* openDialog() const;

private:
    DialogParent m_dialogParent;
    LinkOpener m_openLink;
    QPointer<RemoteMessageDialog> m_dialog;
};
