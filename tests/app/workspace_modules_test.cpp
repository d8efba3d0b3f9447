// The workspace builds its module tabs from the table it is given, and talks to the pages only
// through ModulePage.
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/workspace_modules.h"
#include "local_database/local_database.h"
#include "monitor/pradelso_monitor_service/pradelso_monitor_service.h"
#include "monitor/pradelso_monitor_service/remote_message_ui.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/client_workspace_screen/client_workspace_screen.h"
#include "widgets/module_page/module_page.h"

using namespace std::chrono_literals;

namespace {

// A ModulePage that only records what the workspace tells it. The company and the active flag
// start from the construction context, and each setCompany call is counted so that a test can see
// an existing page being reused for another company.
class RecordingPage : public ModulePage {
public:
    RecordingPage(QString name, const ModulePageContext& context)
        : ModulePage(context.parent),
          name(std::move(name)),
          m_company(context.company),
          m_active(context.active) {}

    const std::optional<PradelsoCompany>& company() const override { return m_company; }
    void setCompany(std::optional<PradelsoCompany> company) override {
        m_company = std::move(company);
        ++companiesSet;
    }
    bool isActive() const override { return m_active; }
    void setActive(bool active) override { m_active = active; }

    QString name;
    int companiesSet = 0;

private:
    std::optional<PradelsoCompany> m_company;
    bool m_active;
};

// askReply completes at once with an empty string and dismiss does nothing, so the monitor gets
// answers without any widget.
class NoRemoteMessages : public RemoteMessageUi {
public:
    QCoro::Task<Result<QString>> askReply(QString, QString) override { co_return QString(); }
    void dismiss() override {}
};

// Builds a company whose name carries its id, so id 7 gives "Empresa 7".
PradelsoCompany company(qint64 id) {
    PradelsoCompany c;
    c.id = id;
    c.name = QStringLiteral("Empresa %1").arg(id);
    return c;
}

// Returns a factory that appends the page name plus the context's company id, or " -" when there
// is none, to made. Tests can then see which pages were built, in what order and for which
// company.
ModulePageFactory recording(QString name, QList<QString>* made) {
    // made is captured by pointer, so the fixture's list must outlive the screen; each test resets
    // its screen within the test body.
    return [name, made](const ModulePageContext& context) -> ModulePage* {
        made->append(
            name + (context.company ? QStringLiteral(" %1").arg(context.company->id) : QStringLiteral(" -")));
        return new RecordingPage(name, context);
    };
}

class WorkspaceModules : public ::testing::Test {
protected:
    // A two-entry table in which only the second entry has its third field set to true. Both
    // factories record into the fixture's made.
    std::unique_ptr<ClientWorkspaceScreen> open(QList<PradelsoCompany> companies) {
        const QList<WorkspaceModule> table = {
            {QStringLiteral("Primeiro"), MaterialIcon::ReceiptLong, false, recording("primeiro", &made)},
            {QStringLiteral("Antigo"), MaterialIcon::History, true, recording("antigo", &made)},
        };
        return std::make_unique<ClientWorkspaceScreen>(client, user, std::move(companies), monitor,
                                                       PradelsoThemeVariant::Claro, nullptr, nullptr,
                                                       database, table);
    }

    // client is declared before monitor because the monitor is built from it, and folder is
    // declared before database so that the path exists.
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    PradelsoMonitorService monitor{client, std::make_shared<NoRemoteMessages>(), database,
                                   PradelsoMonitorService::Timing{10s, 1s}};
    PradelsoUser user;
    QList<QString> made;
};

TEST_F(WorkspaceModules, TabsAndPagesComeFromTheTable) {
    auto screen = open({company(7), company(8)});
    // Each entry builds its page once, and both pages are built for the first company in the list;
    // company 8 builds nothing at open.
    EXPECT_EQ(made, (QList<QString>{"primeiro 7", "antigo 7"}));
    EXPECT_TRUE(screen->moduleTab(0)->text().endsWith("Primeiro"));
    EXPECT_TRUE(screen->moduleTab(1)->text().endsWith("Antigo"));
    // The table has two entries, so index 2 has no tab.
    EXPECT_EQ(screen->moduleTab(2), nullptr);
    // The static_cast holds because every page in this table comes from recording.
    auto* first = static_cast<RecordingPage*>(screen->modulePage(0));
    auto* legacy = static_cast<RecordingPage*>(screen->modulePage(1));
    EXPECT_EQ(first->name, "primeiro");
    // The first entry starts out as the active page.
    EXPECT_TRUE(first->isActive());
    EXPECT_FALSE(legacy->isActive());

    // Clicking the second tab deactivates the first page and activates the legacy one.
    screen->moduleTab(1)->click();
    EXPECT_FALSE(first->isActive());
    EXPECT_TRUE(legacy->isActive());
    // The request is ignored and the selection keeps its last value, 1.
    screen->state().setSelectedModule(2);  // outside the table
    EXPECT_EQ(screen->state().selectedModule(), 1);

    // Another company reaches the same pages through setCompany.
    screen->state().selectCompany(company(8));
    // Changing the company builds no new pages, so made still holds only the two entries made at
    // open.
    EXPECT_EQ(made.size(), 2);
    EXPECT_EQ(first->company()->id, 8);
    EXPECT_EQ(legacy->company()->id, 8);
    // GE rather than EQ, because only the fact that setCompany ran is pinned, not the number of
    // calls.
    EXPECT_GE(first->companiesSet, 1);
    screen.reset();
    // The workspace's reads still waiting on the database resume now and end: the database
    // answers in order, so once a later read is answered, theirs have been delivered.
    EXPECT_TRUE(runTask(database.settingValue(QStringLiteral("unused"))));
}

// With no companies the body becomes LegacyOnly. Only the last entry's page is built, with no
// company, and it is active.
TEST_F(WorkspaceModules, AUserWithoutCompaniesGetsTheLastEntrysPageWithoutACompany) {
    auto screen = open({});
    EXPECT_EQ(screen->body(), ClientWorkspaceScreen::Body::LegacyOnly);
    EXPECT_EQ(made, QList<QString>{"antigo -"});
    ASSERT_NE(screen->legacyOnlyPage(), nullptr);
    EXPECT_TRUE(screen->legacyOnlyPage()->isActive());
    EXPECT_FALSE(screen->legacyOnlyPage()->company());
    screen.reset();
    // The workspace's reads still waiting on the database resume now and end: the database
    // answers in order, so once a later read is answered, theirs have been delivered.
    EXPECT_TRUE(runTask(database.settingValue(QStringLiteral("unused"))));
}

// The default table has five entries in a fixed order, each with a page factory. Only the last
// entry is highlighted, and legacyModuleIndex finds it at index 4.
TEST(DefaultWorkspaceModules, TheFiveModulesInOrderWithTheLegacyOneLastAndHighlighted) {
    const QList<WorkspaceModule> modules = defaultWorkspaceModules();
    QStringList labels;
    for (const WorkspaceModule& module : modules) {
        labels << module.label;
        EXPECT_TRUE(module.makePage) << module.label.toStdString();
        // Comparing addresses picks out the last element itself, so an earlier entry with an equal
        // label cannot pass for it.
        EXPECT_EQ(module.highlighted, &module == &modules.last()) << module.label.toStdString();
    }
    EXPECT_EQ(labels,
              (QStringList{"Notas", "Notas destinadas (DF-e)", "Relatorio", "Tributacao", "Modulo antigo"}));
    EXPECT_EQ(legacyModuleIndex(modules), 4);
}

}  // namespace
