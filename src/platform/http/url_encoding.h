#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <utility>

// Query parameters in the caller's order.
using QueryItems = QList<std::pair<QString, QString>>;

// A URI component: letters, digits and - _ . ! ~ * ' ( ) stay; everything else becomes
// its UTF-8 bytes as %XX ("/" -> %2F, " " -> %20).
QByteArray encodeUriComponent(const QString& text);

// "k=v&k2=v2" with every key and value percent-encoded ('+' -> %2B, ' ' -> %20).
QByteArray encodeQuery(const QueryItems& items);

// The decoder of a body by the charset its Content-Type names; without a charset, UTF-8 for
// application/json and Latin-1 otherwise. Unknown charsets read as Latin-1. It keeps its
// place between pieces, so a body may be decoded piece by piece.
QStringDecoder bodyTextDecoder(const QByteArray& contentType);

// "localhost" or a loopback address: the one place a plain-http server is trusted.
bool isLoopbackHost(const QString& host);
