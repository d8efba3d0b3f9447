// The frame of the fiscal documents screen: the summary chips, the banners, the action bar,
// the compact rule and the NCM attention check, against the stand-in server, offscreen.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "platform/json/json_value.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/notes_screen/diagnostics/ncm_attention.h"
#include "screens/notes_screen/diagnostics/ncm_attention_dialog.h"
#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_dialog.h"
#include "screens/notes_screen/exports/sped_export_dialog.h"
#include "screens/notes_screen/filter_panel.h"
#include "screens/notes_screen/grid/document_grid.h"
#include "screens/notes_screen/grid/document_grid_model.h"
#include "screens/notes_screen/notes_screen.h"
#include "screens/notes_screen/notes_screen_frame.h"
#include "stand_in_server.h"
#include "theme/compact_window.h"
#include "widgets/app_message_dialog/app_message_dialog.h"
#include "widgets/sideways_strip.h"

using namespace std::chrono_literals;
using detail::ActionBar;

namespace {

// Issued-document list. The received tab asks kReceived instead, and kProducts serves the NCM
// attention check that follows an issued query.
const std::string kIssued = "/api/ovrin-pradelso/companies/7/nfe/documents";
const std::string kReceived = "/api/ovrin-pradelso/companies/7/dfe/documents";
const std::string kProducts = "/api/ovrin-pradelso/companies/7/tax-review/products";

PradelsoCompany company(qint64 id) {
    PradelsoCompany c;
    c.id = id;
    c.name = QStringLiteral("Loja %1").arg(id);
    return c;
}

// Nothing of the saved filter matters here: nothing is stored.
NotesScreenServices services() {
    // writeSetting succeeds without storing anything. Today is fixed at 2025-02-15, so a
    // current-month query spans 2025-02-01 to 2025-02-28, as the strip test's query shows.
    NotesScreenServices s;
    s.writeSetting = [](QString, QString) -> QCoro::Task<Result<void>> { co_return Result<void>{}; };
    s.today = [] { return QDate(2025, 2, 15); };
    return s;
}

// Only "a" has its XML and can be reprocessed. Items 3 + 2 give the "5 item(ns)" in the selection
// pill, and total_available 5 against two rows keeps "load more" offered.
const char* kTwoRows =
    R"({"ok":true,"items":[{"uid":"a","has_xml":true,"can_reprocess":true,"item_count":3},)"
    R"({"uid":"b","item_count":2}],"total_available":5})";

// One tax-review product as JSON. Its two alerts end up joined into a two-line tooltip in the NCM
// dialog.
std::string product(int id, const std::string& sku, const std::string& name, const std::string& code,
                    const std::string& status) {
    return R"({"id":)" + std::to_string(id) + R"(,"sku":")" + sku + R"(","name":")" + name +
           R"(","ncm_code":")" + code + R"(","ncm_status":")" + status + R"(","alerts":["NCM )" + code +
           R"( com problema","Revise o cadastro"]})";
}

std::string productsReply(const std::vector<std::string>& items) {
    std::string body = R"({"ok":true,"items":[)";
    for (size_t i = 0; i < items.size(); ++i)
        body += (i ? "," : "") + items[i];
    return body + "]}";
}

class NotesScreenFrameTest : public ::testing::Test {
protected:
    // Every endpoint has an answer before a screen exists. Tests call server.reply again to change
    // an answer, and a later reply for the same method and path takes the place of the earlier
    // one.
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T");
        server.reply("GET", kIssued, StandInReply::json(kTwoRows));
        server.reply("GET", kReceived, StandInReply::json(kTwoRows));
        server.reply("GET", kProducts, StandInReply::json(R"({"ok":true,"items":[]})"));
    }
    // Deletes any modal a test left open, so it cannot block the next test. Then it destroys the
    // screen and spins 20 ms so deferred deletions and late replies are handled inside this test.
    void TearDown() override {
        while (QWidget* modal = QApplication::activeModalWidget())
            delete modal;
        screen.reset();
        spinFor(20ms);
    }
    // Each call builds a new screen. Assigning the unique_ptr destroys the one before, which the
    // looping tests rely on.
    void open(bool received = false, QSize size = QSize(1500, 900)) {
        screen = std::make_unique<NotesScreen>(client, company(7), received, services());
        screen->resize(size);
        screen->show();
    }
    NotesScreenState& state() { return screen->state(); }
    // A query without the closing message; waits for every part of it, the NCM check included.
    void load() {
        // runTask returns when the document query ends. The NCM check may still be running, hence
        // the wait below.
        runTask(state().loadDocuments());
        ASSERT_TRUE(waitUntil([&] { return !state().fields().loadingNcmAttention; }));
    }
    QPushButton* bar(NotesBarButton which) { return screen->actionBar()->button(which); }
    // Query strings of the GET requests to that path, in the order received.
    std::vector<std::string> queries(const std::string& path) {
        std::vector<std::string> out;
        for (const auto& request : server.requestsTo("GET", path))
            out.push_back(request.query);
        return out;
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    std::unique_ptr<NotesScreen> screen;
};

// --- Summary strip ---------------------------------------------------------------------------

TEST_F(NotesScreenFrameTest, StripCountsChipsAndQuickFilters) {
    // The summary gives three of the chip counts. "Quebras" comes from the two numbering entries:
    // 2 + 3 = 5.
    server.reply("GET", kIssued,
                 StandInReply::json(R"({"ok":true,"items":[],"total_available":0,)"
                                    R"("summary":{"authorized":5,"error":2,"entries":1},)"
                                    R"("numbering":[{"gap_total":2},{"gap_total":3}]})"));
    open();
    load();
    detail::SummaryStrip* strip = screen->summaryStrip();
    ASSERT_NE(strip, nullptr);
    const QStringList keys = detail::SummaryStrip::chipKeys();
    // Twelve chips in a fixed order, compared as text and count below.
    ASSERT_EQ(keys.size(), 12);
    QStringList texts;
    QList<qint64> counts;
    for (const QString& key : keys) {
        texts << strip->chip(key)->text();
        counts << strip->chip(key)->count();
    }
    EXPECT_EQ(texts, QStringList({"Todas", "Autoriz.", "Cancel.", "Inutil.", "Excl.", "Reserv.", "Abertas",
                                  "Erros", "Fila cont.", "Pend. inut.", "Quebras", "Entradas"}));
    // No "total" in the answer: "Todas" shows 0; "Quebras" sums the gaps.
    EXPECT_EQ(counts, QList<qint64>({0, 5, 0, 0, 0, 0, 0, 2, 0, 0, 5, 1}));
    // With no status view chosen, "Todas" is the selected chip.
    EXPECT_TRUE(strip->chip("all")->isSelected());

    // A status is chosen first, to show that clicking a chip clears it.
    state().setChoice(NotesChoiceFilter::Status, "authorized");
    server.clearRequests();
    QTest::mouseClick(strip->chip("error"), Qt::LeftButton);
    // Sent at once, without "Estado".
    ASSERT_TRUE(waitUntil([&] { return !queries(kIssued).empty(); }));
    // The month comes from the fixed today, and the clicked chip becomes status_view. No status
    // parameter is sent.
    EXPECT_EQ(queries(kIssued).front(),
              "date_from=2025-02-01&date_to=2025-02-28&status_view=error&environment=production&limit=1000");
    EXPECT_TRUE(state().filter().status.isEmpty());
    ASSERT_TRUE(
        waitUntil([&] { return !state().fields().loading && !state().fields().loadingNcmAttention; }));
    EXPECT_TRUE(strip->chip("error")->isSelected());
    EXPECT_FALSE(strip->chip("all")->isSelected());

    server.clearRequests();
    // The numbering chip is not a filter: clicking it sends no query, it stays unselected, and the
    // previous status view remains.
    QTest::mouseClick(strip->chip("numbering"), Qt::LeftButton);
    spinFor(50ms);
    EXPECT_TRUE(queries(kIssued).empty());
    EXPECT_FALSE(strip->chip("numbering")->isSelected());
    EXPECT_EQ(state().filter().statusView, "error");
}

TEST(SummaryChipColour, DarkChipKeepsTheHueWithHeldSaturationAndLowLightness) {
    // Gray has no hue (-1): read as 0.
    const QColor gray = detail::darkSummaryChipColor(QColor(0xFF808080));
    // Source lightness is not carried over. Mid gray and a very light green both come out at
    // lightness 0.16, while saturation is set by the function rather than copied (gray's 0 becomes
    // 0.2).
    EXPECT_EQ(gray.hslHueF(), 0.0F);
    EXPECT_NEAR(gray.hslSaturationF(), 0.2, 0.01);
    EXPECT_NEAR(gray.lightnessF(), 0.16, 0.01);
    const QColor green = detail::darkSummaryChipColor(QColor(0xFFDCFCE7));
    EXPECT_EQ(green.hslHue(), QColor(0xFFDCFCE7).hslHue());
    EXPECT_NEAR(green.hslSaturationF(), 0.48, 0.01);
    EXPECT_NEAR(green.lightnessF(), 0.16, 0.01);
}

// --- Out-of-period banner ------------------------------------------------------------------------

TEST_F(NotesScreenFrameTest, OutsidePeriodBannerShowsTheTotalAndItsScope) {
    struct Case {
        const char* outside;
        PeriodChoice period;
        const char* expected;  // nullptr: no banner
    };
    // 3 + 1 = 4 documents outside the period. All-zero totals show no banner, and with the whole
    // period chosen there is nothing outside it, so no banner either.
    const Case cases[] = {
        {R"({"error":{"total":3},"open":{"total":1}})", PeriodChoice::CurrentMonth,
         "4 nota(s) com erro, abertas ou reservadas fora do periodo no ambiente Producao, modelo NFC-e."},
        {R"({"error":{"total":0},"open":{"total":0}})", PeriodChoice::CurrentMonth, nullptr},
        {R"({"error":{"total":3},"open":{"total":1}})", PeriodChoice::All, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outside + std::string(" ") + PeriodRules::periodCode(c.period).toStdString());
        server.reply("GET", kIssued,
                     StandInReply::json(
                         std::string(R"({"ok":true,"items":[],"total_available":0,"outside_summary":)") +
                         c.outside + "}"));
        open();
        state().setChoice(NotesChoiceFilter::Model, "65");
        state().changePeriod(c.period);
        // Started without waiting, because the query first raises a modal warning that is answered
        // below. runTask would block on it.
        QCoro::connect(state().loadDocuments(), screen.get(), [] {});
        if (c.expected) {
            // The query first warns with its own message.
            auto* warning = qobject_cast<AppMessageDialog*>([] {
                QWidget* modal = nullptr;
                waitUntil([&] { return (modal = QApplication::activeModalWidget()) != nullptr; });
                return modal;
            }());
            ASSERT_NE(warning, nullptr);
            // Closes the warning with its OK button so the query can finish.
            for (QPushButton* button : warning->buttons())
                if (button->text() == "OK")
                    button->click();
        }
        ASSERT_TRUE(
            waitUntil([&] { return !state().fields().loading && !state().fields().loadingNcmAttention; }));
        detail::OutsidePeriodBanner* banner = screen->outsidePeriodBanner();
        if (!c.expected) {
            EXPECT_TRUE(banner->isHidden());
            continue;
        }
        EXPECT_FALSE(banner->isHidden());
        EXPECT_EQ(banner->message(), c.expected);
        EXPECT_EQ(banner->showAllButton()->text(), "Ver tudo");
        // "Ver tudo" switches to the whole period and queries again, after which the banner hides.
        banner->showAllButton()->click();
        EXPECT_EQ(state().filter().period.choice, PeriodChoice::All);
        ASSERT_TRUE(
            waitUntil([&] { return !state().fields().loading && !state().fields().loadingNcmAttention; }));
        EXPECT_TRUE(banner->isHidden());
    }
}

// --- Action bar ------------------------------------------------------------------------------------

TEST_F(NotesScreenFrameTest, ButtonsFollowTheSelectionAndTheTab) {
    using B = NotesBarButton;
    struct Case {
        bool received;
        QStringList selected;
        NotesActionAvailability rules;
        QList<B> enabled;  // connected in the screen: row actions, exports, "Salvar XMLs", batch operations
    };
    // Builds the expected availability. Single-document actions need exactly one row, and Events
    // also needs the issued tab. SaveXmls stays on, the issued-only tools need the issued tab, and
    // Reprocess also needs a selection that can be reprocessed. Only "a" can, so selecting "a" and
    // "b" together turns it off.
    auto rules = [](bool received, int selected, bool reprocess) {
        NotesActionAvailability a;
        a[B::SelectAll] = true;
        a[B::ViewDanfe] = a[B::ViewXml] = a[B::DownloadXml] = a[B::DownloadPdf] = selected == 1;
        a[B::Events] = !received && selected == 1;
        a[B::SaveXmls] = true;  // row "a" has its XML
        a[B::Sped] = a[B::Sintegra] = a[B::InvalidateRange] = a[B::NumberingBreaks] = !received;
        a[B::Reprocess] = !received && reprocess;
        return a;
    };
    const QList<B> single{B::ViewDanfe, B::ViewXml, B::DownloadXml, B::DownloadPdf};
    // Availability and enabled state differ. With nothing selected, ClearSelection and
    // ToggleOnlySelected stay off, and the numbering tools are added on the issued tab further
    // below.
    const Case cases[] = {
        {false, {}, rules(false, 0, false), {B::SelectAll, B::SaveXmls, B::Sped, B::Sintegra}},
        {false,
         {"a"},
         rules(false, 1, true),
         {B::SelectAll, B::ClearSelection, B::ToggleOnlySelected, B::ViewDanfe, B::ViewXml, B::Events,
          B::DownloadXml, B::DownloadPdf, B::SaveXmls, B::Reprocess, B::Sped, B::Sintegra}},
        {false,
         {"a", "b"},
         rules(false, 2, false),
         {B::SelectAll, B::ClearSelection, B::ToggleOnlySelected, B::SaveXmls, B::Sped, B::Sintegra}},
        {true, {}, rules(true, 0, false), {B::SelectAll, B::SaveXmls}},
        {true,
         {"a"},
         rules(true, 1, false),
         {B::SelectAll, B::ClearSelection, B::ToggleOnlySelected, B::ViewDanfe, B::ViewXml, B::DownloadXml,
          B::DownloadPdf, B::SaveXmls}},
        {true,
         {"a", "b"},
         rules(true, 2, false),
         {B::SelectAll, B::ClearSelection, B::ToggleOnlySelected, B::SaveXmls}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.received ? "received " : "issued ") + c.selected.join(',').toStdString());
        open(c.received);
        load();
        for (const FiscalDocumentRow& row : state().fields().documents())
            if (c.selected.contains(row.uid))
                state().toggle(row);
        // The state's availability map must match the rules exactly.
        EXPECT_EQ(state().actionAvailability(), c.rules);
        QList<B> enabled = c.enabled;
        // The numbering tools need no selection, on the issued tab only.
        if (!c.received)
            enabled << B::InvalidateRange << B::NumberingBreaks;
        // Every button is checked by index. A button missing from the enabled list must be off, so
        // buttons such as RequestPdvNumber and Invalidate are off in every case here.
        for (int i = 0; i < kNotesBarButtonCount; ++i) {
            const B which = static_cast<B>(i);
            EXPECT_EQ(bar(which)->isEnabled(), enabled.contains(which)) << bar(which)->text().toStdString();
        }
    }
}

TEST_F(NotesScreenFrameTest, SingleDocumentButtonsRunOnTheMarkedRow) {
    server.reply("GET", kIssued + "/a/xml", StandInReply::json(R"({"xml":"<NFe/>","filename":"a.xml"})"));
    open();
    load();
    // Marks "a", the first row and the only one with XML.
    state().toggle(state().fields().documents().first());
    bar(NotesBarButton::ViewXml)->click();
    XmlViewerDialog* viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (viewer = qobject_cast<XmlViewerDialog*>(QApplication::activeModalWidget())) != nullptr;
    }));
    EXPECT_EQ(viewer->windowTitle(), "a.xml");
    // The viewer is closed and its disappearance awaited, so the next modal found is the notice
    // and not the viewer.
    viewer->reject();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
    // "a" has no DANFE in kTwoRows, so the button only warns, with the download wording.
    bar(NotesBarButton::DownloadPdf)->click();
    AppMessageDialog* notice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (notice = qobject_cast<AppMessageDialog*>(QApplication::activeModalWidget())) != nullptr;
    }));
    EXPECT_EQ(notice->titleLabel()->text(), "DANFE indisponivel");
    EXPECT_EQ(notice->messageLabel()->text(), "Esta nota ainda nao possui DANFE disponivel para baixar.");
}

TEST_F(NotesScreenFrameTest, SelectAllTakesTheShownRowsAndClearingUnderOnlySelectedEmptiesTheGrid) {
    open();
    load();
    // Marks "b". With only the marked rows shown, the toggle's text becomes "Exibir todas", and
    // SelectAll can only reach "b".
    state().toggle(state().fields().documents().at(1));
    bar(NotesBarButton::ToggleOnlySelected)->click();
    EXPECT_EQ(bar(NotesBarButton::ToggleOnlySelected)->text(), "Exibir todas");
    bar(NotesBarButton::SelectAll)->click();
    EXPECT_EQ(state().fields().selectedUids, QStringList({"b"}));  // the rows shown, not the list

    state().toggleShowOnlySelected();
    // With every row shown again, SelectAll marks both: 3 + 2 = 5 items.
    bar(NotesBarButton::SelectAll)->click();
    EXPECT_EQ(state().fields().selectedUids, QStringList({"a", "b"}));
    EXPECT_EQ(screen->actionBar()->notice()->selectionText(), "2 nota(s) selecionada(s) | 5 item(ns)");

    bar(NotesBarButton::ToggleOnlySelected)->click();
    // Clearing while only marked rows are shown empties the grid. The toggle keeps its "Exibir
    // todas" text but is off, and with no rows shown, SelectAll and ClearSelection are off too.
    bar(NotesBarButton::ClearSelection)->click();
    EXPECT_EQ(screen->grid()->model()->rowCount(), 0);
    EXPECT_EQ(bar(NotesBarButton::ToggleOnlySelected)->text(), "Exibir todas");
    EXPECT_FALSE(bar(NotesBarButton::ToggleOnlySelected)->isEnabled());
    EXPECT_FALSE(bar(NotesBarButton::SelectAll)->isEnabled());
    EXPECT_FALSE(bar(NotesBarButton::ClearSelection)->isEnabled());
    EXPECT_EQ(screen->actionBar()->notice()->selectionText(), "Nenhuma nota selecionada");
}

// A uid the server lists twice is one document in every count the page shows: the pill, the
// single-document buttons, the row menu's batch and the batch's documents.
TEST_F(NotesScreenFrameTest, AUidListedTwiceCountsOnce) {
    server.reply(
        "GET", kIssued,
        StandInReply::json(R"({"ok":true,"items":[{"uid":"a","has_xml":true,"item_count":3},)"
                           R"({"uid":"b","item_count":2},{"uid":"a","has_xml":true,"item_count":3}],)"
                           R"("total_available":3})"));
    open();
    load();
    ASSERT_EQ(state().fields().documents().size(), 3);
    const auto notice = [&] { return screen->actionBar()->notice()->selectionText(); };

    // Toggling the second copy of "a" marks the uid. The pill counts 3 items, not 6, and the
    // single-document actions apply.
    state().toggle(state().fields().documents().at(2));
    EXPECT_EQ(state().fields().selectedUids, QStringList{"a"});
    EXPECT_EQ(notice(), "1 nota(s) selecionada(s) | 3 item(ns)");
    EXPECT_TRUE(state().actionAvailability()[NotesBarButton::ViewXml]);
    ASSERT_TRUE(state().singleSelectedDocument());
    EXPECT_EQ(state().selectedDocuments().size(), 1);
    EXPECT_EQ(screen->grid()->model()->selectedCount(), 1);

    // SelectAll lists each uid once, so two documents and 5 items, and ViewXml turns off.
    bar(NotesBarButton::SelectAll)->click();
    EXPECT_EQ(state().fields().selectedUids, QStringList({"a", "b"}));
    EXPECT_EQ(notice(), "2 nota(s) selecionada(s) | 5 item(ns)");
    EXPECT_EQ(state().selectedDocuments().size(), 2);
    EXPECT_EQ(screen->grid()->model()->selectedCount(), 2);
    EXPECT_FALSE(state().actionAvailability()[NotesBarButton::ViewXml]);

    // Toggling the first row unmarks uid "a", both copies together, leaving "b" alone. The grid
    // still lists all three rows.
    state().toggle(state().fields().documents().at(0));
    EXPECT_EQ(state().fields().selectedUids, QStringList{"b"});
    EXPECT_EQ(notice(), "1 nota(s) selecionada(s) | 2 item(ns)");
    EXPECT_EQ(screen->grid()->model()->rowCount(), 3) << "both rows of a stay listed";
}

TEST_F(NotesScreenFrameTest, LoadMoreOnlyWhileRowsAreMissingAndNoQueryRuns) {
    // The 200 ms delay keeps the query running long enough for the hidden button to be seen.
    StandInReply slow = StandInReply::json(kTwoRows);
    slow.delay = 200ms;
    server.reply("GET", kIssued, slow);
    open();
    QToolButton* more = screen->actionBar()->notice()->loadMoreButton();
    EXPECT_TRUE(more->isHidden());
    load();
    EXPECT_FALSE(more->isHidden());
    // 2 of 5 rows shown, so the button offers another 1,000.
    EXPECT_EQ(more->text(), "Carregar mais 1.000");
    server.clearRequests();
    // The click raises the limit from 1000 to 2000 and queries again. The button hides while the
    // query runs and returns because 2 rows are still fewer than 5.
    more->click();
    EXPECT_TRUE(more->isHidden());  // the query runs
    ASSERT_TRUE(waitUntil([&] { return !state().fields().loading; }));
    ASSERT_EQ(queries(kIssued).size(), 1u);
    EXPECT_NE(queries(kIssued).front().find("limit=2000"), std::string::npos);
    EXPECT_FALSE(more->isHidden());

    server.reply("GET", kIssued,
                 StandInReply::json(R"({"ok":true,"items":[{"uid":"a"},{"uid":"b"}],"total_available":2})"));
    load();
    EXPECT_TRUE(more->isHidden());
}

// At the largest list (50,000 rows of 52,000) the button is still offered and still does
// what it says: the list is asked again at the clamped limit and shown again.
TEST_F(NotesScreenFrameTest, LoadMoreAtTheLimitAsksAgainAtTheLimit) {
    server.reply(
        "GET", kIssued,
        StandInReply::json(R"({"ok":true,"items":[{"uid":"a"},{"uid":"b"}],"total_available":52000})"));
    open();
    load();
    // Starting at 1000, 49 steps of 1000 reach 50000.
    for (int i = 0; i < 49; ++i)
        runTask(state().loadMoreDocuments());
    ASSERT_EQ(state().filter().limit, 50000);
    QToolButton* more = screen->actionBar()->notice()->loadMoreButton();
    ASSERT_FALSE(more->isHidden());
    server.clearRequests();
    // A real mouse event at the button's centre, not a direct click() call.
    QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center());
    EXPECT_TRUE(more->isHidden());
    // The status pill shows the query running until the answer arrives.
    EXPECT_EQ(screen->actionBar()->notice()->statusText(), "Consultando notas...");
    ASSERT_TRUE(waitUntil([&] { return !state().fields().loading; }));
    ASSERT_EQ(queries(kIssued).size(), 1u);
    EXPECT_NE(queries(kIssued).front().find("limit=50000"), std::string::npos);
    EXPECT_EQ(screen->actionBar()->notice()->statusText(), "Exibindo 2 de 52000 nota(s).");
    EXPECT_FALSE(more->isHidden());
}

TEST_F(NotesScreenFrameTest, StatusAndSelectionPills) {
    using K = detail::StatusPillKind;
    // A failure word marks an error in either letter case. "Nenhuma nota" is a notice, and the
    // opening hint counts as success.
    EXPECT_EQ(detail::ActionStatusNotice::statusKind("Falha na consulta."), K::Error);
    EXPECT_EQ(detail::ActionStatusNotice::statusKind("Servico INDISPONIVEL"), K::Error);
    EXPECT_EQ(detail::ActionStatusNotice::statusKind("Nenhuma nota encontrada no filtro."), K::Notice);
    EXPECT_EQ(detail::ActionStatusNotice::statusKind("Defina os filtros e clique em Consultar."), K::Success);

    open(false, QSize(1500, 900));
    detail::ActionStatusNotice* notice = screen->actionBar()->notice();
    EXPECT_EQ(notice->kind(), K::Success);
    EXPECT_EQ(notice->selectionText(), "Nenhuma nota selecionada");
    // At 1500 px the notice fits on one row. At 700 px it wraps.
    EXPECT_TRUE(notice->isOneRow());
    load();
    state().toggle(state().fields().documents().first());
    EXPECT_EQ(notice->selectionText(), "1 nota(s) selecionada(s) | 3 item(ns)");

    screen->resize(700, 900);
    spinFor(20ms);
    EXPECT_FALSE(notice->isOneRow());
}

// A text longer than its pill is cut with "…" on one line; the whole text stays the tooltip.
TEST_F(NotesScreenFrameTest, PillTextsLongerThanTheirPillAreElided) {
    // Too long for the 700 px status pill. The selection case builds its text from the counts
    // passed to refresh, written without thousands separators.
    const QString longStatus =
        QStringLiteral("Falha ao consultar as notas: ") + QString(40, QLatin1Char('x')) +
        QStringLiteral(" o servidor respondeu com uma mensagem muito longa que nao cabe na pilula de status");
    struct Case {
        int width;
        const char* pill;
        QString whole;
    };
    const Case cases[] = {
        {700, "statusPill", longStatus},
        {900, "selectionPill", QStringLiteral("123456 nota(s) selecionada(s) | 7890123 item(ns)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pill);
        detail::ActionStatusNotice notice({});
        notice.resize(c.width, 80);
        notice.show();
        notice.refresh(longStatus, 123456, 7890123, true);
        spinFor(20ms);
        auto* pill = notice.findChild<QFrame*>(c.pill);
        ASSERT_NE(pill, nullptr);
        // The pill's other label is its icon.
        QLabel* label = nullptr;
        // The label without a pixmap is the text label.
        for (QLabel* candidate : pill->findChildren<QLabel*>()) {
            if (candidate->pixmap().isNull())
                label = candidate;
        }
        ASSERT_NE(label, nullptr);
        // Elided with the single character U+2026. The text before it is a prefix of the whole
        // text, and it fits the label's width.
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
        EXPECT_TRUE(c.whole.startsWith(label->text().chopped(1)));
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        EXPECT_EQ(label->toolTip(), c.whole);
    }
    // A short status at 1400 px is reported as given.
    detail::ActionStatusNotice notice({});
    notice.resize(1400, 80);
    notice.show();
    notice.refresh(QStringLiteral("Exibindo 2 de 5 nota(s)."), 0, 0, false);
    EXPECT_EQ(notice.statusText(), "Exibindo 2 de 5 nota(s).");
}

TEST_F(NotesScreenFrameTest, ButtonRowKeepsItsScrollPositionAcrossRefreshes) {
    // At 900 px the buttons overflow, so the row has a scroll range to test.
    open(false, QSize(900, 900));
    load();
    QScrollBar* bar = screen->actionBar()->buttonScroller()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int position = bar->value();
    // A new mark and a new query both refresh the bar. The scroll position must survive both.
    state().toggle(state().fields().documents().first());
    load();
    EXPECT_EQ(bar->value(), position);
}

// --- Layout ------------------------------------------------------------------------------------------

TEST(NotesScreenCompactRule, BelowEitherEdgeIsCompact) {
    // Compact below 1450 wide or below 820 high. The first size is compact by width and the second
    // by height, while exactly 1450×820 is not compact.
    EXPECT_TRUE(ThemeStyle::isCompactWindow(QSize(1449, 900)));
    EXPECT_TRUE(ThemeStyle::isCompactWindow(QSize(1600, 819)));
    EXPECT_FALSE(ThemeStyle::isCompactWindow(QSize(1450, 820)));
}

TEST_F(NotesScreenFrameTest, CompactFollowsTheWindow) {
    // Compact gives margins of 8 and buttons 34 high. Normal gives 14 and 40, and a resize alone
    // switches between them.
    open(false, QSize(1449, 900));
    spinFor(20ms);
    EXPECT_TRUE(screen->isCompact());
    EXPECT_EQ(screen->layout()->contentsMargins().left(), 8);
    EXPECT_EQ(screen->numberingBreaksButton()->minimumHeight(), 34);
    screen->resize(1450, 820);
    spinFor(20ms);
    EXPECT_FALSE(screen->isCompact());
    EXPECT_EQ(screen->layout()->contentsMargins().left(), 14);
    EXPECT_EQ(screen->numberingBreaksButton()->minimumHeight(), 40);
}

// Normal and compact: a hidden banner leaves no gap above the filter panel, a shown one its
// own gap; the summary row's buttons take their text size in pixels.
TEST_F(NotesScreenFrameTest, BannersGapsAndSummaryButtonsFollowTheCompactRule) {
    struct Case {
        QSize window;
        int bannerGap;
        int partGap;
        int buttonPixels;
    };
    // Normal window, then compact: the banner gap, the gap between parts, and the button text size
    // in pixels.
    const Case cases[] = {{{1500, 900}, 8, 10, 13}, {{1449, 900}, 6, 6, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width());
        // No products first, so both banners stay hidden and the panel sits one part gap below the
        // summary row.
        server.reply("GET", kProducts, StandInReply::json(productsReply({})));
        open(false, c.window);
        load();
        spinFor(20ms);
        const auto below = [](QWidget* widget) { return widget->geometry().bottom() + 1; };
        QWidget* row = screen->summaryRow();
        QWidget* panel = screen->filterPanel();
        EXPECT_TRUE(screen->outsidePeriodBanner()->isHidden());
        EXPECT_TRUE(screen->ncmAttentionBanner()->isHidden());
        EXPECT_EQ(panel->y() - below(row), c.partGap);

        // One expired product shows the NCM banner. It takes the banner gap below the row, and the
        // panel moves one part gap below the banner.
        server.reply("GET", kProducts,
                     StandInReply::json(productsReply({product(1, "A1", "Agua", "22021000", "expired")})));
        load();
        spinFor(20ms);
        QWidget* banner = screen->ncmAttentionBanner();
        ASSERT_FALSE(banner->isHidden());
        EXPECT_EQ(banner->y() - below(row), c.bannerGap);
        EXPECT_EQ(panel->y() - below(banner), c.partGap);

        for (QPushButton* button : {screen->numberingBreaksButton(), screen->pdvConfigurationsButton()}) {
            button->ensurePolished();
            EXPECT_EQ(button->font().pixelSize(), c.buttonPixels) << button->text().toStdString();
        }
        screen.reset();
    }
}

TEST_F(NotesScreenFrameTest, ReceivedDocumentsStartWithTheFilterPanelAndKeepIssuedButtonsOff) {
    // The received tab builds no strip and no banners: the accessors return null rather than
    // hidden widgets. The filter panel is the column's first widget, and no NCM check is asked.
    open(true);
    load();
    EXPECT_EQ(screen->summaryStrip(), nullptr);
    EXPECT_EQ(screen->outsidePeriodBanner(), nullptr);
    EXPECT_EQ(screen->ncmAttentionBanner(), nullptr);
    QLayout* column = screen->layout();
    QWidget* first = nullptr;
    for (int i = 0; i < column->count() && !first; ++i)
        first = column->itemAt(i)->widget();
    EXPECT_EQ(first, screen->filterPanel());
    EXPECT_TRUE(queries(kProducts).empty());

    // Even with a row marked, the issued-only buttons stay off, while viewing the XML is offered.
    state().toggle(state().fields().documents().first());
    for (NotesBarButton which :
         {NotesBarButton::Events, NotesBarButton::Sped, NotesBarButton::Sintegra, NotesBarButton::Reprocess,
          NotesBarButton::RequestPdvNumber, NotesBarButton::Invalidate, NotesBarButton::InvalidateRange,
          NotesBarButton::NumberingBreaks})
        EXPECT_FALSE(bar(which)->isEnabled()) << bar(which)->text().toStdString();
    EXPECT_TRUE(bar(NotesBarButton::ViewXml)->isEnabled());
}

TEST_F(NotesScreenFrameTest, IssuedExportButtonsOpenTheSpedDialogAndRunSintegraOnce) {
    const std::string company = "/api/ovrin-pradelso/companies/7";
    // The accountant's zipcode arrives as the text "null" and is shown as an empty field.
    server.reply("GET", company + "/sped/config",
                 StandInReply::json(R"({"tables_ready":true,"accountant":{"name":"Ana","zipcode":"null"}})"));
    // Refused after 200 ms, so the second click below lands while the first export is still
    // waiting.
    StandInReply refused = StandInReply::json(R"({"message":"Sem NFC-e no filtro."})", 500);
    refused.delay = 200ms;
    server.reply("POST", company + "/sintegra/export", refused);
    open();
    load();
    ASSERT_TRUE(bar(NotesBarButton::Sped)->isEnabled());
    ASSERT_TRUE(bar(NotesBarButton::Sintegra)->isEnabled());

    QTest::mouseClick(bar(NotesBarButton::Sped), Qt::LeftButton);
    SpedExportDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (dialog = qobject_cast<SpedExportDialog*>(QApplication::activeModalWidget())); }));
    EXPECT_EQ(dialog->edit("name")->text(), "Ana");
    EXPECT_EQ(dialog->edit("zipcode")->text(), "");
    // Cancelling sends no export. The status stays as it was while the configuration loaded.
    dialog->reject();
    spinFor(50ms);
    EXPECT_TRUE(server.requestsTo("POST", company + "/sped/export").empty());
    EXPECT_EQ(state().fields().statusMessage, "Carregando configuracao SPED...");

    QTest::mouseClick(bar(NotesBarButton::Sintegra), Qt::LeftButton);
    // Two quick clicks send only one POST, and the refusal ends in the failure status.
    QTest::mouseClick(bar(NotesBarButton::Sintegra), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return state().fields().statusMessage == "Nao foi possivel gerar o SINTEGRA."; }));
    EXPECT_EQ(server.requestsTo("POST", company + "/sintegra/export").size(), 1u);
}

// --- NCM attention ------------------------------------------------------------------------------------

TEST_F(NotesScreenFrameTest, IssuedQueryChecksNcmsAndTheBannerOpensTheGroupedDialog) {
    // Two expired products share 10063021, and one invalid product has 09012100: 3 products in 2
    // codes.
    std::vector<std::string> items{product(1, "A1", "Arroz", "10063021", "expired"),
                                   product(2, "B2", "Feijao", "10063021", "expired"),
                                   product(3, "", "Cafe", "09012100", "invalid")};
    StandInReply slow = StandInReply::json(productsReply(items));
    slow.delay = 150ms;
    // The 150 ms delay keeps the check running long enough to see the banner's loading state:
    // spinner, checking message, and the open button off.
    server.reply("GET", kProducts, slow);
    open();
    runTask(state().loadDocuments());
    detail::NcmAttentionBanner* banner = screen->ncmAttentionBanner();
    ASSERT_TRUE(waitUntil([&] { return state().fields().loadingNcmAttention; }));
    EXPECT_FALSE(banner->isHidden());
    EXPECT_TRUE(banner->showsSpinner());
    EXPECT_EQ(banner->message(), "Conferindo NCMs do cadastro fiscal...");
    EXPECT_FALSE(banner->openButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !state().fields().loadingNcmAttention; }));
    // The check asks for active products needing attention, 200 at most.
    EXPECT_EQ(queries(kProducts), std::vector<std::string>{"ncm_status=attention&active=active&limit=200"});
    EXPECT_FALSE(banner->showsSpinner());
    EXPECT_EQ(banner->message(), "3 produto(s) em 2 NCM(s) com atencao.");
    ASSERT_TRUE(banner->openButton()->isEnabled());

    banner->openButton()->click();
    detail::NcmAttentionDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (dialog = qobject_cast<detail::NcmAttentionDialog*>(QApplication::activeModalWidget())) !=
               nullptr;
    }));
    EXPECT_EQ(dialog->findChild<QLabel*>("dialogTitle")->text(), "NCMs com atencao");
    EXPECT_EQ(dialog->findChild<QLabel*>("dialogSubtitle")->text(), "3 produto(s) em 2 NCM(s).");
    QStringList codes;
    for (QLabel* code : dialog->findChildren<QLabel*>("ncmCode"))
        codes << code->text();
    // Groups are ordered by status weight, so the invalid code comes before the expired one even
    // though it has fewer products.
    EXPECT_EQ(codes, QStringList({"09012100", "10063021"}));  // invalid before expired
    QList<QLabel*> chips = dialog->findChildren<QLabel*>("ncmProductChip");
    ASSERT_EQ(chips.size(), 3);
    // A product without SKU is shown by name alone, otherwise as "SKU - name". The alerts are
    // joined by a newline into the chip's tooltip.
    EXPECT_EQ(chips[0]->property("productName").toString(), "Cafe");
    EXPECT_EQ(chips[1]->property("productName").toString(), "A1 - Arroz");
    EXPECT_EQ(chips[1]->toolTip(), "NCM 10063021 com problema\nRevise o cadastro");

    // A click on the backdrop, outside the card, closes it.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
}

// Twelve products with one code, status and description form a single group.
TEST_F(NotesScreenFrameTest, DialogListsTenOfTwelveProductsAndCountsAll) {
    QList<TaxReviewProduct> products;
    for (int i = 1; i <= 12; ++i) {
        TaxReviewProduct p;
        p.id = i;
        p.name = QStringLiteral("Produto %1").arg(i, 2, 10, QLatin1Char('0'));
        p.ncmCode = "22021000";
        p.ncmStatus = NcmStatus::Replaced;
        p.ncmReplacementCode = " 22029900 ";
        products << p;
    }
    QWidget window;
    window.resize(1300, 900);
    detail::NcmAttentionDialog dialog(products, &window);
    // Only 10 chips are shown, but the description counts all 12, and the replacement code is
    // trimmed.
    EXPECT_EQ(dialog.findChildren<QLabel*>("ncmProductChip").size(), 10);
    EXPECT_EQ(dialog.findChild<QLabel*>("ncmGroupDescription")->text(),
              "12 produto(s) | substituto 22029900");
    EXPECT_EQ(dialog.findChild<QLabel*>("ncmStatusChip")->text(), "Substituido");
    // The card follows the window: 1300×900 gives 920×620, and the two smaller sizes below give
    // 720×360 and 820×540.
    EXPECT_EQ(dialog.card()->size(), QSize(920, 620));
    EXPECT_EQ(detail::NcmAttentionDialog::cardSize(QSize(800, 500)), QSize(720, 360));
    EXPECT_EQ(detail::NcmAttentionDialog::cardSize(QSize(1040, 800)), QSize(820, 540));
}

// The attention list words a status by its own table: a "valid" code that reaches it is one
// more status to look at ("Atencao"), never the tax review's "Valido".
TEST_F(NotesScreenFrameTest, NcmDialogChipsWordStatusesByTheAttentionTable) {
    // "valid" and unknown statuses are worded "Atencao" here, never "Valido".
    const std::pair<const char*, const char*> cases[] = {
        {"invalid", "Invalido"}, {"expired", "Vencido"}, {"replaced", "Substituido"}, {"empty", "Sem NCM"},
        {"valid", "Atencao"},    {"unknown", "Atencao"}, {"suspended", "Atencao"},
    };
    QWidget window;
    window.resize(1300, 900);
    for (const auto& [status, label] : cases) {
        TaxReviewProduct product;
        product.id = 1;
        product.ncmCode = QStringLiteral("22021000");
        product.ncmStatus = ncmStatusOf(QString::fromLatin1(status));
        detail::NcmAttentionDialog dialog({product}, &window);
        EXPECT_EQ(dialog.findChild<QLabel*>("ncmStatusChip")->text(), label) << status;
    }
}

TEST_F(NotesScreenFrameTest, NcmDialogTextSizesAreInPixels) {
    TaxReviewProduct product;
    product.id = 1;
    product.name = QStringLiteral("Agua");
    product.ncmCode = QStringLiteral("22021000");
    product.ncmStatus = NcmStatus::Expired;
    product.ncmDescription = QStringLiteral("Aguas minerais");
    QWidget window;
    window.resize(1300, 900);
    detail::NcmAttentionDialog dialog({product}, &window);
    const struct {
        const char* name;
        int pixels;
    } cases[] = {{"dialogTitle", 20}, {"ncmCode", 15}, {"ncmGroupDescription", 12}, {"ncmStatusChip", 11}};
    for (const auto& c : cases) {
        auto* label = dialog.findChild<QLabel*>(c.name);
        ASSERT_NE(label, nullptr) << c.name;
        label->ensurePolished();
        EXPECT_EQ(label->font().pixelSize(), c.pixels) << c.name;
    }
}

// One invalid product shows the banner. The next check answers 500.
TEST_F(NotesScreenFrameTest, FailingCheckAfterAGoodOneHidesTheBannerSilently) {
    server.reply("GET", kProducts,
                 StandInReply::json(productsReply({product(1, "A", "Arroz", "1", "invalid")})));
    open();
    load();
    EXPECT_FALSE(screen->ncmAttentionBanner()->isHidden());
    server.reply("GET", kProducts, StandInReply::json(R"({"ok":false,"message":"Falhou"})", 500));
    load();
    // The failure empties the list and hides the banner. The 30 ms spin confirms that no error
    // dialog appears.
    EXPECT_TRUE(state().fields().ncmAttentionProducts.isEmpty());
    EXPECT_TRUE(screen->ncmAttentionBanner()->isHidden());
    spinFor(30ms);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(NotesScreenFrameTest, CompanyChangeDropsTheOldCheckAndLetsTheNewCompanyLoadItsOwn) {
    // Company 7's check is slowed to 300 ms so it is still running when the company changes.
    StandInReply slow = StandInReply::json(productsReply({product(1, "A", "Arroz", "1", "invalid")}));
    slow.delay = 300ms;
    server.reply("GET", kProducts, slow);
    const std::string otherProducts = "/api/ovrin-pradelso/companies/8/tax-review/products";
    server.reply("GET", "/api/ovrin-pradelso/companies/8/nfe/documents", StandInReply::json(kTwoRows));
    server.reply("GET", otherProducts,
                 StandInReply::json(productsReply(
                     {product(5, "", "Leite", "2", "expired"), product(6, "", "Queijo", "3", "expired")})));
    open();
    runTask(state().loadDocuments());
    ASSERT_TRUE(state().fields().loadingNcmAttention);
    // Changing company stops the old check at once and hides the banner, before any new query.
    screen->setCompany(company(8));
    EXPECT_FALSE(state().fields().loadingNcmAttention);
    EXPECT_TRUE(screen->ncmAttentionBanner()->isHidden());
    load();
    EXPECT_EQ(server.requestsTo("GET", otherProducts).size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return !state().fields().loadingNcmAttention; }));
    // Company 7's late answer is dropped. Company 8's two products stay, in two codes because "2"
    // and "3" differ.
    spinFor(400ms);  // the old company's answer arrives and is dropped
    ASSERT_EQ(state().fields().ncmAttentionProducts.size(), 2);
    EXPECT_EQ(state().fields().ncmAttentionProducts.first().name, "Leite");
    EXPECT_EQ(screen->ncmAttentionBanner()->message(), "2 produto(s) em 2 NCM(s) com atencao.");
}

// --- NCM grouping ---------------------------------------------------------------------------------------

TaxReviewProduct tp(qint64 id, QString code, QString status, QString description = {}, QString sku = {},
                    QString name = {}) {
    // A status with no known value becomes Other and keeps its raw text in ncmStatusOther, which
    // is what the grouping tests use.
    TaxReviewProduct p;
    p.id = id;
    p.ncmCode = std::move(code);
    p.ncmStatus = ncmStatusOf(status);
    if (p.ncmStatus == NcmStatus::Other)
        p.ncmStatusOther = status;
    p.ncmDescription = std::move(description);
    p.sku = std::move(sku);
    p.name = std::move(name);
    return p;
}

TEST(NcmAttentionGroups, OrderByWeightThenSizeThenCode) {
    // Groups are ordered by lower status weight first, then by more products, then by code.
    // Invalid leads, the 50-product 900 comes before the single 100 and 200 (100 before 200 by
    // code), and unknown is last at weight 9.
    QList<TaxReviewProduct> products{tp(1, "300", "unknown"), tp(2, "200", "expired"),
                                     tp(3, "100", "expired"), tp(4, "500", "invalid")};
    for (int i = 0; i < 50; ++i)
        products << tp(10 + i, "900", "expired");
    QStringList order;
    for (const NcmAttentionGroup& group : ncmAttentionGroups(products))
        order << group.ncmCode + ":" + group.statusText;
    EXPECT_EQ(order,
              QStringList({"500:invalid", "900:expired", "100:expired", "200:expired", "300:unknown"}));
    EXPECT_EQ(ncmStatusLabel(NcmStatus::Unknown, kNcmAttentionOtherLabel), "Atencao");
    EXPECT_EQ(ncmStatusWeight(NcmStatus::Unknown), 9);
    EXPECT_EQ(ncmStatusWeight(NcmStatus::Empty), 3);
}

TEST(NcmAttentionGroups, DifferentDescriptionsMakeDifferentGroups) {
    // Same code and status but three descriptions give three groups.
    const QList<NcmAttentionGroup> groups = ncmAttentionGroups(
        {tp(1, "100", "invalid", "Um"), tp(2, "100", "invalid", "Dois"), tp(3, "100", "invalid", "Tres")});
    EXPECT_EQ(groups.size(), 3);
}

// A status the server sends that is none of the known ones keeps its own text: each such code
// is a group of its own, weighed last and worded "Atencao".
TEST(NcmAttentionGroups, UnknownStatusesGroupByTheirOwnText) {
    // "empty" (weight 3) comes before the attention statuses. "suspended", with two products,
    // leads those. "blocked" stays apart from it because each unknown text forms its own group.
    const QList<NcmAttentionGroup> groups =
        ncmAttentionGroups({tp(1, "100", "suspended"), tp(2, "100", "blocked"), tp(3, "100", "suspended"),
                            tp(4, "100", "unknown"), tp(5, "100", "empty")});
    QStringList seen;
    for (const NcmAttentionGroup& group : groups) {
        seen << QStringLiteral("%1:%2:%3")
                    .arg(group.statusText,
                         ncmStatusLabel(group.status, kNcmAttentionOtherLabel, NcmValidWord::AsOther))
                    .arg(group.products.size());
    }
    EXPECT_EQ(seen, QStringList({"empty:Sem NCM:1", "suspended:Atencao:2", "blocked:Atencao:1",
                                 "unknown:Atencao:1"}));
}

TEST(NcmAttentionGroups, ProductsSortedByShortNameAndNamesFallBack) {
    // SKU and name are trimmed and joined with " - ". Without a SKU the name stands alone, and a
    // blank name gives "Produto <id>" even when a SKU exists.
    EXPECT_EQ(taxReviewProductShortName(tp(1, "", "", "", " 12 ", " Arroz ")), "12 - Arroz");
    EXPECT_EQ(taxReviewProductShortName(tp(1, "", "", "", "", "Arroz")), "Arroz");
    EXPECT_EQ(taxReviewProductShortName(tp(77, "", "", "", "SKU9", "  ")), "Produto 77");
    const QList<NcmAttentionGroup> groups =
        ncmAttentionGroups({tp(1, "1", "invalid", "", "", "b"), tp(2, "1", "invalid", "", "", "B"),
                            tp(3, "1", "invalid", "", "", "a")});
    ASSERT_EQ(groups.size(), 1);
    QStringList names;
    for (const TaxReviewProduct& p : groups.first().products)
        names << p.name;
    // "B" (66) comes before "a" (97) and "b" (98).
    EXPECT_EQ(names, QStringList({"B", "a", "b"}));  // plain character codes
    NcmAttentionGroup group = groups.first();
    group.description = " Cereais ";
    group.validTo = "2024-12-31";
    // The description is trimmed, followed by the product count and the end date.
    EXPECT_EQ(ncmGroupDescription(group), "Cereais | 3 produto(s) | valido ate 2024-12-31");
}

}  // namespace
