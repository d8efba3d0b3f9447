// The terminals, numbering breaks and range invalidation dialogs as the user meets them, on
// their own and opened from the screen's buttons against the stand-in server.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "platform/plugins/plugin_registry.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/notes_screen/notes_screen.h"
#include "screens/notes_screen/notes_screen_frame.h"
#include "screens/notes_screen/numbering/invalidate_range_dialog.h"
#include "screens/notes_screen/numbering/numbering_breaks_dialog.h"
#include "screens/notes_screen/numbering/numbering_dialog_sizes.h"
#include "screens/notes_screen/numbering/pdv_configurations_dialog.h"
#include "stand_in_server.h"
#include "theme/theme_style.h"
#include "widgets/app_message_dialog/app_message_dialog.h"

using namespace std::chrono_literals;

namespace {

// The list of issued documents for company 7. NumberingScreenTest loads it once in SetUp, and the
// numbering dialogs are filled from that answer.
const std::string kList = "/api/ovrin-pradelso/companies/7/nfe/documents";

// Reports one display of a fixed size and cursor position (0, 0). Installed through
// PlatformPlugins::setScreenInfo, it makes dialog sizes depend on the size given here rather than
// on the machine's display.
class FixedScreen : public ScreenInfo {
public:
    explicit FixedScreen(QSizeF size) : m_size(size) {}
    DisplayInfo primaryDisplay() override { return {m_size, std::nullopt, std::nullopt}; }
    QList<DisplayInfo> displays() override { return {primaryDisplay()}; }
    QPointF cursorPosition() override { return {}; }

private:
    QSizeF m_size;
};

// An NFC-e terminal with the environment spelled with accents, as the server sends it. The series
// defaults to "1", and the series string is kept as given.
PdvFiscalConfiguration terminal(QString label, qint64 next, QString series = QStringLiteral("1")) {
    PdvFiscalConfiguration pdv;
    pdv.label = std::move(label);
    pdv.model = QStringLiteral("NFC-e");
    pdv.environment = QString::fromUtf8("Produção");
    pdv.series = std::move(series);
    pdv.nextNumber = next;
    return pdv;
}

// The date defaults to empty. The tiles then show "-" for the date, as the tooltips below show.
FiscalNumberingEndpoint endpoint(qint64 number, QString date = {}) {
    FiscalNumberingEndpoint e;
    e.number = number;
    e.date = std::move(date);
    return e;
}

// Every group spans 100 to 130, so its Range cell always reads "100 a 130".
FiscalNumberingGroup group(QString model, QString environment, QString series, qint64 gapTotal,
                           QList<FiscalNumberingGap> gaps = {}) {
    FiscalNumberingGroup g;
    g.documentModel = std::move(model);
    g.environment = std::move(environment);
    g.series = std::move(series);
    g.firstNumber = 100;
    g.lastNumber = 130;
    g.gapTotal = gapTotal;
    g.gaps = std::move(gaps);
    return g;
}

FiscalNumberingGap gap(qint64 from, qint64 to, FiscalNumberingEndpoint previous,
                       FiscalNumberingEndpoint next) {
    FiscalNumberingGap g;
    g.from = from;
    g.to = to;
    g.previous = std::move(previous);
    g.next = std::move(next);
    return g;
}

// Gap totals 3 + 1 + 0: NF-e series 1 with two gaps, NFC-e series 1 with one, an empty series.
QList<FiscalNumberingGroup> sampleGroups() {
    // endpoint(0) as the next endpoint of 121-122 is shown as "Depois: -" in that gap's tile.
    return {group("55", "production", "1", 3,
                  {gap(57, 57, endpoint(56, "2025-03-04"), endpoint(58, "2025-03-06")),
                   gap(121, 122, endpoint(120, "2025-03-05"), endpoint(0))}),
            group("65", "production", "1", 1, {gap(120, 120, endpoint(119, "2025-03-05"), endpoint(121))}),
            group("55", "homologation", "", 0)};
}

template <typename T>
T* waitForModal() {
    T* found = nullptr;
    waitUntil([&] { return (found = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; });
    return found;
}

class NumberingDialogsTest : public ::testing::Test {
protected:
    // Deletes leftover modals and resets the platform plugins, so that a FixedScreen installed by
    // one test does not size the next test's dialogs.
    void TearDown() override {
        while (QWidget* modal = QApplication::activeModalWidget())
            delete modal;
        PlatformPlugins::reset();
        spinFor(20ms);
    }
};

TEST_F(NumberingDialogsTest, SizesFollowTheDisplayWithinTheirBounds) {
    struct Case {
        QSize display;
        QSize terminals;
        QSize breaks;
    };
    // 1366x768 gives the largest sizes. 1000x580 and 800x500 shrink to the smallest, 720x260 and
    // 760x300 for 800x500. 1200x700 keeps the terminals size at 860x340 but gives the breaks
    // content a height of 400.
    const Case cases[] = {
        {{1366, 768}, {860, 340}, {980, 430}},
        {{1000, 580}, {740, 280}, {780, 300}},
        {{800, 500}, {720, 260}, {760, 300}},
        {{1200, 700}, {860, 340}, {980, 400}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberingDialogSizes::pdvConfigurationsContent(c.display), c.terminals)
            << c.display.width();
        EXPECT_EQ(NumberingDialogSizes::numberingBreaksContent(c.display), c.breaks) << c.display.width();
    }
    // With a 1000x580 display installed, newly built dialogs take the sizes from the second case.
    PlatformPlugins::setScreenInfo(std::make_shared<FixedScreen>(QSizeF(1000, 580)));
    PdvConfigurationsDialog terminals({});
    EXPECT_EQ(terminals.content()->size(), QSize(740, 280));
    NumberingBreaksDialog breaks({}, {}, {});
    EXPECT_EQ(breaks.findChild<QFrame*>("numberingBreaksContent")->size(), QSize(780, 300));
}

TEST_F(NumberingDialogsTest, TerminalsDialogListsEveryTerminalOrSaysThereAreNone) {
    PdvConfigurationsDialog empty({});
    EXPECT_EQ(empty.windowTitle(), "PDVs e series fiscais");
    ASSERT_NE(empty.emptyNotice(), nullptr);
    EXPECT_EQ(empty.emptyNotice()->text(), "Nenhum PDV fiscal configurado para a empresa.");
    // An empty list gives a notice and no table at all.
    EXPECT_EQ(empty.table(), nullptr);

    PdvFiscalConfiguration full = terminal("Caixa 1", 58);
    full.lastNumber = 57;
    full.status = QStringLiteral("online");
    full.version = QStringLiteral("2.4.1+88");
    full.lastSeenAt = QStringLiteral("2025-03-05T14:32:10");
    // A default-constructed terminal fills its cells with dashes, and its next number shows as 0.
    PdvConfigurationsDialog dialog({PdvFiscalConfiguration{}, full});
    ASSERT_NE(dialog.table(), nullptr);
    auto* model = dialog.table()->model();
    ASSERT_EQ(model->rowCount(), 2);
    QStringList headers;
    for (int c = 0; c < model->columnCount(); ++c)
        headers << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"PDV", "Fiscal", "Serie", "Numeracao", "Status/versao", "Contato"}));
    const auto cells = [&](int row) {
        QStringList texts;
        for (int c = 0; c < model->columnCount(); ++c)
            texts << model->index(row, c).data().toString();
        return texts;
    };
    EXPECT_EQ(cells(0), (QStringList{"-", "- / -", "-", "Prox. 0 | Ult. -", "- / -", "-"}));
    // The version's "+88" suffix is dropped, and the last-seen time is shown as dd/MM/yyyy HH:mm
    // without seconds.
    EXPECT_EQ(cells(1), (QStringList{"Caixa 1", QString::fromUtf8("NFC-e / Produção"), "1",
                                     "Prox. 58 | Ult. 57", "online / 2.4.1", "05/03/2025 14:32"}));
    EXPECT_EQ(dialog.table()->horizontalHeader()->sectionSize(0), 145);
    EXPECT_EQ(dialog.table()->horizontalHeader()->sectionSize(3), 118);
}

TEST_F(NumberingDialogsTest, BreaksDialogShowsGroupsWithTheirGapTiles) {
    // Series " 1 " matches group series "1" after trimming, but "001" does not. So Caixa 3 is left
    // out of the NFC-e series 1 tooltip.
    const QList<PdvFiscalConfiguration> terminals{terminal("Caixa 1", 58, " 1 "), terminal("Caixa 2", 12),
                                                  terminal("Caixa 3", 5, "001")};
    NumberingBreaksDialog dialog(sampleGroups(), terminals, {});
    // The 4 is the sum of the gap totals 3, 1 and 0.
    EXPECT_EQ(dialog.windowTitle(), "Quebras de sequencia (4)");
    EXPECT_EQ(dialog.findChild<QLabel*>("dialogTitle")->text(), "Quebras de sequencia (4)");
    NumberingBreaksModel* model = dialog.model();
    QTreeView* tree = dialog.tree();
    ASSERT_NE(tree, nullptr);
    QStringList headers;
    for (int c = 0; c < model->columnCount(); ++c)
        headers << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Fiscal", "Serie", "Faixa", "Queb.", "Just.", "Dispositivo", "Resumo"}));

    const auto cell = [&](int row, int column) { return model->index(row, column).data().toString(); };
    EXPECT_EQ(cell(0, NumberingBreaksModel::Fiscal), "NF-e / Producao");
    EXPECT_EQ(cell(0, NumberingBreaksModel::Range), "100 a 130");
    // A single-number gap shows as the number alone, and a range shows as from-to.
    EXPECT_EQ(cell(0, NumberingBreaksModel::Summary), "57, 121-122");
    // Group 0 is NF-e, and every terminal here is NFC-e, so no device matches it.
    EXPECT_EQ(cell(0, NumberingBreaksModel::Device), "Sem PDV configurado");
    // The cell names the first matching terminal and "+1" for the one other match. The tooltip
    // lists both.
    EXPECT_EQ(cell(1, NumberingBreaksModel::Device), "Caixa 1 prox. 58 +1");
    EXPECT_EQ(model->index(1, NumberingBreaksModel::Device).data(Qt::ToolTipRole).toString(),
              "Caixa 1: prox. 58, ult. -, -, v- | Caixa 2: prox. 12, ult. -, -, v-");
    EXPECT_EQ(cell(2, NumberingBreaksModel::Series), "-");
    EXPECT_EQ(cell(2, NumberingBreaksModel::Fiscal), "NF-e / Homologacao");
    EXPECT_EQ(model->index(2, NumberingBreaksModel::Fiscal).data(Qt::ToolTipRole).toString(),
              "NF-e / Homologacao");
    EXPECT_EQ(cell(2, NumberingBreaksModel::Summary), "Sem quebra pendente neste grupo");

    // Groups with gaps start expanded; the one without starts collapsed and says why.
    EXPECT_TRUE(tree->isExpanded(model->index(0, 0)));
    EXPECT_TRUE(tree->isExpanded(model->index(1, 0)));
    EXPECT_FALSE(tree->isExpanded(model->index(2, 0)));
    ASSERT_EQ(model->rowCount(model->index(2, 0)), 1);
    EXPECT_EQ(model->index(0, 0, model->index(2, 0)).data().toString(),
              "As quebras deste grupo ja foram justificadas ou nao ha intervalo pendente.");

    ASSERT_EQ(model->rowCount(model->index(0, 0)), 2);
    // Each gap row carries its tile texts under TileTextsRole: the range, the number before, the
    // number after, and where the series is configured.
    const auto tile = [&](int groupRow, int gapRow) {
        return model->index(gapRow, 0, model->index(groupRow, 0))
            .data(NumberingBreaksModel::TileTextsRole)
            .toStringList();
    };
    EXPECT_EQ(tile(0, 1),
              (QStringList{"121-122", "Antes: 120 em 05/03/2025", "Depois: -",
                           "Serie configurada em: nenhum PDV fiscal encontrado para esta serie no "
                           "retorno atual."}));
    EXPECT_EQ(tile(1, 0)[0], "120");
    EXPECT_EQ(tile(1, 0)[3],
              "Serie configurada em: Caixa 1: prox. 58, ult. -, -, v- | Caixa 2: prox. 12, ult. -, -, v-");
}

TEST_F(NumberingDialogsTest, LargerTextWidensTheNarrowColumnsToTheirTitles) {
    // The text scale is global, so it is saved here and restored after the loop.
    const double scale = ThemeStyle::textScale();
    for (const double factor : {1.0, 1.4}) {
        ThemeStyle::setTextScale(factor);
        NumberingBreaksDialog dialog(sampleGroups(), {}, {});
        dialog.open();
        QHeaderView* header = dialog.tree()->header();
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        // Summary, the last column, is not checked; only the columns before it must fit their bold
        // titles.
        for (int column = 0; column < NumberingBreaksModel::Summary; ++column) {
            const QString title = dialog.model()->headerData(column, Qt::Horizontal).toString();
            // The title and the section's padding of 6 on each side.
            EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(title) + 12)
                << title.toStdString() << " at " << factor;
        }
        // The widths the layout asks for when they are enough.
        if (factor == 1.0) {
            EXPECT_EQ(header->sectionSize(NumberingBreaksModel::Fiscal), 118);
            EXPECT_EQ(header->sectionSize(NumberingBreaksModel::Device), 178);
        }
        // Closes the dialog before the next scale builds a new one.
        dialog.okButton()->click();
    }
    ThemeStyle::setTextScale(scale);
}

TEST_F(NumberingDialogsTest, WithoutGroupsTheDialogSaysSoAndItsButtonsStillWork) {
    int exports = 0;
    NumberingBreaksDialog dialog({}, {}, [&] { ++exports; });
    EXPECT_EQ(dialog.windowTitle(), "Quebras de sequencia (0)");
    ASSERT_NE(dialog.emptyNotice(), nullptr);
    EXPECT_EQ(dialog.emptyNotice()->text(), "Nenhuma numeracao carregada no filtro atual.");
    dialog.open();
    // Export calls the given callback and leaves the dialog open.
    dialog.pdfButton()->click();
    EXPECT_EQ(exports, 1);
    EXPECT_TRUE(dialog.isVisible());
    dialog.okButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    // Closing with OK records no gap choice.
    EXPECT_FALSE(dialog.choice().has_value());
}

TEST_F(NumberingDialogsTest, PressingATilesButtonClosesTheDialogWithThatGap) {
    // The 1366x768 display gives the tiles room to be visible, which the presses below need.
    PlatformPlugins::setScreenInfo(std::make_shared<FixedScreen>(QSizeF(1366, 768)));
    // A click, or Space and Enter on the button that has the keyboard focus.
    const std::function<void(QPushButton*)> presses[] = {
        [](QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); },
        [](QPushButton* button) {
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
        },
        [](QPushButton* button) {
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Return);
        },
    };
    for (const auto action : {NumberingGapChoice::Action::invalidate, NumberingGapChoice::Action::justify}) {
        for (const auto& press : presses) {
            // A fresh dialog for each press, because any press closes the dialog.
            NumberingBreaksDialog dialog(sampleGroups(), {}, {});
            dialog.open();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            // Group 0, gap 1 is 121-122 in NF-e ("55").
            QPushButton* button = dialog.gapButton(0, 1, action);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible());
            press(button);
            EXPECT_FALSE(dialog.isVisible());
            ASSERT_TRUE(dialog.choice().has_value());
            EXPECT_EQ(dialog.choice()->action, action);
            EXPECT_EQ(dialog.choice()->gap.from, 121);
            EXPECT_EQ(dialog.choice()->group.documentModel, "55");
        }
    }
}

TEST_F(NumberingDialogsTest, TabGoesThroughEveryTilesButtonsInOrderAndShowsThem) {
    PlatformPlugins::setScreenInfo(std::make_shared<FixedScreen>(QSizeF(1366, 768)));
    QList<FiscalNumberingGap> many;
    for (int i = 0; i < 8; ++i)
        many.append(gap(200 + 10 * i, 200 + 10 * i, endpoint(199 + 10 * i), endpoint(201 + 10 * i)));
    QList<FiscalNumberingGroup> groups = sampleGroups();
    // Inserted at index 1, so the group order is NF-e (2 gaps), the new group (8 gaps) and NFC-e
    // (1 gap). The empty group has no buttons. Eight gaps make the tree taller than its view, so
    // tabbing has to scroll.
    groups.insert(1, group("65", "homologation", "9", 8, many));
    NumberingBreaksDialog dialog(groups, {}, {});
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Keyboard focus only moves inside the active window, so the dialog is made active before
    // tabbing.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    using Action = NumberingGapChoice::Action;
    QList<QPushButton*> expected;
    // Each gap gives Inutilizar then Justificar, group by group, then the export and OK buttons.
    // expected[2] and [3] are therefore group 0, gap 1.
    for (const auto& [groupRow, gaps] : {std::pair{0, 2}, std::pair{1, 8}, std::pair{2, 1}}) {
        for (int gapRow = 0; gapRow < gaps; ++gapRow) {
            expected << dialog.gapButton(groupRow, gapRow, Action::invalidate)
                     << dialog.gapButton(groupRow, gapRow, Action::justify);
        }
    }
    expected << dialog.pdfButton() << dialog.okButton();
    ASSERT_FALSE(expected.contains(nullptr));
    // The tiles say which gap they act on.
    EXPECT_EQ(expected[2]->text(), "Inutilizar");
    EXPECT_EQ(expected[2]->accessibleName(), "Inutilizar 121-122");
    EXPECT_EQ(expected[3]->accessibleName(), "Justificar 121-122");
    EXPECT_EQ(expected[3]->accessibleDescription(), "Faixa 121-122 - NF-e serie 1.");

    dialog.tree()->setFocus();
    QTreeView* tree = dialog.tree();
    for (QPushButton* next : std::as_const(expected)) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), next) << next->accessibleName().toStdString();
        // Only tiles sit inside the tree's viewport; the export and OK buttons are outside it and
        // are not checked for scrolling.
        if (next->parentWidget() && next->parentWidget()->parentWidget() == tree->viewport()) {
            // The focused tile is scrolled into view.
            const QRect shown(next->mapTo(tree->viewport(), QPoint(0, 0)), next->size());
            EXPECT_TRUE(tree->viewport()->rect().contains(shown)) << next->accessibleName().toStdString();
        }
    }
}

TEST_F(NumberingDialogsTest, RangeDialogChecksTheFormBeforeClosing) {
    // An empty model and environment fall back to NFC-e and Producao, and the series is trimmed.
    InvalidateRangeDialog dialog(InvalidateRangeInput::initial("", "", " 2 "));
    EXPECT_EQ(dialog.windowTitle(), "Inutilizacao por faixa");
    EXPECT_EQ(dialog.modelBox()->currentText(), "NFC-e");
    EXPECT_EQ(dialog.environmentBox()->currentText(), "Producao");
    EXPECT_EQ(dialog.seriesField()->text(), "2");
    EXPECT_EQ(dialog.reasonField()->placeholderText(), "Informe ao menos 15 caracteres");
    dialog.open();

    // An empty range fails validation, so the dialog stays open and shows the error.
    dialog.okButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.errorLabel()->text(), "Informe serie e faixa numerica valida.");
    EXPECT_FALSE(dialog.errorLabel()->isHidden());

    QTest::keyClicks(dialog.fromField(), "5x7");  // letters never get in
    EXPECT_EQ(dialog.fromField()->text(), "57");
    dialog.toField()->setText("57");
    // 14 characters once trimmed, one short of the 15 required, so the trimmed length is what
    // counts.
    dialog.reasonField()->setPlainText("  12345678901234  ");
    // Typing leaves the message until the next "OK".
    EXPECT_EQ(dialog.errorLabel()->text(), "Informe serie e faixa numerica valida.");
    dialog.okButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.errorText(), "Informe uma justificativa com pelo menos 15 caracteres.");

    // Index 1 of each box gives homologation and model 55, as the request checks below.
    dialog.environmentBox()->setCurrentIndex(1);
    dialog.modelBox()->setCurrentIndex(1);
    dialog.reasonField()->setPlainText("Numeracao nunca emitida");
    dialog.okButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.request().has_value());
    EXPECT_EQ(dialog.request()->model, "55");
    EXPECT_EQ(dialog.request()->environment, "homologation");
    EXPECT_EQ(dialog.request()->series, "2");
    EXPECT_EQ(dialog.request()->numberFrom, 57);
    EXPECT_EQ(dialog.request()->numberTo, 57);
}

// --- From the screen ---------------------------------------------------------------------------

class NumberingScreenTest : public NumberingDialogsTest {
protected:
    // The reply carries one terminal and an NFC-e group with gap_total 4, so the breaks dialog
    // title shows 4. Loading in SetUp gives the dialogs their data before any button is pressed.
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T");
        server.reply("GET", kList, StandInReply::json(R"({"ok":true,"items":[],"total_available":0,
          "pdv_configurations":[{"label":"Caixa 1","model":"NFC-e","environment":"Produção","series":"1"}],
          "numbering":[{"document_model":"65","environment":"production","series":"1","gap_total":4,
            "gaps":[{"from":57,"to":60,"previous":{"number":56,"date":"2025-03-04"}}]}]})"));
        NotesScreenServices services = NotesScreenServices::withDatabase(database);
        services.dataDirectory = [this] { return data.path(); };
        PradelsoCompany company;
        company.id = 7;
        screen = std::make_unique<NotesScreen>(client, company, false, std::move(services));
        screen->resize(1400, 900);
        screen->show();
        runTask(screen->state().loadDocuments());
    }
    // The base TearDown closes modals and resets the plugins before the screen is destroyed.
    void TearDown() override {
        NumberingDialogsTest::TearDown();
        screen.reset();
        spinFor(20ms);
    }
    QPushButton* bar(NotesBarButton which) const { return screen->actionBar()->button(which); }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    QTemporaryDir data;
    LocalDatabase database{folder.path()};
    std::unique_ptr<NotesScreen> screen;
};

TEST_F(NumberingScreenTest, TheScreensButtonsOpenTheThreeDialogs) {
    screen->pdvConfigurationsButton()->click();
    auto* terminals = waitForModal<PdvConfigurationsDialog>();
    ASSERT_NE(terminals, nullptr);
    // The terminal in the reply has no next number, so the cell shows 0.
    EXPECT_EQ(terminals->table()->model()->index(0, 3).data().toString(), "Prox. 0 | Ult. -");
    terminals->findChild<QPushButton*>("okButton")->click();
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));

    // Both the screen's button and the action bar's button open the same dialog.
    for (QPushButton* opener : {screen->numberingBreaksButton(), bar(NotesBarButton::NumberingBreaks)}) {
        ASSERT_TRUE(opener->isEnabled());
        opener->click();
        auto* breaks = waitForModal<NumberingBreaksDialog>();
        ASSERT_NE(breaks, nullptr);
        EXPECT_EQ(breaks->windowTitle(), "Quebras de sequencia (4)");
        breaks->okButton()->click();
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    }

    ASSERT_TRUE(bar(NotesBarButton::InvalidateRange)->isEnabled());
    bar(NotesBarButton::InvalidateRange)->click();
    auto* range = waitForModal<InvalidateRangeDialog>();
    ASSERT_NE(range, nullptr);
    range->findChild<QPushButton*>("cancelButton")->click();
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    // Opening the dialogs sends no new list request; only the load from SetUp is recorded.
    EXPECT_EQ(server.requestsTo("GET", kList).size(), 1u);
}

TEST_F(NumberingScreenTest, AGapsJustifyClosesTheBreaksBeforeAskingTheReason) {
    server.reply("POST", "/api/ovrin-pradelso/companies/7/nfe/sequence-breaks/justify",
                 StandInReply::json(R"({"ok":true})"));
    screen->numberingBreaksButton()->click();
    auto* breaks = waitForModal<NumberingBreaksDialog>();
    ASSERT_NE(breaks, nullptr);
    // The breaks dialog may be deleted when it closes, so it is only read through a QPointer.
    QPointer<NumberingBreaksDialog> guard(breaks);
    // Acts like pressing the tile's Justificar on group 0, gap 0, which is 57-60.
    breaks->chooseGap(0, 0, NumberingGapChoice::Action::justify);
    ASSERT_TRUE(waitUntil(
        [&] {
            return QApplication::activeModalWidget() != nullptr &&
                   QApplication::activeModalWidget() != guard.data();
        },
        5s));
    EXPECT_TRUE(!guard || !guard->isVisible());
    QWidget* reason = QApplication::activeModalWidget();
    // The reason prompt is the new modal; its text box and its "OK" button are found by type and
    // text.
    auto* text = reason->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    // Ten characters are accepted here; the 15-character minimum of the range dialog does not
    // apply to this prompt.
    text->setPlainText("1234567890");
    QPushButton* confirm = nullptr;
    for (QPushButton* button : reason->findChildren<QPushButton*>()) {
        if (button->text() == "OK")
            confirm = button;
    }
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    auto* message = waitForModal<AppMessageDialog>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->titleLabel()->text(), "Quebra justificada");
    const auto posts =
        server.requestsTo("POST", "/api/ovrin-pradelso/companies/7/nfe/sequence-breaks/justify");
    ASSERT_EQ(posts.size(), 1u);
    // The body takes the model, environment and series from the group, and 57 to 60 from the gap.
    EXPECT_EQ(posts[0].body,
              R"({"model":"65","environment":"production","series":"1","number_from":57,"number_to":60,)"
              R"("reason":"1234567890"})");
}

}  // namespace
