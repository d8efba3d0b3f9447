// The legacy page as a user sees it: the panel, the users dialog opening by itself and the
// messages, on the offscreen platform against the stand-in server.
#include "screens/legacy_systems_screen/legacy_systems_screen.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "platform/secret_protection.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/legacy_systems_screen/access/legacy_users_dialog.h"
#include "screens/legacy_systems_screen/legacy_filter_panel.h"
#include "stand_in_server.h"
#include "widgets/app_message_dialog/app_message_dialog.h"

using namespace std::chrono_literals;

namespace {

// Polls through waitUntil until the application's active modal widget casts to T, keeping the last
// cast in `found`; if waitUntil gives up first, the result is null, so callers ASSERT_NE on it
// before use.
template <typename T>
T* waitForModal() {
    T* found = nullptr;
    waitUntil([&] { return (found = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; });
    return found;
}

// Builds a company whose name follows its id, for example id 7 gives "Loja 7".
PradelsoCompany company(qint64 id) {
    PradelsoCompany c;
    c.id = id;
    c.name = QStringLiteral("Loja %1").arg(id);
    return c;
}

class LegacyScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
        // 1450x820 is the exact size at which the filter panel stops being compact, as the compact
        // test checks, so the other tests see the wide layout.
        window.resize(1450, 820);
    }
    // The screen goes first and events run for a while, so work it left queued finishes while the
    // server, database and folder members still exist.
    void TearDown() override {
        screen.reset();
        spinFor(20ms);
    }
    // The clock is fixed at 10/02/2024, so "Mes atual" spans 01/02/2024 to 29/02/2024, since 2024
    // is a leap year.
    LegacySystemsScreen& open(bool active = true) {
        screen = std::make_unique<LegacySystemsScreen>(
            client, company(7), active,
            LegacySystemsServices::withDatabase(database, &protector, [] { return QDate(2024, 2, 10); }),
            &window);
        window.show();
        return *screen;
    }
    LegacyFilterPanel& panel() { return *screen->filterPanel(); }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    SecretProtector protector{folder.path() + "/config/secret.key"};
    QWidget window;
    std::unique_ptr<LegacySystemsScreen> screen;
};

// With no saved login the users dialog comes up by itself; after it is cancelled, only six of the
// panel's fourteen controls stay usable.
TEST_F(LegacyScreenTest, WithoutALoginOnlyTheFiltersAndUsersWorkAndTheDialogOpensOnce) {
    open();
    auto* dialog = waitForModal<LegacyUsersDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Usuarios do modulo antigo");
    EXPECT_EQ(dialog->width(), 760);
    EXPECT_FALSE(dialog->emptyLabel()->isHidden());
    EXPECT_EQ(dialog->emptyLabel()->text(), "Nenhum usuario salvo.");
    EXPECT_FALSE(dialog->removeButton()->isEnabled());
    EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->eyeButton()->toolTip(), "Mostrar senha");
    // The eye button toggles both the echo mode and its tooltip, so the tooltip always names the
    // next action.
    dialog->eyeButton()->click();
    EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog->eyeButton()->toolTip(), "Ocultar senha");
    dialog->cancelButton()->click();
    // Cancelling must close the modal before the panel is checked, or the checks would race the
    // dialog.
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));

    EXPECT_EQ(panel().periodBox()->currentText(), "Mes atual");
    EXPECT_EQ(panel().dateFromBox()->text(), "01/02/2024");
    EXPECT_EQ(panel().dateToBox()->text(), "29/02/2024");
    EXPECT_EQ(panel().sourceBox()->currentText(), "NF-e");
    EXPECT_EQ(panel().controls().size(), 14);
    for (QWidget* usable :
         std::initializer_list<QWidget*>{panel().usersButton(), panel().monthButton(), panel().periodBox(),
                                         panel().sourceBox(), panel().dateFromBox(), panel().dateToBox()})
        EXPECT_TRUE(usable->isEnabled()) << usable->metaObject()->className();
    for (QWidget* locked : std::initializer_list<QWidget*>{
             panel().companyBox(), panel().queryButton(), panel().accessRequestButton(),
             panel().removeCompanyButton(), panel().downloadButton(), panel().reportButton(),
             panel().spedButton(), panel().sintegraButton()})
        EXPECT_FALSE(locked->isEnabled()) << locked->metaObject()->className();
    EXPECT_EQ(panel().companyBox()->placeholderText(), "Nenhuma empresa do sistema antigo carregada");

    // "Todo periodo": both boxes disabled, reading "Sem filtro".
    panel().periodBox()->setCurrentIndex(panel().periodBox()->findData("all"));
    // A programmatic setCurrentIndex does not emit QComboBox::activated, which Qt sends only for
    // user choices, so the test emits it to reach the screen's handler.
    emit panel().periodBox()->activated(panel().periodBox()->currentIndex());
    EXPECT_EQ(screen->state().filterPeriod().choice, PeriodChoice::All);
    for (QToolButton* box : {panel().dateFromBox(), panel().dateToBox()}) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->text(), "Sem filtro");
    }
    // The 30ms give a second automatic prompt time to appear if the screen wrongly opened one.
    spinFor(30ms);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // never again by itself
}

// The layout is compact when either side falls below the threshold: 1440x900 is compact by its
// width, 1600x819 by its height, and exactly 1450x820 is not.
TEST_F(LegacyScreenTest, CompactBelow1450By820) {
    open(false);
    const struct {
        QSize size;
        bool compact;
    } cases[] = {{{1440, 900}, true}, {{1450, 820}, false}, {{1600, 819}, true}};
    for (const auto& c : cases) {
        window.resize(c.size);
        // The resize must be processed before the panel's compact flag and control widths are
        // read.
        QApplication::processEvents();
        EXPECT_EQ(panel().isCompact(), c.compact) << c.size.width() << "x" << c.size.height();
        // Control 0 shrinks from 360 to 290 and control 2 from 138 to 124 in compact mode.
        EXPECT_EQ(panel().controls()[0]->width(), c.compact ? 290 : 360);
        EXPECT_EQ(panel().controls()[2]->width(), c.compact ? 124 : 138);
    }
}

TEST_F(LegacyScreenTest, ValidatingThroughTheDialogSavesAndEnablesTheLoginButtons) {
    server.reply("POST", "/api/ovrin-pradelso/companies/7/legacy-systems/auth",
                 StandInReply::json(
                     R"({"legacy_user":{"id":12},"companies":[{"cnpj":"11222333000181","name":"A"}]})"));
    open();
    auto* dialog = waitForModal<LegacyUsersDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->userField(), "contab@x.com");
    // The password's leading and trailing spaces reach the request body untouched, and source_type
    // comes from the default NF-e source.
    QTest::keyClicks(dialog->passwordField(), " s3nha ");
    dialog->submitButton()->click();
    auto* success = waitForModal<AppMessageDialog>();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(success->titleLabel()->text(), "Antigo modulo pradelso Tolvar");
    EXPECT_EQ(success->messageLabel()->text(), "Acesso legado validado e salvo neste computador.");
    EXPECT_EQ(server.lastRequest().body,
              R"({"source_type":"tolvar_nfe","legacy_user":"contab@x.com","legacy_password":" s3nha "})");
    // Closing the success message is what lets the panel's enabled state be checked with no modal
    // on top.
    success->buttons().first()->click();
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_TRUE(panel().usersButton()->isEnabled());
    EXPECT_TRUE(panel().companyBox()->isEnabled());
    EXPECT_EQ(panel().companyBox()->placeholderText(), "Todas");

    // The dialog lists the saved login and fills the fields from it.
    panel().usersButton()->click();
    auto* again = waitForModal<LegacyUsersDialog>();
    ASSERT_NE(again, nullptr);
    // The saved login shows as its email and its legacy id on two lines, and choosing it fills
    // both fields again.
    ASSERT_EQ(again->accountList()->count(), 1);
    EXPECT_EQ(again->accountList()->item(0)->text(), "contab@x.com\nID legado 12");
    EXPECT_FALSE(again->accountList()->item(0)->icon().isNull());
    EXPECT_EQ(again->userField()->text(), "contab@x.com");
    EXPECT_EQ(again->passwordField()->text(), " s3nha ");
    EXPECT_TRUE(again->removeButton()->isEnabled());
    again->userField()->clear();
    again->passwordField()->clear();
    emit again->accountList()->itemClicked(again->accountList()->item(0));
    EXPECT_EQ(again->userField()->text(), "contab@x.com");
    EXPECT_EQ(again->passwordField()->text(), " s3nha ");
    QTest::keyClick(again, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    // Only the validation reached the server; listing the saved login and reopening the dialog did
    // not.
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
