#pragma once

#include <QString>

#include <QCoroTask>

// GET of the chat script with a client of its own and no extra headers; the body is
// dropped as it arrives. True for a status from 200 to 399 within the time limit (a total
// wait, not an idle one); false for an address that does not parse, any other status, any
// failure and the time-out.
QCoro::Task<bool> isChatScriptReachable(QString scriptUrl, int timeoutMs = 3000);
