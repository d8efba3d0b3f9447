// The fiscal documents screen as the user drives it: the filter panel, its dialogs and the
// messages, against the stand-in server, on the offscreen platform.
#include "screens/notes_screen/notes_screen.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "models/fiscal_codes.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/notes_screen/filter_panel.h"
#include "screens/notes_screen/grid/document_grid.h"
#include "screens/notes_screen/notes_screen_frame.h"
#include "stand_in_server.h"
#include "widgets/app_message_dialog/app_message_dialog.h"
#include "widgets/period_selection/period_dialogs.h"

using namespace std::chrono_literals;

namespace {

// Path of the issued-documents list for company 7. Every test opens the screen with company(7), so
// this path and kReceived are where its queries land, and queries() reads them back.
const std::string kIssued = "/api/ovrin-pradelso/companies/7/nfe/documents";
// Path of the received-documents list; the screen asks it only when opened with received set to
// true.
const std::string kReceived = "/api/ovrin-pradelso/companies/7/dfe/documents";

// Builds a company that carries only an id and the name "Loja <id>". The id is what ends up in the
// request paths, which is why kIssued and kReceived use 7 and why switching to company(8) must
// stop company 7's query.
PradelsoCompany company(qint64 id) {
    PradelsoCompany c;
    c.id = id;
    c.name = QStringLiteral("Loja %1").arg(id);
    return c;
}

// Polls through waitUntil until the active modal widget casts to T. If waitUntil gives up, the
// last poll has left found as nullptr, so every caller asserts non-null before using the result.
template <typename T>
T* waitForModal() {
    T* found = nullptr;
    waitUntil([&] { return (found = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; });
    return found;
}

// With no label it clicks the first button. Otherwise it clicks the first button whose text equals
// the label. If no button matches, it does nothing, so a wrong label shows up later as a dialog
// that stays open.
void press(AppMessageDialog* dialog, const QString& label = {}) {
    for (QPushButton* button : dialog->buttons()) {
        if (label.isEmpty() || button->text() == label) {
            button->click();
            return;
        }
    }
}

// Qt emits activated only for user interaction, not from setCurrentIndex, so the signal is emitted
// by hand. That way the panel handlers connected to it run as if the user had picked the item. The
// ASSERT only leaves this helper, not the calling test.
void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

QStringList itemTexts(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

class NotesScreenWidgetTest : public ::testing::Test {
protected:
    // The issued reply has 2 items out of 5 available and is held back 200 ms. That window lets
    // tests see the loading state and act while a query is still pending. The received reply is
    // empty and answers at once.
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T");
        StandInReply answer =
            StandInReply::json(R"({"ok":true,"items":[{"uid":"a"},{"uid":"b"}],"total_available":5})");
        answer.delay = 200ms;
        server.reply("GET", kIssued, answer);
        server.reply("GET", kReceived, StandInReply::json(R"({"ok":true,"items":[],"total_available":0})"));
    }
    // Deletes every modal left open, one at a time, before the screen goes, because a message can
    // outlive a failed test. Spinning afterwards lets deferred deletions and any late replies run
    // out.
    void TearDown() override {
        while (QWidget* modal = QApplication::activeModalWidget())
            delete modal;
        screen.reset();
        spinFor(20ms);
    }
    // The clock lambda reads the member today each time it is called. Tests that change today
    // before open() therefore get periods, year lists and date ranges computed from that date.
    void open(bool received = false) {
        screen = std::make_unique<NotesScreen>(
            client, company(7), received,
            NotesScreenServices::withDatabase(database, [this] { return today; }));
        screen->resize(1500, 900);
        screen->show();
    }
    FilterPanel& panel() { return *screen->filterPanel(); }
    // Returns the query strings of GET requests to path, in the order the server received them.
    std::vector<std::string> queries(const std::string& path) {
        std::vector<std::string> out;
        for (const auto& request : server.requestsTo("GET", path))
            out.push_back(request.query);
        return out;
    }

    // The server is declared before the client and the folder before the database. This order
    // means the database is built on an existing path and is destroyed before its folder.
    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    // The default date is 2025-02-15, so "Mes atual" is February 2025 and "Mes anterior" is
    // January 2025.
    QDate today{2025, 2, 15};
    std::unique_ptr<NotesScreen> screen;
};

TEST_F(NotesScreenWidgetTest, ConsultarRunsTheQueryAndEndsWithItsMessage) {
    open();
    EXPECT_EQ(screen->actionBar()->notice()->statusText(), "Defina os filtros e clique em Consultar.");
    // "Mes anterior" from 2025-02-15 gives 2025-01-01 to 2025-01-31, as the query and the date
    // boxes check below.
    choose(panel().periodBox(), "Mes anterior");
    choose(panel().modelBox(), "NFC-e");
    // Spaces alone in Series are dropped, which is why the query below has no series parameter.
    QTest::keyClicks(panel().textField(NotesTextFilter::Series), "  ");
    panel().submitButton()->click();

    // These checks run inside the 200 ms delay of the reply, while the query is still pending.
    EXPECT_EQ(panel().submitButton()->text(), "Consultando...");
    EXPECT_FALSE(panel().submitButton()->isEnabled());
    EXPECT_FALSE(panel().monthButton()->isEnabled());
    EXPECT_EQ(screen->actionBar()->notice()->statusText(), "Consultando notas...");

    auto* message = waitForModal<AppMessageDialog>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->kind(), AppMessageKind::Success);
    EXPECT_EQ(message->titleLabel()->text(), "Consulta de notas");
    EXPECT_EQ(message->messageLabel()->text(), "Exibindo 2 de 5 nota(s).");
    EXPECT_FALSE(panel().submitButton()->isEnabled());  // the query ends with the message
    press(message);
    ASSERT_TRUE(waitUntil([&] { return panel().submitButton()->isEnabled(); }));
    EXPECT_EQ(panel().submitButton()->text(), "Consultar");
    EXPECT_TRUE(panel().monthButton()->isEnabled());
    // After the message closes, the status line keeps the message's text.
    EXPECT_EQ(screen->actionBar()->notice()->statusText(), "Exibindo 2 de 5 nota(s).");
    // environment=production and limit=1000 go out even though this test never sets them. NFC-e is
    // sent as model=65.
    EXPECT_EQ(queries(kIssued),
              std::vector<std::string>{
                  "date_from=2025-01-01&date_to=2025-01-31&model=65&environment=production&limit=1000"});
    EXPECT_EQ(panel().dateFromBox()->text(), "01/01/2025");
    EXPECT_EQ(panel().dateToBox()->text(), "31/01/2025");
}

TEST_F(NotesScreenWidgetTest, OutsidePeriodWarningAndVerTudo) {
    // This reply has no delay. Its outside_summary counts 3 with error and 1 reserved, and these
    // counts produce the warning text below.
    server.reply("GET", kIssued,
                 StandInReply::json(R"({"ok":true,"items":[{"uid":"a"}],"total_available":1,)"
                                    R"("outside_summary":{"error":{"total":3},"reserved":{"total":1}}})"));
    open();
    choose(panel().modelBox(), "NFC-e");
    panel().submitButton()->click();
    auto* success = waitForModal<AppMessageDialog>();
    ASSERT_NE(success, nullptr);
    press(success);
    // The warning is a second dialog that only opens after the success message is closed.
    auto* warning = waitForModal<AppMessageDialog>();
    ASSERT_NE(warning, nullptr);
    ASSERT_NE(warning, success);
    EXPECT_EQ(warning->kind(), AppMessageKind::Warning);
    EXPECT_EQ(warning->titleLabel()->text(), "Notas fora do periodo");
    EXPECT_EQ(
        warning->messageLabel()->text(),
        "Existem 3 com erro, 1 reservadas fora do periodo consultado no ambiente Producao, modelo NFC-e. "
        "Essas notas podem precisar de acao fiscal mesmo fora do filtro atual.");
    ASSERT_EQ(warning->buttons().size(), 2);
    EXPECT_EQ(warning->buttons()[0]->text(), "Ver tudo");
    EXPECT_EQ(warning->buttons()[1]->text(), "OK");
    press(warning, "Ver tudo");
    ASSERT_TRUE(
        waitUntil([&] { return queries(kIssued).size() == 2u && !screen->state().fields().loading; }));
    EXPECT_EQ(queries(kIssued)[1], "model=65&environment=production&limit=1000");
    EXPECT_EQ(panel().periodBox()->currentText(), "Todo periodo");
    for (QToolButton* box : {panel().dateFromBox(), panel().dateToBox()}) {
        EXPECT_EQ(box->text(), "Sem filtro");
        EXPECT_FALSE(box->isEnabled());
    }
    // The query started by "Ver tudo" ends without opening another message, even though its answer
    // carries the same outside_summary.
    spinFor(50ms);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// After "Ver tudo" (or any query) the grid showed the new rows at the old scroll offset.
TEST_F(NotesScreenWidgetTest, ANewAnswerStartsAtItsFirstRow) {
    // 300 rows make the grid taller than its view, so the scroll bar has a range to test.
    std::string rows;
    for (int i = 0; i < 300; ++i)
        rows += (i ? "," : "") + std::string(R"({"uid":"u)") + std::to_string(i) + R"("})";
    server.reply("GET", kIssued,
                 StandInReply::json(R"({"ok":true,"items":[)" + rows + R"(],"total_available":300})"));
    open();
    runTask(screen->state().loadDocuments());
    QScrollBar* scroll = screen->grid()->view()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    scroll->setValue(scroll->maximum());
    // A second load of the same answer still returns the view to row 0.
    runTask(screen->state().loadDocuments());
    EXPECT_EQ(scroll->value(), 0);
    // A new sort redraws the same answer: the offset stays.
    scroll->setValue(scroll->maximum());
    screen->state().cycleSort(DocumentColumn::Number);
    EXPECT_EQ(scroll->value(), scroll->maximum());
}

TEST_F(NotesScreenWidgetTest, EnterOnTheOutsidePeriodWarningClosesItAndQueriesNothing) {
    server.reply("GET", kIssued,
                 StandInReply::json(R"({"ok":true,"items":[{"uid":"a"}],"total_available":1,)"
                                    R"("outside_summary":{"error":{"total":3}}})"));
    open();
    panel().submitButton()->click();
    auto* success = waitForModal<AppMessageDialog>();
    ASSERT_NE(success, nullptr);
    press(success);
    auto* warning = waitForModal<AppMessageDialog>();
    ASSERT_NE(warning, nullptr);
    ASSERT_NE(warning, success);
    ASSERT_EQ(warning->titleLabel()->text(), "Notas fora do periodo");
    // "OK" holds the focus, so Enter presses it, not the primary "Ver tudo".
    ASSERT_EQ(warning->buttons().size(), 2);
    EXPECT_EQ(warning->focusWidget(), warning->buttons()[1]);
    // Falls back to the dialog itself if nothing has the focus, so the key still reaches the
    // dialog.
    QTest::keyClick(warning->focusWidget() ? warning->focusWidget() : warning, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
    // Waits long enough for a query to start if Enter had triggered "Ver tudo"; the count must
    // stay at the first query.
    spinFor(200ms);
    EXPECT_EQ(queries(kIssued).size(), 1u);
    // Closing with "OK" leaves the filter as it was, still on the current month.
    EXPECT_EQ(screen->state().filter().period.choice, PeriodChoice::CurrentMonth);
    EXPECT_EQ(panel().periodBox()->currentText(), "Mes atual");
}

TEST_F(NotesScreenWidgetTest, ServerFailureShowsAtencaoWithTheServersText) {
    // A 500 reply whose body carries a message. The dialog shows that message under the "Atencao"
    // title, and the status line shows its own fixed text.
    server.reply("GET", kIssued,
                 StandInReply::json(R"({"ok":false,"message":"Servico fiscal fora do ar"})", 500));
    open();
    panel().submitButton()->click();
    auto* error = waitForModal<AppMessageDialog>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->titleLabel()->text(), "Atencao");
    EXPECT_EQ(error->messageLabel()->text(), "Servico fiscal fora do ar");
    EXPECT_EQ(screen->actionBar()->notice()->statusText(), "Falha na consulta.");
    press(error);
    ASSERT_TRUE(waitUntil([&] { return panel().submitButton()->isEnabled(); }));
}

TEST_F(NotesScreenWidgetTest, EnterInATextFilterQueriesAlsoWhileAQueryRuns) {
    open();
    panel().submitButton()->click();
    // Waits until the first query has reached the server, so the Enter below really lands while it
    // is pending.
    ASSERT_TRUE(waitUntil([&] { return queries(kIssued).size() == 1u; }));
    QLineEdit* numberFrom = panel().textField(NotesTextFilter::NumberFrom);
    QTest::keyClicks(numberFrom, "10");
    // Enter submits even though the button is disabled during loading. This starts a second query
    // with number_from=10.
    QTest::keyClick(numberFrom, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return queries(kIssued).size() == 2u; }));
    EXPECT_NE(queries(kIssued)[1].find("number_from=10"), std::string::npos);
    auto* message = waitForModal<AppMessageDialog>();
    ASSERT_NE(message, nullptr);
    press(message);
    ASSERT_TRUE(waitUntil([&] { return !screen->state().fields().loading; }));
    // Waits past the first reply's 200 ms delay. Its answer must be dropped, so no second message
    // opens.
    spinFor(300ms);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the first query's message never comes
}

TEST_F(NotesScreenWidgetTest, CompanyChangeWhileQueryingFreesTheScreen) {
    open();
    panel().submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return queries(kIssued).size() == 1u; }));
    // Changing the company resets the screen at once: the initial status returns and the button is
    // enabled, even though the old query is still pending.
    screen->setCompany(company(8));
    EXPECT_EQ(screen->actionBar()->notice()->statusText(), "Defina os filtros e clique em Consultar.");
    EXPECT_TRUE(panel().submitButton()->isEnabled());
    EXPECT_EQ(panel().submitButton()->text(), "Consultar");
    // Waits past the 200 ms delay: the reply for company 7 arrives but opens no message and
    // changes no status.
    spinFor(400ms);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(screen->actionBar()->notice()->statusText(), "Defina os filtros e clique em Consultar.");
}

// The workspace may drop the screen while its message is open: the query ends quietly.
TEST_F(NotesScreenWidgetTest, ScreenGoneWhileItsMessageIsOpen) {
    // outside_summary has open documents, so a warning would follow the success message once that
    // message closed.
    server.reply("GET", kIssued,
                 StandInReply::json(R"({"ok":true,"items":[{"uid":"a"}],"total_available":1,)"
                                    R"("outside_summary":{"open":{"total":2}}})"));
    open();
    panel().submitButton()->click();
    ASSERT_NE(waitForModal<AppMessageDialog>(), nullptr);
    // Destroying the screen with its success message open must close that message and skip the
    // warning that would come next.
    screen.reset();
    spinFor(100ms);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(NotesScreenWidgetTest, ReceivedDocumentsShowTheSamePanelAndTheirOwnMessage) {
    open(true);
    // The received screen builds the same 16 controls as the issued one.
    EXPECT_EQ(panel().controls().size(), 16);
    panel().submitButton()->click();
    auto* message = waitForModal<AppMessageDialog>();
    ASSERT_NE(message, nullptr);
    // An empty received answer gives an Info message with wording specific to received documents.
    EXPECT_EQ(message->kind(), AppMessageKind::Info);
    EXPECT_EQ(message->messageLabel()->text(), "Nenhuma nota destinada encontrada no filtro.");
    press(message);
}

TEST_F(NotesScreenWidgetTest, MonthDialogListsNextYearDownTo2020) {
    // With today in 2025, the year list runs from 2026 down to 2020 and starts on June 2025.
    today = QDate(2025, 6, 3);
    open();
    panel().monthButton()->click();
    auto* dialog = waitForModal<MonthPickerDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Selecionar mes");
    EXPECT_EQ(itemTexts(dialog->yearBox()),
              (QStringList{"2026", "2025", "2024", "2023", "2022", "2021", "2020"}));
    EXPECT_EQ(itemTexts(dialog->monthBox()),
              (QStringList{"Janeiro", "Fevereiro", "Marco", "Abril", "Maio", "Junho", "Julho", "Agosto",
                           "Setembro", "Outubro", "Novembro", "Dezembro"}));
    EXPECT_EQ(dialog->monthBox()->currentText(), "Junho");
    EXPECT_EQ(dialog->yearBox()->currentText(), "2025");
    choose(dialog->monthBox(), "Fevereiro");
    choose(dialog->yearBox(), "2024");
    dialog->okButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->state().filter().period.choice == PeriodChoice::Month; }));
    EXPECT_EQ(panel().periodBox()->currentText(), "Mes selecionado");
    EXPECT_EQ(panel().dateFromBox()->text(), "01/02/2024");
    // February 2024 ends on the 29th because 2024 is a leap year.
    EXPECT_EQ(panel().dateToBox()->text(), "29/02/2024");
    // Picking a month only changes the filter; nothing is sent until the user clicks Consultar.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(NotesScreenWidgetTest, DatePickerInPortugueseWithinItsRange) {
    // From 2025-06-03 the calendar allows 2020-01-01 to 2027-12-31. It opens on 2025-06-30, the
    // end of the default current month.
    today = QDate(2025, 6, 3);
    open();
    panel().dateToBox()->click();
    auto* dialog = waitForModal<DatePickerDialog>();
    ASSERT_NE(dialog, nullptr);
    QCalendarWidget* calendar = dialog->calendar();
    EXPECT_EQ(calendar->locale().name(), "pt_BR");
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2027, 12, 31));
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 6, 30));
    // 2025-05-20 is before the start date 2025-06-01, so the start date is moved to the same day.
    calendar->setSelectedDate(QDate(2025, 5, 20));
    dialog->okButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->state().filter().period.choice == PeriodChoice::Custom; }));
    // The end before the start moves the start to the same day.
    EXPECT_EQ(panel().dateFromBox()->text(), "20/05/2025");
    EXPECT_EQ(panel().dateToBox()->text(), "20/05/2025");
    EXPECT_EQ(panel().periodBox()->currentText(), "Personalizado");

    panel().dateFromBox()->click();
    dialog = waitForModal<DatePickerDialog>();
    ASSERT_NE(dialog, nullptr);
    // Cancelling the dialog leaves the date unchanged.
    dialog->reject();
    spinFor(50ms);
    EXPECT_EQ(panel().dateFromBox()->text(), "20/05/2025");
}

// The panel alone: its controls, options and sizes.
class FilterPanelTest : public ::testing::Test {
protected:
    // The callbacks only record what the panel reports, so the tests can check which handlers
    // fired and with what values. The window owns the panel through its layout.
    void SetUp() override {
        FilterPanelCallbacks callbacks;
        callbacks.onSubmit = [this] { ++submits; };
        callbacks.onOriginChanged = [this](QString key) { origins << key; };
        callbacks.onPeriodChanged = [this](PeriodChoice period) { periods << period; };
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        panel = new FilterPanel(std::move(callbacks), window.get());
        layout->addWidget(panel);
        layout->addStretch();
    }
    // Resizes and shows the window, then spins so that layout and the compact decision settle
    // before the checks.
    void show(int width, int height) {
        window->resize(width, height);
        window->show();
        spinFor(20ms);
    }

    std::unique_ptr<QWidget> window;
    FilterPanel* panel = nullptr;
    int submits = 0;
    QStringList origins;
    QList<PeriodChoice> periods;
};

TEST_F(FilterPanelTest, SixteenControlsWithTheirOptions) {
    ASSERT_EQ(panel->controls().size(), 16);
    QStringList labels;
    // Only Consultar is a QPushButton. Every other control is a container whose first QLabel child
    // gives its title.
    for (QWidget* control : panel->controls()) {
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            labels << button->text();
        } else {
            labels << control->findChild<QLabel*>()->text();
        }
    }
    EXPECT_EQ(labels, (QStringList{"Periodo", "Data inicial", "Data final", "Mes", "Modelo", "Ambiente",
                                   "Tipo", "Origem", "Estado", "Serie", "Numero de", "Numero ate",
                                   "Protocolo", "Chave de acesso", "Busca livre", "Consultar"}));
    EXPECT_EQ(itemTexts(panel->periodBox()),
              (QStringList{"Mes atual", "Mes anterior", "Hoje", "Ultimos 7 dias", "Ultimos 30 dias",
                           "Personalizado", "Mes selecionado", "Todo periodo"}));
    EXPECT_EQ(itemTexts(panel->modelBox()), (QStringList{"Todos", "NF-e", "NFC-e"}));
    EXPECT_EQ(itemTexts(panel->environmentBox()), (QStringList{"Todos", "Producao", "Homologacao"}));
    EXPECT_EQ(itemTexts(panel->typeBox()),
              (QStringList{"Todos", "Venda", "Devolucao", "Remessa", "Compra sem nota", "Complementar",
                           "Entrada XML", "Numeracao"}));
    EXPECT_EQ(itemTexts(panel->statusBox()),
              (QStringList{"Todos", "Autorizada", "Erro", "Fila contingencia", "Cancelada", "Aberta",
                           "Inutilizada", "Excluida", "Pendente inutilizacao", "Reservado"}));
    // A status is asked for by the status table's own code.
    for (int i = 1; i < panel->statusBox()->count(); ++i) {
        // Each status item holds a status code, not its text. That code must map to a known status
        // whose table label equals the item's text.
        const QString code = panel->statusBox()->itemData(i).toString();
        const DocumentStatus status = documentStatusFromCode(code);
        EXPECT_NE(status, DocumentStatus::Other) << code.toStdString();
        EXPECT_EQ(documentStatuses().label(status), panel->statusBox()->itemText(i));
    }

    FilterPanelValues values;
    values.period = PeriodChoice::CurrentMonth;
    values.origin = "pdv:Caixa 09";
    values.originOptions = {{"PDV-001", "pdv:PDV-001"}};
    values.dateFrom = QDate(2025, 3, 1);
    values.dateTo = QDate(2025, 3, 31);
    panel->setValues(values);
    EXPECT_EQ(itemTexts(panel->originBox()), (QStringList{"Todos", "PDV", "Interna", "PDV-001"}));
    EXPECT_EQ(panel->originBox()->currentText(), "Todos");  // an unknown key
    choose(panel->originBox(), "PDV-001");
    choose(panel->originBox(), "Todos");
    EXPECT_EQ(origins, (QStringList{"pdv:PDV-001", ""}));
    EXPECT_EQ(panel->dateFromBox()->text(), "01/03/2025");
    EXPECT_TRUE(panel->dateFromBox()->isEnabled());

    values.period = PeriodChoice::All;
    values.loading = true;
    panel->setValues(values);
    EXPECT_EQ(panel->dateFromBox()->text(), "Sem filtro");
    EXPECT_FALSE(panel->dateToBox()->isEnabled());
    EXPECT_EQ(panel->submitButton()->text(), "Consultando...");
    EXPECT_FALSE(panel->submitButton()->isEnabled());
    EXPECT_FALSE(panel->monthButton()->isEnabled());
    // Enter in a text field calls onSubmit even while loading, and period changes are still
    // reported during loading.
    QTest::keyClick(panel->textField(NotesTextFilter::Search), Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    choose(panel->periodBox(), "Hoje");
    EXPECT_EQ(periods, QList<PeriodChoice>{PeriodChoice::Today});
}

TEST_F(FilterPanelTest, OrigemIsRefilledOnlyWhenItsChoicesChange) {
    show(1440, 900);
    FilterPanelValues values;
    values.period = PeriodChoice::CurrentMonth;
    values.originOptions = {{"PDV-001", "pdv:PDV-001"}, {"Caixa 2", "pdv:Caixa 2"}};
    panel->setValues(values);
    QComboBox* origin = panel->originBox();
    int removals = 0;
    // Both signals count as a refill, because rebuilding the list can remove rows or reset the
    // model.
    QObject::connect(origin->model(), &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
    QObject::connect(origin->model(), &QAbstractItemModel::modelReset, [&] { ++removals; });
    origin->showPopup();
    ASSERT_TRUE(waitUntil([&] { return origin->view()->isVisible(); }));
    // Row 3 is PDV-001, after the three fixed entries.
    origin->view()->setCurrentIndex(origin->model()->index(3, 0));

    // Another state change (a query starts and ends) while the list is open.
    for (const bool loading : {true, false}) {
        values.loading = loading;
        panel->setValues(values);
    }
    EXPECT_EQ(removals, 0);
    EXPECT_TRUE(origin->view()->isVisible());
    EXPECT_EQ(origin->view()->currentIndex().row(), 3);
    origin->hidePopup();

    values.originOptions = {{"Caixa 3", "pdv:Caixa 3"}};
    // New options do rebuild the list.
    panel->setValues(values);
    EXPECT_GT(removals, 0);
    EXPECT_EQ(itemTexts(origin), (QStringList{"Todos", "PDV", "Interna", "Caixa 3"}));
}

TEST_F(FilterPanelTest, CompactBelow1100WideOr820High) {
    // 1440x800 is compact because it is under 820 high, and 1000x900 because it is under 1100
    // wide. The widths checked are those of the period control and of Busca livre.
    const struct {
        int width;
        int height;
        bool compact;
        int periodWidth;
        int searchWidth;
    } cases[] = {
        {1440, 900, false, 152, 260},
        {1440, 800, true, 136, 210},
        {1000, 900, true, 136, 210},
        {1600, 1000, false, 152, 260},
    };
    for (const auto& c : cases) {
        show(c.width, c.height);
        EXPECT_EQ(panel->isCompact(), c.compact) << c.width << "x" << c.height;
        EXPECT_EQ(panel->controls()[0]->width(), c.periodWidth) << c.width << "x" << c.height;
        EXPECT_EQ(panel->controls()[14]->width(), c.searchWidth) << c.width << "x" << c.height;
        EXPECT_GE(panel->submitButton()->height(), c.compact ? 34 : 40);
    }
}

}  // namespace
