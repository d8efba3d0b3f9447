// Reading one large NF-e (990 items, the layout's maximum, on one line as the authority
// returns it): the strict parse alone, then the records the viewer builds when it opens,
// then one search over them.
#include <benchmark/benchmark.h>

#include "fiscal_xml/fiscal_xml_document.h"
#include "fiscal_xml/xml_reading.h"
#include "fiscal_xml/xml_records.h"
#include "generated_nfe.h"

using namespace FiscalXml;

namespace {

// Times the strict parse alone. Bytes processed counts the UTF-8 size of the XML, so the reported
// throughput is per encoded byte rather than per QChar.
void BM_ParseLargeNfe(benchmark::State& state) {
    const QString xml = generatedNfe(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto document = FiscalXmlDocument::parse(xml);
        benchmark::DoNotOptimize(document->root());
    }
    state.SetBytesProcessed(state.iterations() * xml.toUtf8().size());
}
BENCHMARK(BM_ParseLargeNfe)->Arg(990)->Unit(benchmark::kMillisecond);

// Times what opening the viewer costs. The XML is parsed, then the tree is flattened into node
// records starting at the root's local name and depth 0. Items are extracted from the root and
// those nodes, and totals from the items. Each step needs the output of the one before it.
void BM_ParseAndExtractItems(benchmark::State& state) {
    const QString xml = generatedNfe(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto document = FiscalXmlDocument::parse(xml);
        const pugi::xml_node root = document->root();
        std::vector<XmlNodeInfo> nodes;
        collectXmlNodes(root, xmlLocalName(root), 0, nodes);
        const auto items = extractXmlItems(root, nodes);
        const auto totals = extractXmlTotals(root, items);
        benchmark::DoNotOptimize(totals.size());
    }
}
BENCHMARK(BM_ParseAndExtractItems)->Arg(990)->Unit(benchmark::kMillisecond);

// This benchmark has no Arg, so the size is fixed at 990 items. Parsing and record building happen
// once before the loop, and only the search over the finished records is timed.
void BM_SearchNodesAndItems(benchmark::State& state) {
    const QString xml = generatedNfe(990);
    auto document = FiscalXmlDocument::parse(xml);
    const pugi::xml_node root = document->root();
    std::vector<XmlNodeInfo> nodes;
    collectXmlNodes(root, xmlLocalName(root), 0, nodes);
    const auto items = extractXmlItems(root, nodes);
    const QString query = QStringLiteral("produto gerado 987");
    for (auto _ : state) {
        int found = 0;
        for (const XmlNodeInfo& node : nodes)
            found += node.matches(query);
        for (const XmlItemInfo& item : items)
            found += item.matches(query);
        benchmark::DoNotOptimize(found);
    }
    state.counters["nodes"] = static_cast<double>(nodes.size());
}
BENCHMARK(BM_SearchNodesAndItems)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
