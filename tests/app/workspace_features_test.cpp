/*
 * Checks that connectWorkspaceFeatures gives every workspace feature a handler on a
 * ClientWorkspaceScreen and adds the support chat host. The fixture builds the screen only when
 * makeScreen is called, so a test can set the user profile and the companies first. The screen
 * shares the fixture's database, client and monitor. Each test first sees no handlers, then calls
 * connectWorkspaceFeatures and inspects the state and the OvrinSupportChatHost found among the
 * screen's children.
 */
#include "app/workspace_features.h"

#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/workspace_modules.h"
#include "local_database/local_database.h"
#include "monitor/pradelso_monitor_service/pradelso_monitor_service.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/client_workspace_screen/client_workspace_screen.h"
#include "screens/client_workspace_screen/client_workspace_state.h"
#include "widgets/ovrin_support_chat/ovrin_support_chat_host.h"
#include "widgets/remote_message/remote_message_prompt.h"

using namespace std::chrono_literals;

namespace {

// A workspace screen over a fresh database, a client that reaches no server and a monitor.
class WorkspaceFeatures : public ::testing::Test {
protected:
    WorkspaceFeatures() { user.id = 5; }
    // TearDown runs before the fixture's members are destroyed, so the state is disposed while the
    // database, client and monitor it was built over still exist. A test that never called
    // makeScreen leaves screen null and skips this.
    void TearDown() override {
        if (screen)
            screen->state().dispose();
    }

    // Replaces any earlier screen and builds the new one over the default module table. The two
    // empty brace arguments are left empty in this file.
    ClientWorkspaceScreen& makeScreen(QList<PradelsoCompany> companies) {
        screen.reset(new ClientWorkspaceScreen(client, user, std::move(companies), monitor,
                                               PradelsoThemeVariant::Claro, {}, {}, database,
                                               defaultWorkspaceModules()));
        return *screen;
    }

    // Declared before database so that the folder exists when LocalDatabase opens its path, and so
    // that it is destroyed after the database.
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    PradelsoApiClient client{"https://default.invalid"};
    // The prompt's callback returns nullptr, so no widget is ever handed to it. The Timing values
    // are kept short for the test.
    PradelsoMonitorService monitor{client, std::make_shared<RemoteMessagePrompt>([] { return nullptr; }),
                                   database, PradelsoMonitorService::Timing{100ms, 500ms}};
    PradelsoUser user;
    std::unique_ptr<ClientWorkspaceScreen> screen;
};

TEST_F(WorkspaceFeatures, EveryFeatureButtonIsConnected) {
    // Set before makeScreen so that the screen is created with this profile.
    user.profile = "pradelso";
    PradelsoCompany company;
    company.id = 7;
    company.name = "Loja A";
    ClientWorkspaceScreen& screen = makeScreen({company});
    const WorkspaceFeature features[] = {
        WorkspaceFeature::CompanyRegistration, WorkspaceFeature::AccessRequest,
        WorkspaceFeature::Certificate,         WorkspaceFeature::Update,
        WorkspaceFeature::SupportChat,         WorkspaceFeature::Suggestions};
    // Without connectWorkspaceFeatures the state has no handler for any of the six features.
    for (WorkspaceFeature feature : features)
        EXPECT_FALSE(screen.state().hasFeatureHandler(feature));

    connectWorkspaceFeatures(screen);
    for (WorkspaceFeature feature : features) {
        // The feature's integer value is printed so that a failure names the feature that lacks a
        // handler.
        EXPECT_TRUE(screen.state().hasFeatureHandler(feature)) << static_cast<int>(feature);
    }
    // The chat brings its own bubble in place of the workspace's stand-in button.
    auto* chat = screen.findChild<OvrinSupportChatHost*>();
    ASSERT_NE(chat, nullptr);
    ASSERT_NE(screen.supportChatButton(), nullptr);
    EXPECT_TRUE(screen.supportChatButton()->isHidden());
    // Running the feature through the state must reach the chat host, so both the widget and the
    // state then report it as expanded.
    screen.state().runFeature(WorkspaceFeature::SupportChat);
    EXPECT_TRUE(chat->isExpanded());
    EXPECT_TRUE(screen.state().supportChatExpanded());
}

// The margin is 16 only while the window is at least 1450 wide and at least 820 tall. Falling
// below either limit gives 10: 1449x900 and 1500x819 give 10, while 1450x820 and 1600x1000 give
// 16.
TEST_F(WorkspaceFeatures, TheChatBubbleMarginFollowsTheWindowSize) {
    ClientWorkspaceScreen& screen = makeScreen({});
    screen.resize(1500, 900);
    // A shown widget gets its resize events as it is resized, which the margin depends on.
    screen.show();
    connectWorkspaceFeatures(screen);
    auto* chat = screen.findChild<OvrinSupportChatHost*>();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->cornerMargin(), 16);
    const struct {
        QSize window;
        int margin;
    } steps[] = {{{1449, 900}, 10}, {{1450, 820}, 16}, {{1500, 819}, 10}, {{1600, 1000}, 16}};
    for (const auto& step : steps) {
        screen.resize(step.window);
        // Delivers the pending resize handling to the chat host before its margin is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(chat->cornerMargin(), step.margin) << step.window.width() << "x" << step.window.height();
    }
}

}  // namespace
