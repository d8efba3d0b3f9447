#pragma once

#include <QString>

#include <QCoroTask>

#include "platform/app_error.h"

// How the monitor puts a message relayed by the server before the operator. The service
// holds its UI through a shared pointer and keeps a copy across each wait, so a prompt in
// progress outlives a service destroyed meanwhile.
class RemoteMessageUi {
public:
    virtual ~RemoteMessageUi() = default;
    // Shows the message (with its link, when not empty) and waits for the operator: the
    // trimmed reply, empty when the prompt was dismissed or destroyed without one; a failure
    // when there is no screen to show it over.
    virtual QCoro::Task<Result<QString>> askReply(QString message, QString link) = 0;
    // Closes an open prompt without a reply; nothing when none is open.
    virtual void dismiss() = 0;
};
