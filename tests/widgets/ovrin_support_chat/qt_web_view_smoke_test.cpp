// The real Qt WebEngine view: needs a display (run by CTest under xvfb-run) and skips
// without one. As root, Chromium's sandbox cannot start, so it is turned off here.
#include <unistd.h>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/plugins/plugin_registry.h"
#include "plugins/qt_web_view.h"
#include "run_task.h"
#include "stand_in_server.h"
#include "widgets/ovrin_support_chat/ovrin_support_chat_host.h"
#include "widgets/ovrin_support_chat/support_chat_files.h"

namespace {

// Mixes a script end tag, a comment opener, an apostrophe and an ampersand.
// LoadsABuiltPageAndReceivesItsMessages expects it back unchanged as empresa_nome in the page
// context, so the page builder has to carry it as data through both JSON and HTML.
const QString kHostileName = QStringLiteral("</script><!--<script> D'Avila & Cia");

// Stands in for the chat service's script: probes what the page allows, then asks for the
// panel once right away (inside the quiet time, so dropped) and once later.
std::string chatScript(const QString& secretFileUrl) {
    // The %1 placeholder takes the file URL of secret.txt, so fileRead stays 'blocked' unless the
    // synchronous XMLHttpRequest returns that file's text. startedAt lets the test tell whether
    // the first open call landed inside the 2000 ms quiet time the page checks. The 2300 ms timer
    // is meant to fall past it.
    return QStringLiteral(R"(
(function () {
  var startedAt = performance.now();
  window.__PRADELSOOVRIN_UBRA_OPEN_PANEL__();
  var popup = window.open('about:blank');
  var fileRead = 'blocked';
  try {
    var request = new XMLHttpRequest();
    request.open('GET', '%1', false);
    request.send();
    if (request.responseText) fileRead = request.responseText;
  } catch (error) {
  }
  window.chrome.webview.postMessage({
    probe: true,
    context: window.__PRADELSOOVRIN_UBRA_CONTEXT__,
    socketsWrapped: window.__PRADELSOOVRIN_UBRA_WEBSOCKET_BRIDGE__ === true && WebSocket.OPEN === 1,
    popupRefused: popup === null,
    fileRead: fileRead,
    startedAt: startedAt
  });
  setTimeout(function () { window.__PRADELSOOVRIN_UBRA_OPEN_PANEL__(); }, 2300);
})();
)")
        .arg(secretFileUrl)
        .toStdString();
}

class QtWebViewSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
            GTEST_SKIP() << "Qt WebEngine needs a display; platform is " << platform.toStdString()
                         << " (CTest runs this test under xvfb-run when it is installed)";
        }
        // Qt WebEngine reads this variable when it starts, so it must be set here, before either
        // test creates a view.
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        ASSERT_TRUE(m_temp.isValid());
        // TMPDIR is pointed at m_temp so the page files that SupportChatFiles writes land in this
        // test's own folder.
        m_previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_temp.path().toUtf8());

        // secret.txt holds known text. If the page could read local files, the probe would report
        // that text instead of "blocked".
        QFile secret(m_temp.filePath(QStringLiteral("secret.txt")));
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("segredo");
        secret.close();
        StandInReply script;
        script.body = chatScript(QUrl::fromLocalFile(secret.fileName()).toString());
        script.contentType = "application/javascript";
        m_server.reply("GET", "/widget/ovrin-ubra-widget.js", script);

        SupportChatContext context;
        context.user.id = 7;
        context.company = PradelsoCompany{};
        context.company->name = kHostileName;
        // pageFor turns the context into the page's metadata, so the hostile company name reaches
        // both the context global and the script attributes.
        m_page = OvrinSupportChatHost::pageFor(context);
        m_page.scriptUrl = m_server.baseUrl() + QStringLiteral("/widget/ovrin-ubra-widget.js");
    }
    void TearDown() override {
        // Undoes the web view factory that TheHostOpensItsPanelWhenThePageAsks installs, so it
        // does not leak into later tests.
        PlatformPlugins::reset();
        if (!m_previousTemp.isNull())
            qputenv("TMPDIR", m_previousTemp);
    }

    QTemporaryDir m_temp;
    QByteArray m_previousTemp;
    StandInServer m_server;
    SupportChatPage m_page;
};

TEST_F(QtWebViewSmokeTest, LoadsABuiltPageAndReceivesItsMessages) {
    QWidget window;
    window.resize(400, 400);
    window.show();
    QtWebViewFactory factory(QStringLiteral(OVRIN_WEBVIEW_MODULE));
    std::unique_ptr<WebView> view = factory.create(&window);
    ASSERT_NE(view, nullptr);
    view->widget()->resize(400, 400);
    view->widget()->show();

    QList<QJsonObject> messages;
    // Both handlers are set before loadFile, so no early message or load event is missed. Text
    // that does not parse as a JSON object adds an empty object, which matches neither lookup
    // below.
    view->setMessageHandler([&messages](const QString& json) {
        messages.append(QJsonDocument::fromJson(json.toUtf8()).object());
    });
    // Empty means the load has not finished yet; a value holds whether it succeeded.
    std::optional<bool> loaded;
    view->setLoadFinishedHandler([&loaded](bool ok) { loaded = ok; });

    const auto page = SupportChatFiles::writePage(buildSupportChatHtml(m_page).toUtf8());
    ASSERT_TRUE(page);
    view->loadFile(*page);
    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }, std::chrono::seconds(30)))
        << "the page never loaded";
    EXPECT_TRUE(*loaded);

    auto count = [&messages](const QString& type) {
        return std::count_if(messages.begin(), messages.end(), [&type](const QJsonObject& m) {
            return m.value(QStringLiteral("type")).toString() == type;
        });
    };
    // The open-request is awaited first. It can only come from the 2300 ms call, or from an early
    // call made after the quiet time.
    ASSERT_TRUE(
        waitUntil([&] { return count(QStringLiteral("open-request")) > 0; }, std::chrono::seconds(20)))
        << "no open-request arrived; script requests: " << m_server.requests().size();
    const auto probed = [&messages] {
        return std::find_if(messages.begin(), messages.end(),
                            [](const QJsonObject& m) { return m.value(QStringLiteral("probe")).toBool(); });
    };
    ASSERT_TRUE(waitUntil([&] { return probed() != messages.end(); }, std::chrono::seconds(20)))
        << "the probe never arrived";
    const auto probe = probed();
    EXPECT_EQ(
        probe->value(QStringLiteral("context")).toObject().value(QStringLiteral("empresa_nome")).toString(),
        kHostileName);
    EXPECT_TRUE(probe->value(QStringLiteral("socketsWrapped")).toBool());
    EXPECT_TRUE(probe->value(QStringLiteral("popupRefused")).toBool());
    EXPECT_EQ(probe->value(QStringLiteral("fileRead")).toString(), QStringLiteral("blocked"));

    // The early request fell in the quiet time (the page's first two seconds, unless a busy
    // machine ran the script later); the late one came through whole.
    if (probe->value(QStringLiteral("startedAt")).toDouble() < 1900) {
        // Example: if startedAt is 300, the immediate call is dropped and the timer fires near
        // 2600 ms, past 2000, giving exactly one request. If startedAt is 2100, both calls pass,
        // but the timer may not have fired yet, so one or two are accepted.
        EXPECT_EQ(count(QStringLiteral("open-request")), 1);
    } else {
        EXPECT_LE(count(QStringLiteral("open-request")), 2);
    }
    const auto request = std::find_if(messages.begin(), messages.end(), [](const QJsonObject& m) {
        return m.value(QStringLiteral("type")).toString() == QLatin1String("open-request");
    });
    // The script calls the open function with no argument, so the message must carry detail as an
    // explicit null.
    EXPECT_EQ(request->value(QStringLiteral("source")).toString(), QStringLiteral("ovrin-ubra-widget"));
    EXPECT_TRUE(request->contains(QStringLiteral("detail")));
    EXPECT_TRUE(request->value(QStringLiteral("detail")).isNull());

    // The view is destroyed before its page file is deleted, so nothing still has the file loaded.
    view.reset();
    SupportChatFiles::deletePage(*page);
}

TEST_F(QtWebViewSmokeTest, TheHostOpensItsPanelWhenThePageAsks) {
    PlatformPlugins::setWebViewFactory(
        std::make_shared<QtWebViewFactory>(QStringLiteral(OVRIN_WEBVIEW_MODULE)));
    QWidget workspace;
    workspace.resize(1280, 800);
    workspace.show();
    auto* host = new OvrinSupportChatHost(m_page, &workspace);
    // isReady or hasFailed ends the wait. The next assertion prints statusText when the host
    // failed.
    ASSERT_TRUE(waitUntil([&] { return host->isReady() || host->hasFailed(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(host->isReady()) << host->statusText().toStdString();
    // Right after becoming ready, the panel is still closed. It opens only when the script's
    // delayed open request arrives.
    EXPECT_FALSE(host->isExpanded());
    EXPECT_TRUE(waitUntil([&] { return host->isExpanded(); }, std::chrono::seconds(30)));

    // The path is read before the host is deleted. Deleting the host must remove its page file.
    const QString pageFile = host->pageFile();
    delete host;
    EXPECT_FALSE(QFile::exists(pageFile));
}

}  // namespace
