/*
 * Tests the update dialogs and UpdateController, which checks for updates, offers them, downloads
 * and starts the installer, then asks the application to exit. Each controller test gets a rig
 * with a local HTTP server, a guard in a temporary folder shared with the controller, and an exit
 * callback that only records codes. A flow is a coroutine: the test starts it, answers its modal
 * dialogs through waitForModal and takeMessage while events are processed, then finish runs it to
 * the end. Formatting helpers and the progress dialog are tested on their own.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "run_task.h"
#include "update/pradelso_update_service/update_controller.h"
#include "update/pradelso_update_service/update_dialogs.h"
#include "update_test_support.h"
#include "widgets/app_message_dialog/app_message_dialog.h"

namespace {

// Polls the active modal widget until it has the wanted type; found stays null if waitUntil gives
// up before one appears.
template <typename Dialog>
Dialog* waitForModal() {
    Dialog* found = nullptr;
    waitUntil([&] {
        found = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        return found != nullptr;
    });
    return found;
}

using Message = std::pair<QString, QString>;

// Drives a flow to its end.
void finish(QCoro::Task<void> task) {
    // Wraps the void task in one that returns true, so runTask can drive it to completion and hand
    // back a value.
    auto done = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    runTask(done(std::move(task)));
}

// Closes the message on top and gives its title and text.
Message takeMessage() {
    AppMessageDialog* message = waitForModal<AppMessageDialog>();
    if (!message)
        return {};
    Message texts{message->titleLabel()->text(), message->messageLabel()->text()};
    // The first button closes the message; waiting until it is no longer the active modal lets the
    // flow resume before the caller goes on.
    message->buttons().first()->click();
    waitUntil([message] { return QApplication::activeModalWidget() != message; });
    return texts;
}

// Below 1024 bytes the raw count is shown, then one decimal in KB; MB is the largest unit, so
// 5368709120 bytes prints as 5120.0 MB. Percentages round (0.005 gives 1%) and clamp to 0..100.
TEST(UpdateFormattingTest, SizesAndPercentages) {
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 B"},          {1023, "1023 B"},    {1024, "1.0 KB"},          {1536, "1.5 KB"},
        {1048576, "1.0 MB"}, {1572864, "1.5 MB"}, {5368709120, "5120.0 MB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(formatUpdateBytes(bytes), text) << bytes;

    const std::pair<double, const char*> fractions[] = {
        {0.5, "50% concluido"}, {0.005, "1% concluido"}, {1.7, "100% concluido"}, {-0.2, "0% concluido"}};
    for (const auto& [fraction, text] : fractions)
        EXPECT_EQ(updatePercentText(fraction), text) << fraction;
}

TEST(UpdateInstallDialogTest, ShowsPercentAndMegabytesAndCannotBeDismissed) {
    QWidget workspace;
    workspace.show();
    UpdateInstallProgressHolder progress;
    PradelsoUpdateInfo update{"0.1.12", 118, "", "", "", "", false, "", ""};
    auto* dialog = new UpdateInstallDialog(update, &progress, false, &workspace);
    dialog->open();
    EXPECT_EQ(dialog->windowTitle(), "Baixando atualizacao");
    EXPECT_EQ(dialog->messageLabel()->text(), "Preparando atualizacao...");
    EXPECT_TRUE(dialog->detailLabel()->isHidden());

    // With a known total, 1048576 of 2097152 bytes gives 50%, a half-filled bar, and a ring
    // fraction of exactly 0.5.
    progress.setValue(updateDownloadProgress(1048576, 2097152));
    EXPECT_EQ(dialog->messageLabel()->text(), "Baixando instalador...");
    EXPECT_EQ(dialog->percentLabel()->text(), "50% concluido");
    EXPECT_EQ(dialog->detailLabel()->text(), "1.0 MB de 2.0 MB");
    EXPECT_EQ(dialog->progressBar()->value() * 2, dialog->progressBar()->maximum());
    EXPECT_EQ(dialog->ring()->fraction(), 0.5);

    // Without a total the percent label hides, only the received size shows, the bar becomes a
    // busy indicator with maximum 0, and the ring has no fraction.
    progress.setValue(updateDownloadProgress(1572864, std::nullopt));
    EXPECT_TRUE(dialog->percentLabel()->isHidden());
    EXPECT_EQ(dialog->detailLabel()->text(), "1.5 MB");
    EXPECT_EQ(dialog->progressBar()->maximum(), 0);  // running, no end known
    EXPECT_FALSE(dialog->ring()->fraction().has_value());

    // Neither Escape nor close() hides the dialog; only finish() does, so a running install cannot
    // be dismissed.
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());
    dialog->finish();
    EXPECT_FALSE(dialog->isVisible());
    delete dialog;

    // The same dialog built with the mandatory flag set changes only its title here.
    UpdateInstallDialog mandatory(update, &progress, true, &workspace);
    EXPECT_EQ(mandatory.windowTitle(), "Atualizacao obrigatoria");
}

class UpdateControllerTest : public ::testing::Test {
protected:
    UpdateServiceRig rig;
    QTemporaryDir guardFolder;
    // Shared with the controller, so tests can read the very counts the controller writes and can
    // plant failures in advance.
    std::shared_ptr<PradelsoUpdateAttemptGuard> guard =
        std::make_shared<PradelsoUpdateAttemptGuard>(guardFolder.path());
    // Collects exit codes instead of ending the test process.
    std::vector<int> exits;
    QWidget workspace;
    // 64 KiB of installer content; a test publishes its real SHA-256 to make the download verify,
    // or another digest to make it fail.
    std::string installer = installerBytes(64 * 1024);

    void SetUp() override { workspace.show(); }

    // Builds a fresh controller from the rig's service options on each call, wired to the shared
    // guard and the recording exit callback.
    std::unique_ptr<UpdateController> controller() {
        UpdateControllerOptions options;
        options.service = std::make_shared<PradelsoUpdateService>(rig.options());
        options.guard = guard;
        options.exitApplication = [this](int code) { exits.push_back(code); };
        return std::make_unique<UpdateController>(&workspace, options);
    }

    // Serves a manifest for 0.1.12 build 118 with a bare setup.exe, which resolves next to the
    // manifest; mandatory adds the flag, and sha decides whether the download will verify.
    void publish(bool mandatory, const std::string& sha) {
        const std::string flag = mandatory ? R"("mandatory":true,"notes":"Ajustes")" : R"("notes":"Ajustes")";
        rig.server.reply("GET", "/versionpradelso.json",
                         StandInReply::json(manifestJson("0.1.12", "118", "setup.exe", sha, flag)));
    }
};

// An optional offer dismissed with "later" downloads nothing and exits nothing; the button keeps
// showing the update as available.
TEST_F(UpdateControllerTest, LaterLeavesTheUpdateOnTheButton) {
    publish(false, sha256Hex(installer));
    auto updates = controller();
    auto check = updates->runAutomaticCheck();
    // The state reads Checking as soon as the flow starts, before the offer dialog appears.
    EXPECT_EQ(updates->buttonState(), UpdateController::ButtonState::Checking);

    UpdateOfferDialog* offer = waitForModal<UpdateOfferDialog>();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->titleLabel()->text(), "Atualizacao disponivel");
    // The installed label 0.1.11+117 comes from the rig's running version; the default channel and
    // the manifest notes follow it.
    EXPECT_EQ(offer->bodyTexts(), (QStringList{"Versao instalada: 0.1.11+117", "Nova versao: 0.1.12+118",
                                               "Canal: homologacao", "Ajustes"}));
    ASSERT_NE(offer->laterButton(), nullptr);
    EXPECT_EQ(offer->installButton()->text(), "Instalar");
    offer->laterButton()->click();
    finish(std::move(check));

    EXPECT_EQ(updates->buttonState(), UpdateController::ButtonState::Available);
    ASSERT_TRUE(updates->availableUpdate().has_value());
    EXPECT_EQ(updates->availableUpdate()->versionLabel(), "0.1.12+118");
    EXPECT_TRUE(rig.server.requestsTo("GET", "/setup.exe").empty());
    EXPECT_TRUE(exits.empty());
}

// When the manifest matches the running version, a manual check says so, an automatic one stays
// silent, and a failing server is reported only for the manual check.
TEST_F(UpdateControllerTest, ManualCheckSaysWhenNothingIsNewOrWhenItFailed) {
    rig.server.reply("GET", "/versionpradelso.json",
                     StandInReply::json(manifestJson("0.1.11", "117", "setup.exe", sha256Hex(installer))));
    auto updates = controller();
    auto check = updates->runManualCheck();
    EXPECT_EQ(takeMessage(), Message("Atualizacao", "Ovrin Pradelso atualizado. Versao atual: 0.1.11+117."));
    finish(std::move(check));
    EXPECT_EQ(updates->buttonState(), UpdateController::ButtonState::Idle);

    // Automatic: silent either way.
    finish(updates->runAutomaticCheck());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    rig.server.reply("GET", "/versionpradelso.json", StandInReply::json("{}", 503));
    check = updates->runManualCheck();
    // The shown text nests the service's error under an intro line, with the manifest address
    // before its HTTP status.
    EXPECT_EQ(takeMessage().second,
              "Nao foi possivel consultar atualizacoes.\n\nBad state: Nao foi possivel consultar "
              "atualizacoes.\n" +
                  rig.url("/versionpradelso.json") + ": Bad state: HTTP 503");
    finish(std::move(check));
    EXPECT_FALSE(updates->isChecking());
}

// A published digest that matches nothing fails every download; three automatic attempts count 1,
// 2 and 3, and only the third message announces the pause until tomorrow.
TEST_F(UpdateControllerTest, ThreeFailedAutomaticInstallsBlockUntilTomorrow) {
    publish(true, std::string(64, 'b'));  // no candidate will match
    rig.server.reply("GET", "/setup.exe", binaryReply(installer));
    auto updates = controller();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        auto check = updates->runAutomaticCheck();
        UpdateOfferDialog* offer = waitForModal<UpdateOfferDialog>();
        ASSERT_NE(offer, nullptr);
        EXPECT_EQ(offer->titleLabel()->text(), "Atualizacao obrigatoria");
        EXPECT_EQ(offer->laterButton(), nullptr);
        EXPECT_EQ(offer->installButton()->text(), "Atualizar agora");
        EXPECT_EQ(offer->bodyTexts().last(),
                  "Esta versao precisa ser instalada agora para continuar usando o Ovrin Pradelso.");
        // Rejecting does not avoid a mandatory update: the download still runs and fails.
        offer->reject();  // a mandatory update installs however the dialog ends

        const QString text = takeMessage().second;
        EXPECT_TRUE(
            text.startsWith("Nao foi possivel baixar ou iniciar o atualizador.\n\nBad state: Falha ao baixar "
                            "instalador.\n"))
            << text.toStdString();
        EXPECT_EQ(text.endsWith("\n\nO sistema tentou atualizar 3 vezes hoje e vai tentar novamente amanha."),
                  attempt == 3)
            << text.toStdString();
        finish(std::move(check));
        // Each failed automatic install adds exactly one to the guard's count for that update.
        EXPECT_EQ(guard->failureCountToday(*updates->availableUpdate()), attempt);
    }

    rig.server.clearRequests();
    auto check = updates->runAutomaticCheck();
    const Message expected(
        "Atualizacao obrigatoria",
        "A atualizacao 0.1.12+118 falhou 3 vez(es) hoje. O sistema tentara novamente amanha ou "
        "voce pode tentar manualmente.");
    EXPECT_EQ(takeMessage(), expected);
    finish(std::move(check));
    // The fourth automatic check only explains the block; the installer is never requested.
    EXPECT_TRUE(rig.server.requestsTo("GET", "/setup.exe").empty());
    EXPECT_EQ(updates->buttonState(), UpdateController::ButtonState::Available);

    // The button still offers it; a failure from there is not counted.
    auto press = updates->runUpdateButton();
    waitForModal<UpdateOfferDialog>()->installButton()->click();
    EXPECT_FALSE(takeMessage().second.contains("3 vezes"));
    finish(std::move(press));
    EXPECT_EQ(guard->failureCountToday(*updates->availableUpdate()), 3);
    EXPECT_TRUE(exits.empty());
}

// A mandatory install with a prior failure on record: progress without a total, a /VERYSILENT
// launch, an exit code 0 no sooner than 450 ms after the launch, and the record removed.
TEST_F(UpdateControllerTest, MandatoryInstallStartsTheInstallerAndExitsSoonAfter) {
    publish(true, sha256Hex(installer));
    StandInReply chunked = binaryReply({});
    // With no announced length, the first chunk of 40000 bytes shows as 40000/1024 = 39.06,
    // printed as "39.1 KB".
    chunked.chunks = {installer.substr(0, 40000), installer.substr(40000)};
    // The second chunk waits until the first one's progress was seen: however busy the
    // machine, the two are never read as one.
    auto firstSeen = std::make_shared<std::atomic<bool>>(false);
    // Blocks the server before each chunk, polling every millisecond, until the test has seen the
    // first chunk's progress or 30 seconds pass.
    chunked.beforeChunk = [firstSeen](std::size_t) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!firstSeen->load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    rig.server.reply("GET", "/setup.exe", chunked);
    // Planted under the same key the manifest resolves to (version, build and setup.exe address),
    // so the later check of the state file shows that starting the installer clears it.
    ASSERT_TRUE(guard->recordFailure(
        PradelsoUpdateInfo{"0.1.12", 118, "", "", rig.url("/setup.exe"), "", true, "", ""}, "x"));
    auto updates = controller();
    auto check = updates->runAutomaticCheck();
    waitForModal<UpdateOfferDialog>()->installButton()->click();

    UpdateInstallDialog* progress = waitForModal<UpdateInstallDialog>();
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(waitUntil([&] { return progress->detailLabel()->text() == "39.1 KB"; }));
    EXPECT_EQ(progress->messageLabel()->text(), "Baixando instalador...");
    EXPECT_TRUE(progress->percentLabel()->isHidden());
    firstSeen->store(true);

    QElapsedTimer started;
    // Timing starts once the launch is recorded; the exit must come at least 450 ms after it.
    ASSERT_TRUE(waitUntil([&] { return !rig.launches->empty(); }));
    started.start();
    ASSERT_TRUE(waitUntil([&] { return !exits.empty(); }));
    EXPECT_GE(started.elapsed(), 450);
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(rig.launches->front().arguments.first(), "/VERYSILENT");
    EXPECT_FALSE(QFile::exists(guard->stateFile()));  // the started update's record is gone
    finish(std::move(check));
}

// An optional install launches with /SILENT and shows a notice; even 700 ms later nothing exits
// until the notice is closed.
TEST_F(UpdateControllerTest, OptionalInstallWaitsForTheNoticeBeforeExiting) {
    publish(false, sha256Hex(installer));
    rig.server.reply("GET", "/setup.exe", binaryReply(installer));
    auto updates = controller();
    auto check = updates->runManualCheck();
    waitForModal<UpdateOfferDialog>()->installButton()->click();

    AppMessageDialog* notice = waitForModal<AppMessageDialog>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(
        notice->messageLabel()->text(),
        "O instalador foi baixado e iniciado.\n\nO Ovrin Pradelso sera fechado para concluir a instalacao.");
    ASSERT_EQ(rig.launches->size(), 1u);
    EXPECT_EQ(rig.launches->front().arguments.first(), "/SILENT");
    // Waits longer than the 450 ms a mandatory install waits before exiting, to show that here the
    // notice holds the exit back.
    spinFor(std::chrono::milliseconds(700));
    EXPECT_TRUE(exits.empty());
    notice->buttons().first()->click();
    ASSERT_TRUE(waitUntil([&] { return !exits.empty(); }));
    EXPECT_EQ(exits, std::vector<int>{0});
    finish(std::move(check));
}

// Where installers cannot run, an automatic check only sets the button; pressing it downloads and
// verifies the file, reveals its folder, launches nothing, never exits and leaves no failure
// recorded.
TEST_F(UpdateControllerTest, WhereInstallersCannotRunTheVerifiedFileIsRevealedAndNothingFails) {
    rig.installersRunHere = false;
    publish(true, sha256Hex(installer));
    rig.server.reply("GET", "/setup.exe", binaryReply(installer));
    auto updates = controller();

    // The automatic check only lights the button: no dialog, no download.
    finish(updates->runAutomaticCheck());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(updates->buttonState(), UpdateController::ButtonState::Available);
    EXPECT_TRUE(rig.server.requestsTo("GET", "/setup.exe").empty());

    auto press = updates->runUpdateButton();
    UpdateOfferDialog* offer = waitForModal<UpdateOfferDialog>();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->titleLabel()->text(), "Atualizacao obrigatoria");
    offer->installButton()->click();
    const QString file = QDir(rig.downloads()).absoluteFilePath("ovrinpradelso-0.1.12+118.exe");
    EXPECT_EQ(
        takeMessage(),
        Message("Atualizacao", "O instalador foi baixado e verificado:\n" + QDir::toNativeSeparators(file) +
                                   "\n\nEle e um programa para Windows e nao e iniciado neste "
                                   "sistema. A pasta do arquivo foi aberta."));
    finish(std::move(press));

    EXPECT_TRUE(rig.launches->empty());  // nothing was started
    // Exactly one folder was revealed: the one holding the verified installer.
    EXPECT_EQ(*rig.revealedFolders, QStringList{QFileInfo(file).absolutePath()});
    QFile verified(file);
    ASSERT_TRUE(verified.open(QIODevice::ReadOnly));
    EXPECT_TRUE(verified.readAll() == QByteArray::fromStdString(installer));
    spinFor(std::chrono::milliseconds(700));
    EXPECT_TRUE(exits.empty());
    EXPECT_FALSE(QFile::exists(guard->stateFile()));
    EXPECT_EQ(updates->buttonState(), UpdateController::ButtonState::Available);
}

// When revealing the folder fails, the message gives the folder path in native form and still
// counts nothing as a failure.
TEST_F(UpdateControllerTest, AFolderThatWillNotOpenIsSaidAndStillNothingFails) {
    rig.installersRunHere = false;
    publish(false, sha256Hex(installer));
    rig.server.reply("GET", "/setup.exe", binaryReply(installer));
    UpdateControllerOptions options;
    PradelsoUpdateOptions serviceOptions = rig.options();
    // Returns an error text, which marks the reveal as failed; that text must not reach the user.
    serviceOptions.revealFolder = [](const QString&) {
        return std::optional<QString>("execvp: No such file or directory");
    };
    options.service = std::make_shared<PradelsoUpdateService>(serviceOptions);
    options.guard = guard;
    options.exitApplication = [this](int code) { exits.push_back(code); };
    UpdateController updates(&workspace, options);

    auto check = updates.runManualCheck();
    waitForModal<UpdateOfferDialog>()->installButton()->click();
    const QString text = takeMessage().second;
    // The sentence "Abrir pasta" says, with the folder, and never the launcher's English.
    const QString folder = QDir::toNativeSeparators(QDir(rig.downloads()).absolutePath());
    EXPECT_TRUE(
        text.endsWith("nao e iniciado neste sistema. Nenhum programa deste computador conseguiu abrir a "
                      "pasta. Ela esta em:\n" +
                      folder))
        << text.toStdString();
    // The launcher's own error text stays out of the message.
    EXPECT_FALSE(text.contains("execvp")) << text.toStdString();
    finish(std::move(check));
    EXPECT_TRUE(exits.empty());
    EXPECT_FALSE(QFile::exists(guard->stateFile()));
}

}  // namespace
