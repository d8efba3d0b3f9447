#pragma once

#include <QString>

#include "platform/app_error.h"

// Our Portuguese text for a network failure or time-out, chosen by Qt's error code: Qt's own
// texts ("Host x not found", "SSL handshake failed") are English. Other errors give their
// message unchanged.
QString networkFailureText(const AppError& error);
