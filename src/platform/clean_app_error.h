#pragma once

#include <QString>

#include "platform/app_error.h"
#include "platform/network_failure_text.h"

// The user's text for a failure. Never fails: any error has a text.
//
// From its printed form every "Bad state: " is removed and the rest trimmed. The
// answer of a server that still applies the outdated access rule, and every socket failure
// or connection time-out, become fixed explanatory texts; other network failures (TLS,
// proxy, cancellation) get their Portuguese text by Qt's error code, never Qt's English; an empty text
// becomes "Nao foi possivel concluir a operacao.".
QString cleanAppError(const AppError& error);
// The same rules for an error known only by its text form.
QString cleanAppError(const QString& errorText);

// A failure of the connection itself (refused, reset, host not found, time-out), as opposed
// to TLS, redirect, cancellation and any answer of the server.
bool isConnectionFailure(const AppError& error);
