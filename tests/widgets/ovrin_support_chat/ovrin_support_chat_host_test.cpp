#include "widgets/ovrin_support_chat/ovrin_support_chat_host.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fake_web_view.h"
#include "platform/plugins/plugin_registry.h"
#include "run_task.h"
#include "stand_in_server.h"
#include "widgets/ovrin_support_chat/support_chat_files.h"

namespace {

// Status expected whenever the script cannot be fetched, whether the server answers 404 or has
// stopped.
const QString kUnavailable = QStringLiteral("Servico de atendimento indisponivel. Verifique sua conexao.");
const std::string kScriptPath = "/widget/ovrin-ubra-widget.js";

// runTask needs a task with a result, so the void task is wrapped in one that yields true once the
// inner task has finished.
void runToEnd(QCoro::Task<void> task) {
    auto finished = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    runTask(finished(std::move(task)));
}

// Status 200 makes the script fetch succeed; the 404 variant makes it fail.
StandInReply scriptReply(int status = 200) {
    StandInReply reply;
    reply.status = status;
    reply.body = "/* chat */";
    reply.contentType = "application/javascript";
    return reply;
}

class SupportChatHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.isValid());
        // The previous value is saved so TearDown can put it back once the test has run with
        // TMPDIR inside the temporary directory.
        m_previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_temp.path().toUtf8());
        m_factory = std::make_shared<FakeWebViewFactory>();
        PlatformPlugins::setWebViewFactory(m_factory);
        m_server.reply("GET", kScriptPath, scriptReply());
        m_workspace.resize(1280, 800);
    }
    void TearDown() override {
        // reset drops the registered factory before TMPDIR is restored.
        PlatformPlugins::reset();
        qputenv("TMPDIR", m_previousTemp);
    }

    // A company is attached only for a non-empty name; an empty name gives a context without one.
    SupportChatContext contextFor(const QString& companyName) const {
        SupportChatContext context;
        context.user.id = 7;
        context.user.name = QStringLiteral("Ana");
        if (!companyName.isEmpty()) {
            PradelsoCompany company;
            company.id = 1;
            company.name = companyName;
            context.company = company;
        }
        return context;
    }
    SupportChatPage pageFor(const QString& companyName) const {
        SupportChatPage page = OvrinSupportChatHost::pageFor(contextFor(companyName));
        page.scriptUrl = m_server.baseUrl() + QString::fromStdString(kScriptPath);
        page.apiBase = m_server.baseUrl();
        return page;
    }
    QStringList pageFiles() const {
        // With no private folder, value_or gives an empty path, which QDir reads as the current
        // directory.
        return QDir(SupportChatFiles::privateFolder().value_or(QString()))
            .entryList({QStringLiteral("pradelso_ubra_*.html")}, QDir::Files);
    }
    // Settled means loading ended either way, so a test can wait on this and then check which
    // outcome it got.
    static bool settled(const OvrinSupportChatHost& host) { return host.isReady() || host.hasFailed(); }

    QTemporaryDir m_temp;
    QByteArray m_previousTemp;
    std::shared_ptr<FakeWebViewFactory> m_factory;
    StandInServer m_server;
    QWidget m_workspace;
};

// Even while collapsed, the page is built and loaded during construction, and the file on disk
// must equal buildSupportChatHtml for the same page.
TEST_F(SupportChatHostTest, LoadsTheBuiltPageAtStartEvenWhileCollapsed) {
    OvrinSupportChatHost host(pageFor(QStringLiteral("Loja A")), &m_workspace);
    EXPECT_EQ(host.statusText(), QStringLiteral("Abrindo atendimento..."));
    ASSERT_TRUE(waitUntil([&] { return settled(host); }));
    ASSERT_TRUE(host.isReady()) << host.statusText().toStdString();
    EXPECT_FALSE(host.isExpanded());
    ASSERT_EQ(m_factory->created, 1);
    EXPECT_EQ(m_factory->last->loadedFiles, QStringList{host.pageFile()});

    QFile file(host.pageFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), buildSupportChatHtml(pageFor(QStringLiteral("Loja A"))));
    EXPECT_EQ(m_server.requestsTo("GET", kScriptPath).size(), 1u);

    // Collapsed: the bubble's box at the corner, the page kept alive at one pixel.
    EXPECT_EQ(host.size(), QSize(58, 58));
    // QRect's bottomRight is the last pixel inside, so 16 px in from the 1280x800 corner gives
    // 1280 - 16 - 1 = 1263 and 800 - 16 - 1 = 783.
    EXPECT_EQ(host.geometry().bottomRight(), QPoint(1280 - 16 - 1, 800 - 16 - 1));
    QWidget* view = m_factory->last->widget();
    // Kept at 1x1 and transparent to the mouse while collapsed, so the page stays loaded without
    // taking clicks meant for the workspace.
    EXPECT_EQ(view->size(), QSize(1, 1));
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Only a JSON object with the chat's source and a type of message or open-request expands the
// panel. Other sources, a close type, a missing type, arrays, bare strings and non-JSON text leave
// it collapsed.
TEST_F(SupportChatHostTest, OnlyTheChatsOwnReportsOpenThePanel) {
    OvrinSupportChatHost host(pageFor(QStringLiteral("Loja A")), &m_workspace);
    ASSERT_TRUE(waitUntil([&] { return host.isReady(); }));
    const struct {
        const char* json;
        bool opens;
    } cases[] = {
        {R"({"source":"ovrin-ubra-widget","type":"message","detail":"oi"})", true},
        {R"({"source":"ovrin-ubra-widget","type":"open-request","detail":null})", true},
        {R"({"source":"outro","type":"message"})", false},
        {R"({"source":"ovrin-ubra-widget","type":"close"})", false},
        {R"({"source":"ovrin-ubra-widget"})", false},
        {R"(["ovrin-ubra-widget","message"])", false},
        {R"("message")", false},
        {"nao e json", false},
    };
    for (const auto& c : cases) {
        // Collapsing before each post makes every case start from the same state.
        host.setExpanded(false);
        m_factory->last->post(QString::fromUtf8(c.json));
        EXPECT_EQ(host.isExpanded(), c.opens) << c.json;
    }

    // An open panel stays open; the close button minimises it.
    QSignalSpy changes(&host, &OvrinSupportChatHost::expandedChanged);
    m_factory->last->post(QStringLiteral(R"({"source":"ovrin-ubra-widget","type":"message"})"));
    m_factory->last->post(QStringLiteral(R"({"source":"ovrin-ubra-widget","type":"message"})"));
    // The second message finds the panel already open and emits nothing, so only one change is
    // counted.
    EXPECT_EQ(changes.size(), 1);
    // Expanded over the 1280x800 workspace, the host is 390x590 and the web view inside it is
    // 384x511.
    EXPECT_EQ(host.size(), QSize(390, 590));
    EXPECT_EQ(m_factory->last->widget()->size(), QSize(384, 511));
    QAbstractButton* close = nullptr;
    // The minimise button is identified by its tooltip.
    for (QAbstractButton* button : host.findChildren<QAbstractButton*>()) {
        if (button->toolTip() == QStringLiteral("Minimizar atendimento"))
            close = button;
    }
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(host.isExpanded());
}

TEST_F(SupportChatHostTest, AnotherCompanyRebuildsThePageAndDeletesTheOldFile) {
    OvrinSupportChatHost host(pageFor(QStringLiteral("Loja A")), &m_workspace);
    ASSERT_TRUE(waitUntil([&] { return host.isReady(); }));
    const QString first = host.pageFile();

    // An equal page keeps the ready state and the same file, with no new load.
    host.setPage(pageFor(QStringLiteral("Loja A")));  // a redraw that changes nothing
    EXPECT_TRUE(host.isReady());
    EXPECT_EQ(host.pageFile(), first);

    host.setPage(pageFor(QStringLiteral("Loja B")));
    // A different company drops the host to not ready at once while the new page loads.
    EXPECT_FALSE(host.isReady());
    ASSERT_TRUE(waitUntil([&] { return host.isReady(); }));
    EXPECT_NE(host.pageFile(), first);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(pageFiles(), QStringList{QFileInfo(host.pageFile()).fileName()});
    // The same web view is reused: one creation, then both files loaded in order.
    EXPECT_EQ(m_factory->created, 1);
    EXPECT_EQ(m_factory->last->loadedFiles, (QStringList{first, host.pageFile()}));
    // Each real rebuild fetches the script again, so there are two requests.
    EXPECT_EQ(m_server.requestsTo("GET", kScriptPath).size(), 2u);
}

// Only the newest setPage may end up shown. The first page's script answers after the second page
// is ready, and that late answer must neither load a page nor leave a file.
TEST_F(SupportChatHostTest, OverlappingLoadsLeaveTheNewestPageShown) {
    // The first configuration's origin answers late, after the second one's.
    StandInServer slowOrigin;
    StandInReply late = scriptReply();
    late.delay = std::chrono::milliseconds(800);
    slowOrigin.reply("GET", kScriptPath, late);
    SupportChatPage first = pageFor(QStringLiteral("Loja A"));
    first.scriptUrl = slowOrigin.baseUrl() + QString::fromStdString(kScriptPath);

    OvrinSupportChatHost host(first, &m_workspace);
    host.setPage(pageFor(QStringLiteral("Loja B")));
    ASSERT_TRUE(waitUntil([&] { return host.isReady(); }));
    ASSERT_TRUE(waitUntil([&] { return slowOrigin.requests().size() == 1; }));
    // 1200 ms is longer than the 800 ms delay, so the late answer has arrived before the checks
    // run.
    spinFor(std::chrono::milliseconds(1200));  // let the late answer come back

    EXPECT_TRUE(host.isReady());
    EXPECT_EQ(m_factory->created, 1);
    // Exactly one load; the stale answer produced none.
    ASSERT_EQ(m_factory->last->loadedFiles.size(), 1);
    QFile file(host.pageFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Loja B"));
    EXPECT_EQ(pageFiles().size(), 1);
}

// With a 404, the host fails without creating a view or writing a page file.
TEST_F(SupportChatHostTest, UnreachableOriginShowsUnavailableAndTheBubbleRetries) {
    m_server.reply("GET", kScriptPath, scriptReply(404));
    OvrinSupportChatHost host(pageFor(QStringLiteral("Loja A")), &m_workspace);
    ASSERT_TRUE(waitUntil([&] { return settled(host); }));
    EXPECT_TRUE(host.hasFailed());
    EXPECT_EQ(host.statusText(), kUnavailable);
    EXPECT_EQ(m_factory->created, 0);
    EXPECT_TRUE(pageFiles().isEmpty());

    // Opening the panel starts a new load; the origin is back by then.
    m_server.reply("GET", kScriptPath, scriptReply());
    QStringList statuses;
    QObject::connect(&host, &OvrinSupportChatHost::stateChanged, &host,
                     [&] { statuses.append(host.statusText()); });
    // Expanding a failed host starts a fresh load, and the collected statuses show that it passed
    // through the opening text on its way to ready.
    runToEnd(host.toggleExpanded());
    EXPECT_TRUE(host.isExpanded());
    EXPECT_TRUE(host.isReady());
    EXPECT_TRUE(statuses.contains(QStringLiteral("Abrindo atendimento...")));

    // Collapsing never loads.
    runToEnd(host.toggleExpanded());
    EXPECT_FALSE(host.isExpanded());
    // Two fetches in total, the failed one and the retry; collapsing added none.
    EXPECT_EQ(m_server.requestsTo("GET", kScriptPath).size(), 2u);
}

TEST_F(SupportChatHostTest, StoppedOriginShowsUnavailable) {
    StandInServer stopped;
    SupportChatPage page = pageFor(QStringLiteral("Loja A"));
    page.scriptUrl = stopped.baseUrl() + QString::fromStdString(kScriptPath);
    // Stopping the server after taking its address leaves a URL with nothing listening.
    stopped.stop();
    OvrinSupportChatHost host(page, &m_workspace);
    ASSERT_TRUE(waitUntil([&] { return settled(host); }));
    EXPECT_EQ(host.statusText(), kUnavailable);
}

TEST_F(SupportChatHostTest, WithoutAWebViewTheFailureIsShownAndNoFileStays) {
    // With no factory registered, the host fails, and its status is a fixed first line followed by
    // a blank line and the details.
    PlatformPlugins::reset();
    OvrinSupportChatHost host(pageFor(QStringLiteral("Loja A")), &m_workspace);
    ASSERT_TRUE(waitUntil([&] { return settled(host); }));
    EXPECT_TRUE(host.hasFailed());
    EXPECT_TRUE(
        host.statusText().startsWith(QStringLiteral("Nao foi possivel abrir o atendimento interno. ")));
    EXPECT_TRUE(host.statusText().contains(QStringLiteral("\n\n")));
    EXPECT_TRUE(pageFiles().isEmpty());

    // A factory that refuses counts the same, and is tried again at the next load.
    m_factory->refuse = true;
    // Registering the factory after construction still takes effect at the next load; the refused
    // attempt is counted in created.
    PlatformPlugins::setWebViewFactory(m_factory);
    runToEnd(host.toggleExpanded());
    EXPECT_TRUE(host.hasFailed());
    m_factory->refuse = false;
    // Collapsing first makes the next toggle expand and load again, so created reaches 2: the
    // refused attempt and the successful one.
    host.setExpanded(false);
    runToEnd(host.toggleExpanded());
    EXPECT_TRUE(host.isReady());
    EXPECT_EQ(m_factory->created, 2);
}

TEST_F(SupportChatHostTest, PageFilesGoWithTheHostAndBeforeAnAbruptExit) {
    QString pageFile;
    {
        OvrinSupportChatHost host(pageFor(QStringLiteral("Loja A")), &m_workspace);
        ASSERT_TRUE(waitUntil([&] { return host.isReady(); }));
        pageFile = host.pageFile();
        ASSERT_TRUE(QFile::exists(pageFile));
    }
    // Destroying the host deletes its page file.
    EXPECT_FALSE(QFile::exists(pageFile));

    OvrinSupportChatHost host(pageFor(QStringLiteral("Loja A")), &m_workspace);
    ASSERT_TRUE(waitUntil([&] { return host.isReady(); }));
    ASSERT_EQ(pageFiles().size(), 1);
    // The static deletePageFiles removes page files with no host destroyed, covering an exit that
    // skips destructors.
    OvrinSupportChatHost::deletePageFiles();
    EXPECT_TRUE(pageFiles().isEmpty());
}

// panelSize depends only on the window size. Windows of 430x720 and above get 390x520, while one
// pixel less in each direction switches to a size taken from the window, e.g. 429x719 gives
// 405x489 and 400x600 gives 376x408.
TEST(SupportChatHostLayout, PanelSize) {
    const struct {
        QSize window;
        QSize panel;
    } cases[] = {
        {{400, 600}, {376, 408}},
        {{1280, 800}, {390, 520}},
        {{430, 720}, {390, 520}},
        {{429, 719}, {405, 489}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OvrinSupportChatHost::panelSize(c.window), c.panel)
            << c.window.width() << "x" << c.window.height();
    }
}

TEST(SupportChatHostSettings, OriginAndKeyComeFromTheInstallation) {
    // The settings are read from the environment when pageFor runs, so the variables are set just
    // before it and removed right after, keeping them out of other tests.
    qputenv("OVRIN_PRADELSO_CHAT_ORIGIN", "https://chat.example/");
    qputenv("OVRIN_PRADELSO_CHAT_WIDGET_KEY", "0123456789012345678901234567890123456789");
    const SupportChatPage page = OvrinSupportChatHost::pageFor({});
    qunsetenv("OVRIN_PRADELSO_CHAT_ORIGIN");
    qunsetenv("OVRIN_PRADELSO_CHAT_WIDGET_KEY");
    EXPECT_EQ(page.scriptUrl, QStringLiteral("https://chat.example/widget/ovrin-ubra-widget.js"));
    // The origin's trailing slash is dropped for apiBase, and the script path is joined to the
    // origin with a single slash.
    EXPECT_EQ(page.apiBase, QStringLiteral("https://chat.example"));
    EXPECT_EQ(page.widgetKey, QStringLiteral("0123456789012345678901234567890123456789"));
    EXPECT_EQ(page.title, QStringLiteral("Atendimento Ovrin"));
    EXPECT_EQ(page.color, QStringLiteral("#0d7c66"));
    EXPECT_EQ(page.language, QStringLiteral("pt-BR"));
    // The metadata holds 27 entries even for an empty context.
    EXPECT_EQ(page.metadata.size(), 27);
}

}  // namespace
