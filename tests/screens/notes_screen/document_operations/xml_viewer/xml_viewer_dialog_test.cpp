/*
 * GoogleTest cases drive XmlViewerDialog through QTest. Each one builds a dialog from a file name,
 * the XML text and a flag, shows it, finds widgets by object name and checks what they display.
 * Switching views means clicking the mode buttons, and results are read both from widgets and from
 * dialog.state(). The later cases cover sizing against an injected screen size, opening through
 * the awaited showXmlViewer, and a 990-item document whose CPU time is measured. The fixture stops
 * any case whose sample is empty before its body runs.
 */
#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include "fiscal_xml/xml_reading.h"
#include "generated_nfe.h"
#include "run_task.h"
#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_widgets.h"
#include "thread_cpu_timer.h"
#include "widgets/dialog_fit/dialog_fit.h"
#include "xml_viewer_samples.h"

namespace {

// Finds a descendant of type T by object name, searching recursively by Qt's default. On a miss it
// records a non-fatal failure and returns nullptr, so the rest of the test still runs and the
// report names the missing widget.
template <typename T>
T* child(const QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        ADD_FAILURE() << "no widget " << name;
    return found;
}

// Null gives false. isVisibleTo(window()) asks whether the widget would be visible relative to its
// top-level window, so the result does not depend on the window actually being exposed on screen.
bool shown(const QWidget* widget) {
    return widget && widget->isVisibleTo(widget->window());
}

// Paths of the rows the tree view shows, top to bottom (walking the expanded rows).
QStringList shownTreePaths(QTreeView* tree) {
    // indexBelow only steps into expanded rows, so collapsed subtrees are skipped. The walk ends
    // at the first invalid index, and an empty model yields an empty list. The tooltip role is
    // where these tests read each row's path.
    QStringList paths;
    for (QModelIndex index = tree->model()->index(0, 0); index.isValid(); index = tree->indexBelow(index))
        paths << index.data(Qt::ToolTipRole).toString();
    return paths;
}

void clickMode(XmlViewerDialog& dialog, int mode) {
    // Builds the object names "mode0" to "mode3". In the tests below, mode 1 shows the items, 2
    // the totals, 3 the raw XML, and 0 is the structure tree.
    QTest::mouseClick(child<QToolButton>(&dialog, QStringLiteral("mode%1").arg(mode).toLatin1().constData()),
                      Qt::LeftButton);
}

class XmlViewerDialogTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no case runs against an
    // empty sample.
    void SetUp() override { ASSERT_FALSE(nfceSample().isEmpty()); }
};

TEST_F(XmlViewerDialogTest, OpensOnTheRootAndSearchRevealsTheItemAndItsAncestors) {
    // The third argument is false here, so no warning bar is built (checked below);
    // WarningBarWithTheFlag passes true.
    XmlViewerDialog dialog(QStringLiteral("nota.xml"), nfceSample(), false);
    dialog.show();
    auto* tree = child<QTreeView>(&dialog, "xmlTree");
    // On opening, only the root and its direct children are listed, which is three rows, and
    // treeCount agrees.
    EXPECT_EQ(shownTreePaths(tree), (QStringList{QStringLiteral("nfeProc"), QStringLiteral("nfeProc/NFe"),
                                                 QStringLiteral("nfeProc/protNFe")}));
    EXPECT_EQ(tree->currentIndex().data(Qt::ToolTipRole).toString(), QStringLiteral("nfeProc"));
    EXPECT_EQ(child<QLabel>(&dialog, "structurePath")->text(), QStringLiteral("nfeProc"));
    EXPECT_EQ(child<QLabel>(&dialog, "treeCount")->text(), QStringLiteral("3"));
    EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("unauthorizedWarningBar")));
    // The second branch accepts runs with no focus window at all, where focus cannot be checked.
    EXPECT_TRUE(child<QLineEdit>(&dialog, "xmlSearch")->hasFocus() || !QApplication::focusWindow());

    auto* search = child<QLineEdit>(&dialog, "xmlSearch");
    // Leading and trailing spaces and mixed case still match the product name, and the match is
    // shown with its full chain of ancestors: six rows from nfeProc down to xProd.
    QTest::keyClicks(search, QStringLiteral("  Bem GRANDE "));
    EXPECT_EQ(shownTreePaths(tree),
              (QStringList{QStringLiteral("nfeProc"), QStringLiteral("nfeProc/NFe"),
                           QStringLiteral("nfeProc/NFe/infNFe"), QStringLiteral("nfeProc/NFe/infNFe/det[1]"),
                           QStringLiteral("nfeProc/NFe/infNFe/det[1]/prod"),
                           QStringLiteral("nfeProc/NFe/infNFe/det[1]/prod/xProd")}));
    EXPECT_EQ(child<QLabel>(&dialog, "treeCount")->text(), QStringLiteral("6"));

    search->setText(QStringLiteral("nada-disso-existe"));
    EXPECT_EQ(child<QStackedWidget>(&dialog, "itemsPanel")->currentIndex(), 0);
    EXPECT_TRUE(shown(child<QLabel>(&dialog, "treeNothingFound")));

    search->clear();
    // Clearing the search returns to the three rows shown at opening.
    EXPECT_EQ(shownTreePaths(tree).size(), 3);
}

// The viewer is dark in both themes: its scroll bars too, in every mode (light ones from the
// application's palette stood out beside the code).
TEST_F(XmlViewerDialogTest, EveryScrollBarIsDark) {
    XmlViewerDialog dialog(QStringLiteral("nota.xml"), nfceSample(), false);
    dialog.show();
    int seen = 0;
    // Four passes, one per mode, so bars that only appear in one view are also measured.
    for (int mode = 0; mode < 4; ++mode) {
        clickMode(dialog, mode);
        for (QScrollBar* bar : dialog.findChildren<QScrollBar*>()) {
            // Hidden bars and bars under 4 pixels in either direction are skipped, so only bars
            // that are really drawn are counted and sampled.
            if (!shown(bar) || bar->width() < 4 || bar->height() < 4)
                continue;
            ++seen;
            const QImage picture = bar->grab().toImage();
            double lightness = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x)
                    lightness += QColor(picture.pixel(x, y)).lightnessF();
            }
            // The mean HSL lightness of all pixels, from 0 for black to 1 for white, must stay
            // below 0.35.
            lightness /= double(picture.width()) * picture.height();
            EXPECT_LT(lightness, 0.35) << "mode " << mode << " " << bar->orientation();
        }
    }
    // Requiring at least three measured bars keeps the test from passing with nothing checked.
    EXPECT_GT(seen, 2);
}

TEST_F(XmlViewerDialogTest, ItemsShowFourDecimalQuantitiesAndMoneyAndOpenDetails) {
    XmlViewerDialog dialog(QStringLiteral("nota.xml"), nfceSample(), false);
    dialog.show();
    clickMode(dialog, 1);
    auto* items = child<QTreeView>(&dialog, "xmlItems");
    ASSERT_TRUE(shown(items));
    QAbstractItemModel* model = items->model();
    // The sample has four det items, and the items view has 11 columns.
    ASSERT_EQ(model->rowCount(), 4);
    const QStringList headers{"-",  "Item", "Codigo", "Produto",  "NCM",  "CFOP",
                              "UN", "Qtd.", "Unit.",  "Produtos", "Desc."};
    for (int column = 0; column < 11; ++column)
        EXPECT_EQ(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), headers[column]);
    // Column 0 is the expander column and is left out of the loop. Quantities use a dot and four
    // decimals (1000 becomes "1000.0000"), while money uses "R$", a dot for thousands and a comma
    // for decimals.
    const QStringList first{"",
                            "1",
                            "1173",
                            QStringLiteral("Abra\u00E7adeira de testea com o nome bem grande"),
                            "01022990",
                            "5101",
                            "UN",
                            "1000.0000",
                            "R$ 10.000,00",
                            "R$ 10.000,00",
                            "R$ 0,98"};
    for (int column = 1; column < 11; ++column)
        EXPECT_EQ(model->index(0, column).data().toString(), first[column]) << column;
    EXPECT_EQ(model->index(1, 7).data().toString(), QStringLiteral("2.0000"));

    // A tap opens the three sections under the row; a second tap closes them.
    const QRect row = items->visualRect(model->index(1, 3));
    // Clicking the product cell of row 1 expands that row. The details widget lives on the first
    // child row, in column 0.
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(items->isExpanded(model->index(1, 0)));
    QWidget* details = items->indexWidget(model->index(0, 0, model->index(1, 0)));
    ASSERT_TRUE(details);
    QStringList titles;
    for (const QLabel* label : details->findChildren<QLabel*>())
        titles << label->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Produto")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Impostos")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Outros detalhes")));
    // The same tap also selects that item's XML node in the shared state.
    EXPECT_EQ(dialog.state().selectedNodeIndex(), dialog.state().items()[1].nodeIndex);
    // Waiting longer than the double-click interval makes the next click count as a separate tap.
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // not taken as a double tap
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualRect(model->index(1, 3)).center());
    EXPECT_FALSE(items->isExpanded(model->index(1, 0)));
    QTest::qWait(QApplication::doubleClickInterval() + 50);

    // A double tap goes to the structure of that det.
    const QPoint third = items->visualRect(model->index(2, 3)).center();
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, third);  // a double tap starts with a press
    QTest::mouseDClick(items->viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(dialog.state().mode(), XmlViewerState::Structure);
    // The third row is det[3], so its structure path ends in that 1-based index.
    EXPECT_EQ(child<QLabel>(&dialog, "structurePath")->text(), QStringLiteral("nfeProc/NFe/infNFe/det[3]"));
    EXPECT_EQ(child<QLabel>(&dialog, "structureName")->text(), QStringLiteral("<det>"));
}

TEST_F(XmlViewerDialogTest, TaxSectionShowsAtMost42Tiles) {
    QString taxes;
    // 48 tax elements, t1 to t48, are placed under imposto, six more than the section may show.
    for (int i = 1; i <= 48; ++i)
        taxes += QStringLiteral("<t%1>%1</t%1>").arg(i);
    XmlViewerDialog dialog(
        QStringLiteral("x.xml"),
        QStringLiteral("<r><det><prod><xProd>A</xProd></prod><imposto>%1</imposto></det></r>").arg(taxes),
        false);
    dialog.show();
    clickMode(dialog, 1);
    auto* items = child<QTreeView>(&dialog, "xmlItems");
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {},
                      items->visualRect(items->model()->index(0, 3)).center());
    QWidget* details = items->indexWidget(items->model()->index(0, 0, items->model()->index(0, 0)));
    ASSERT_TRUE(details);
    // One tile for the single xProd field under prod, plus 42 of the 48 taxes. The remaining
    // section has no fields, so exactly one empty-group message appears.
    EXPECT_EQ(details->findChildren<QWidget*>(QStringLiteral("xmlFieldTile")).size(), 1 + 42);
    int emptySections = 0;
    for (const QLabel* label : details->findChildren<QLabel*>())
        emptySections += label->text() == QStringLiteral("Sem dados neste grupo.");
    EXPECT_EQ(emptySections, 1);
}

TEST_F(XmlViewerDialogTest, TotalsCardsInTableOrderAndTheIndentedXml) {
    XmlViewerDialog dialog(QStringLiteral("nota.xml"), nfceSample(), false);
    dialog.show();
    clickMode(dialog, 2);
    QWidget* cards = child<QWidget>(&dialog, "totalsCards");
    ASSERT_TRUE(shown(cards));
    QStringList values;
    for (const QLabel* value : cards->findChildren<QLabel*>(QStringLiteral("xmlTotalValue")))
        values << value->toolTip();
    EXPECT_EQ(values, (QStringList{"R$ 104,00", "R$ 92,00", "R$ 12,00", "R$ 0,00", "R$ 0,00", "R$ 0,00",
                                   "R$ 0,00", "R$ 0,00", "R$ 0,00", "R$ 0,00", "R$ 0,00"}));
    QStringList keys;
    for (const QLabel* label : cards->findChildren<QLabel*>()) {
        // Only labels whose text starts with '<' are tag names, which separates them from captions
        // and values.
        if (label->text().startsWith(QLatin1Char('<')))
            keys << label->text();
    }
    EXPECT_EQ(keys, (QStringList{"<vProd>", "<vNF>", "<vDesc>", "<vFrete>", "<vSeg>", "<vOutro>", "<vICMS>",
                                 "<vST>", "<vIPI>", "<vPIS>", "<vCOFINS>"}));

    auto* raw = child<XmlScrollableText>(&dialog, "rawXmlText");
    // The indented text is only built the first time mode 3 is shown.
    EXPECT_TRUE(raw->text().isEmpty());  // worked out when first shown
    clickMode(dialog, 3);
    ASSERT_TRUE(shown(raw));
    const QString text = raw->editor()->toPlainText();
    EXPECT_EQ(text, FiscalXml::compactFormattedXml(nfceSample()));
    // The formatting leaves no blank lines and indents each level by two spaces, as the expected
    // NFe/infNFe fragment shows.
    EXPECT_FALSE(text.contains(QStringLiteral("\n\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  <NFe>\n    <infNFe")));
}

TEST_F(XmlViewerDialogTest, CopyPutsTheInputUnchangedOnTheClipboard) {
    // Leading spaces and trailing blank lines must survive the copy, so the clipboard gets the
    // exact input rather than a trimmed or reformatted one.
    const QString xml = QStringLiteral("  ") + nfceSample() + QStringLiteral("\n\n");
    XmlViewerDialog dialog(QStringLiteral("nota.xml"), xml, false);
    dialog.show();
    // Clearing the clipboard first means leftover text cannot make the check pass.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(child<QPushButton>(&dialog, "copyXmlButton"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), xml);
}

TEST_F(XmlViewerDialogTest, WarningBarWithTheFlag) {
    XmlViewerDialog dialog(QStringLiteral("nota.xml"), nfceSample(), true);
    dialog.show();
    EXPECT_TRUE(shown(child<QWidget>(&dialog, "unauthorizedWarningBar")));
    EXPECT_EQ(child<QLabel>(&dialog, "unauthorizedWarningText")->text(),
              QStringLiteral("NAO E UMA NOTA AUTORIZADA / VALIDA. XML sem protocolo de autorizacao SEFAZ."));
}

TEST_F(XmlViewerDialogTest, MalformedTextShowsTheFailureAndTheRestStillWorks) {
    // A bare '&' is not well-formed XML, so parsing fails and the error text quotes it.
    const QString xml = QStringLiteral("<nfeProc><NFe>AT & T</NFe></nfeProc>");
    XmlViewerDialog dialog(QStringLiteral("ruim.xml"), xml, false);
    dialog.show();
    QWidget* panel = child<QWidget>(&dialog, "xmlParseErrorPanel");
    ASSERT_TRUE(shown(panel));
    QStringList texts;
    for (const QLabel* label : panel->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Nao foi possivel montar a navegacao do XML.")));
    EXPECT_EQ(child<QLabel>(&dialog, "parseErrorText")->text(), *dialog.state().parseError());
    EXPECT_TRUE(dialog.state().parseError()->contains(QStringLiteral("\"&\"")));
    EXPECT_EQ(child<XmlScrollableText>(&dialog, "parseErrorXml")->editor()->toPlainText(), xml);

    // Typing a search and switching modes must leave the error panel in place. Copy and OK keep
    // working, and OK accepts the dialog.
    QTest::keyClicks(child<QLineEdit>(&dialog, "xmlSearch"), QStringLiteral("abc"));
    clickMode(dialog, 1);
    clickMode(dialog, 3);
    EXPECT_TRUE(shown(panel));
    QTest::mouseClick(child<QPushButton>(&dialog, "copyXmlButton"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), xml);
    QTest::mouseClick(child<QPushButton>(&dialog, "okButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(XmlViewerDialogTest, NoTotalsAndNoItems) {
    // An event document with no total or item elements, so each view falls back to its empty
    // message.
    XmlViewerDialog dialog(QStringLiteral("evento.xml"),
                           QStringLiteral("<procEventoNFe><evento><x>1</x></evento></procEventoNFe>"), false);
    dialog.show();
    clickMode(dialog, 2);
    bool found = false;
    // Several labels share this object name, so the loop looks for any one that is visible with
    // the expected text.
    for (const QLabel* label : dialog.findChildren<QLabel*>(QStringLiteral("emptyXmlMessage")))
        found |= shown(label) && label->text() == QStringLiteral("Nenhum totalizador encontrado no XML.");
    EXPECT_TRUE(found);
    clickMode(dialog, 1);
    found = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>(QStringLiteral("emptyXmlMessage")))
        found |= shown(label) && label->text() == QStringLiteral("Nenhum item encontrado no XML.");
    EXPECT_TRUE(found);
}

TEST_F(XmlViewerDialogTest, EnlargingFollowsTheScreen) {
    XmlViewerDialog dialog(QStringLiteral("nota.xml"), nfceSample(), false);
    QSize screen(1366, 768);
    // The lambda captures screen by reference, so later assignments change what the dialog reads
    // the next time it measures.
    dialog.setScreenSizeSource([&screen] { return screen; });
    dialog.show();
    auto* button = child<QToolButton>(&dialog, "maximizeButton");
    EXPECT_EQ(button->toolTip(), QStringLiteral("Maximizar"));
    // 1120 x 680 and the rows around it are taller than 768: the content gives way, so the
    // dialog with a window frame around it fits the screen and "OK" stays in sight.
    const auto fits = [&] {
        const QSize room = DialogFit::largestSize(QRect(QPoint(), screen));
        return dialog.width() <= room.width() && dialog.height() <= room.height();
    };
    // At 1366x768 the width stays at 1120, but the height shrinks to a value between 560 and 680.
    EXPECT_EQ(dialog.content()->width(), 1120);
    EXPECT_LT(dialog.content()->height(), 680);
    EXPECT_GT(dialog.content()->height(), 560);
    EXPECT_TRUE(fits()) << dialog.width() << "x" << dialog.height();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Restaurar"));
    EXPECT_EQ(dialog.content()->size(), QSize(1270, 578));
    EXPECT_TRUE(fits()) << dialog.width() << "x" << dialog.height();
    // Restoring before changing the screen size, so the next click maximizes against 2560x1440.
    QTest::mouseClick(button, Qt::LeftButton);
    screen = QSize(2560, 1440);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(dialog.content()->size(), QSize(1800, 1000));
    QTest::mouseClick(button, Qt::LeftButton);
    screen = QSize(1920, 1080);
    // Setting a new source re-fits the dialog at once, and 1920x1080 has room for the natural
    // size.
    dialog.setScreenSizeSource([&screen] { return screen; });
    // Room enough: the content's own size.
    EXPECT_EQ(dialog.content()->size(), QSize(1120, 680));
}

TEST_F(XmlViewerDialogTest, LongOneLineSnippetIs8000WideAndScrollsSideways) {
    QString xml = QStringLiteral("<r>");
    // Starting from the 3 characters of "<r>", x's are added until the length reaches 19996, and
    // "</r>" brings it to exactly 20000.
    while (xml.size() < 20000 - 4)
        xml += QLatin1Char('x');
    xml += QStringLiteral("</r>");
    ASSERT_EQ(xml.size(), 20000);
    XmlViewerDialog dialog(QStringLiteral("longo.xml"), xml, false);
    dialog.show();
    auto* snippet = child<XmlScrollableText>(&dialog, "snippetText");
    // Waiting until the window is exposed lets the layout settle before widths and scroll ranges
    // are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(snippet->editor()->width(), 8000);
    QScrollBar* sideways = snippet->sidewaysArea()->horizontalScrollBar();
    EXPECT_GT(sideways->maximum(), 0);
    EXPECT_TRUE(sideways->isVisible());
    sideways->setValue(sideways->maximum());
    EXPECT_EQ(sideways->value(), sideways->maximum());
}

TEST_F(XmlViewerDialogTest, OpensThroughAwaitDialogAndOkEndsIt) {
    QWidget parent;
    parent.show();
    bool finished = false;
    // The dialog owner and the flag pointer are passed as parameters, not captures. Parameters are
    // copied into the coroutine frame, while the temporary lambda object is gone before the task
    // resumes.
    auto task = [](QWidget* owner, bool* done) -> QCoro::Task<void> {
        co_await showXmlViewer(owner, QStringLiteral("nota.xml"), nfceSample(), true);
        *done = true;
    }(&parent, &finished);
    XmlViewerDialog* dialog = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (dialog = parent.findChild<XmlViewerDialog*>()) && dialog->isVisible(); }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("nota.xml"));
    EXPECT_EQ(child<ElidedLabel>(dialog, "xmlViewerTitle")->text(), QStringLiteral("nota.xml"));
    EXPECT_TRUE(dialog->isModal());
    QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    // Clicking OK should let the awaited call return; running the task to the end then sets
    // finished.
    runTask(std::move(task));
    EXPECT_TRUE(finished);
}

// A document of 990 items: no widget per row in the tree or the grid; opening, searching
// and scrolling stay quick.
TEST_F(XmlViewerDialogTest, LargeDocumentOpensSearchesAndScrollsWithoutWidgetsPerRow) {
    const QString xml = generatedNfe(990);
    ThreadCpuTimer clock;
    { const XmlViewerState records(xml); }
    const qint64 recordsMs = clock.restart();
    XmlViewerDialog dialog(QStringLiteral("grande.xml"), xml, false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const qint64 openMs = clock.restart();
    ASSERT_EQ(dialog.state().items().size(), 990u);

    auto* search = child<QLineEdit>(&dialog, "xmlSearch");
    search->setText(QStringLiteral("produto gerado 987"));
    QApplication::processEvents();
    const qint64 searchMs = clock.restart();
    // The search finds only item index 986, the 987th generated item.
    EXPECT_EQ(dialog.state().shownItems(), std::vector<int>{986});
    search->setText(QStringLiteral("cofins"));  // nearly everything matches
    QApplication::processEvents();
    const qint64 broadSearchMs = clock.restart();
    auto* tree = child<QTreeView>(&dialog, "xmlTree");
    // Scrolling the tree to the bottom while nearly every row matches exercises the broad-search
    // view.
    tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum());
    QApplication::processEvents();
    search->clear();

    clickMode(dialog, 1);
    auto* items = child<QTreeView>(&dialog, "xmlItems");
    ASSERT_EQ(items->model()->rowCount(), 990);
    clock.restart();
    // Eleven steps from 0 to 10. Each multiplies before dividing, so step 5 lands at half the
    // maximum without integer truncation to zero.
    for (int step = 0; step <= 10; ++step) {
        items->verticalScrollBar()->setValue(items->verticalScrollBar()->maximum() * step / 10);
        items->viewport()->repaint();
    }
    const qint64 scrollMs = clock.elapsedMs();
    // After the last step the scroll bar sits at its maximum, so the bottom of the viewport shows
    // the last item, row 989.
    EXPECT_EQ(items->indexAt(QPoint(100, items->viewport()->height() - 5)).row(), 989);
    // Fewer than five child widgets in each viewport shows the rows are painted, not built as
    // widgets per row.
    EXPECT_LT(items->viewport()->findChildren<QWidget*>().size(), 5);
    EXPECT_LT(tree->viewport()->findChildren<QWidget*>().size(), 5);
    std::printf(
        "990 items, in ms of CPU: records alone %lld; open %lld, search %lld, broad search %lld, 11 scroll "
        "repaints %lld\n",
        static_cast<long long>(recordsMs), static_cast<long long>(openMs), static_cast<long long>(searchMs),
        static_cast<long long>(broadSearchMs), static_cast<long long>(scrollMs));
    // Opening, both searches and the scrolling together must stay under 20000 ms of CPU.
    EXPECT_LT(openMs + searchMs + broadSearchMs + scrollMs, 20000);
}

}  // namespace
