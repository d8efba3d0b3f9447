/*
 * Tests the client workspace screen with real widgets against a test HTTP server. It covers the
 * top bar's metrics and pills, the accounting identity prompt at start, the company selector and
 * its remembered choice, refreshing the company list, the module tabs and their pages, feature
 * buttons and hand-overs of company records. The fixture builds a database in a temporary folder,
 * a monitor service that posts pulses to the server, and a screen shown at 1600x900. Most tests
 * store an identity first and wait for the single automatic update check, which marks startup as
 * settled.
 */
#include "app/workspace_modules.h"
#include "screens/client_workspace_screen/client_workspace_screen.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "monitor/pradelso_monitor_service/pradelso_monitor_service.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/client_workspace_screen/accounting_identity_dialog.h"
#include "screens/client_workspace_screen/client_selector.h"
#include "screens/client_workspace_screen/company_texts.h"
#include "screens/client_workspace_screen/status_pills.h"
#include "screens/client_workspace_screen/workspace_top_bar.h"
#include "screens/fiscal_report_screen/fiscal_report_screen.h"
#include "screens/legacy_systems_screen/access/legacy_users_dialog.h"
#include "screens/legacy_systems_screen/legacy_systems_screen.h"
#include "screens/notes_screen/notes_screen.h"
#include "screens/tax_review_screen/tax_review_screen.h"
#include "stand_in_server.h"
#include "widgets/app_message_dialog/app_message_dialog.h"
#include "widgets/remote_message/remote_message_prompt.h"

using namespace std::chrono_literals;

namespace {

const std::string kPulse = "/api/ovrin-pradelso/monitor/pulse";
const std::string kCompanies = "/api/ovrin-pradelso/companies";

// Builds a company from the given fields; access level and certificate fields keep their defaults.
PradelsoCompany company(qint64 id, QString name, QString document, QString city = {}, QString state = {}) {
    PradelsoCompany c;
    c.id = id;
    c.name = std::move(name);
    c.document = std::move(document);
    c.city = std::move(city);
    c.state = std::move(state);
    return c;
}

// Tool tips are set as escaped markup so that they show as plain text; this reads them back.
QString plain(const QString& toolTip) {
    // setHtml parses the escaped markup, and toPlainText gives back the text a user would see.
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

template <typename T>
T* waitForModal() {
    T* found = nullptr;
    // Polls until the active modal widget is a T and returns it; the result is null if waitUntil
    // gives up first.
    waitUntil([&] { return (found = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; });
    return found;
}

// The path of one company's tax review product list; for example, id 7 gives
// .../companies/7/tax-review/products.
std::string taxReviewProducts(int companyId) {
    return "/api/ovrin-pradelso/companies/" + std::to_string(companyId) + "/tax-review/products";
}

// Presses the dialog's only (or named) button.
void press(AppMessageDialog* dialog, const QString& label = {}) {
    // An empty label presses the first button. A label that matches none presses nothing.
    for (QPushButton* button : dialog->buttons()) {
        if (label.isEmpty() || button->text() == label) {
            button->click();
            return;
        }
    }
}

class ClientWorkspace : public ::testing::Test {
protected:
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T");
        server.reply("POST", kPulse, StandInReply::json(R"({"ok":true,"commands":[]})"));
        // Each company id used in these tests gets an empty product list, since the tax review
        // page queries on every company change.
        for (int id : {3, 5, 6, 7, 8, 9, 40})
            server.reply("GET", taxReviewProducts(id), StandInReply::json(R"({"ok":true,"items":[]})"));
        user.id = 12;
        // The markup in the user name checks that the operator label shows it as plain text rather
        // than bold.
        user.name = "Ana <b>Souza</b>";
        companies = {company(7, "Loja A", "12345678909", "Campinas", "SP"),
                     company(8, "Mercado B", "11222333000181", "Cidade B", "MG"),
                     company(9, "", "12ABC34501DE35")};
        // Only Mercado B has manager access; the other two keep the default level.
        companies[1].accessLevel = "gestor";
    }
    void TearDown() override {
        // The tax review page queries on every company change: no query may outlive the client.
        if (screen) {
            // Waits for each tax review page's query to finish before the screen is destroyed.
            for (auto* page : screen->findChildren<tax_review::TaxReviewScreen*>())
                waitUntil([&] { return !page->state().busy(); });
        }
        screen.reset();
        // Lets deferred deletions and late replies run before the server, client and database go.
        spinFor(100ms);
    }

    void storeIdentity() {
        // Stores the identity that startup looks for, so the screen starts without asking for it.
        ASSERT_TRUE(
            runTask(AccountingIdentityStore(database).save({"11222333000181", "Escritorio Contabil"})));
    }
    void open(QList<PradelsoCompany> list) {
        // The theme and logout callbacks only record their calls, for the theme and logout checks.
        screen = std::make_unique<ClientWorkspaceScreen>(
            client, user, std::move(list), monitor, PradelsoThemeVariant::Claro,
            [this](PradelsoThemeVariant v) { themes.append(v); }, [this] { ++logouts; }, database,
            defaultWorkspaceModules());
        // The update check only counts calls; the counter is the test's sign that the startup
        // dialogs have finished.
        screen->state().setAutomaticUpdateCheck([this] { ++updateChecks; });
        screen->resize(1600, 900);
        screen->show();
    }
    void openAndSettle(QList<PradelsoCompany> list) {
        open(std::move(list));
        // One update check means startup is done. Where no identity is stored, it only comes after
        // the dialog is answered.
        ASSERT_TRUE(waitUntil([&] { return updateChecks == 1; }));
    }
    // How many pulses the server has received so far.
    size_t pulses() const { return server.requestsTo("POST", kPulse).size(); }
    std::optional<QString> setting(const QString& key) {
        auto value = runTask(database.settingValue(key));
        EXPECT_TRUE(value) << value.error().message.toStdString() << " "
                           << value.error().detail.toStdString();
        // A failed read fails the test and returns nullopt, so a read error and a missing setting
        // both come back as absent.
        return value ? *value : std::nullopt;
    }
    QString rememberKey() const {
        // The remembered company is keyed by user id 12 and a slug of the server address, so
        // another user or server has a key of its own.
        return QStringLiteral("workspace_last_company_12_") + CompanyTexts::serverSlug(server.baseUrl());
    }
    WorkspaceTopBar& bar() { return *screen->topBar(); }
    ClientWorkspaceState& state() { return screen->state(); }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    QWidget dialogHost;
    PradelsoMonitorService monitor{client,
                                   std::make_shared<RemoteMessagePrompt>(
                                       [this] { return &dialogHost; },
                                       [](const QString&) -> std::optional<QString> { return std::nullopt; }),
                                   database, PradelsoMonitorService::Timing{150ms, 2000ms}};
    PradelsoUser user;
    QList<PradelsoCompany> companies;
    std::unique_ptr<ClientWorkspaceScreen> screen;
    QList<PradelsoThemeVariant> themes;
    int logouts = 0;
    int updateChecks = 0;
};

}  // namespace

TEST_F(ClientWorkspace, AfterLoginTheTopBarShowsCountsPillsApiOnlineAndATickingClock) {
    storeIdentity();
    openAndSettle(companies);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // a stored identity asks nothing

    EXPECT_EQ(bar().totalMetric()->valueText(), "3");
    EXPECT_EQ(bar().matchingMetric()->valueText(), "3");
    EXPECT_EQ(bar().operatorLabel()->text(), "Operador: Ana <b>Souza</b>");
    EXPECT_EQ(bar().operatorLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(bar().companyNameLabel()->text(), "Loja A");
    EXPECT_EQ(bar().documentPill()->label(), "12345678909");  // as stored, not formatted
    EXPECT_EQ(bar().placePill()->label(), "Campinas/SP");
    EXPECT_EQ(bar().accessPill()->label(), "Acesso fiscal");
    EXPECT_EQ(bar().certificatePill()->label(), "A1 nao informado");
    EXPECT_EQ(bar().apiPill()->label(), "API online");
    EXPECT_EQ(bar().apiPill()->foreground(), QColor(0x0F766E));
    EXPECT_EQ(bar().selector()->field()->text(), "Loja A");

    const QString first = bar().clockPill()->label();
    // The clock shows hh:mm:ss and must change within the wait, which proves it ticks.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(waitUntil([&] { return bar().clockPill()->label() != first; }));

    // The monitor pulses with the identity and the selected company, again on every tick.
    ASSERT_TRUE(waitUntil([&] { return pulses() >= 3; }));
    // The pulse body carries the stored identity's document and the selected company id 7.
    EXPECT_TRUE(server.lastRequest().bodyText().contains(R"("contabilidade_documento":"11222333000181")"));
    EXPECT_TRUE(server.lastRequest().bodyText().contains(R"("empresa_id":7,)"));

    // Nothing was remembered for the first company shown at start.
    EXPECT_FALSE(setting(rememberKey()));
}

// A company whose text fields are all blank gets placeholder labels, and its manager level shows
// in the access pill.
TEST_F(ClientWorkspace, SelectedCompanyPillsForBlankFieldsAndManagerAccess) {
    storeIdentity();
    QList<PradelsoCompany> list{company(3, "", "", "", "")};
    list[0].accessLevel = "gestor";
    openAndSettle(list);
    EXPECT_EQ(bar().companyNameLabel()->text(), "Cliente sem nome");
    EXPECT_EQ(bar().documentPill()->label(), "-");
    EXPECT_EQ(bar().placePill()->label(), "-");
    EXPECT_EQ(bar().accessPill()->label(), "Acesso gestor");
}

TEST_F(ClientWorkspace, FirstStartAsksForTheIdentityStoresItAndStartsThePulse) {
    open(companies);
    auto* dialog = waitForModal<AccountingIdentityDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Contabilidade");
    EXPECT_EQ(updateChecks, 0);  // the update check waits for the identity
    EXPECT_EQ(pulses(), 0u);
    // The masked document and padded name are typed as they stand. The stored JSON below shows
    // them normalised to digits and a trimmed name.
    QTest::keyClicks(dialog->documentField(), "11.222.333/0001-81");
    QTest::keyClicks(dialog->tradeNameField(), "  Escritorio Contabil ");
    dialog->saveButton()->click();

    // The monitor only starts after the identity is saved, so pulses only begin then.
    ASSERT_TRUE(waitUntil([&] { return pulses() >= 2; }));
    EXPECT_EQ(updateChecks, 1);
    EXPECT_EQ(setting("accounting_identity"),
              R"({"document":"11222333000181","trade_name":"Escritorio Contabil"})");
    ASSERT_TRUE(state().accountingIdentity());
    EXPECT_TRUE(server.lastRequest().bodyText().contains(R"("contabilidade_nome":"Escritorio Contabil")"));

    // The next start uses the stored identity without asking.
    screen.reset();
    // Resetting the counter makes openAndSettle wait for the new screen's own update check.
    updateChecks = 0;
    openAndSettle(companies);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(state().accountingIdentity()->tradeName, "Escritorio Contabil");
}

TEST_F(ClientWorkspace, CancellingTheIdentityWarnsStoresNothingAndSendsNoPulse) {
    open(companies);
    auto* dialog = waitForModal<AccountingIdentityDialog>();
    ASSERT_NE(dialog, nullptr);
    // Cancel leads to a warning, and only closing that warning lets the update check run.
    dialog->cancelButton()->click();

    auto* warning = waitForModal<AppMessageDialog>();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->kind(), AppMessageKind::Warning);
    EXPECT_EQ(warning->titleLabel()->text(), "Contabilidade");
    EXPECT_EQ(warning->messageLabel()->text(),
              "O monitoramento no Durare REDo ficara pausado ate informar CPF/CNPJ e nome fantasia da "
              "contabilidade.");
    EXPECT_EQ(updateChecks, 0);
    press(warning);
    ASSERT_TRUE(waitUntil([&] { return updateChecks == 1; }));

    // Selecting a company still syncs nothing without an identity.
    state().selectCompany(companies[1]);
    // Another company is selected and 500 ms pass; still no pulse is sent, the monitor stays
    // stopped and nothing is stored.
    spinFor(500ms);
    EXPECT_EQ(pulses(), 0u);
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_FALSE(setting("accounting_identity"));
    EXPECT_FALSE(state().accountingIdentity());
}

TEST_F(ClientWorkspace, EnterInTheSelectorSelectsRemembersAndARestartRestores) {
    storeIdentity();
    openAndSettle(companies);
    QLineEdit* field = bar().selector()->field();
    QApplication::setActiveWindow(screen.get());
    field->setFocus();
    field->selectAll();
    // "cidade b" matches only Mercado B, by its city, so one option is offered and Return selects
    // it.
    QTest::keyClicks(field, "cidade b");
    EXPECT_EQ(bar().matchingMetric()->valueText(), "1");
    ASSERT_TRUE(bar().selector()->optionsVisible());
    EXPECT_EQ(bar().selector()->offered().size(), 1);
    QTest::keyClick(field, Qt::Key_Return);

    ASSERT_TRUE(state().selectedCompany());
    EXPECT_EQ(state().selectedCompany()->id, 8);
    EXPECT_EQ(field->text(), "Mercado B");
    EXPECT_EQ(field->cursorPosition(), field->text().size());
    EXPECT_EQ(state().companyFilter(), "cidade b");  // the filter stays the typed text
    EXPECT_EQ(bar().matchingMetric()->valueText(), "1");
    EXPECT_EQ(bar().accessPill()->label(), "Acesso gestor");
    // The choice is written to the remembered key in the background, hence the wait for id 8.
    ASSERT_TRUE(waitUntil([&] { return setting(rememberKey()) == QStringLiteral("8"); }));
    ASSERT_TRUE(waitUntil([&] { return server.lastRequest().bodyText().contains(R"("empresa_id":8,)"); }));

    // A text that matches nothing: Enter does nothing.
    field->selectAll();
    QTest::keyClicks(field, "zzz");
    // "zzz" matches nothing, so the options close and Return leaves the selection on 8.
    EXPECT_FALSE(bar().selector()->optionsVisible());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(state().selectedCompany()->id, 8);

    // A new screen reads the remembered id 8 and selects it instead of the first company.
    screen.reset();
    updateChecks = 0;
    openAndSettle(companies);
    ASSERT_TRUE(waitUntil([&] { return state().selectedCompany() && state().selectedCompany()->id == 8; }));
    EXPECT_EQ(bar().selector()->field()->text(), "Mercado B");
    ASSERT_TRUE(waitUntil([&] { return server.lastRequest().bodyText().contains(R"("empresa_id":8,)"); }));
}

TEST_F(ClientWorkspace, PickingAnOptionSetsTheFilterToItsLabel) {
    storeIdentity();
    openAndSettle(companies);
    QApplication::setActiveWindow(screen.get());
    // The arrow button opens all three options without any typed text.
    bar().selector()->openAllButton()->click();
    EXPECT_TRUE(bar().selector()->field()->text().isEmpty());
    ASSERT_TRUE(bar().selector()->optionsVisible());
    ASSERT_EQ(bar().selector()->offered().size(), 3);
    bar().selector()->pick(bar().selector()->offered().at(2));
    EXPECT_FALSE(bar().selector()->optionsVisible());
    EXPECT_EQ(state().selectedCompany()->id, 9);
    // For a company without a name, the option label is its formatted document. Picking it writes
    // that label into both the field and the filter, which then matches only that company.
    EXPECT_EQ(bar().selector()->field()->text(), "12.ABC.345/01DE-35");
    EXPECT_EQ(state().companyFilter(), "12.ABC.345/01DE-35");
    EXPECT_EQ(bar().matchingMetric()->valueText(), "1");
    ASSERT_TRUE(waitUntil([&] { return setting(rememberKey()) == QStringLiteral("9"); }));
}

// Clicks at a widget's point as the window system delivers them: the window gets the press
// first and hands it to the widget under the pointer.
void clickInWindow(QWidget* widget, QPoint at) {
    // The press goes to the top-level window handle at the widget's point mapped into window
    // coordinates. Qt then dispatches it the way it does a press from the window system.
    QWidget* top = widget->window();
    ASSERT_NE(top->windowHandle(), nullptr);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, at));
}

// A click on an option closed the list before the option saw the press: the list's filter
// took the window's press for one outside, so the mouse never changed the client.
TEST_F(ClientWorkspace, AClickThroughTheWindowOnAnOptionPicksIt) {
    const struct {
        const char* name;
        bool typed;  // a typed search, else the list's arrow
        int row;
        qint64 id;
        QString label;
    } cases[] = {
        {"typed search", true, 0, 8, "Mercado B"},
        {"list arrow", false, 2, 9, "12.ABC.345/01DE-35"},
    };
    storeIdentity();
    openAndSettle(companies);
    // Clicks through the window need it exposed on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    QApplication::setActiveWindow(screen.get());
    ClientSelector* selector = bar().selector();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.typed) {
            // In the typed case the field is clicked first, then its text is replaced with
            // "mercado".
            clickInWindow(selector->field(), selector->field()->rect().center());
            selector->field()->selectAll();
            QTest::keyClicks(selector->field(), "mercado");
        } else {
            clickInWindow(selector->openAllButton(), selector->openAllButton()->rect().center());
        }
        ASSERT_TRUE(waitUntil([&] { return selector->optionsVisible(); }));
        QListWidget* list = selector->optionList();
        // visualItemRect gives the row's rectangle in viewport coordinates, which is where the
        // click is aimed.
        const QRect tile = list->visualItemRect(list->item(c.row));
        clickInWindow(list->viewport(), tile.center());

        ASSERT_TRUE(
            waitUntil([&] { return state().selectedCompany() && state().selectedCompany()->id == c.id; }));
        EXPECT_FALSE(selector->optionsVisible());
        EXPECT_EQ(selector->field()->text(), c.label);
    }
    // A press outside the list still closes it.
    clickInWindow(selector->openAllButton(), selector->openAllButton()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return selector->optionsVisible(); }));
    // The first QLabel found under the selector serves as a point outside the list.
    auto* caption = selector->findChild<QLabel*>();
    ASSERT_NE(caption, nullptr);
    clickInWindow(caption, caption->rect().center());
    EXPECT_FALSE(selector->optionsVisible());
    // The outside press closes the list without changing company 9, picked in the last case.
    EXPECT_EQ(state().selectedCompany()->id, 9);
}

TEST_F(ClientWorkspace, RememberedValuesThatAreNotAUsableIdKeepTheFirstCompany) {
    storeIdentity();
    const struct {
        const char* value;
        qint64 selected;
    } cases[] = {{"abc", 7}, {"99", 7}, {"", 7}, {" 9 ", 9}};
    for (const auto& c : cases) {
        ASSERT_TRUE(runTask(database.setSetting(rememberKey(), c.value)));
        updateChecks = 0;
        openAndSettle(companies);
        spinFor(50ms);
        EXPECT_EQ(state().selectedCompany()->id, c.selected) << c.value;
        screen.reset();
    }
    // Another user on the same server has a key of its own.
    user.id = 13;
    updateChecks = 0;
    openAndSettle(companies);
    spinFor(50ms);
    EXPECT_EQ(state().selectedCompany()->id, 7);
}

TEST_F(ClientWorkspace, RefreshKeepsTheLinkedSelectionWithItsOldRecordAndReportsSuccess) {
    storeIdentity();
    openAndSettle(companies);
    // The refreshed list puts a new company 5 first and renames 7. The 300 ms delay keeps the
    // refresh running while the disabled controls are checked.
    StandInReply reply = StandInReply::json(
        R"({"items":[{"id":5,"name":"Nova"},{"id":7,"name":"Loja A renomeada"},{"id":8,"name":"Mercado B"}]})");
    reply.delay = 300ms;
    server.reply("GET", kCompanies, reply);
    bool handlerCalled = false;
    // The update handler only records whether the refresh triggers it; it must not.
    state().setFeatureHandler(WorkspaceFeature::Update, [&] { handlerCalled = true; });

    bar().refreshButton()->click();
    EXPECT_TRUE(state().refreshingCompanies());
    EXPECT_FALSE(bar().refreshButton()->isEnabled());
    EXPECT_FALSE(bar().selector()->field()->isEnabled());
    EXPECT_FALSE(bar().selector()->openAllButton()->isEnabled());
    // While refreshing, the refresh button and the selector are disabled and the progress line
    // shows. Update, theme and logout stay usable, and the body stays on the modules.
    EXPECT_FALSE(bar().progressLine()->isHidden());
    EXPECT_TRUE(bar().updateButton()->isEnabled());
    EXPECT_TRUE(bar().themeButton()->isEnabled());
    EXPECT_TRUE(bar().logoutButton()->isEnabled());
    EXPECT_EQ(screen->body(), ClientWorkspaceScreen::Body::Modules);

    auto* success = waitForModal<AppMessageDialog>();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(success->titleLabel()->text(), "Clientes");
    EXPECT_EQ(success->messageLabel()->text(), "Clientes atualizados.");
    EXPECT_TRUE(state().refreshingCompanies());  // until the message is closed
    EXPECT_EQ(bar().totalMetric()->valueText(), "3");
    EXPECT_EQ(state().companies().first().id, 5);
    // The selection keeps its old record, named "Loja A", although the refreshed list renamed id
    // 7.
    EXPECT_EQ(state().selectedCompany()->name, "Loja A");
    press(success);
    ASSERT_TRUE(waitUntil([&] { return !state().refreshingCompanies(); }));
    EXPECT_TRUE(bar().refreshButton()->isEnabled());
    EXPECT_TRUE(bar().progressLine()->isHidden());
    EXPECT_FALSE(handlerCalled);
}

TEST_F(ClientWorkspace, RefreshAfterTheSelectedCompanyLeftChoosesAgainWithoutRemembering) {
    storeIdentity();
    const struct {
        const char* name;
        const char* remembered;
        const char* reply;
        std::optional<qint64> selected;
        QString field;
    } cases[] = {
        {"remembered company", "8", R"({"items":[{"id":5,"name":"Nova"},{"id":8,"name":"Mercado B2"}]})", 8,
         "Mercado B2"},
        {"first company", "7", R"({"items":[{"id":5,"name":"Nova"},{"id":6,"name":"Outra"}]})", 5, "Nova"},
        {"nothing left", "7", R"({"companies":[]})", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // First remembered value for the case; selecting company 3 below overwrites it with 3.
        ASSERT_TRUE(runTask(database.setSetting(rememberKey(), c.remembered)));
        QList<PradelsoCompany> list{company(3, "Saiu", "")};
        list.append(companies);
        updateChecks = 0;
        openAndSettle(list);
        spinFor(50ms);
        state().selectCompany(list[0]);
        ASSERT_TRUE(waitUntil([&] { return setting(rememberKey()) == QStringLiteral("3"); }));
        // The case's value is written back after company 3 was remembered, so the refresh sees it.
        // The last check shows the refresh does not rewrite it.
        ASSERT_TRUE(runTask(database.setSetting(rememberKey(), c.remembered)));
        // Company 3 is absent from every reply. The remembered 8 is present and picked with its
        // new name; a remembered 7 that is also gone falls back to the first company, 5; an empty
        // reply leaves no selection.
        server.reply("GET", kCompanies, StandInReply::json(c.reply));
        QCoro::connect(state().refreshCompanies(), &state(), [] {});
        auto* success = waitForModal<AppMessageDialog>();
        ASSERT_NE(success, nullptr) << c.name;
        press(success);
        ASSERT_TRUE(waitUntil([&] { return !state().refreshingCompanies(); }));
        EXPECT_EQ(
            state().selectedCompany() ? std::optional<qint64>(state().selectedCompany()->id) : std::nullopt,
            c.selected)
            << c.name;
        EXPECT_EQ(bar().selector()->field()->text(), c.field) << c.name;
        EXPECT_EQ(setting(rememberKey()), QString(c.remembered)) << c.name;
        screen.reset();
    }
    // The last case left a user without companies: the legacy body once the refresh ended.
}

TEST_F(ClientWorkspace, RefreshWithTheServerStoppedTurnsTheApiPillOffline) {
    storeIdentity();
    openAndSettle(companies);
    // With the server stopped the refresh fails. The error text equals the monitor's status
    // message, and the API pill's tooltip shows that message and the check time.
    server.stop();
    bar().refreshButton()->click();
    auto* error = waitForModal<AppMessageDialog>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->titleLabel()->text(), "Atencao");
    EXPECT_EQ(bar().apiPill()->label(), "API offline");
    EXPECT_EQ(bar().apiPill()->foreground(), QColor(0xB42318));
    EXPECT_EQ(bar().apiPill()->background(), QColor(0xFFE4DE));
    EXPECT_FALSE(monitor.status().online);
    EXPECT_EQ(plain(bar().apiPill()->toolTip()),
              monitor.status().message + " - " + CompanyTexts::timeLabel(*monitor.status().checkedAt));
    EXPECT_FALSE(monitor.status().message.isEmpty());
    EXPECT_EQ(error->messageLabel()->text(), monitor.status().message);
    press(error);
    ASSERT_TRUE(waitUntil([&] { return !state().refreshingCompanies(); }));
    EXPECT_TRUE(bar().refreshButton()->isEnabled());
    // A failed refresh keeps the three companies and the selection of 7.
    EXPECT_EQ(state().companies().size(), 3);
    EXPECT_EQ(state().selectedCompany()->id, 7);
}

TEST_F(ClientWorkspace, TabsKeepTheirPagesAndTheLegacyPageIsActiveOnlyOnItsTab) {
    storeIdentity();
    openAndSettle(companies);
    ASSERT_EQ(screen->body(), ClientWorkspaceScreen::Body::Modules);
    const QStringList labels{"Notas", "Notas destinadas (DF-e)", "Relatorio", "Tributacao", "Modulo antigo"};
    std::array<QWidget*, 5> pages{};
    for (int i = 0; i < 5; ++i) {
        // endsWith allows text before the label on each tab.
        EXPECT_TRUE(screen->moduleTab(i)->text().endsWith(labels[i])) << i;
        pages[static_cast<size_t>(i)] = screen->modulePage(i);
        ASSERT_NE(pages[static_cast<size_t>(i)], nullptr) << i;
    }
    auto* issued = qobject_cast<NotesScreen*>(pages[0]);
    auto* received = qobject_cast<NotesScreen*>(pages[1]);
    ASSERT_TRUE(issued && received);
    EXPECT_FALSE(issued->received());
    EXPECT_TRUE(received->received());
    EXPECT_EQ(&issued->client(), &client);
    // Freshly built pages are in their starting states.
    EXPECT_EQ(issued->state().fields().statusMessage, "Defina os filtros e clique em Consultar.");
    auto* report = qobject_cast<FiscalReportScreen*>(pages[2]);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->state().status(), "Pronto para gerar o relatorio fiscal.");
    EXPECT_TRUE(screen->moduleTab(0)->isChecked());
    EXPECT_TRUE(pages[0]->isVisible());
    auto* legacy = qobject_cast<LegacySystemsScreen*>(pages[4]);
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(&legacy->client(), &client);
    EXPECT_EQ(legacy->company()->id, 7);
    EXPECT_FALSE(legacy->isActive());
    // The tax review asked for its products with the workspace, before its tab was opened.
    auto* taxReview = qobject_cast<tax_review::TaxReviewScreen*>(pages[3]);
    ASSERT_NE(taxReview, nullptr);
    EXPECT_FALSE(taxReview->isVisible());
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", taxReviewProducts(7)).size() == 1; }));
    // The product request carries limit=1800 as its query.
    EXPECT_EQ(server.requestsTo("GET", taxReviewProducts(7))[0].query, "limit=1800");

    screen->moduleTab(3)->click();
    EXPECT_EQ(state().selectedModule(), 3);
    EXPECT_TRUE(pages[3]->isVisible());
    EXPECT_FALSE(pages[0]->isVisible());
    // No saved legacy login: the users dialog waits for the legacy tab, then opens once.
    ASSERT_TRUE(waitUntil([&] { return !legacy->state().loadingAccounts(); }));
    // A short extra spin shows that no dialog opens while another tab is active.
    spinFor(20ms);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    screen->moduleTab(4)->click();
    EXPECT_TRUE(legacy->isActive());
    auto* users = waitForModal<LegacyUsersDialog>();
    ASSERT_NE(users, nullptr);
    users->cancelButton()->click();
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    screen->moduleTab(0)->click();
    EXPECT_FALSE(legacy->isActive());
    // Switching tabs never rebuilds pages: each index still returns the same widget.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(screen->modulePage(i), pages[static_cast<size_t>(i)]);

    // Another company: same pages, each reset once; the same id keeps them as they are.
    issued->state().changePeriod(PeriodChoice::All);
    // Filters changed on both notes pages, and tab 2 opened, before another company is selected.
    // This shows the change resets page state but not the chosen tab.
    received->state().setText(NotesTextFilter::Search, "cliente");
    screen->moduleTab(2)->click();
    state().selectCompany(companies[1]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(screen->modulePage(i), pages[static_cast<size_t>(i)]);
    EXPECT_EQ(report->company()->id, 8);
    EXPECT_EQ(report->state().company().id, 8);
    EXPECT_EQ(legacy->company()->id, 8);
    EXPECT_EQ(legacy->state().filterPeriod().choice, PeriodChoice::CurrentMonth);
    EXPECT_EQ(taxReview->company()->id, 8);
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", taxReviewProducts(8)).size() == 1; }));
    for (NotesScreen* notes : {issued, received}) {
        EXPECT_EQ(notes->company()->id, 8);
        // Period and search text return to their defaults after the company changes.
        EXPECT_EQ(notes->state().filter().period.choice, PeriodChoice::CurrentMonth);
        EXPECT_EQ(notes->state().filter().text(NotesTextFilter::Search), "");
    }
    EXPECT_EQ(state().selectedModule(), 2);
    EXPECT_TRUE(screen->moduleTab(2)->isChecked());
    issued->state().changePeriod(PeriodChoice::All);
    PradelsoCompany renamed = companies[1];
    renamed.name = "Mercado B novo";
    // A new record for the selected id renames it on the pages without a reset. The period set to
    // All stays, and no new tax review query is sent.
    state().replaceCompany(renamed);
    EXPECT_EQ(report->state().company().name, "Mercado B novo");
    EXPECT_EQ(issued->company()->name, "Mercado B novo");
    EXPECT_EQ(issued->state().filter().period.choice, PeriodChoice::All);
    spinFor(30ms);
    // Still exactly one product request for company 8 after the replace.
    EXPECT_EQ(server.requestsTo("GET", taxReviewProducts(8)).size(), 1u);
}

TEST_F(ClientWorkspace, UserWithoutCompaniesGetsTheLegacyBodyExceptWhileRefreshing) {
    storeIdentity();
    // An empty company list gives the legacy-only body with its page active and no company, no
    // module pages, and the no-selection label.
    openAndSettle({});
    EXPECT_EQ(screen->body(), ClientWorkspaceScreen::Body::LegacyOnly);
    ASSERT_NE(screen->legacyOnlyPage(), nullptr);
    EXPECT_TRUE(screen->legacyOnlyPage()->isActive());
    EXPECT_FALSE(screen->legacyOnlyPage()->company());
    EXPECT_EQ(screen->modulePage(0), nullptr);
    EXPECT_FALSE(bar().noSelectionLabel()->isHidden());
    EXPECT_EQ(bar().totalMetric()->valueText(), "0");

    StandInReply empty = StandInReply::json(R"({"items":[]})");
    empty.delay = 300ms;
    server.reply("GET", kCompanies, empty);
    bar().refreshButton()->click();
    // During the refresh the body switches to the empty message. It returns to the legacy body
    // once the success message is closed.
    EXPECT_EQ(screen->body(), ClientWorkspaceScreen::Body::Empty);
    EXPECT_EQ(screen->emptyLabel()->text(), "Nenhum cliente vinculado ao usuario.");
    auto* success = waitForModal<AppMessageDialog>();
    ASSERT_NE(success, nullptr);
    press(success);
    ASSERT_TRUE(waitUntil([&] { return screen->body() == ClientWorkspaceScreen::Body::LegacyOnly; }));
}

TEST_F(ClientWorkspace, FeatureButtonsStayDisabledUntilAHandlerIsSet) {
    storeIdentity();
    openAndSettle(companies);
    struct Button {
        WorkspaceFeature feature;
        QAbstractButton* button;
    };
    const Button buttons[] = {{WorkspaceFeature::CompanyRegistration, bar().createButton()},
                              {WorkspaceFeature::AccessRequest, bar().accessButton()},
                              {WorkspaceFeature::Update, bar().updateButton()},
                              {WorkspaceFeature::SupportChat, screen->supportChatButton()},
                              {WorkspaceFeature::Suggestions, bar().suggestionsButton()}};
    QList<WorkspaceFeature> ran;
    for (const Button& b : buttons) {
        // Each button stays disabled until its feature gets a handler. It is enabled then, and a
        // click runs the handler.
        EXPECT_FALSE(b.button->isEnabled());
        state().setFeatureHandler(b.feature, [&ran, f = b.feature] { ran.append(f); });
        EXPECT_TRUE(b.button->isEnabled());
        b.button->click();
    }
    // All five handlers ran, in the order of the table.
    EXPECT_EQ(ran.size(), 5);
    EXPECT_EQ(ran.first(), WorkspaceFeature::CompanyRegistration);

    // The certificate pill ignores clicks until a Certificate handler is set. The handler also
    // adds a second line to its tooltip.
    EXPECT_FALSE(bar().certificatePill()->isClickable());
    QTest::mouseClick(bar().certificatePill(), Qt::LeftButton);
    EXPECT_EQ(ran.size(), 5);
    state().setFeatureHandler(WorkspaceFeature::Certificate,
                              [&] { ran.append(WorkspaceFeature::Certificate); });
    QTest::mouseClick(bar().certificatePill(), Qt::LeftButton);
    EXPECT_EQ(ran.last(), WorkspaceFeature::Certificate);
    EXPECT_EQ(plain(bar().certificatePill()->toolTip()),
              "Certificado A1 nao informado para este cliente.\nClique para atualizar o certificado.");

    // Setting an empty handler disables the button again.
    state().setFeatureHandler(WorkspaceFeature::AccessRequest, {});
    EXPECT_FALSE(bar().accessButton()->isEnabled());

    // What the update check reports.
    state().setCheckingUpdates(true);
    // While checking for updates, the spinner takes the update button's place.
    EXPECT_FALSE(bar().updateSpinner()->isHidden());
    EXPECT_TRUE(bar().updateButton()->isHidden());
    state().setCheckingUpdates(false);
    // A notice whose second field is true gives the first text, false gives the second; the
    // version text goes into the tooltip.
    state().setAvailableUpdate(WorkspaceUpdateNotice{"0.1.12 (118)", true});
    EXPECT_EQ(bar().updateButton()->text(), "Atualizacao obrigatoria");
    EXPECT_EQ(plain(bar().updateButton()->toolTip()), "Atualizacao obrigatoria 0.1.12 (118)");
    state().setAvailableUpdate(WorkspaceUpdateNotice{"0.1.12 (118)", false});
    EXPECT_EQ(bar().updateButton()->text(), "Atualizacao disponivel");

    // The theme switch offers the other variant and "Sair" logs out.
    EXPECT_EQ(bar().themeButton()->toolTip(), "Usar tema cinza");
    // The screen started with Claro, so the switch asks for Cinza. Its tooltip then offers the
    // other variant.
    bar().themeButton()->click();
    EXPECT_EQ(themes, QList<PradelsoThemeVariant>{PradelsoThemeVariant::Cinza});
    EXPECT_EQ(bar().themeButton()->toolTip(), "Usar tema claro");
    bar().logoutButton()->click();
    EXPECT_EQ(logouts, 1);
}

TEST_F(ClientWorkspace, HandOversReplaceOrAddCompaniesById) {
    storeIdentity();
    openAndSettle(companies);
    PradelsoCompany outsider = company(40, "Fora da lista", "");
    // A record whose id is not in the list is added first without changing the selection, so three
    // companies become four.
    state().replaceCompany(outsider);
    EXPECT_EQ(state().companies().first().id, 40);
    EXPECT_EQ(state().selectedCompany()->id, 7);
    EXPECT_EQ(state().companies().size(), 4);

    PradelsoCompany updated = companies[0];
    updated.name = "Loja A Matriz";
    updated.hasCertificate = true;
    // Ten days ahead, which the pill shows as "A1 vence em 10d".
    updated.certificateValidUntil = QDate::currentDate().addDays(10).toString("yyyy-MM-dd");
    state().replaceCompany(updated);
    // The record keeps its place, now second behind company 40.
    EXPECT_EQ(state().companies().at(1).name, "Loja A Matriz");
    EXPECT_EQ(bar().selector()->field()->text(), "Loja A Matriz");
    EXPECT_EQ(bar().certificatePill()->label(), "A1 vence em 10d");
    ASSERT_TRUE(waitUntil([&] { return setting(rememberKey()) == QStringLiteral("7"); }));

    PradelsoCompany created = company(8, "Mercado B recadastrado", "");
    // Adding with the existing id 8 replaces that record and moves it first, so the count stays 4;
    // it is then selected and remembered.
    state().addCompanyFirstAndSelect(created);
    ASSERT_EQ(state().companies().size(), 4);
    EXPECT_EQ(state().companies().first().name, "Mercado B recadastrado");
    EXPECT_EQ(state().selectedCompany()->id, 8);
    EXPECT_EQ(bar().totalMetric()->valueText(), "4");
    ASSERT_TRUE(waitUntil([&] { return setting(rememberKey()) == QStringLiteral("8"); }));
}

TEST_F(ClientWorkspace, ClosingTheWorkspaceDuringARefreshShowsNothingAndStopsTheMonitor) {
    storeIdentity();
    openAndSettle(companies);
    ASSERT_TRUE(waitUntil([&] { return monitor.isRunning(); }));
    StandInReply slow = StandInReply::json(R"({"items":[]})");
    slow.delay = 400ms;
    server.reply("GET", kCompanies, slow);
    bar().refreshButton()->click();
    spinFor(50ms);
    // Destroying the screen mid-refresh stops the monitor at once. After the 400 ms reply would
    // have come, no dialog appears.
    screen.reset();
    EXPECT_FALSE(monitor.isRunning());
    spinFor(700ms);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
