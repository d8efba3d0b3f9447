// The legacy page's state: saved filter and saved logins.
#include <sqlite3.h>

#include "legacy_state_fixture.h"

using namespace std::chrono_literals;
using namespace legacy_test;

namespace {

// SQLite as most builds come (Debian's turns secure delete on by default): every connection
// opened while this lives starts with secure delete off.
class SecureDeleteOffByDefault {
public:
    // sqlite3_auto_extension runs turnOff on every connection opened later in the process; the
    // destructor unregisters it so later tests get the build's default again. The cast matches the
    // generic pointer type that SQLite's API takes.
    SecureDeleteOffByDefault() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&turnOff)); }
    ~SecureDeleteOffByDefault() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&turnOff)); }
    SecureDeleteOffByDefault(const SecureDeleteOffByDefault&) = delete;
    SecureDeleteOffByDefault& operator=(const SecureDeleteOffByDefault&) = delete;

private:
    static int turnOff(sqlite3* db, const char**, const void*) {
        return sqlite3_exec(db, "PRAGMA secure_delete = OFF", nullptr, nullptr, nullptr);
    }
};

TEST_F(LegacyStateTest, FirstStartShowsTheCurrentMonthAndAsksForALoginOnceWhileActive) {
    auto& page = make();
    EXPECT_EQ(page.filterPeriod().choice, PeriodChoice::CurrentMonth);
    EXPECT_EQ(page.source(), LegacySource::Nfe);
    // Today is 2025-02-15, so the current month runs from 1 to 28 February, since 2025 is not a
    // leap year.
    EXPECT_EQ(page.filterPeriod().from, QDate(2025, 2, 1));
    EXPECT_EQ(page.filterPeriod().to, QDate(2025, 2, 28));
    EXPECT_FALSE(page.selectedAccount());
    // With no saved logins, an active page opens the users dialog by itself, exactly once.
    ASSERT_TRUE(waitUntil([&] { return ui.access.dialogs.size() == 1; }));
    EXPECT_TRUE(page.loginPrompted());
    ui.access.lastDialog()->cancel();
    // Hiding the page and showing it again after a cancel must not prompt a second time.
    page.setActive(false);
    page.setActive(true);
    spinFor(30ms);
    EXPECT_EQ(ui.access.dialogs.size(), 1);
    // Without a login the start neither saves the filter nor calls the server.
    EXPECT_FALSE(setting(LegacySystemsScreenState::kFilterKey));  // the start writes nothing
    EXPECT_TRUE(server.requests().empty());

    // Another tab shown: the prompt waits for the page to become active, then comes once.
    ui.access.dialogs.clear();
    // A page made inactive waits to prompt; the dialog is already recorded right after
    // setActive(true), with no waiting in between.
    auto& hidden = make(company(7), false);
    spinFor(30ms);
    EXPECT_TRUE(ui.access.dialogs.isEmpty());
    hidden.setActive(true);
    ASSERT_EQ(ui.access.dialogs.size(), 1);
    ui.access.lastDialog()->cancel();
    hidden.setActive(false);
    hidden.setActive(true);
    spinFor(30ms);
    EXPECT_EQ(ui.access.dialogs.size(), 1);
}

// Setup: two rows share an email in different case, and only the newest (id 9, "nova") survives. A
// blank email is dropped even though it is the newest. A row protected by another key lists with
// an empty password, and a clear-text row lists as it stands. Order is newest first: outro, claro,
// contab.
TEST_F(LegacyStateTest, ListingKeepsTheNewestOfEachEmailAndHandlesStoredPasswords) {
    SecretProtector other(folder.path() + "/other/secret.key");
    insertRow("Contab@X.com", *protector.protect("velha"), "2025-01-01T10:00:00.000");
    insertRow("contab@x.com", *protector.protect("nova"), "2025-01-02T10:00:00.000", 9);
    insertRow("   ", *protector.protect("x"), "2025-01-05T10:00:00.000");
    insertRow("outro@x.com", *other.protect("alheia"), "2025-01-04T10:00:00.000");
    insertRow("claro@x.com", "senha clara", "2025-01-03T10:00:00.000");

    auto& page = make();
    const QList<LegacyAccount>& accounts = page.accounts();
    ASSERT_EQ(accounts.size(), 3);
    EXPECT_EQ(accounts[0].email, "outro@x.com");
    EXPECT_EQ(accounts[0].password, "");  // never the stored text
    EXPECT_EQ(accounts[1].email, "claro@x.com");
    EXPECT_EQ(accounts[1].password, "senha clara");
    EXPECT_EQ(accounts[2].email, "contab@x.com");
    EXPECT_EQ(accounts[2].password, "nova");
    EXPECT_EQ(accounts[2].legacyUserId, 9);
    EXPECT_EQ(page.selectedAccount()->email, "outro@x.com");
    EXPECT_EQ(page.passwordText(), "");
    EXPECT_TRUE(ui.access.dialogs.isEmpty());  // logins exist: no prompt

    // The clear row came back protected.
    for (const SqlRow& row : rows()) {
        const QString stored = row.value("password").toString();
        EXPECT_TRUE(stored.startsWith("ovp1:")) << row.value("email").toString().toStdString();
        if (row.value("email") == "claro@x.com") {
            EXPECT_EQ(protector.unprotect(stored), "senha clara");
        }
    }

    // 51 rows list the 50 newest.
    ASSERT_TRUE(runTask(db()->execute("DELETE FROM legacy_tolvar_accounts")));
    // Seconds 00 to 50 give 51 rows of rising age order; the listing keeps 50 newest first, so u50
    // leads, u01 ends, and u00, the oldest, is left out.
    for (int i = 0; i < 51; ++i)
        insertRow(QStringLiteral("u%1@x.com").arg(i, 2, 10, QChar('0')), "",
                  QStringLiteral("2025-01-01T10:00:%1.000").arg(i, 2, 10, QChar('0')));
    auto& again = make();
    ASSERT_EQ(again.accounts().size(), 50);
    EXPECT_EQ(again.accounts().first().email, "u50@x.com");
    EXPECT_EQ(again.accounts().last().email, "u01@x.com");
}

TEST_F(LegacyStateTest, ARewrittenClearPasswordLeavesNoTraceInTheFile) {
    // With secure delete off, SQLite leaves freed bytes in the file, so only the page's own
    // handling can remove the old clear text.
    const SecureDeleteOffByDefault plainSqlite;
    const QString clear = "Clara-Senha-8472-Unica";
    insertRow("claro@x.com", clear, "2025-01-03T10:00:00.000");
    insertRow("outro@x.com", *protector.protect("x"), "2025-01-02T10:00:00.000");
    QFile file(folder.path() + "/dados/" + LocalDatabase::kFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // This proves the raw insert is visible in the file's bytes, so the later absence means
    // something.
    ASSERT_TRUE(file.readAll().contains(clear.toUtf8())) << "the fixture stores it in clear";
    file.close();

    auto& page = make();
    ASSERT_EQ(page.accounts().size(), 2);
    EXPECT_EQ(page.accounts()[0].password, clear);
    // The first row by id is the clear one; it is now stored protected.
    ASSERT_TRUE(rows()[0].value("password").toString().startsWith("ovp1:"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reopening reads the file as it stands after the rewrite.
    EXPECT_FALSE(file.readAll().contains(clear.toUtf8()));
    EXPECT_TRUE(ui.errors.isEmpty());
}

// A failing read or rewrite of the saved logins is shown, and the page stops waiting for them.
TEST_F(LegacyStateTest, SavedLoginsThatCannotBeReadOrRewrittenAreShownAndThePageStaysUsable) {
    // Each case breaks the saved logins in one way and expects one database error, a page no
    // longer loading, and no prompt.
    const auto execute = [this](const char* sql) { ASSERT_TRUE(runTask(db()->execute(sql))) << sql; };
    const auto hideTable = [&] { execute("ALTER TABLE legacy_tolvar_accounts RENAME TO hidden_accounts"); };
    const struct {
        const char* name;
        bool onCompanyChange;  // else at the start
        bool hideTheTable;     // else a trigger refuses the second clear password's rewrite
        qsizetype accounts;
    } cases[] = {
        {"start, table unreadable", false, true, 0},
        {"company change, table unreadable", true, true, 1},
        {"start, a clear password cannot be rewritten", false, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.reset();
        ui.errors.clear();
        ui.access.dialogs.clear();
        execute("DELETE FROM legacy_tolvar_accounts");
        insertRow("a@x.com", "primeira", "2025-01-02T10:00:00.000");
        // The read fails if the table is renamed away. Otherwise a second clear row is added and a
        // trigger aborts the update of its password, so the rewrite fails at that row.
        const auto spoil = [&] {
            if (c.hideTheTable) {
                hideTable();
                return;
            }
            insertRow("b@x.com", "segunda", "2025-01-01T10:00:00.000");
            execute(
                "CREATE TRIGGER refuse_b BEFORE UPDATE OF password ON legacy_tolvar_accounts "
                "WHEN NEW.email = 'b@x.com' BEGIN SELECT RAISE(ABORT, 'recusado'); END");
        };
        // On a company change the first load succeeds with one account, and only the reload for
        // company 8 fails, so that one account stays listed.
        if (c.onCompanyChange) {
            auto& page = make();
            ASSERT_EQ(page.accounts().size(), 1);
            spoil();
            page.setCompany(company(8));
        } else {
            spoil();
            make();
        }
        ASSERT_TRUE(waitUntil([&] { return ui.errors.size() == 1; }));
        EXPECT_EQ(ui.errors[0], "Nao foi possivel acessar o banco de dados local.");
        EXPECT_FALSE(state->loadingAccounts()) << "company loads and the prompt are not held back";
        // The start cases list 0 accounts when the table is hidden and 2 when reading worked but
        // the rewrite failed.
        EXPECT_EQ(state->accounts().size(), c.accounts);
        spinFor(50ms);
        EXPECT_TRUE(ui.access.dialogs.isEmpty()) << "the error is the one thing shown";
        EXPECT_EQ(ui.errors.size(), 1);
        // The table is restored and the trigger dropped so the next case's DELETE and inserts
        // work.
        if (c.hideTheTable) {
            execute("ALTER TABLE hidden_accounts RENAME TO legacy_tolvar_accounts");
        } else {
            execute("DROP TRIGGER refuse_b");
            // All or nothing: the first clear password was not rewritten alone.
            for (const SqlRow& row : rows())
                EXPECT_FALSE(row.value("password").toString().startsWith("ovp1:"))
                    << row.value("email").toString().toStdString();
        }
    }
}

// Last7 on 2025-02-15 spans 9 to 15 February, seven days inclusive; company_id is empty because
// none is selected, and saving is awaited because it ends later.
TEST_F(LegacyStateTest, PeriodChoicesAreSavedInOrderAndRestored) {
    auto& page = make();
    page.changePeriod(PeriodChoice::Last7);
    const QString expected =
        R"({"source":"tolvar_nfe","period":"last_7","date_from":"2025-02-09","date_to":"2025-02-15","company_id":""})";
    ASSERT_TRUE(waitUntil([&] { return setting(LegacySystemsScreenState::kFilterKey) == expected; }));

    // After a restart the saved dates are kept, not worked out again from the new June clock.
    today = QDate(2025, 6, 10);
    auto& restarted = make();
    EXPECT_EQ(restarted.filterPeriod().choice, PeriodChoice::Last7);
    EXPECT_EQ(restarted.filterPeriod().from, QDate(2025, 2, 9));
    EXPECT_EQ(restarted.filterPeriod().to, QDate(2025, 2, 15));
}

// Reversed dates move the end up to the start, and the company id is trimmed and upper-cased.
// Unknown codes fall back to NF-e and the current month but keep valid dates. An impossible 31
// February or a numeric date keeps "all" with the current month's dates, and text that is not JSON
// or is an array gives every default.
TEST_F(LegacyStateTest, SavedFiltersThatDoNotFitAreMendedOrIgnored) {
    const struct {
        const char* name;
        QString json;
        QString source;
        PeriodChoice period;
        QDate from;
        QDate to;
        std::optional<QString> company;
    } cases[] = {
        {"reversed dates",
         R"({"source":"tolvar_nfce","period":"custom","date_from":"2024-05-10","date_to":"2024-05-01","company_id":" ab1 "})",
         "tolvar_nfce", PeriodChoice::Custom, QDate(2024, 5, 10), QDate(2024, 5, 10), QString("AB1")},
        {"unknown codes",
         R"({"source":"sat","period":"forever","date_from":"2024-05-01","date_to":"2024-05-31"})",
         "tolvar_nfe", PeriodChoice::CurrentMonth, QDate(2024, 5, 1), QDate(2024, 5, 31), std::nullopt},
        {"bad dates", R"({"source":null,"period":"all","date_from":"2024-02-31","date_to":7})", "tolvar_nfe",
         PeriodChoice::All, QDate(2025, 2, 1), QDate(2025, 2, 28), std::nullopt},
        {"not json", "{source:", "tolvar_nfe", PeriodChoice::CurrentMonth, QDate(2025, 2, 1),
         QDate(2025, 2, 28), std::nullopt},
        {"not an object", R"(["last_7"])", "tolvar_nfe", PeriodChoice::CurrentMonth, QDate(2025, 2, 1),
         QDate(2025, 2, 28), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes the raw setting and then builds a fresh page that reads it.
        ASSERT_TRUE(runTask(database.setSetting(LegacySystemsScreenState::kFilterKey, c.json)));
        auto& page = make();
        EXPECT_EQ(legacySourceCode(page.source()), c.source);
        EXPECT_EQ(page.filterPeriod().choice, c.period);
        EXPECT_EQ(page.filterPeriod().from, c.from);
        EXPECT_EQ(page.filterPeriod().to, c.to);
        EXPECT_EQ(page.selectedCompanyId(), c.company);
    }
}

// On 2025-01-20 Last30 starts on 22 December, as 10 days of December and 20 of January make 30
// inclusive; All keeps the dates of the choice before it.
TEST_F(LegacyStateTest, PeriodsFollowTheClock) {
    today = QDate(2025, 1, 20);
    auto& page = make();
    const struct {
        PeriodChoice period;
        QDate from;
        QDate to;
    } cases[] = {
        {PeriodChoice::PreviousMonth, QDate(2024, 12, 1), QDate(2024, 12, 31)},
        {PeriodChoice::Today, QDate(2025, 1, 20), QDate(2025, 1, 20)},
        {PeriodChoice::Last30, QDate(2024, 12, 22), QDate(2025, 1, 20)},
        {PeriodChoice::CurrentMonth, QDate(2025, 1, 1), QDate(2025, 1, 31)},
        {PeriodChoice::All, QDate(2025, 1, 1), QDate(2025, 1, 31)},  // dates kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PeriodRules::periodCode(c.period).toStdString());
        page.changePeriod(c.period);
        EXPECT_EQ(page.filterPeriod().choice, c.period);
        EXPECT_EQ(page.filterPeriod().from, c.from);
        EXPECT_EQ(page.filterPeriod().to, c.to);
    }

    // "Mes": the whole month of the chosen day, February 2024 with 29 days.
    ui.dateAnswer = QDate(2024, 2, 14);
    // The month picker opens on the current start and allows 2010-01-01 up to one year after
    // today; 14 February 2024 becomes the whole month, with 29 days.
    runTask(page.pickMonth());
    EXPECT_EQ(ui.dateHelp, "Selecionar mes");
    EXPECT_EQ(ui.dateInitial, QDate(2025, 1, 1));
    EXPECT_EQ(ui.dateFirst, QDate(2010, 1, 1));
    EXPECT_EQ(ui.dateLast, QDate(2026, 1, 20));
    EXPECT_EQ(page.filterPeriod().choice, PeriodChoice::Month);
    EXPECT_EQ(page.filterPeriod().from, QDate(2024, 2, 1));
    EXPECT_EQ(page.filterPeriod().to, QDate(2024, 2, 29));
    EXPECT_EQ(
        setting(LegacySystemsScreenState::kFilterKey),
        R"({"source":"tolvar_nfe","period":"month","date_from":"2024-02-01","date_to":"2024-02-29","company_id":""})");

    // A first day after the last moves the last; a last day before the first moves the first.
    ui.dateAnswer = QDate(2024, 3, 5);
    // A start of 5 March after the end of 29 February pulls the end to 5 March, and any single-day
    // pick makes the period Custom.
    runTask(page.pickDate(PeriodEnd::From));
    EXPECT_EQ(ui.dateHelp, "");
    EXPECT_EQ(page.filterPeriod().choice, PeriodChoice::Custom);
    EXPECT_EQ(page.filterPeriod().from, QDate(2024, 3, 5));
    EXPECT_EQ(page.filterPeriod().to, QDate(2024, 3, 5));
    ui.dateAnswer = QDate(2024, 1, 9);
    // The end picker opens on the current end; 9 January before the start pulls the start back to
    // it.
    runTask(page.pickDate(PeriodEnd::To));
    EXPECT_EQ(ui.dateInitial, QDate(2024, 3, 5));
    EXPECT_EQ(page.filterPeriod().from, QDate(2024, 1, 9));
    EXPECT_EQ(page.filterPeriod().to, QDate(2024, 1, 9));

    // Cancelling changes nothing.
    ui.dateAnswer.reset();
    // A cancelled picker leaves both the period and its dates as they were.
    runTask(page.pickMonth());
    EXPECT_EQ(page.filterPeriod().choice, PeriodChoice::Custom);
    EXPECT_EQ(page.filterPeriod().from, QDate(2024, 1, 9));
}

TEST_F(LegacyStateTest, AnotherWorkspaceCompanyResetsThePageAndReadsTheFilterAgain) {
    insertRow("contab@x.com", *protector.protect("s3nha"), "2025-01-02T10:00:00.000");
    auto& page = make();
    page.changeSource(LegacySource::Nfce);
    page.changePeriod(PeriodChoice::Today);
    ASSERT_TRUE(waitUntil([&] {
        auto saved = setting(LegacySystemsScreenState::kFilterKey);
        return saved && saved->contains("today");
    }));
    page.changePeriod(PeriodChoice::Last30);  // not saved yet when the company changes
    // The same company id must not reset anything, so Last30 stays.
    page.setCompany(company(7));              // same id: nothing
    EXPECT_EQ(page.filterPeriod().choice, PeriodChoice::Last30);
    // A different company clears the legacy companies and resets the page, then the saved filter
    // and saved login come back, now under workspace company 8.
    page.setCompany(company(8));
    // The page went back to the current month; the saved filter is then read again, which
    // can already have been answered when the database's thread was quicker than this one.
    EXPECT_TRUE(page.filterPeriod().choice == PeriodChoice::CurrentMonth ||
                page.filterPeriod().choice == PeriodChoice::Last30);
    EXPECT_TRUE(page.companies().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return page.filterPeriod().choice == PeriodChoice::Last30; }));
    EXPECT_EQ(page.source(), LegacySource::Nfce);
    EXPECT_EQ(page.selectedAccount()->email, "contab@x.com");
    EXPECT_EQ(page.workspaceCompanyId(), 8);
}

}  // namespace
