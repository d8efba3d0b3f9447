// The legacy grid as a user drives it: a large query, header clicks, marks by mouse and
// keyboard, the row menu and the panel's company actions, on the offscreen platform against
// the stand-in server with a saved login in a real database file.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "platform/secret_protection.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/legacy_systems_screen/access/legacy_access_request_dialog.h"
#include "screens/legacy_systems_screen/legacy_filter_panel.h"
#include "screens/legacy_systems_screen/legacy_notes_grid.h"
#include "screens/legacy_systems_screen/legacy_systems_screen.h"
#include "stand_in_server.h"
#include "thread_cpu_timer.h"
#include "widgets/app_message_dialog/app_message_dialog.h"

using namespace std::chrono_literals;

namespace {

// Route prefix for company id 7, matching company7 below.
const std::string kLegacy7 = "/api/ovrin-pradelso/companies/7/legacy-systems";
// Two companies written in the two key spellings; the panel shows both and keeps legacy_id or id
// as each entry's data.
const char* kCompanies =
    R"([{"legacy_id":"301","cnpj":"11222333000181","razao_social":"Mercado Bom Preco Ltda","cidade":"Recife","uf":"PE"},
        {"id":"302","document":"07526557000100","name":"Atacadao Nordeste de Alimentos Ltda",
         "city":"Jaboatao dos Guararapes","state":"PE"}])";
constexpr int kLargeRows = 10000;
constexpr int kRows = 30;

// Polls the active modal widget until it is a T; it returns null if the wait ends first.
template <typename T>
T* waitForModal() {
    T* found = nullptr;
    waitUntil([&] { return (found = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; });
    return found;
}

// Rows d0..d9999, dated backwards from the newest; every third without a key or XML.
std::string generatedItems(int count) {
    // Dates step back one day per row, series alternate between 1 and 2, numbers are 1000 plus the
    // index, and the company suffix cycles through 17 values.
    std::string items = "[";
    const QDate newest(2025, 1, 31);
    for (int i = 0; i < count; ++i) {
        const QString date = newest.addDays(-i).toString("dd/MM/yyyy");
        // Every third row (index 2, 5, ...) has an empty key and false XML; for 10000 rows that is
        // 3333 of them.
        const bool plain = i % 3 == 2;
        items += QStringLiteral(
                     R"(%1{"id":"d%2","issue_date":"%3","model":"55","series":"%4","number":%5,)"
                     R"("company_name":"Mercado %6","access_key":"%7","has_xml":%8,"status":"Autorizada"})")
                     .arg(i == 0 ? "" : ",")
                     .arg(i)
                     .arg(date)
                     .arg(i % 2 + 1)
                     .arg(1000 + i)
                     .arg(i % 17)
                     .arg(plain ? QString() : QStringLiteral("2625%1").arg(i, 40, 10, QChar('0')))
                     .arg(plain ? "false" : "true")
                     .toStdString();
    }
    return items + "]";
}

PradelsoCompany company7() {
    PradelsoCompany c;
    c.id = 7;
    c.name = QStringLiteral("Loja 7");
    return c;
}

// The fixture builds a screen for company 7 over a temporary database, with the auth and documents
// replies registered and a saved login stored before construction.
class LegacyGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The replies and the stored login must exist before the screen is built, since it loads
        // the companies on its own after showing; SetUp waits for both entries and an idle state.
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
        server.reply(
            "POST", kLegacy7 + "/auth",
            StandInReply::json(std::string(R"({"legacy_user":{"id":41},"companies":)") + kCompanies + "}"));
        server.reply("POST", kLegacy7 + "/documents",
                     StandInReply::json(std::string(R"({"items":)") + generatedItems(kRows) + "}"));
        auto handle = runTask(database.database());
        ASSERT_TRUE(handle);
        SqlValues values{*protector.protect("s3nha")};
        // Inserts a saved account for legacy user 41, the id the auth reply returns, with its
        // password protected by the same protector the screen receives.
        ASSERT_TRUE(runTask((*handle)->execute(
            "INSERT INTO legacy_tolvar_accounts (source_type, email, password, legacy_user_id, updated_at) "
            "VALUES ('tolvar', 'contab@x.com', ?, 41, '2025-01-01T10:00:00')",
            values)));
        window.resize(1450, 820);
        screen = std::make_unique<LegacySystemsScreen>(
            client, company7(), true,
            LegacySystemsServices::withDatabase(database, &protector, [] { return QDate(2025, 2, 15); }),
            &window);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return panel().companyBox()->count() == 2 && !screen->state().busy(); }));
    }
    // The screen goes first, then a short spin lets queued events run while the window, server and
    // database still exist.
    void TearDown() override {
        screen.reset();
        spinFor(20ms);
    }
    LegacyFilterPanel& panel() { return *screen->filterPanel(); }
    QTableView* view() { return screen->grid()->view(); }
    LegacyNotesModel& notes() { return screen->state().notes(); }
    // Waits until the load finishes and the row count matches; large replies get up to 30 seconds.
    void query(int rows = kRows) {
        panel().queryButton()->click();
        // The stand-in compresses the large reply slowly; the page's own work is timed below.
        ASSERT_TRUE(waitUntil([&] { return !screen->state().busy() && notes().rowCount() == rows; }, 30s));
    }
    // Centre of the row's cell in section 2, in viewport coordinates.
    QPoint rowCentre(int place) { return view()->visualRect(view()->model()->index(place, 2)).center(); }
    // A press, release and double click, as a real double click arrives.
    void doubleClick(int place) {
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rowCentre(place));
        QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, rowCentre(place));
    }
    void clickHeader(int section) {
        QHeaderView* header = view()->horizontalHeader();
        // Clicks the middle of the section in header viewport coordinates, so the header's own
        // click handling drives the sort.
        const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    // Checks title and text, clicks the button at the given index, then waits for the modal to
    // close; it returns null if no dialog appeared.
    AppMessageDialog* answerMessage(const QString& expectedTitle, const QString& expectedText,
                                    int button = 0) {
        auto* dialog = waitForModal<AppMessageDialog>();
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return nullptr;
        EXPECT_EQ(dialog->titleLabel()->text(), expectedTitle);
        EXPECT_EQ(dialog->messageLabel()->text(), expectedText);
        dialog->buttons()[button]->click();
        EXPECT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        return dialog;
    }

    // Members are built in declaration order: folder precedes database and protector, which take
    // its path, and screen, declared last, is destroyed first.
    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    SecretProtector protector{folder.path() + "/config/secret.key"};
    QWidget window;
    std::unique_ptr<LegacySystemsScreen> screen;
};

TEST_F(LegacyGridTest, TenThousandRowsShowQuicklyWithoutAWidgetPerCell) {
    // The label joins name, document, and city/state with bars, and the item data is the legacy
    // id.
    EXPECT_EQ(panel().companyBox()->itemText(0), "Mercado Bom Preco Ltda | 11222333000181 | Recife/PE");
    EXPECT_EQ(panel().companyBox()->currentData().toString(), "301");
    EXPECT_EQ(screen->grid()->emptyLabel()->text(), "Nenhuma nota do sistema antigo carregada no filtro.");
    server.reply("POST", kLegacy7 + "/documents",
                 StandInReply::json(std::string(R"({"items":)") + generatedItems(kLargeRows) + "}"));
    query(kLargeRows);
    // Loading the rows into the model, the totals and the first paint.
    const QList<LegacyNoteRow> rows = notes().documents();
    // ThreadCpuTimer counts this thread's CPU only, so the server's work and waiting do not count
    // against the limit.
    ThreadCpuTimer clock;
    notes().setDocuments(rows);
    const QImage painted = view()->grab().toImage();
    EXPECT_LT(clock.elapsedMs(), 1500) << "model, totals and first paint, in ms of CPU";
    EXPECT_FALSE(painted.isNull());
    EXPECT_TRUE(screen->grid()->showsRows());
    // Cells are painted, not hosted in widgets, so the viewport holds only a few child widgets.
    EXPECT_LT(view()->viewport()->findChildren<QWidget*>().size(), 5);
    EXPECT_EQ(view()->indexWidget(view()->model()->index(0, 1)), nullptr);

    const QList<QLabel*>& chips = screen->totalizerChips();
    ASSERT_EQ(chips.size(), 6);
    // With 10000 rows and 3333 plain: 6667 with XML, and the two alternating series make 2.
    EXPECT_EQ(chips[0]->text(), "<b>10000</b> Documentos");
    EXPECT_EQ(chips[1]->text(), "<b>6667</b> XMLs");
    EXPECT_EQ(chips[2]->text(), "<b>3333</b> Sem XML");
    EXPECT_EQ(chips[3]->text(), "<b>2</b> Series");
    // Numbers alternate between the two series: every row is a run of its own.
    EXPECT_EQ(chips[4]->text(), "<b>10000</b> Faixas");
    // All 10000 rows share model 55.
    EXPECT_EQ(chips[5]->text(), "<b>10000</b> NF-e");

    // Sorting 10,000 rows by each header stays well under a stall.
    for (int section = 1; section <= kLegacySortColumnCount; ++section) {
        clock.restart();
        clickHeader(section);
        EXPECT_LT(clock.elapsedMs(), 1000) << section;
        clickHeader(section);
        clickHeader(section);
    }
}

// The company field was clipped mid-letter; its label now ends in an ellipsis at both sizes.
TEST_F(LegacyGridTest, TheCompanyFieldEndsALongLabelWithAnEllipsisAtBothSizes) {
    // Selects the longest label, then resizes to two window sizes; the shown text must end in an
    // ellipsis, be a prefix of the label, and fit the box width.
    const QString label = "Atacadao Nordeste de Alimentos Ltda | 07526557000100 | Jaboatao dos Guararapes/PE";
    ElidingComboBox* box = panel().companyBox();
    box->setCurrentIndex(box->findData("302"));
    ASSERT_EQ(box->currentText(), label);
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        QApplication::processEvents();
        const QString shown = box->shownText();
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(label.startsWith(shown.chopped(1)));
        EXPECT_LT(box->fontMetrics().horizontalAdvance(shown), box->width());
    }
}

// Rows are dated newest first, so ascending puts the last generated id on top and descending
// brings d0 back.
TEST_F(LegacyGridTest, HeaderClicksCycleAscendingDescendingListOrder) {
    query();
    EXPECT_EQ(notes().visibleRow(0).id, "d0");
    clickHeader(1);  // Emissao
    EXPECT_EQ(notes().sortDirection(), 1);
    EXPECT_EQ(notes().visibleRow(0).id, QString("d%1").arg(kRows - 1)) << "oldest first";
    clickHeader(1);
    EXPECT_EQ(notes().sortDirection(), -1);
    EXPECT_EQ(notes().visibleRow(0).id, "d0");
    clickHeader(1);
    EXPECT_FALSE(notes().sortColumn());
    EXPECT_EQ(notes().visibleRow(0).id, "d0");
    EXPECT_EQ(notes().visibleRow(1).id, "d1");
    clickHeader(0);  // the mark slot sorts nothing
    EXPECT_FALSE(notes().sortColumn());
}

// With nothing marked or positioned, the only-marked and DANFE buttons start disabled.
TEST_F(LegacyGridTest, DoubleClickAndEnterMarkAndOnlyMarkedFollowsTheMarks) {
    query();
    QPushButton* onlyMarked = screen->actionButton("So marcadas");
    ASSERT_NE(onlyMarked, nullptr);
    EXPECT_FALSE(onlyMarked->isEnabled());
    EXPECT_FALSE(screen->actionButton("Ver DANFE")->isEnabled());

    doubleClick(0);
    EXPECT_TRUE(notes().isMarked("d0"));
    view()->setFocus();
    // Enter marks the current index, here row 2.
    view()->setCurrentIndex(view()->model()->index(2, 1));
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_TRUE(notes().isMarked("d2"));
    EXPECT_EQ(notes().markedIds().size(), 2);

    ASSERT_TRUE(onlyMarked->isEnabled());
    onlyMarked->click();
    EXPECT_EQ(onlyMarked->text(), "Mostrar todas");
    EXPECT_EQ(notes().rowCount(), 2);
    // In the filtered view the first double click unmarks d0, which moves d2 to row 0; the second
    // unmarks d2, and the empty mark set turns the filter off and restores all rows.
    doubleClick(0);
    doubleClick(0);
    EXPECT_TRUE(notes().markedIds().isEmpty());
    EXPECT_EQ(onlyMarked->text(), "So marcadas");
    EXPECT_FALSE(onlyMarked->isEnabled());
    EXPECT_EQ(notes().rowCount(), kRows);
}

// d0 has a key and XML, while d2 is a plain row; the clipboard is preset so the test sees it
// overwritten, emptied in d2's case.
TEST_F(LegacyGridTest, RowMenuOffersTheXmlEntriesOnlyWithXmlAndCopiesTheKey) {
    query();
    const struct {
        QString id;
        bool hasXml;
        QString clipboard;
        QString message;
    } cases[] = {
        {"d0", true, QStringLiteral("2625%1").arg(0, 40, 10, QChar('0')), "Chave de acesso copiada."},
        {"d2", false, "", "Esta nota nao possui chave de acesso."},
    };
    for (const auto& c : cases) {
        QGuiApplication::clipboard()->setText("antes");
        // Opening the menu also positions the row, checked below.
        screen->showRowMenu(c.id, view()->mapToGlobal(QPoint(10, 10)));
        QMenu* menu = screen->rowMenu();
        ASSERT_NE(menu, nullptr);
        QStringList texts;
        QStringList enabled;
        QAction* copy = nullptr;
        for (QAction* action : menu->actions()) {
            texts << (action->isSeparator() ? "-" : action->text());
            if (!action->isSeparator() && action->isEnabled())
                enabled << action->text();
            if (action->text() == "Copiar chave")
                copy = action;
        }
        EXPECT_EQ(texts, QStringList({"Marcar nota", "-", "Ver DANFE", "Ver XML", "Baixar XML", "-",
                                      "Relatorio da tela", "Copiar chave"}));
        EXPECT_EQ(enabled, c.hasXml ? QStringList({"Marcar nota", "Ver DANFE", "Ver XML", "Baixar XML",
                                                   "Relatorio da tela", "Copiar chave"})
                                    : QStringList({"Marcar nota", "Relatorio da tela", "Copiar chave"}));
        EXPECT_EQ(notes().positionedId(), c.id);
        ASSERT_NE(copy, nullptr);
        copy->trigger();
        answerMessage("Chave copiada", c.message);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
        menu->close();
    }
}

// Switching to company 8 empties the rows, disables the clear and only-marked buttons, and resets
// the filter button's text.
TEST_F(LegacyGridTest, AnotherWorkspaceCompanyTakesTheMarksWithTheRows) {
    query();
    doubleClick(0);
    doubleClick(1);
    QPushButton* clear = screen->actionButton("Desfazer selecao");
    QPushButton* onlyMarked = screen->actionButton("So marcadas");
    ASSERT_TRUE(clear->isEnabled());
    onlyMarked->click();
    ASSERT_EQ(onlyMarked->text(), "Mostrar todas");

    PradelsoCompany other = company7();
    other.id = 8;
    screen->setCompany(other);
    EXPECT_EQ(notes().rowCount(), 0);
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_FALSE(onlyMarked->isEnabled());
    EXPECT_EQ(onlyMarked->text(), "So marcadas");
}

TEST_F(LegacyGridTest, RemovingACompanyAsksFirst) {
    ASSERT_TRUE(panel().removeCompanyButton()->isEnabled());
    panel().removeCompanyButton()->click();
    // Button index 0 cancels, so no removal request may reach the server.
    answerMessage("Remover empresa",
                  "Remover o vinculo de \"Mercado Bom Preco Ltda\" deste usuario antigo?\n\n"
                  "As notas e XMLs do sistema antigo nao serao apagados.",
                  0);  // "Cancelar"
    EXPECT_TRUE(server.requestsTo("POST", kLegacy7 + "/companies/remove").empty());
}

TEST_F(LegacyGridTest, AccessRequestShowsAnAmberPanelForAnUnknownCompany) {
    // The check route answers that the company is unknown and that access cannot be requested.
    server.reply("POST", kLegacy7 + "/access-requests/check",
                 StandInReply::json(R"({"status":"company_not_found","can_request_access":false})"));
    panel().accessRequestButton()->click();
    auto* dialog = waitForModal<LegacyAccessRequestDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Pedir acesso a empresa antiga");
    EXPECT_EQ(dialog->width(), 520);
    EXPECT_TRUE(dialog->resultPanel()->isHidden());
    QTest::keyClicks(dialog->documentField(), "99888777000166");
    dialog->validateButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->resultPanel()->isHidden(); }));
    EXPECT_EQ(dialog->resultPanel()->property("tone").toString(), "amber");
    EXPECT_TRUE(dialog->resultText()->text().contains("Empresa nao localizada no modulo antigo"));
    EXPECT_TRUE(dialog->reasonField()->isHidden());
    EXPECT_EQ(dialog->submitButton()->text(), "Validar");
    // Any edit of the document field hides the previous result.
    QTest::keyClicks(dialog->documentField(), "1");
    EXPECT_TRUE(dialog->resultPanel()->isHidden()) << "an edit clears the result";
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
}

}  // namespace
