#pragma once

#include <QString>

#include "fiscal_xml/xml_bytes.h"
#include "real_nfe_samples.h"

// The real NFC-e with four items and a protocol, among the real samples.
inline QString nfceSample() {
    return FiscalXml::decodeXmlBytes(realSampleBytes(QStringLiteral("br_danfe__nfce.xml")));
}
