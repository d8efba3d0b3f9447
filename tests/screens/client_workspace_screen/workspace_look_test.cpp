// What a user sees of the workspace: the look after a theme change, whole pills, and the
// client list that opens only when asked.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/workspace_modules.h"
#include "local_database/local_database.h"
#include "monitor/accounting_identity/accounting_identity.h"
#include "monitor/pradelso_monitor_service/pradelso_monitor_service.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/client_workspace_screen/client_selector.h"
#include "screens/client_workspace_screen/client_workspace_screen.h"
#include "screens/client_workspace_screen/status_pills.h"
#include "screens/client_workspace_screen/workspace_top_bar.h"
#include "stand_in_server.h"
#include "theme/ovrin_pradelso_theme.h"
#include "theme/theme_style.h"
#include "widgets/material_icons.h"
#include "widgets/module_page/module_page.h"
#include "widgets/remote_message/remote_message_dialog.h"
#include "widgets/remote_message/remote_message_prompt.h"

using namespace std::chrono_literals;

namespace {

PradelsoCompany company(qint64 id, QString name, QString document, QString city, QString state) {
    PradelsoCompany c;
    c.id = id;
    c.name = std::move(name);
    c.document = std::move(document);
    c.city = std::move(city);
    c.state = std::move(state);
    return c;
}

std::string hex(QRgb rgb) {
    return QString::number(rgb, 16).toStdString();
}

class WorkspaceLook : public ::testing::Test {
protected:
    void SetUp() override {
        ThemeStyle::apply(*qApp, OvrinPradelsoTheme::light());
        client.setBaseUrl(server.baseUrl());
        client.setToken("T");
        server.reply("POST", "/api/ovrin-pradelso/monitor/pulse",
                     StandInReply::json(R"({"ok":true,"commands":[]})"));
        // The tax review page asks for its products with the workspace.
        for (int id : {7, 12})
            server.reply("GET",
                         "/api/ovrin-pradelso/companies/" + std::to_string(id) + "/tax-review/products",
                         StandInReply::json(R"({"ok":true,"items":[]})"));
        ASSERT_TRUE(
            runTask(AccountingIdentityStore(database).save({"11222333000181", "Escritorio Contabil"})));
        user.id = 12;
        user.name = "Contador Exemplo";
        PradelsoCompany first = company(7, "Mercado Bom Preco Ltda", "11222333000181", "Recife", "PE");
        first.hasCertificate = true;
        first.certificateValidUntil = "2027-03-31";
        companies = {first, company(12, "Padaria Pao Quente ME", "12ABC34501DE35", "Olinda", "PE")};
        companies[1].accessLevel = "gestor";
    }
    void TearDown() override {
        screen.reset();
        ThemeStyle::apply(*qApp, OvrinPradelsoTheme::light());
        spinFor(20ms);
    }
    void open(QSize size) {
        screen = std::make_unique<ClientWorkspaceScreen>(
            client, user, companies, monitor, PradelsoThemeVariant::Claro, [](PradelsoThemeVariant) {}, [] {},
            database, defaultWorkspaceModules());
        // The update check follows the start-up reads and the monitor's, which await the
        // fixture's database: no test may end before them.
        updateChecks = 0;
        screen->state().setAutomaticUpdateCheck([this] { ++updateChecks; });
        screen->resize(size);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        ASSERT_TRUE(waitUntil([&] { return updateChecks == 1; }));
        spinFor(100ms);
    }
    WorkspaceTopBar& bar() { return *screen->topBar(); }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    QWidget dialogHost;
    PradelsoMonitorService monitor{client,
                                   std::make_shared<RemoteMessagePrompt>(
                                       [this] { return &dialogHost; },
                                       [](const QString&) -> std::optional<QString> { return std::nullopt; }),
                                   database, PradelsoMonitorService::Timing{60s, 60s}};
    PradelsoUser user;
    QList<PradelsoCompany> companies;
    int updateChecks = 0;
    std::unique_ptr<ClientWorkspaceScreen> screen;
};

// The gray look turned the text light and left the page light: headings, "Cliente" and the
// clock vanished. Every surface built before the change follows it, and back again.
TEST_F(WorkspaceLook, SurfacesBuiltBeforeAThemeChangeFollowIt) {
    open({1366, 768});
    for (const OvrinPradelsoTheme& theme : {OvrinPradelsoTheme::gray(), OvrinPradelsoTheme::light()}) {
        ThemeStyle::apply(*qApp, theme);
        spinFor(30ms);
        const OvrinPradelsoPalette colours = theme.colours();
        const QImage shot = screen->grab().toImage();
        // The page's margin beside the module's panels, and a spot of the top bar right of the brand.
        EXPECT_EQ(hex(shot.pixel(6, 600)), hex(colours.background.rgba()));
        EXPECT_EQ(hex(shot.pixel(bar().width() / 2, 2)), hex(colours.surface.rgba()));
        // The text colour of a label built with the light look.
        EXPECT_EQ(hex(bar().operatorLabel()->palette().color(QPalette::WindowText).rgba()),
                  hex(colours.textMuted.rgba()));
        EXPECT_EQ(hex(bar().clockPill()->foreground().rgba()) == hex(colours.background.rgba()), false);
    }
}

// At 1920 px nothing in the summary row was cut although the row had room: "Recife/…",
// "A1 ate 31/03/20…", "API onli…".
TEST_F(WorkspaceLook, PillsShowTheirWholeTextWhileTheRowHasRoom) {
    open({1920, 1080});
    const QList<StatusPill*> pills = bar().findChildren<StatusPill*>();
    ASSERT_GE(pills.size(), 6);
    for (const StatusPill* pill : pills) {
        if (pill->isVisible()) {
            EXPECT_FALSE(pill->isLabelCut()) << pill->label().toStdString() << " " << pill->width();
        }
    }
    EXPECT_EQ(bar().placePill()->label(), "Recife/PE");
    EXPECT_TRUE(bar().certificatePill()->label().endsWith("2027"))
        << bar().certificatePill()->label().toStdString();
}

// Each module page had a margin of its own (8 or 14, 12, 16): what stood under the module tabs
// moved when another tab was chosen. The tabs and each page's first part stay in place.
TEST_F(WorkspaceLook, NothingUnderTheModuleTabsMovesWhenAnotherIsChosen) {
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        open(size);
        // Where the tabs and the shown page's first part stand, on the screen.
        const auto places = [&](int index) {
            screen->moduleTab(index)->click();
            spinFor(30ms);
            QStringList found;
            for (int i = 0; i < screen->modules().size(); ++i) {
                const QToolButton* tab = screen->moduleTab(i);
                found << QStringLiteral("tab %1 at %2").arg(i).arg(tab->mapToGlobal(QPoint()).x());
            }
            ModulePage* page = screen->modulePage(index);
            EXPECT_TRUE(page->isVisible());
            // Where the page's first part stands.
            QPoint first(-1, -1);
            for (int i = 0; i < page->layout()->count(); ++i) {
                const QWidget* part = page->layout()->itemAt(i)->widget();
                if (part && part->isVisible()) {
                    first = part->mapTo(page, QPoint());
                    break;
                }
            }
            found << QStringLiteral("first part at %1,%2").arg(first.x()).arg(first.y());
            return found.join(QStringLiteral("; "));
        };
        const QString notes = places(0);
        for (int index = 1; index < screen->modules().size(); ++index)
            EXPECT_EQ(places(index), notes) << screen->modules().at(index).label.toStdString();
        screen.reset();
    }
}

// The client list opened by itself when the window got the focus back (after the identity
// dialog) and covered the summary; Escape and a click elsewhere left it open.
TEST_F(WorkspaceLook, ClientListOpensOnlyWhenAskedAndClosesOnEscapeOrAClickElsewhere) {
    open({1366, 768});
    ClientSelector& selector = *bar().selector();
    selector.field()->setFocus(Qt::ActiveWindowFocusReason);
    spinFor(20ms);
    EXPECT_FALSE(selector.optionsVisible());

    selector.openAllButton()->click();
    ASSERT_TRUE(selector.optionsVisible());
    QTest::keyClick(selector.field(), Qt::Key_Escape);
    EXPECT_FALSE(selector.optionsVisible());

    selector.openAllButton()->click();
    ASSERT_TRUE(selector.optionsVisible());
    QTest::mouseClick(screen->emptyLabel() && screen->emptyLabel()->isVisible()
                          ? screen->emptyLabel()
                          : static_cast<QWidget*>(screen.get()),
                      Qt::LeftButton, {}, QPoint(700, 600));
    EXPECT_FALSE(selector.optionsVisible());

    // A click into the field is the user's own: the list opens.
    QTest::mouseClick(screen.get(), Qt::LeftButton, {}, QPoint(5, 700));
    selector.field()->clearFocus();
    QTest::mouseClick(selector.field(), Qt::LeftButton);
    EXPECT_TRUE(selector.optionsVisible());
}

// The tabs, the clock and the suggestions button used emoji that no installed font has, so
// they showed empty boxes. Every icon comes from the Material Icons font setup installs, and
// no button or pill text holds a symbol outside the plain text range.
TEST_F(WorkspaceLook, EveryIconIsDrawnFromTheInstalledIconFont) {
    ASSERT_TRUE(MaterialIcons::ensureLoaded()) << "fonts-material-design-icons-iconfont is missing";
    for (const MaterialIcon icon :
         {MaterialIcon::Sync,         MaterialIcon::PersonAdd,    MaterialIcon::AddBusiness,
          MaterialIcon::Lightbulb,    MaterialIcon::Logout,       MaterialIcon::Schedule,
          MaterialIcon::Badge,        MaterialIcon::LocationOn,   MaterialIcon::Shield,
          MaterialIcon::CloudDone,    MaterialIcon::CloudOff,     MaterialIcon::ReceiptLong,
          MaterialIcon::MoveToInbox,  MaterialIcon::Description,  MaterialIcon::FactCheck,
          MaterialIcon::History,      MaterialIcon::SupportAgent, MaterialIcon::Search,
          MaterialIcon::Close,        MaterialIcon::LightMode,    MaterialIcon::DarkMode,
          MaterialIcon::VerifiedUser, MaterialIcon::Warning,      MaterialIcon::ErrorOutline,
          MaterialIcon::HelpOutline,  MaterialIcon::FolderOpen,   MaterialIcon::Visibility,
          MaterialIcon::VisibilityOff}) {
        EXPECT_TRUE(MaterialIcons::hasGlyph(icon)) << std::hex << static_cast<int>(icon);
    }

    open({1366, 768});
    const auto plainText = [](const QString& text) {
        for (const QChar c : text) {
            if (c.unicode() > 0x2000 || c.isSurrogate())
                return false;
        }
        return true;
    };
    for (const QAbstractButton* button : screen->findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        EXPECT_TRUE(plainText(button->text())) << button->text().toStdString();
        if (button->text().isEmpty() && !button->icon().isNull()) {
            // The icon draws something: some pixel is not transparent.
            const QImage image = button->icon().pixmap(20, 20).toImage();
            bool drawn = false;
            for (int y = 0; y < image.height() && !drawn; ++y) {
                for (int x = 0; x < image.width() && !drawn; ++x)
                    drawn = qAlpha(image.pixel(x, y)) > 0;
            }
            EXPECT_TRUE(drawn) << button->toolTip().toStdString();
        }
    }
    for (const StatusPill* pill : screen->findChildren<StatusPill*>()) {
        if (pill->isVisible()) {
            EXPECT_TRUE(pill->markIcon().has_value()) << pill->label().toStdString();
        }
    }
    EXPECT_EQ(bar().suggestionsButton()->text(), QString());
    EXPECT_FALSE(bar().suggestionsButton()->icon().isNull());
}

}  // namespace
