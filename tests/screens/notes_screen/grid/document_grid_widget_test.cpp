// The documents grid as the user drives it, on the offscreen platform: on its own over rows the
// test gives it, and inside the fiscal documents screen against the stand-in server.
#include "screens/notes_screen/grid/document_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/screen_info.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/notes_screen/filter_panel.h"
#include "screens/notes_screen/grid/document_grid_model.h"
#include "screens/notes_screen/notes_screen.h"
#include "screens/notes_screen/notes_screen_frame.h"
#include "stand_in_server.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/ovrin_pradelso_theme.h"
#include "theme/theme_style.h"

using namespace std::chrono_literals;

namespace {

// Both list endpoints get the same delayed reply in SetUp, so the issued and received screens load
// identical rows.
const std::string kIssued = "/api/ovrin-pradelso/companies/7/nfe/documents";
const std::string kReceived = "/api/ovrin-pradelso/companies/7/dfe/documents";

// a: NFC-e sale rejected 539 (new terminal number, no invalidation); b: authorized, number 0;
// c and e: sales in error that may be invalidated; d: a cancelled sale in error.
const char* kRowsJson = R"({"ok":true,"items":[
 {"uid":"a","source_type":"sale_fiscal_document","document_model":"65","model":"NFC-e","series":"2","number":120,
  "status":"Erro","status_key":"error","raw_status":"signed","sefaz_rejection_code":"539",
  "error_message":"Falha no item 2 e item 5","has_xml":true,"can_reprocess":true,"pdv_label":"PDV 1"},
 {"uid":"b","source_type":"sale_fiscal_document","document_model":"65","model":"NFC-e","series":"10","number":0,
  "status":"Autorizada","status_key":"authorized","protocol":"1352"},
 {"uid":"c","source_type":"sale_fiscal_document","document_model":"65","model":"NFC-e","series":"1","number":57,
  "status":"Erro","status_key":"error","raw_status":"signed","can_reprocess":true,"pdv_label":"pdv-001"},
 {"uid":"d","source_type":"sale_fiscal_document","document_model":"65","model":"NFC-e","series":"1","number":58,
  "status":"Erro","status_key":"error","sale_cancelled":true,"can_reprocess":true,"pdv_label":"Caixa 2"},
 {"uid":"e","source_type":"sale_fiscal_document","document_model":"65","model":"NFC-e","series":"1","number":59,
  "status":"Erro","status_key":"error","can_reprocess":true,"pdv_label":"001"}
],"total_available":5})";

// The saved filter goes nowhere: these tests are about the grid, not the settings database.
NotesScreenServices fixedDayServices() {
    NotesScreenServices services;
    services.writeSetting = [](QString, QString) -> QCoro::Task<Result<void>> { co_return Result<void>{}; };
    services.today = [] { return QDate(2025, 2, 15); };
    return services;
}

// Only the id and a display name are set; the id 7 matches the endpoint paths.
PradelsoCompany company(qint64 id) {
    PradelsoCompany c;
    c.id = id;
    c.name = QStringLiteral("Loja %1").arg(id);
    return c;
}

// Separators are skipped, so the texts compare entries only.
QStringList menuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

// The lookup returns null when no entry has that exact text. Callers assert before dereferencing.
const QAction* menuEntry(const QMenu* menu, const QString& text) {
    for (const QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// visualRect is in viewport coordinates, which is where the mouse events are sent.
QPoint cellCentre(const DocumentGrid& grid, int row, int column) {
    return grid.view()->visualRect(grid.model()->index(row, column)).center();
}

QStringList shownUids(const DocumentGridModel& model) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.document(r).uid;
    return out;
}

// --- Inside the screen -----------------------------------------------------------------------

class DocumentGridScreenTest : public ::testing::Test {
protected:
    // The 100 ms delay keeps a query running long enough for the busy bar to be checked right
    // after it starts.
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T");
        StandInReply answer = StandInReply::json(kRowsJson);
        // Every query in these tests waits this long before its rows arrive.
        answer.delay = 100ms;
        server.reply("GET", kIssued, answer);
        server.reply("GET", kReceived, answer);
    }
    // Open modal dialogs are deleted before the screen they belong to. The short spin lets pending
    // events run before the next test.
    void TearDown() override {
        while (QWidget* modal = QApplication::activeModalWidget())
            delete modal;
        screen.reset();
        spinFor(20ms);
    }
    // At 1280 px the window is narrower than the columns' 1496 px, which the scroll bar check
    // relies on.
    void open(bool received = false) {
        screen = std::make_unique<NotesScreen>(client, company(7), received, fixedDayServices());
        screen->resize(1280, 800);
        screen->show();
    }
    // The query runs to completion, so the grid holds all five rows afterwards.
    void load() { runTask(screen->state().loadDocuments()); }
    DocumentGrid& grid() { return *screen->grid(); }
    QWidget* viewport() { return grid().view()->viewport(); }
    int rowOf(const QString& uid) { return grid().model()->rowOfUid(uid); }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    std::unique_ptr<NotesScreen> screen;
};

TEST_F(DocumentGridScreenTest, StandsBetweenTheFilterPanelAndTheActionBar) {
    open();
    auto* layout = qobject_cast<QVBoxLayout*>(screen->layout());
    ASSERT_NE(layout, nullptr);
    // The layout indexes must rise from the filter panel, through the grid, to the action bar.
    const int panel = layout->indexOf(screen->filterPanel());
    const int table = layout->indexOf(screen->grid());
    const int status = layout->indexOf(screen->actionBar());
    EXPECT_TRUE(panel < table && table < status);

    QStringList headers;
    for (int c = 0; c < kDocumentGridColumnCount; ++c)
        headers << grid().view()->horizontalHeader()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers.first(), "Emissao");
    EXPECT_EQ(headers.last(), "Total nota");
    // Section 9 is Rejeicao SEFAZ.
    EXPECT_EQ(grid().view()->horizontalHeader()->sectionSize(9), 216);
    EXPECT_EQ(grid().view()->horizontalHeader()->height(), 28);
    EXPECT_TRUE(grid().emptyLabel()->isVisible());
    EXPECT_EQ(grid().emptyLabel()->text(), "Sem notas carregadas no filtro.");
    EXPECT_FALSE(grid().busyBar()->isVisible());

    // The task starts as soon as it is made, so the busy bar is already showing while the reply is
    // delayed.
    QCoro::Task<void> query = screen->state().loadDocuments();
    EXPECT_TRUE(grid().busyBar()->isVisible());
    EXPECT_EQ(grid().busyBar()->height(), 3);
    runTask(std::move(query));
    EXPECT_FALSE(grid().busyBar()->isVisible());
    EXPECT_FALSE(grid().emptyLabel()->isVisible());
    EXPECT_EQ(grid().model()->rowCount(), 5);
    EXPECT_EQ(grid().view()->rowHeight(0), 28);
    // Another query: the bar lies over the grid's top edge and moves nothing, which would
    // repaint the whole grid.
    // The NCM banner's own query ends after the list's and moves the grid: wait for it,
    // then for the layout it asks for.
    ASSERT_TRUE(waitUntil([&] { return !screen->state().fields().loadingNcmAttention; }));
    spinFor(20ms);
    // The view's place is taken after the NCM layout has settled, so any later change can only
    // come from the busy bar.
    const QRect viewPlace = grid().view()->geometry();
    QCoro::Task<void> again = screen->state().loadDocuments();
    EXPECT_TRUE(grid().busyBar()->isVisible());
    EXPECT_EQ(grid().busyBar()->geometry(), QRect(viewPlace.topLeft(), QSize(viewPlace.width(), 3)));
    EXPECT_EQ(grid().view()->geometry(), viewPlace);
    runTask(std::move(again));
    EXPECT_FALSE(grid().busyBar()->isVisible());
    QStringList origins;
    for (int i = 0; i < screen->filterPanel()->originBox()->count(); ++i)
        origins << screen->filterPanel()->originBox()->itemText(i) + "=" +
                       screen->filterPanel()->originBox()->itemData(i).toString();
    EXPECT_EQ(origins, (QStringList{"Todos=", "PDV=pdv", "Interna=internal", "PDV-001=pdv:PDV-001",
                                    "Caixa 2=pdv:Caixa 2"}));
    // Below 1500 px the columns scroll sideways.
    EXPECT_GT(grid().view()->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(grid().view()->horizontalScrollBar()->isVisible());
}

TEST_F(DocumentGridScreenTest, ThreeClicksOnNumeroGoUpDownAndBack) {
    open();
    load();
    QHeaderView* header = grid().view()->horizontalHeader();
    // The point is 20 px into section 3 (Numero), at the vertical middle of the 28 px header.
    const QPoint numero(header->sectionViewportPosition(3) + 20, 14);
    const struct {
        QStringList order;
        bool arrow;
        Qt::SortOrder direction;
    } steps[] = {
        // Qt draws Qt::DescendingOrder as an up arrow: up for ascending, down for descending.
        {{"b", "c", "d", "e", "a"}, true, Qt::DescendingOrder},
        {{"a", "e", "d", "c", "b"}, true, Qt::AscendingOrder},
        {{"a", "b", "c", "d", "e"}, false, Qt::AscendingOrder},
    };
    for (const auto& step : steps) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, numero);
        EXPECT_EQ(shownUids(*grid().model()), step.order);
        EXPECT_EQ(header->isSortIndicatorShown(), step.arrow);
        if (step.arrow) {
            EXPECT_EQ(header->sortIndicatorSection(), 3);
            EXPECT_EQ(header->sortIndicatorOrder(), step.direction);
        }
    }
    // "Serie" is textual.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 10, 14));
    // As text, the "1" rows (c, d, e) come before "10" (b), which comes before "2" (a).
    EXPECT_EQ(shownUids(*grid().model()).mid(0, 4), (QStringList{"c", "d", "e", "b"}));
    // b's number 0 is shown as "-".
    EXPECT_EQ(grid().model()->data(grid().model()->index(rowOf("b"), 3), Qt::DisplayRole).toString(), "-");
}

TEST_F(DocumentGridScreenTest, DoubleClickOrReturnMarksARowAndAClickOnlyFocuses) {
    open();
    load();
    NotesScreenState& state = screen->state();
    // A single click only moves the focus; the selection stays empty.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, cellCentre(grid(), rowOf("c"), 4));
    EXPECT_EQ(state.fields().focusedUid, "c");
    EXPECT_TRUE(state.fields().selectedUids.isEmpty());

    // A double click is a click followed by the second press.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, cellCentre(grid(), rowOf("a"), 4));
    EXPECT_TRUE(state.fields().selectedUids.isEmpty());
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, cellCentre(grid(), rowOf("a"), 4));
    EXPECT_EQ(state.fields().selectedUids, QStringList{"a"});
    EXPECT_EQ(state.fields().focusedUid, "a");
    // The sampled cell is in the empty Tipo column, so the pixel is row background and not text
    // ink. It must equal the Selected light-theme background from the model test.
    const QRect cell = grid().view()->visualRect(grid().model()->index(rowOf("a"), 6));  // "Tipo": empty
    const QImage image = viewport()->grab().toImage();
    EXPECT_EQ(image.pixel(cell.left() + 2, cell.top() + 3), 0xFFCFEFE2u);
    const QRect first = grid().view()->visualRect(grid().model()->index(rowOf("a"), 0));
    // The first column's pixel at x+1 falls inside the 3 px border, whose colour the Selected
    // state sets.
    EXPECT_EQ(image.pixel(first.left() + 1, first.center().y()), 0xFF0F766Eu) << "3 px left border";

    // Clicking e moves the focus there, so the Return presses below toggle e.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, cellCentre(grid(), rowOf("e"), 2));
    grid().view()->setFocus();
    QTest::keyClick(grid().view(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(state.fields().selectedUids, QStringList{"a"}) << "the keypad's Enter does nothing";
    // The last argument marks the event as an auto-repeat.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(grid().view(), &repeat);
    EXPECT_EQ(state.fields().selectedUids, QStringList{"a"}) << "a key repeat does nothing";
    // Return toggles the focused row: the first press adds e after a, the second removes it.
    QTest::keyClick(grid().view(), Qt::Key_Return);
    EXPECT_EQ(state.fields().selectedUids, (QStringList{"a", "e"}));
    QTest::keyClick(grid().view(), Qt::Key_Return);
    EXPECT_EQ(state.fields().selectedUids, QStringList{"a"});
}

TEST_F(DocumentGridScreenTest, ReceivedDocumentsKeepIssuedOnlyEntriesDisabled) {
    open(true);
    load();
    const int row = rowOf("c");
    // A right press both focuses the row and opens its menu.
    QTest::mousePress(viewport(), Qt::RightButton, {}, cellCentre(grid(), row, 4));
    QMenu* menu = grid().rowMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(screen->state().fields().focusedUid, "c");
    ASSERT_NE(menuEntry(menu, "Inutilizar numeracao"), nullptr);
    // Issued-only entries stay listed but disabled on the received screen. Marcar linha stays
    // enabled, and triggering it marks c.
    EXPECT_FALSE(menuEntry(menu, "Inutilizar numeracao")->isEnabled());
    EXPECT_TRUE(menuEntry(menu, "Marcar linha")->isEnabled());
    const_cast<QAction*>(menuEntry(menu, "Marcar linha"))->trigger();
    EXPECT_EQ(screen->state().fields().selectedUids, QStringList{"c"});
    menu->close();
}

// --- On its own ------------------------------------------------------------------------------

class DocumentGridTest : public ::testing::Test {
protected:
    // This is one callback the grid made. action stays -1 for anything that is not an action.
    struct Call {
        QString what;
        QString uid;
        int action = -1;
    };

    void SetUp() override {
        DocumentGridCallbacks callbacks;
        // The column is recorded by its name in the column table, so a test can match it as text.
        callbacks.onSort = [this](DocumentColumn column) {
            calls.append(
                {"sort", QString::fromLatin1(documentGridColumns()[static_cast<size_t>(column)].name)});
        };
        callbacks.onPosition = [this](FiscalDocumentRow row) { calls.append({"position", row.uid}); };
        callbacks.onToggle = [this](FiscalDocumentRow row) { calls.append({"toggle", row.uid}); };
        callbacks.onAction = [this](DocumentAction action, FiscalDocumentRow row) {
            calls.append({"action", row.uid, static_cast<int>(action)});
        };
        // Every action is reported available, so any disabled entry comes from the grid's own
        // rules for the rows and the selection.
        callbacks.isActionAvailable = [](DocumentAction) { return true; };
        grid = std::make_unique<DocumentGrid>(std::move(callbacks));
        grid->resize(1200, 600);
        grid->show();
    }
    void TearDown() override {
        if (grid->rowMenu())
            grid->rowMenu()->close();
        grid.reset();
        spinFor(10ms);
    }
    // The selection is set with no focus and without the only-selected filter. refresh() then
    // brings the widget up to date.
    void fill(QList<FiscalDocumentRow> rows, QStringList selected = {}) {
        grid->model()->setDocuments(std::move(rows));
        grid->model()->setSelection(selected, {}, false);
        grid->refresh();
    }
    // This builds a sale NFC-e in error with a signed raw status, which the menus treat as open to
    // invalidation.
    static FiscalDocumentRow invalidatable(const QString& uid, qint64 number) {
        FiscalDocumentRow row;
        row.uid = uid;
        row.sourceType = "sale_fiscal_document";
        row.documentModel = "65";
        row.statusKey = "error";
        row.rawStatus = "signed";
        row.number = number;
        row.canReprocess = true;
        return row;
    }

    std::unique_ptr<DocumentGrid> grid;
    QList<Call> calls;
};

TEST_F(DocumentGridTest, RightPressOnAMarkedRowOpensTheBatchMenu) {
    FiscalDocumentRow cancelled = invalidatable("z", 9);
    cancelled.saleCancelled = true;
    // x, y and z are marked and w is not. Row 1 is y, a marked row, so the selection's batch menu
    // opens with a count of 3.
    fill({invalidatable("x", 7), invalidatable("y", 8), cancelled, invalidatable("w", 10)}, {"x", "y", "z"});
    QTest::mousePress(grid->view()->viewport(), Qt::RightButton, {}, cellCentre(*grid, 1, 3));
    // The right press reports one call, a position on y. It does not toggle the row.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].what, "position");
    EXPECT_EQ(calls[0].uid, "y");
    QMenu* menu = grid->rowMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(
        menuTexts(menu),
        (QStringList{"Ver DANFE", "Ver XML", "Eventos fiscais", "Ver erro", "Baixar XML", "Baixar PDF",
                     "Regerar XML selecionadas (3)", "Solicitar novo numero ao PDV (3)", "Desmarcar linha",
                     "Inutilizar selecionadas (3)", "Confirmar inutilizada", "Tentar baixar XML",
                     "Inserir XML externo", "Excluir tentativas selecionadas (3)"}));
    EXPECT_TRUE(menuEntry(menu, "Regerar XML selecionadas (3)")->isEnabled());
    // Requesting a new number is disabled for the batch. Deleting attempts is disabled because of
    // the cancelled sale z.
    EXPECT_FALSE(menuEntry(menu, "Solicitar novo numero ao PDV (3)")->isEnabled());
    EXPECT_TRUE(menuEntry(menu, "Inutilizar selecionadas (3)")->isEnabled());
    EXPECT_FALSE(menuEntry(menu, "Excluir tentativas selecionadas (3)")->isEnabled()) << "the cancelled sale";
    EXPECT_EQ(menu->actions().size(), 16);  // 14 entries and two dividers

    // The batch entry reports the action with the pressed row y. The grid does not expand the
    // batch itself.
    const_cast<QAction*>(menuEntry(menu, "Inutilizar selecionadas (3)"))->trigger();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].what, "action");
    EXPECT_EQ(calls[1].uid, "y");
    EXPECT_EQ(calls[1].action, static_cast<int>(DocumentAction::invalidate));
}

TEST_F(DocumentGridTest, RightPressOnAnUnmarkedRowOpensItsOwnMenu) {
    // Row 2 is w, which is unmarked, so its single-row menu opens even though x and y stay marked.
    fill({invalidatable("x", 7), invalidatable("y", 8), invalidatable("w", 10)}, {"x", "y"});
    QTest::mousePress(grid->view()->viewport(), Qt::RightButton, {}, cellCentre(*grid, 2, 3));
    QMenu* menu = grid->rowMenu();
    ASSERT_NE(menu, nullptr);
    const QStringList texts = menuTexts(menu);
    EXPECT_TRUE(texts.contains("Inutilizar numeracao"));
    EXPECT_TRUE(texts.contains("Marcar linha"));
    EXPECT_TRUE(texts.contains("Excluir tentativa"));
    EXPECT_EQ(grid->model()->selectedCount(), 2) << "the selection stays";
}

// The offscreen platform's 800 x 600 screen, whose bottom 40 px the task bar takes.
class SmallDisplay : public ScreenInfo {
public:
    // The display is 800 x 600, with an 800 x 560 work area starting at the origin.
    DisplayInfo primaryDisplay() override { return {QSizeF(800, 600), QPointF(0, 0), QSizeF(800, 560)}; }
    QList<DisplayInfo> displays() override { return {primaryDisplay()}; }
    QPointF cursorPosition() override { return {}; }
};

TEST_F(DocumentGridTest, RowMenuOpensAtThePointerInsideTheWorkArea) {
    // The grid places its menu using this screen info until it is reset at the end of the test.
    PlatformPlugins::setScreenInfo(std::make_shared<SmallDisplay>());
    const QRect area(0, 0, 800, 560);
    fill({invalidatable("x", 7), invalidatable("y", 8)}, {"x", "y"});
    const struct {
        QPoint pointer;
        bool below;  // room below the pointer: the menu's top left corner is the pointer
        bool right;
    } cases[] = {
        {{300, 40}, true, true},
        {{300, 540}, false, true},  // no room below: it opens upward, its bottom at the pointer
        {{790, 60}, true, false},   // no room to the right: it opens leftward
        {{790, 550}, false, false},
    };
    for (const auto& c : cases) {
        // The trace encodes the pointer as x*10000+y, so a failure shows which case it was.
        SCOPED_TRACE(c.pointer.x() * 10000 + c.pointer.y());
        // openRowMenu takes the pointer in global coordinates and places the menu from there.
        QMenu* menu = grid->openRowMenu(0, c.pointer);
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        const QRect placed = menu->geometry();
        EXPECT_TRUE(area.contains(placed))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        // QRect::bottom() and right() are the last pixels inside the rectangle, so adding 1 gives
        // the edge that meets the pointer.
        EXPECT_EQ(c.below ? placed.top() : placed.bottom() + 1, c.pointer.y());
        EXPECT_EQ(c.right ? placed.left() : placed.right() + 1, c.pointer.x());
        menu->close();
        spinFor(10ms);
    }
    // The screen info is cleared so later tests go back to the default.
    PlatformPlugins::setScreenInfo(nullptr);
}

TEST_F(DocumentGridTest, DarkThemePaintsItsOwnRowColours) {
    FiscalDocumentRow plain = invalidatable("p", 1);
    plain.statusKey = "reserved";
    // x is marked, y is focused, and p is plain with a status key of its own.
    fill({invalidatable("x", 7), invalidatable("y", 8), plain}, {"x"});
    grid->model()->setSelection({"x"}, "y", false);
    const auto pixelsAt = [this](int row) {
        // Column 6 (Tipo) is empty in these rows, so its pixel is background. The first column's
        // pixel at x+1 lies in the row's border.
        const QRect cell = grid->view()->visualRect(grid->model()->index(row, 6));  // "Tipo": empty
        const QRect first = grid->view()->visualRect(grid->model()->index(row, 0));
        const QImage image = grid->view()->viewport()->grab().toImage();
        return std::make_pair(image.pixel(cell.left() + 2, cell.top() + 3),
                              image.pixel(first.left() + 1, first.center().y()));
    };
    // In the light theme, selected and focused rows match the light cases of the model test's
    // colour table.
    EXPECT_EQ(pixelsAt(0), std::make_pair(0xFFCFEFE2u, 0xFF0F766Eu));
    EXPECT_EQ(pixelsAt(1), std::make_pair(0xFFE0F2FEu, 0xFF0284C7u));
    EXPECT_EQ(pixelsAt(2).first, 0xFFEFF8FFu);

    // Setting the palette property to the gray palette switches the grid to the dark colours
    // without rebuilding it.
    grid->setProperty(ThemeStyle::kPaletteProperty, QVariant::fromValue(OvrinPradelsoPalette::gray()));
    EXPECT_EQ(pixelsAt(0), std::make_pair(0xFFFFD6D9u, 0xFFFFB4A8u));
    EXPECT_EQ(pixelsAt(1), std::make_pair(0xFFBFE7FFu, 0xFF60A5FAu));
    EXPECT_EQ(pixelsAt(2).first, 0xFFEFF8FFu) << "a plain row keeps its status colour";
}

// On a wide window the titles end before the header does; the rest of the header is the
// titles' colour, not the dark theme's list background.
TEST(DocumentGridHeader, PastTheLastTitleItKeepsTheTitlesColourInBothThemes) {
    // The same check runs under the light and the gray theme.
    for (const OvrinPradelsoTheme& theme : {OvrinPradelsoTheme::light(), OvrinPradelsoTheme::gray()}) {
        QWidget page;
        ThemeStyle::apply(&page, theme);
        // The grid gets empty callbacks and is owned by page, so it is destroyed with page at the
        // end of each pass.
        auto* grid = new DocumentGrid({}, &page);
        page.resize(2400, 400);
        grid->resize(page.size());
        page.show();
        spinFor(20ms);
        QHeaderView* header = grid->view()->horizontalHeader();
        const int last = kDocumentGridColumnCount - 1;
        const int titlesEnd = header->sectionViewportPosition(last) + header->sectionSize(last);
        // The header must extend more than 20 px past the last title, so both sampled points lie
        // beyond the titles.
        ASSERT_LT(titlesEnd + 20, header->width());
        const QImage image = header->grab().toImage();
        // One pixel just past the titles and one near the header's right end must both match the
        // titles' colour.
        EXPECT_EQ(image.pixel(titlesEnd + 10, header->height() / 2), 0xFFEAF1EEu);
        EXPECT_EQ(image.pixel(header->width() - 4, header->height() / 2), 0xFFEAF1EEu);
    }
}

TEST_F(DocumentGridTest, TooltipsWaitTheirDelay) {
    FiscalDocumentRow row = invalidatable("x", 7);
    row.status = "Erro";
    fill({row});
    // Column 10 is Chave, which is empty here, so its tooltip is the "no access key" text.
    const QPoint key = cellCentre(*grid, 0, 10);
    QMouseEvent move(QEvent::MouseMove, key, grid->view()->viewport()->mapToGlobal(key), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // The timer starts before the hover is sent, so the measured time includes the whole delay.
    QElapsedTimer sinceHover;
    sinceHover.start();
    QApplication::sendEvent(grid->view()->viewport(), &move);
    ASSERT_TRUE(waitUntil([] { return QToolTip::isVisible(); }));
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(sinceHover.elapsed(), DocumentGrid::kToolTipDelayMs * 95 / 100);
    EXPECT_EQ(QToolTip::text(), "Sem chave de acesso");
    QToolTip::hideText();
}

// Where a text's ink starts and ends over the area [left, right) x [top, bottom) of the image:
// the first and last columns (or, down the area, rows) with a pixel darker than the background.
std::pair<int, int> inkExtent(const QImage& image, int left, int right, int top, int bottom,
                              Qt::Orientation along) {
    // The area is clipped to the image. For Horizontal, each column is scanned top to bottom; for
    // Vertical, each row left to right. A line has ink if any pixel has lightness below 170. The
    // result is the first and last such line, or (-1, -1) when there is no ink.
    const QRect area = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & image.rect();
    const bool across = along == Qt::Horizontal;
    const int lines = across ? area.width() : area.height();
    const int length = across ? area.height() : area.width();
    int first = -1;
    int last = -1;
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i) {
            const QPoint at = across ? QPoint(area.left() + line, area.top() + i)
                                     : QPoint(area.left() + i, area.top() + line);
            if (QColor(image.pixel(at)).lightness() < 170) {
                if (first < 0)
                    first = across ? at.x() : at.y();
                last = across ? at.x() : at.y();
                // One dark pixel is enough for a line, so the scan moves on to the next line.
                break;
            }
        }
    }
    return {first, last};
}

// inkSpan is the horizontal case: the leftmost and rightmost columns that hold ink.
std::pair<int, int> inkSpan(const QImage& image, int left, int right, int top, int bottom) {
    return inkExtent(image, left, right, top, bottom, Qt::Horizontal);
}

TEST_F(DocumentGridTest, OnlyTheRowsTwoEndsHavePaddingAndTheScrollBarShowsWhenNeeded) {
    FiscalDocumentRow row = invalidatable("x", 7);
    row.issueDate = "2025-03-05";
    row.eventCount = 40;
    row.itemCount = 40;
    row.total = 1234.5;
    fill({row});
    // At 1700 px the grid is wider than the columns, so no horizontal scroll bar is expected.
    grid->resize(1700, 400);
    spinFor(20ms);
    EXPECT_FALSE(grid->view()->horizontalScrollBar()->isVisible()) << "the columns fit";

    QHeaderView* header = grid->view()->horizontalHeader();
    const QImage titles = header->grab().toImage();
    const QImage rows = grid->view()->viewport()->grab().toImage();
    const QRect firstRow = grid->view()->visualRect(grid->model()->index(0, 0));
    struct Case {
        int column;
        int titleStart;  // ink of the title, from the section's left edge
        int textStart;   // ink of the row's text, from the cell's left edge; -1 to skip
        int textEndGap;  // room right of the row's text; -1 to skip
    };
    // "Emissao" after the 3 px border and 8 px; "Eventos", "Itens" from their first pixel;
    // "Total nota" right-aligned 8 px before the row's end.
    const Case cases[] = {{0, 11, 11, -1}, {12, 0, 0, -1}, {13, 0, 0, -1}, {15, 0, -1, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const int left = header->sectionViewportPosition(c.column);
        const int right = left + header->sectionSize(c.column);
        const auto [titleInk, titleEnd] = inkSpan(titles, left, right, 0, titles.height());
        ASSERT_GE(titleInk, 0);
        EXPECT_GE(titleInk - left, c.titleStart);
        EXPECT_LE(titleInk - left, c.titleStart + 2);
        // The rows band is shrunk by 2 px top and bottom so row borders are not taken for text.
        const auto [textInk, textEnd] = inkSpan(rows, left, right, firstRow.top() + 2, firstRow.bottom() - 2);
        ASSERT_GE(textInk, 0);
        if (c.textStart >= 0) {
            EXPECT_GE(textInk - left, c.textStart);
            EXPECT_LE(textInk - left, c.textStart + 2);
        }
        if (c.textEndGap >= 0) {
            // right - 1 is the section's last pixel, so the difference is the empty room after the
            // text.
            EXPECT_GE(right - 1 - textEnd, c.textEndGap);
            EXPECT_LE(right - 1 - textEnd, c.textEndGap + 2);
        }
    }
    // Each middle column is exactly its width; the first and last carry the row's ends.
    EXPECT_EQ(header->sectionSize(0), 3 + 8 + 74);
    EXPECT_EQ(header->sectionSize(12), 48);
    EXPECT_EQ(header->sectionSize(13), 38);
    EXPECT_EQ(header->sectionSize(15), 84 + 8);

    // At 1200 px, below the columns' total width, the scroll bar must show.
    grid->resize(1200, 400);
    spinFor(20ms);
    EXPECT_TRUE(grid->view()->horizontalScrollBar()->isVisible()) << "narrower than the columns";
}

// A repaint reuses each cell's laid-out text: a long name is still centred in its row, and a
// row whose text changed shows the new text, not the one kept.
TEST_F(DocumentGridTest, CellTextsAreCentredAndFollowTheirRows) {
    const int party = static_cast<int>(DocumentColumn::Party);
    QHeaderView* header = grid->view()->horizontalHeader();
    // The helper refills the grid with one row, lets the repaint happen, and grabs the viewport.
    const auto painted = [&](const QString& name) {
        FiscalDocumentRow row = invalidatable("x", 7);
        row.partyName = name;
        fill({row});
        spinFor(20ms);
        return grid->view()->viewport()->grab().toImage();
    };
    const QImage longName = painted(QStringLiteral("Supermercado Atacadista Boa Esperanca do Agreste Ltda"));
    const int left = header->sectionViewportPosition(party);
    const int right = left + header->sectionSize(party);
    const QRect cell = grid->view()->visualRect(grid->model()->index(0, party));
    ASSERT_GT(QFontMetrics(grid->view()->font())
                  .horizontalAdvance(QStringLiteral("Supermercado Atacadista Boa Esperanca do Agreste Ltda")),
              2 * header->sectionSize(party))
        << "the name is longer than its cell";

    const auto [longStart, longEnd] = inkSpan(longName, left, right, cell.top() + 1, cell.bottom() - 1);
    ASSERT_GE(longStart, 0);
    // A long name must fill more than half of its cell.
    EXPECT_GT(longEnd - longStart, header->sectionSize(party) / 2);
    const auto [inkTop, inkBottom] =
        inkExtent(longName, left, right, cell.top(), cell.bottom(), Qt::Vertical);
    // The vertical middle of the ink must lie within 3 px of the cell's middle.
    EXPECT_NEAR((inkTop + inkBottom) / 2.0, (cell.top() + cell.bottom()) / 2.0, 3.0) << "centred in its row";

    const QImage shortName = painted(QStringLiteral("Bar"));
    const auto [shortStart, shortEnd] = inkSpan(shortName, left, right, cell.top() + 1, cell.bottom() - 1);
    ASSERT_GE(shortStart, 0);
    // The short name starts where the long one did. Ink under 40 px wide shows the new text was
    // painted, not the longer one laid out before.
    EXPECT_EQ(shortStart, longStart) << "from the same start";
    EXPECT_LT(shortEnd - shortStart, 40) << "the new text, not the one laid out before";
}

TEST_F(DocumentGridTest, TenThousandRowsWithoutAWidgetPerCell) {
    QList<FiscalDocumentRow> rows;
    for (int i = 0; i < 10000; ++i)
        rows << invalidatable(QStringLiteral("u%1").arg(i), i + 1);
    // Child widgets are counted before filling, so the cells must add none.
    const qsizetype widgetsBefore = grid->findChildren<QWidget*>().size();
    fill(rows);
    // Scrolling to the bottom and grabbing forces the last rows to paint.
    grid->view()->scrollToBottom();
    (void)grid->view()->viewport()->grab();
    EXPECT_EQ(grid->findChildren<QWidget*>().size(), widgetsBefore);
    EXPECT_EQ(grid->model()->rowCount(), 10000);
}

}  // namespace
