// The legacy page's companies, document query, removal and access requests against the
// stand-in server, with a saved login in a real database file.
#include <future>

#include "legacy_state_fixture.h"

using namespace std::chrono_literals;
using namespace legacy_test;

namespace {

// The company-7 prefix of the legacy endpoints; to() appends a tail to it.
const std::string kLegacy7 = "/api/ovrin-pradelso/companies/7/legacy-systems";
// Two key spellings for the same fields, plus an entry with no key. The page lists only the first
// two, which is why ready() waits for two companies.
const char* kCompanies =
    R"([{"legacy_id":"301","cnpj":" 11222333000181 ","razao_social":"Mercado Bom Preco Ltda","cidade":"Recife","uf":"PE"},
        {"id":"302","document":"07526557000100","name":"Atacadao Nordeste de Alimentos Ltda",
         "city":"Jaboatao dos Guararapes","state":"PE"},
        {"name":"Sem chave"}])";
// Rows use mixed key names, a number range (nota to number_end), and xml given as "Sim" and as 0.
// The trailing string is not an object, and the query yields two rows.
const char* kItems =
    R"([{"id":"d1","issue_date":"15/01/2025","model":"55","series":"1","number":3310,
         "company_name":"Mercado Bom Preco Ltda","access_key":"26250111222333000181550010000033101000033100",
         "has_xml":"Sim","status":"Autorizada"},
        {"id":"d2","emissao":"01/02/2024","model":"55","serie":"2","nota":7710,"number_end":7712,
         "empresa_antiga":"Mercado Bom Preco Ltda","chave":"","xml":0,"estado":"Autorizada"},
        "not a row"])";

class LegacyCompaniesTest : public LegacyStateTest {
protected:
    void SetUp() override {
        LegacyStateTest::SetUp();
        server.reply(
            "POST", kAuth7,
            StandInReply::json(std::string(R"({"legacy_user":{"id":41},"companies":)") + kCompanies + "}"));
        // The documents reply carries a companies list too, which AReplyForAnotherTypeIsDropped
        // relies on.
        server.reply(
            "POST", kLegacy7 + "/documents",
            StandInReply::json(std::string(R"({"items":)") + kItems + R"(,"companies":)" + kCompanies + "}"));
        insertRow("contab@x.com", "s3nha", "2025-01-01T10:00:00", 41);
    }
    // The page with its saved login and companies loaded.
    LegacySystemsScreenState& ready() {
        auto& page = make();
        // Waiting for not busy as well ensures the company load has finished, not just delivered
        // its list.
        EXPECT_TRUE(waitUntil([&] { return page.companies().size() == 2 && !page.busy(); }));
        return page;
    }
    std::vector<RecordedRequest> to(const std::string& tail) {
        return server.requestsTo("POST", kLegacy7 + tail);
    }
};

TEST_F(LegacyCompaniesTest, ShowingTheTabLoadsTheLoginsCompaniesOnce) {
    auto& page = ready();
    const auto auth = to("/auth");
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(auth[0].bodyText(),
              R"({"source_type":"tolvar_nfe","legacy_user":"contab@x.com","legacy_password":"s3nha"})");
    // The label is "name | document | city/UF". The document is trimmed, legacy_id gives the first
    // id and id the second, and the first listed company is selected.
    EXPECT_EQ(page.companies()[0].label(), "Mercado Bom Preco Ltda | 11222333000181 | Recife/PE");
    EXPECT_EQ(page.companies()[0].id, "301");
    EXPECT_EQ(page.companies()[1].label(),
              "Atacadao Nordeste de Alimentos Ltda | 07526557000100 | Jaboatao dos Guararapes/PE");
    EXPECT_EQ(page.companies()[1].id, "302");
    EXPECT_EQ(page.selectedCompanyId(), "301");
    EXPECT_EQ(page.companiesAccountId(), page.selectedAccountId());

    page.setActive(false);
    // Showing the tab again sends no second auth.
    page.setActive(true);
    spinFor(100ms);
    EXPECT_EQ(to("/auth").size(), 1u) << "showing the tab again asks nothing";
}

TEST_F(LegacyCompaniesTest, CompanyRecordsAndLabels) {
    const auto company = [](const char* json) { return LegacyCompany::fromJson(*JsonValue::parse(json)); };
    // The document " 11a " becomes the id "11A", trimmed and upper-cased. legacy_id 7 wins over id
    // 3, and numbers become text.
    EXPECT_EQ(company(R"({"cnpj":" 11a "})").id, "11A");
    EXPECT_EQ(company(R"({"legacy_id":7,"id":3})").id, "7");
    // Without a state, the city stands alone. Without a name, the document fills the name's place
    // ("1 | 1"). fantasy_name and cpf serve as name and document, the document upper-cased.
    EXPECT_EQ(company(R"({"document":"1","name":"A","city":"Recife"})").label(), "A | 1 | Recife");
    EXPECT_EQ(company(R"({"document":"1"})").label(), "1 | 1");
    EXPECT_EQ(company(R"({"fantasy_name":"F","cpf":"x"})").label(), "F | X");
}

TEST_F(LegacyCompaniesTest, TheSelectionMatchesWithoutRegardToCaseAndKeepsTheListedId) {
    server.reply("POST", kAuth7,
                 StandInReply::json(R"({"companies":[{"id":"ab1","name":"A"},{"id":"cd2","name":"C"}]})"));
    runTask(database.setSetting(LegacySystemsScreenState::kFilterKey,
                                R"({"source":"tolvar_nfe","period":"current_month","company_id":"cd2"})"));
    auto& page = make();
    ASSERT_TRUE(waitUntil([&] { return page.companies().size() == 2 && !page.busy(); }));
    EXPECT_EQ(page.selectedCompanyId(), "cd2") << "restored upper-cased, matched and kept as listed";
    runTask(page.refreshLegacyData());
    // The query sends the listed id in its listed lower case.
    EXPECT_TRUE(to("/documents").back().bodyText().contains(R"("legacy_company_document":"cd2")"));
}

TEST_F(LegacyCompaniesTest, QuerySendsTheFilterAndShowsTheRows) {
    auto& page = ready();
    // Here the previous month becomes 2025-01-01 to 2025-01-31, as both the body and the saved
    // filter show.
    page.changePeriod(PeriodChoice::PreviousMonth);
    runTask(page.refreshLegacyData());
    ASSERT_EQ(to("/documents").size(), 1u);
    EXPECT_EQ(to("/documents")[0].bodyText(),
              R"({"source_type":"tolvar_nfe","legacy_user":"contab@x.com","legacy_password":"s3nha",)"
              R"("legacy_company_document":"301","date_from":"2025-01-01","date_to":"2025-01-31"})");
    const LegacyNotesModel& notes = page.notes();
    ASSERT_EQ(notes.rowCount(), 2);
    const auto cell = [&](int place, LegacySortColumn column) {
        // Model columns are offset by one from LegacySortColumn.
        return notes.index(place, static_cast<int>(column) + 1).data().toString();
    };
    // Series and number are joined with a slash, and a number_end makes a range. An xml of 0 shows
    // as "Nao".
    EXPECT_EQ(cell(0, LegacySortColumn::SeriesNumber), "1/3310");
    EXPECT_EQ(cell(1, LegacySortColumn::SeriesNumber), "2/7710-7712");
    EXPECT_EQ(cell(0, LegacySortColumn::Xml), "Sim");
    EXPECT_EQ(cell(1, LegacySortColumn::Xml), "Nao");
    EXPECT_FALSE(page.busy());
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_EQ(*setting(LegacySystemsScreenState::kFilterKey),
              R"({"source":"tolvar_nfe","period":"previous_month","date_from":"2025-01-01",)"
              R"("date_to":"2025-01-31","company_id":"301"})");

    page.changePeriod(PeriodChoice::All);
    runTask(page.refreshLegacyData());
    // The All period sends both dates empty.
    EXPECT_TRUE(to("/documents").back().bodyText().contains(R"("date_from":"","date_to":"")"));
}

TEST_F(LegacyCompaniesTest, AReplyForAnotherTypeIsDropped) {
    auto& page = ready();
    // A slow reply with a different company list, so its dropping is visible in both rows and
    // companies.
    StandInReply slow =
        StandInReply::json(std::string(R"({"items":)") + kItems + R"(,"companies":[{"id":"999"}]})");
    slow.delay = 300ms;
    server.reply("POST", kLegacy7 + "/documents", slow);
    QCoro::connect(page.refreshLegacyData(), &page, [] {});
    ASSERT_TRUE(waitUntil([&] { return to("/documents").size() == 1; }));
    // Changing the source while the query runs drops its reply: no rows, the companies unchanged
    // and no error.
    page.changeSource(LegacySource::Nfce);
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }));
    EXPECT_EQ(page.notes().rowCount(), 0);
    EXPECT_EQ(page.companies().size(), 2) << "the dropped reply's companies are not applied";
    EXPECT_TRUE(ui.errors.isEmpty());
}

TEST_F(LegacyCompaniesTest, AFailingQueryKeepsTheEarlierRowsUnmarked) {
    auto& page = ready();
    runTask(page.refreshLegacyData());
    ASSERT_EQ(page.notes().rowCount(), 2);
    // A mark is set so the failing queries below can show they clear it.
    page.notes().toggleMark("d1");

    const struct {
        const char* name;
        StandInReply reply;
        QString expected;
    } cases[] = {
        {"server text", StandInReply::json(R"({"message":"Usuario antigo bloqueado."})", 422),
         "Usuario antigo bloqueado."},
        {"no text", StandInReply::json(R"({"ok":false})", 500),
         "Nao foi possivel consultar as notas do sistema antigo."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.errors.clear();
        server.reply("POST", kLegacy7 + "/documents", c.reply);
        runTask(page.refreshLegacyData());
        ASSERT_EQ(ui.errors.size(), 1);
        EXPECT_EQ(ui.errors[0], c.expected);
        // A failed query keeps the earlier rows but clears their marks and the positioned row. The
        // error is the server's message, or a default text when there is none.
        EXPECT_EQ(page.notes().rowCount(), 2);
        EXPECT_TRUE(page.notes().markedIds().isEmpty());
        EXPECT_FALSE(page.notes().positionedId());
        EXPECT_FALSE(page.busy());
    }
}

TEST_F(LegacyCompaniesTest, BusyCountsRunningCalls) {
    // The company load answers only once the test lets it, however long the query takes (a
    // test that stops early drops the promise, which lets it answer too).
    const std::string authBody = std::string(R"({"legacy_user":{"id":41},"companies":)") + kCompanies + "}";
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.replyWith("POST", kAuth7, [released, authBody](const RecordedRequest&) {
        // The handler blocks until release or for up to 30 s, holding the company load open.
        released.wait_for(30s);
        return StandInReply::json(authBody);
    });
    auto& page = make(company(7), false);
    // Activating the page starts the company load; the wait confirms its request arrived.
    page.setActive(true);
    ASSERT_TRUE(waitUntil([&] { return to("/auth").size() == 1; }));
    runTask(page.refreshLegacyData());
    // The query has finished, but busy counts every running call, so the page stays busy while the
    // company load is held.
    EXPECT_TRUE(page.busy()) << "the company load still runs: Consultar stays disabled";
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }));
    EXPECT_EQ(page.companies().size(), 2);
}

// Another workspace company empties the marks with the list, and loads that company's legacy
// companies, also when the first company's load had not answered yet.
TEST_F(LegacyCompaniesTest, AnotherWorkspaceCompanyClearsTheMarksAndLoadsItsOwnCompanies) {
    const std::string auth8 = "/api/ovrin-pradelso/companies/8/legacy-systems/auth";
    const struct {
        const char* name;
        std::chrono::milliseconds firstLoadDelay;
    } cases[] = {{"after the first load", 0ms}, {"while the first load runs", 400ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        StandInReply first =
            StandInReply::json(std::string(R"({"legacy_user":{"id":41},"companies":)") + kCompanies + "}");
        // The delay decides whether company 8 replaces a finished load or one still running.
        first.delay = c.firstLoadDelay;
        server.reply("POST", kAuth7, first);
        server.reply("POST", auth8,
                     StandInReply::json(R"({"companies":[{"legacy_id":"801","document":"45723174000110",)"
                                        R"("name":"Padaria Oito"}]})"));
        auto& page = make();
        if (c.firstLoadDelay == 0ms) {
            ASSERT_TRUE(waitUntil([&] { return page.companies().size() == 2 && !page.busy(); }));
            runTask(page.refreshLegacyData());
            page.notes().toggleMark("d1");
            page.notes().toggleMark("d2");
            page.notes().toggleOnlyMarked();
            ASSERT_TRUE(page.notes().onlyMarked());
        } else {
            ASSERT_TRUE(waitUntil([&] { return to("/auth").size() == 1; }));
            ASSERT_TRUE(page.busy());
        }

        page.setCompany(company(8));
        // The switch clears the marks, the only-marked filter and the rows at once, before the new
        // companies arrive.
        EXPECT_TRUE(page.notes().markedIds().isEmpty());
        EXPECT_FALSE(page.notes().onlyMarked());
        EXPECT_EQ(page.notes().rowCount(), 0);
        ASSERT_TRUE(waitUntil([&] {
            return !page.companies().isEmpty() && page.companies().first().id == "801" && !page.busy();
        }));
        EXPECT_EQ(server.requestsTo("POST", auth8).size(), 1u);
        // Company 8's list belongs to the selected login, and its first entry is selected.
        EXPECT_EQ(page.companiesAccountId(), page.selectedAccountId());
        EXPECT_EQ(page.selectedCompanyId(), "801");
        // The first company's late answer changes nothing.
        spinFor(c.firstLoadDelay + 100ms);
        EXPECT_EQ(page.companies().size(), 1);
        EXPECT_TRUE(ui.errors.isEmpty());
    }
}

TEST_F(LegacyCompaniesTest, RemovingACompanyAsksThenSendsItsIdAndSelectsTheFirstLeft) {
    auto& page = ready();
    runTask(page.refreshLegacyData());
    ui.confirmAnswer = false;
    // Declining the question, which names the selected company, sends nothing and keeps the rows.
    runTask(page.removeSelectedLegacyCompany());
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_EQ(ui.questions[0],
              "Remover o vinculo de \"Mercado Bom Preco Ltda\" deste usuario antigo?\n\n"
              "As notas e XMLs do sistema antigo nao serao apagados.");
    EXPECT_EQ(ui.questionTitles[0], "Remover empresa");
    EXPECT_TRUE(to("/companies/remove").empty());
    EXPECT_EQ(page.notes().rowCount(), 2);

    server.reply("POST", kLegacy7 + "/companies/remove",
                 StandInReply::json(R"({"companies":[{"id":"302","name":"Atacadao"}]})"));
    ui.confirmAnswer = true;
    // Confirming sends the selected company's id. The reply's list replaces the companies, the
    // first left ("302") is selected, and the rows are cleared.
    runTask(page.removeSelectedLegacyCompany());
    ASSERT_EQ(to("/companies/remove").size(), 1u);
    EXPECT_EQ(to("/companies/remove")[0].bodyText(),
              R"({"legacy_user":"contab@x.com","legacy_password":"s3nha","legacy_company_document":"301"})");
    EXPECT_EQ(page.selectedCompanyId(), "302");
    EXPECT_EQ(page.notes().rowCount(), 0);
    ASSERT_FALSE(ui.messages.isEmpty());
    EXPECT_EQ(ui.messages.last().text, "Empresa removida.");
    EXPECT_EQ(ui.messages.last().title, "Remover empresa");

    // A selection that is blank once trimmed is refused before any question.
    page.selectCompany("  ");
    // The blank selection is refused before any question, so the question count stays at two and
    // nothing more is sent.
    runTask(page.removeSelectedLegacyCompany());
    EXPECT_EQ(ui.messages.last().text, "Selecione a empresa do sistema antigo que deseja remover.");
    EXPECT_EQ(ui.questions.size(), 2);
    EXPECT_EQ(to("/companies/remove").size(), 1u);
}

TEST_F(LegacyCompaniesTest, CopyingAKeySaysWhetherThereWasOne) {
    auto& page = ready();
    runTask(page.copyAccessKey("2625"));
    // Even an empty key is copied, but the message then says the note has no key.
    runTask(page.copyAccessKey(""));
    EXPECT_EQ(ui.copied, QStringList({"2625", ""}));
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[0].text, "Chave de acesso copiada.");
    EXPECT_EQ(ui.messages[0].title, "Chave copiada");
    EXPECT_EQ(ui.messages[1].text, "Esta nota nao possui chave de acesso.");
}

}  // namespace
