#pragma once

#include <QFile>
#include <QString>

#include "fiscal_xml/xml_bytes.h"

// The real NFC-e with four items and a protocol, among the shared samples.
inline QString nfceSample() {
    QFile file(qEnvironmentVariable("OVRIN_PRADELSO_TEST_DATA") + QStringLiteral("/nfe/br_danfe__nfce.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return FiscalXml::decodeXmlBytes(file.readAll());
}
