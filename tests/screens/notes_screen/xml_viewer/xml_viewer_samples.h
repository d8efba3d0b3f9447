#pragma once

#include <QString>

#include "fiscal_xml/xml_bytes.h"
#include "shared_samples.h"

// The real NFC-e with four items and a protocol, among the shared samples.
inline QString nfceSample() {
    return FiscalXml::decodeXmlBytes(sharedSampleBytes(QStringLiteral("br_danfe__nfce.xml")));
}
