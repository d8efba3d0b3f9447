/*
 * Checks that ownAccessKey finds the document's own access key in each kind of fiscal XML root. It
 * must return an empty string when a key appears only as a reference, in free text, or below the
 * place its kind keeps it. Each table case goes through keyOf, which parses the text and hands the
 * root to ownAccessKey. A last test does the same with a real sample read as bytes.
 */
#include "fiscal_xml/own_access_key.h"

#include <gtest/gtest.h>

#include "fiscal_xml/fiscal_xml_document.h"
#include "real_nfe_samples.h"

using namespace FiscalXml;

namespace {

// kOwn is the key every readable case must yield. kOther sits wherever a key must not be taken, so
// getting kOther back shows the wrong place was read.
const QString kOwn = QStringLiteral("26250612ABC34501DE35650010000008011000000057");
const QString kOther = QStringLiteral("35250312345678000195550010000000091000000091");

// When parsing fails, the parser's message is recorded as a failure and a marker string is
// returned, so the comparison also fails and no empty Result is dereferenced.
QString keyOf(const QString& xml) {
    const Result<FiscalXmlDocument> document = FiscalXmlDocument::parse(xml);
    if (!document) {
        ADD_FAILURE() << qPrintable(document.error().message);
        return QStringLiteral("<unreadable>");
    }
    return ownAccessKey(document->root());
}

// Each kind of file the server gives keeps its key in its own place; a key the document only
// names elsewhere is never taken for its own.
TEST(OwnAccessKey, ReadsTheDocumentsOwnKeyWhereverItsKindKeepsIt) {
    // ns is spliced into only the first two cases, so roots with and without the default namespace
    // are both covered.
    const QString ns = QStringLiteral(" xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
    // In the case with Id "NFe123", the Id does not have a key's form, so the key must come from
    // chNFe with its surrounding spaces trimmed.
    const struct {
        const char* name;
        QString xml;
        QString expected;
    } cases[] = {
        {"an NF-e alone", "<NFe" + ns + "><infNFe Id=\"NFe" + kOwn + "\"/></NFe>", kOwn},
        {"an authorised NF-e",
         "<nfeProc" + ns + "><NFe><infNFe Id=\"NFe" + kOwn + "\"/></NFe><protNFe><infProt><chNFe>" + kOther +
             "</chNFe></infProt></protNFe></nfeProc>",
         kOwn},
        {"a returned NF-e naming the one it returns",
         "<nfeProc><NFe><infNFe Id=\"NFe" + kOwn + "\"><ide><NFref><refNFe>" + kOther +
             "</refNFe></NFref></ide><infAdic><infCpl>Devolucao da NF-e " + kOther +
             "</infCpl></infAdic></infNFe></NFe></nfeProc>",
         kOwn},
        {"a prefixed NF-e", "<n:NFe xmlns:n=\"urn:x\"><n:infNFe n:Id=\"NFe" + kOwn + "\"/></n:NFe>", kOwn},
        {"an Id of another form, then the protocol",
         "<nfeProc><NFe><infNFe Id=\"NFe123\"/></NFe><protNFe><infProt><chNFe> " + kOwn +
             " </chNFe></infProt></protNFe></nfeProc>",
         kOwn},
        {"a protocol alone", "<protNFe><infProt><chNFe>" + kOwn + "</chNFe></infProt></protNFe>", kOwn},
        {"an event in its envelope",
         "<procEventoNFe><evento><infEvento Id=\"ID110111" + kOwn + "01\"><chNFe>" + kOwn +
             "</chNFe></infEvento></evento><retEvento><infEvento><chNFe>" + kOwn +
             "</chNFe></infEvento></retEvento></procEventoNFe>",
         kOwn},
        {"an event alone", "<evento><infEvento><chNFe>" + kOwn + "</chNFe></infEvento></evento>", kOwn},
        {"an event's answer alone",
         "<retEvento><infEvento><chNFe>" + kOwn + "</chNFe></infEvento></retEvento>", kOwn},
        {"a summary", "<resNFe><chNFe>" + kOwn + "</chNFe><xNome>X</xNome></resNFe>", kOwn},
        {"an event's summary", "<resEvento><chNFe>" + kOwn + "</chNFe></resEvento>", kOwn},
        {"only a reference",
         "<NFe><infNFe><ide><NFref><refNFe>" + kOther + "</refNFe></NFref></ide></infNFe></NFe>", ""},
        {"a protocol deeper than its place",
         "<lote><nota><protNFe><infProt><chNFe>" + kOther + "</chNFe></infProt></protNFe></nota></lote>", ""},
        {"a key in a text", "<x>NFe" + kOther + "</x>", ""},
    };
    // c.name is streamed into each failure, so a broken case is named in the output.
    for (const auto& c : cases)
        EXPECT_EQ(keyOf(c.xml), c.expected) << c.name;
}

TEST(OwnAccessKey, ReadsARealNfe) {
    const Result<FiscalXmlDocument> document =
        FiscalXmlDocument::parseBytes(realSampleBytes(QStringLiteral("bfr__nfe_mei.xml")));
    ASSERT_TRUE(document) << qPrintable(document.error().message);
    // The key this real sample is expected to carry.
    EXPECT_EQ(ownAccessKey(document->root()), QStringLiteral("31270107661274003118950017000000421356964220"));
}

}  // namespace
