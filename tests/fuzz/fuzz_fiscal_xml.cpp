// Fiscal XMLs come from the server's ZIPs and single downloads: any bytes read as a document
// or refused with a reading error, never a crash. What the plain reading takes, the parser
// takes too, with the same elements and texts, and the figures read either way agree.
#include <string_view>

#include "fiscal_report/fiscal_xml_metrics.h"
#include "fiscal_xml/fiscal_xml_document.h"
#include "fiscal_xml/xml_outline.h"
#include "fuzz_support.h"

namespace {

bool same(double a, double b) {
    return a == b || (a != a && b != b);  // NaN read alike
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const auto document = FiscalXml::FiscalXmlDocument::parseBytes(bytes);
    const std::optional<FiscalXml::XmlOutline> plain = FiscalXml::XmlOutline::ofPlainBytes(view);
    if (plain) {
        FUZZ_CHECK(document.has_value());
        const FiscalXml::XmlOutline tree = FiscalXml::XmlOutline::ofTree(document->root());
        FUZZ_CHECK(plain->size() == tree.size());
        for (int e = 0; e < tree.size(); ++e) {
            FUZZ_CHECK(plain->name(e) == tree.name(e));
            FUZZ_CHECK(plain->end(e) == tree.end(e));
            FUZZ_CHECK(plain->ownText(e) == tree.ownText(e));
        }
    }
    const FiscalDocumentRow row;
    const auto strict = FiscalReport::strictXmlMetricsOfOwnBytes(bytes, row);
    const auto read = FiscalReport::parseXmlMetricsOfBytes(bytes, row);
    FUZZ_CHECK(!strict || read.has_value());
    if (strict) {
        FUZZ_CHECK(strict->itemCount == read->itemCount);
        FUZZ_CHECK(same(strict->productsTotal, read->productsTotal) &&
                   same(strict->invoiceTotal, read->invoiceTotal));
        FUZZ_CHECK(same(strict->icmsCredit, read->icmsCredit) && same(strict->icmsDebit, read->icmsDebit));
        FUZZ_CHECK(same(strict->ibsTotal, read->ibsTotal) && same(strict->isTotal, read->isTotal));
        FUZZ_CHECK(strict->productGroups.size() == read->productGroups.size());
        for (std::size_t k = 0; k < read->productGroups.size(); ++k) {
            const auto& a = strict->productGroups[k];
            const auto& b = read->productGroups[k];
            FUZZ_CHECK(a.code == b.code && a.description == b.description && a.cfop == b.cfop &&
                       a.cst == b.cst);
            FUZZ_CHECK(same(a.icmsTotal, b.icmsTotal) && same(a.pisTotal, b.pisTotal) &&
                       same(a.quantity, b.quantity));
        }
    }
    return 0;
}
