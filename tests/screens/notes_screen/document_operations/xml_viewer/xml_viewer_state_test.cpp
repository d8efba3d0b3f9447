/*
 * Checks XmlViewerState when it is built from a real NFC-e sample or from broken text. It covers
 * the starting tree and selection, and how a search query overrides the tree's expansion while
 * leaving totals alone. It also covers how expanding nodes and tapping items change the selection
 * and the mode, and the static size helpers for the viewer window and for unwrapped text. Node
 * positions are compared by their XML paths rather than by raw indexes, so each expectation reads
 * as a list of paths.
 */
#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_state.h"

#include <gtest/gtest.h>

#include "xml_viewer_samples.h"

using namespace FiscalXml;

namespace {

// Turns node indexes into their paths, in the same order, so a whole visible list can be compared
// in one expectation.
std::vector<QString> pathsOf(const XmlViewerState& state, const std::vector<int>& indexes) {
    std::vector<QString> paths;
    for (const int index : indexes)
        paths.push_back(state.nodes()[static_cast<std::size_t>(index)].path);
    return paths;
}

TEST(XmlViewerStateTest, OpensWithTheRootAndItsChildrenAndTheRootSelected) {
    const XmlViewerState state(nfceSample());
    ASSERT_FALSE(state.parseError()) << qPrintable(*state.parseError());
    EXPECT_EQ(state.items().size(), 4u);
    EXPECT_EQ(state.selectedNodeIndex(), 0);
    EXPECT_EQ(state.structureNode()->path, QStringLiteral("nfeProc"));
    // Only the root's direct children show at first: NFe and protNFe, but not the deeper infNFe.
    EXPECT_EQ(pathsOf(state, state.visibleTreeNodes()),
              (std::vector<QString>{QStringLiteral("nfeProc"), QStringLiteral("nfeProc/NFe"),
                                    QStringLiteral("nfeProc/protNFe")}));
}

TEST(XmlViewerStateTest, SearchShowsMatchesWithEveryAncestorWhateverTheExpansion) {
    XmlViewerState state(nfceSample());
    // The second query differs in case and carries padding yet gives the same result, so the query
    // is matched trimmed and without regard to case.
    for (const QString& query : {QStringLiteral("bem grande"), QStringLiteral("  BEM Grande \t")}) {
        state.setQuery(query);
        EXPECT_EQ(pathsOf(state, state.visibleTreeNodes()),
                  (std::vector<QString>{QStringLiteral("nfeProc"), QStringLiteral("nfeProc/NFe"),
                                        QStringLiteral("nfeProc/NFe/infNFe"),
                                        QStringLiteral("nfeProc/NFe/infNFe/det[1]"),
                                        QStringLiteral("nfeProc/NFe/infNFe/det[1]/prod"),
                                        QStringLiteral("nfeProc/NFe/infNFe/det[1]/prod/xProd")}));
        // Only the first of the four items holds the searched text.
        EXPECT_EQ(state.shownItems(), std::vector<int>{0});
    }
    state.setQuery(QString());
    EXPECT_EQ(state.visibleTreeNodes().size(), 3u);  // back to the expansion
    EXPECT_EQ(state.shownItems().size(), 4u);

    // A query with no match empties both the tree list and the item list.
    state.setQuery(QStringLiteral("nada-disso-existe"));
    EXPECT_TRUE(state.visibleTreeNodes().empty());
    EXPECT_TRUE(state.shownItems().empty());
    EXPECT_EQ(state.totals().size(), 11u);  // the totals ignore the search
}

TEST(XmlViewerStateTest, ExpansionAndItemTaps) {
    XmlViewerState state(nfceSample());
    state.setTreeNodeExpanded(1, true);  // NFe: infNFe, infNFeSupl and Signature appear
    EXPECT_EQ(state.visibleTreeNodes().size(), 6u);
    state.setTreeNodeExpanded(0, false);  // the root closes: only it remains
    EXPECT_EQ(state.visibleTreeNodes(), std::vector<int>{0});

    // In Items mode, the first tap on item 2 selects its node and expands it, and a second tap
    // collapses it. Neither tap leaves Items mode.
    state.setMode(XmlViewerState::Items);
    state.tapItem(2);
    const XmlItemInfo& third = state.items()[2];
    EXPECT_EQ(state.selectedNodeIndex(), third.nodeIndex);
    EXPECT_TRUE(state.isItemExpanded(third));
    EXPECT_EQ(state.mode(), XmlViewerState::Items);
    state.tapItem(2);
    EXPECT_FALSE(state.isItemExpanded(third));
    // A double tap switches to Structure mode on the item's node. Item index 1 is det[2] because
    // det numbering in paths starts at 1.
    state.doubleTapItem(1);
    EXPECT_EQ(state.mode(), XmlViewerState::Structure);
    EXPECT_EQ(state.structureNode()->path, QStringLiteral("nfeProc/NFe/infNFe/det[2]"));
}

TEST(XmlViewerStateTest, UnreadableTextKeepsTheErrorAndNoRecords) {
    // The text stops inside NFe, so parsing fails and every list stays empty, with no structure
    // node.
    const XmlViewerState state(QStringLiteral("<nfeProc><NFe>"));
    ASSERT_TRUE(state.parseError());
    EXPECT_TRUE(state.nodes().empty());
    EXPECT_TRUE(state.items().empty());
    EXPECT_TRUE(state.totals().empty());
    EXPECT_EQ(state.structureNode(), nullptr);
    EXPECT_TRUE(state.visibleTreeNodes().empty());
}

TEST(XmlViewerStateTest, Sizes) {
    // The cases show a large screen held to 1800 by 1000, and a small 800-wide screen given a
    // 900-wide content, wider than the screen itself.
    EXPECT_EQ(XmlViewerState::contentSize(true, {1366, 768}), QSize(1270, 578));
    EXPECT_EQ(XmlViewerState::contentSize(true, {2560, 1440}), QSize(1800, 1000));
    EXPECT_EQ(XmlViewerState::contentSize(true, {800, 600}), QSize(900, 560));
    EXPECT_EQ(XmlViewerState::contentSize(false, {1920, 1080}), QSize(1120, 680));
    EXPECT_EQ(XmlViewerState::contentSize(false, {1024, 700}), QSize(944, 620));

    // A 20000-character line comes out at 8000, and the one-character text gets back the 900
    // passed in.
    EXPECT_EQ(XmlViewerState::unwrappedTextWidth(QString(20000, QLatin1Char('x')), 700), 8000);
    EXPECT_EQ(XmlViewerState::unwrappedTextWidth(QStringLiteral("ab\nabcdef"), 100), 640);
    EXPECT_EQ(XmlViewerState::unwrappedTextWidth(QString(200, QLatin1Char('x')) + QStringLiteral("\nx"), 100),
              1436);
    EXPECT_EQ(XmlViewerState::unwrappedTextWidth(QStringLiteral("x"), 900), 900);
}

}  // namespace
