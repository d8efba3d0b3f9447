#include "fiscal_xml/xml_bytes.h"

#include <QStringDecoder>
#include <QUtf8StringView>

namespace FiscalXml {

namespace {

const QByteArray utf8ByteOrderMark("\xEF\xBB\xBF");

bool isStrictUtf8(const QByteArray& bytes) {
    return QUtf8StringView(bytes.constData(), bytes.size()).isValidUtf8();
}

}  // namespace

QString decodeXmlBytes(const QByteArray& bytes) {
    if (!isStrictUtf8(bytes))
        return QString::fromLatin1(bytes);
    // fromUtf8 drops a leading mark by itself; this decoder keeps every U+FEFF, so that
    // only the first one is removed, and only at position 0.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QByteArray content =
        bytes.startsWith(utf8ByteOrderMark) ? bytes.mid(utf8ByteOrderMark.size()) : bytes;
    return decoder.decode(content);
}

QByteArray xmlBytesAsUtf8(const QByteArray& bytes) {
    if (!isStrictUtf8(bytes))
        return QString::fromLatin1(bytes).toUtf8();
    if (bytes.startsWith(utf8ByteOrderMark))
        return bytes.mid(utf8ByteOrderMark.size());
    return bytes;
}

}  // namespace FiscalXml
