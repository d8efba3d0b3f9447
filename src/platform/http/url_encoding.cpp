/*
 * Percent-encodes URI components and query strings, picks a text decoder from a Content-Type
 * header and recognises loopback hosts; the functions share no state.
 */
#include "platform/http/url_encoding.h"

#include <QHostAddress>

#include <QStringDecoder>
#include <QUrl>

QByteArray encodeUriComponent(const QString& text) {
    // The second argument lists characters kept as they are, beyond the letters, digits and - . _
    // ~ that toPercentEncoding never encodes.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()"));
}

QByteArray encodeQuery(const QueryItems& items) {
    QByteArray query;
    for (const auto& [key, value] : items) {
        // A separator goes only between pairs: no items give an empty query, and repeated keys are
        // all written in order.
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(key);
        query += '=';
        query += QUrl::toPercentEncoding(value);
    }
    return query;
}

QStringDecoder bodyTextDecoder(const QByteArray& contentType) {
    QByteArray charset;
    const QList<QByteArray> parts = contentType.split(';');
    for (const QByteArray& part : parts) {
        const QByteArray trimmed = part.trimmed();
        // The match ignores case, and a later charset parameter overwrites an earlier one;
        // 'text/plain; Charset="UTF-8"' yields UTF-8 once the quotes are stripped.
        if (trimmed.toLower().startsWith("charset=")) {
            charset = trimmed.mid(8).trimmed();
            if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2) {
                charset = charset.mid(1, charset.size() - 2);
            }
        }
    }
    if (charset.isEmpty()) {
        const QByteArray mime = parts.value(0).trimmed().toLower();
        charset = mime == "application/json" ? QByteArrayLiteral("utf-8") : QByteArrayLiteral("latin1");
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QStringDecoder(QStringDecoder::Latin1);
    return decoder;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host name other than localhost parses to a null address and gives false.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
