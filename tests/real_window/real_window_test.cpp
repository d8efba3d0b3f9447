// The built application in a real window: an X server (Xvfb) with a window manager, started
// by run_under_x.sh, the application against the stand-in's sample office, driven by real
// pointer and key events through the X server (XTest). What is checked is what a user sees:
// window titles and pixels from the X server, texts and places of widgets from a read-only
// probe the application loads (probe/ovrin_probe.cpp). One application start serves every
// test, in order; each waits for what it reads, with a deadline.
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "monitor/accounting_identity/accounting_identity.h"
#include "run_task.h"
#include "sample_routes.h"
#include "stand_in_server.h"
#include "x_session.h"

using namespace std::chrono_literals;

namespace {

// Cases that wait for a fix; each is skipped, and named in the output, until its line goes.
const QStringList kAwaitingFix = {};

constexpr QRgb kLightBackground = 0xFFF4F6F8;
constexpr QRgb kGrayBackground = 0xFF09090B;

QRect rectOf(const QJsonObject& entry) {
    const QJsonArray r = entry.value("rect").toArray();
    return QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt());
}

// One visible thing of the application, as the probe saw it.
struct Seen {
    QJsonObject entry;
    QJsonObject window;
    QRect rect() const { return rectOf(entry); }
    QString text() const { return entry.value("text").toString(); }
    bool checked() const { return entry.value("checked").toBool(); }
    bool enabled() const { return entry.value("enabled").toBool(true); }
};

using Match = std::function<bool(const QJsonObject& entry, const QJsonObject& window)>;

Match kind(const char* wanted, const QString& text) {
    return [wanted, text](const QJsonObject& e, const QJsonObject&) {
        return e.value("kind").toString() == QLatin1String(wanted) && e.value("text").toString() == text;
    };
}
Match button(const QString& text) {
    return [text](const QJsonObject& e, const QJsonObject&) {
        return e.value("kind").toString() == "widget" && e.value("text").toString() == text &&
               e.contains("checked") && e.value("enabled").toBool();
    };
}
Match tipped(const QString& tip) {
    return [tip](const QJsonObject& e, const QJsonObject&) { return e.value("tip").toString() == tip; };
}
Match named(const QString& name) {
    return [name](const QJsonObject& e, const QJsonObject&) { return e.value("name").toString() == name; };
}
// The client selector's search field.
Match clientField() {
    return [](const QJsonObject& e, const QJsonObject&) {
        return e.value("class").toString() == "detail::ClientSearchField";
    };
}
Match rowWith(const QStringList& parts) {
    return [parts](const QJsonObject& e, const QJsonObject&) {
        if (e.value("kind").toString() != "row")
            return false;
        const QString text = e.value("text").toString();
        return std::all_of(parts.cbegin(), parts.cend(),
                           [&text](const QString& part) { return text.contains(part); });
    };
}
Match rowContaining(const QString& text) {
    return [text](const QJsonObject& e, const QJsonObject&) {
        return e.value("kind").toString() == "row" && e.value("text").toString().contains(text);
    };
}
Match inWindow(const QString& title, Match inner) {
    return [title, inner](const QJsonObject& e, const QJsonObject& w) {
        return w.value("title").toString() == title && inner(e, w);
    };
}
Match inClass(const char* windowClass, Match inner) {
    return [windowClass, inner](const QJsonObject& e, const QJsonObject& w) {
        return w.value("class").toString() == QLatin1String(windowClass) && inner(e, w);
    };
}

class RealWindow : public ::testing::Test {
public:
    static void SetUpTestSuite() { s = new Shared; }
    static void TearDownTestSuite() {
        delete s;
        s = nullptr;
    }

protected:
    void SetUp() override {
        const QString name =
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        if (kAwaitingFix.contains(name))
            GTEST_SKIP() << name.toStdString() << " waits for a fix";
        ASSERT_TRUE(s->x.isOpen()) << "no X display: run through run_under_x.sh";
        ASSERT_TRUE(s->started) << s->startFailure.toStdString();
        if (!s->loggedIn && name != QStringLiteral("LogsInWithTheKeyboardAndShowsTheFirstClient"))
            GTEST_SKIP() << "not logged in";
        // Each case starts with no dialog open: what an earlier failure left is closed as a
        // user would close it.
        for (int i = 0; i < 5 && activeModal(); ++i) {
            s->x.key("Escape");
            waitUntil([] { return !activeModal(); }, 2s);
        }
        ASSERT_FALSE(activeModal()) << "a dialog stays open";
    }
    static bool activeModal() {
        const QJsonArray windows = dump().value("windows").toArray();
        return std::any_of(windows.cbegin(), windows.cend(),
                           [](const QJsonValue& w) { return w.toObject().value("activeModal").toBool(); });
    }
    // What the screen showed when a test failed, for whoever reads the failure.
    void TearDown() override {
        const QString folder = qEnvironmentVariable("OVRIN_REAL_WINDOW_SHOTS");
        if (!HasFailure() || folder.isEmpty() || !s->x.isOpen())
            return;
        QDir().mkpath(folder);
        const QString name =
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        s->x.grab(s->x.screen()).save(QDir(folder).filePath(name + QStringLiteral(".png")));
        QFile dumpFile(QDir(folder).filePath(name + QStringLiteral(".json")));
        if (dumpFile.open(QIODevice::WriteOnly))
            dumpFile.write(QJsonDocument(dump()).toJson());
    }

    struct Shared {
        Shared();
        ~Shared();
        StandInServer server;
        XSession x;
        QTemporaryDir folder;
        QProcess app;
        QLocalSocket probe;
        bool started = false;
        bool loggedIn = false;
        QString startFailure;
        // The heartbeat's next reply carries this message when set.
        std::atomic<bool> relayMessage{false};
        // Replies to the XML of a document wait while this is set.
        std::atomic<bool> holdXml{false};
    };
    static Shared* s;

    static QJsonObject ask(const QByteArray& request) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (s->probe.state() != QLocalSocket::ConnectedState) {
                s->probe.abort();
                s->probe.connectToServer(s->folder.filePath(QStringLiteral("probe")));
                if (!s->probe.waitForConnected(2000))
                    continue;
            }
            s->probe.write(request + '\n');
            if (!s->probe.waitForBytesWritten(2000))
                continue;
            QDeadlineTimer deadline(10000);
            while (!s->probe.canReadLine() && !deadline.hasExpired())
                s->probe.waitForReadyRead(100);
            if (s->probe.canReadLine())
                return QJsonDocument::fromJson(s->probe.readLine()).object();
        }
        return {};
    }
    static QJsonObject dump() { return ask("dump"); }
    // CPU time the application's window thread has used, in milliseconds.
    static double windowThreadCpuMs() { return ask("cpu").value("threadCpuMs").toDouble(-1); }
    static std::optional<Seen> find(const Match& match) {
        const QJsonObject all = dump();
        // The window on top first: a modal dialog's entries over the window below.
        const QJsonArray windows = all.value("windows").toArray();
        for (const QJsonValue& w : windows) {
            const QJsonObject window = w.toObject();
            for (const QJsonValue& e : window.value("entries").toArray()) {
                if (match(e.toObject(), window))
                    return Seen{e.toObject(), window};
            }
        }
        return std::nullopt;
    }
    // Polls until `match` is seen, or the deadline passes.
    static std::optional<Seen> waitFor(const Match& match, std::chrono::milliseconds timeout = 15s) {
        QDeadlineTimer deadline(timeout);
        do {
            if (std::optional<Seen> seen = find(match))
                return seen;
            QThread::msleep(40);
        } while (!deadline.hasExpired());
        return std::nullopt;
    }
    static bool waitGone(const Match& match, std::chrono::milliseconds timeout = 15s) {
        QDeadlineTimer deadline(timeout);
        do {
            if (!find(match))
                return true;
            QThread::msleep(40);
        } while (!deadline.hasExpired());
        return false;
    }
    static std::optional<QJsonObject> windowTitled(const QString& title) {
        for (const QJsonValue& w : dump().value("windows").toArray()) {
            if (w.toObject().value("title").toString() == title)
                return w.toObject();
        }
        return std::nullopt;
    }
    // Waits for it to stand still (a window just shown may still be placed), then clicks its
    // middle through the X server.
    static bool click(const Match& match, int mouseButton = 1) {
        QDeadlineTimer deadline(15000);
        std::optional<Seen> seen = waitFor(match);
        while (seen && !deadline.hasExpired()) {
            QThread::msleep(80);
            const std::optional<Seen> again = find(match);
            if (again && again->rect() == seen->rect()) {
                s->x.click(seen->rect().center(), mouseButton);
                return true;
            }
            seen = again ? again : waitFor(match, 5s);
        }
        return false;
    }
    // Clicks until `effect` shows: a click that lands while the window manager still maps a
    // window is lost, as a user's would be, and the user clicks again.
    // A menu that opened without the effect (the click met another row) is closed first: a
    // click outside an open menu only closes it.
    static bool clickUntil(const Match& match, const Match& effect, int mouseButton = 1) {
        const Match openMenu = inClass("QMenu", [](const QJsonObject&, const QJsonObject&) { return true; });
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (!click(match, mouseButton))
                return false;
            if (waitFor(effect, 4s))
                return true;
            if (find(openMenu)) {
                s->x.key("Escape");
                waitGone(openMenu, 2s);
            }
        }
        return false;
    }
    // Types into a field and waits until the field shows it: what is aimed at next depends on it.
    // A key lost on a busy X server leaves the field short: the user selects it and types again.
    static bool typeInto(const Match& field, const QString& text) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!clickField(field))
                return false;
            if (attempt > 0)
                s->x.controlKey("a");
            s->x.type(text);
            if (waitFor(
                    [field, text](const QJsonObject& e, const QJsonObject& w) {
                        return field(e, w) && e.value("text").toString().endsWith(text);
                    },
                    5s))
                return true;
        }
        return false;
    }
    // Clicks into a text field and waits until it has the keyboard: the window manager holds a
    // click back until it has seen it, while keys typed meanwhile go straight to the window.
    static bool clickField(const Match& match) {
        if (!click(match))
            return false;
        return waitFor([match](const QJsonObject& e,
                               const QJsonObject& w) { return match(e, w) && e.value("focus").toBool(); },
                       10s)
            .has_value();
    }
    // The notes' list queries the server has had.
    static size_t notesQueries() {
        const std::vector<RecordedRequest> requests = s->server.requests();
        return static_cast<size_t>(
            std::count_if(requests.cbegin(), requests.cend(), [](const RecordedRequest& r) {
                return r.method == "GET" &&
                       (r.path.ends_with("/nfe/documents") || r.path.ends_with("/dfe/documents"));
            }));
    }
    // A query of the notes asked for once the server had `queriesBefore` has ended when the server
    // has had it and the button reads "Consultar" again: the button reads "Consultando..." before
    // the query is sent and until its end, its messages included (the out-of-period warning,
    // "Consulta de notas"), which the user closes on the way.
    static bool afterNotesQuery(size_t queriesBefore) {
        const Match message = inClass("AppMessageDialog", button(QStringLiteral("OK")));
        QDeadlineTimer deadline(90000);
        while (!deadline.hasExpired()) {
            if (find(message)) {
                if (!click(message))
                    return false;
                waitGone(message, 5s);
                continue;
            }
            // The server first: the window read after it shows the query's end, not the old rows.
            if (notesQueries() > queriesBefore && find(button(QStringLiteral("Consultar"))) &&
                find(rowContaining(QStringLiteral(" | "))) && !find(message))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    static QString selectedClient() {
        const std::optional<Seen> field = find(clientField());
        return field ? field->text() : QString();
    }
    static bool showModule(const QString& tab) {
        if (!click(kind("widget", tab)))
            return false;
        return waitFor(
                   [tab](const QJsonObject& e, const QJsonObject&) {
                       return e.value("text").toString() == tab && e.value("checked").toBool();
                   },
                   10s)
            .has_value();
    }
    // The notes of the selected client, listed by the page's query.
    static bool queryNotes() {
        if (!showModule(QStringLiteral("Notas")))
            return false;
        const size_t before = notesQueries();
        if (!click(button(QStringLiteral("Consultar"))))
            return false;
        return afterNotesQuery(before);
    }

    // A viewer window with this title whose middle holds a painted page: many pixels apart
    // from the background, some of them dark like print. A viewer that stays blank never gets
    // there; the deadline leaves a loaded machine time to start the page's engine.
    static bool viewerPainted(const QString& title, std::chrono::milliseconds timeout = 10s) {
        QDeadlineTimer deadline(timeout);
        do {
            for (const XSession::Window& window : s->x.managedWindows()) {
                if (window.title != title)
                    continue;
                const QRect middle =
                    window.rect.adjusted(window.rect.width() / 5, window.rect.height() / 4,
                                         -window.rect.width() / 5, -window.rect.height() / 4);
                if (pagePainted(s->x.grab(middle)))
                    return true;
            }
            QThread::msleep(100);
        } while (!deadline.hasExpired());
        return false;
    }
    static bool pagePainted(const QImage& image) {
        if (image.isNull())
            return false;
        QHash<QRgb, int> counts;
        int dark = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QRgb pixel = image.pixel(x, y);
                ++counts[pixel];
                if (qGray(pixel) < 100)
                    ++dark;
            }
        }
        int total = 0;
        int most = 0;
        for (int count : counts) {
            total += count;
            most = std::max(most, count);
        }
        return total > 0 && most < total * 98 / 100 && dark * 1000 >= total * 2;
    }
    // How much of the picture is exactly this colour, in thousandths.
    static int share(const QImage& image, QRgb colour) {
        int same = 0;
        int total = 0;
        for (int y = 0; y < image.height(); y += 3) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); x += 3) {
                ++total;
                if ((line[x] | 0xFF000000u) == colour)
                    ++same;
            }
        }
        return total ? same * 1000 / total : 0;
    }
    static QRect mainWindow() {
        for (const QJsonValue& w : dump().value("windows").toArray()) {
            const QJsonObject window = w.toObject();
            if (window.value("title").toString().startsWith(QStringLiteral("Ovrin Pradelso")))
                return rectOf(QJsonObject{{"rect", window.value("inner")}});
        }
        return {};
    }
    static std::vector<RecordedRequest> commandResults() {
        return s->server.requestsTo("POST", "/api/ovrin-pradelso/monitor/command-result");
    }
};

RealWindow::Shared* RealWindow::s = nullptr;

RealWindow::Shared::Shared() {
    server.serveFixtures(OVRIN_TEST_FIXTURES);
    addSampleRoutes(server, OVRIN_TEST_FIXTURES);
    server.replyWith("POST", "/api/ovrin-pradelso/monitor/pulse", [this](const RecordedRequest&) {
        if (relayMessage.exchange(false)) {
            return StandInReply::json(
                R"({"ok":true,"commands":[{"id":501,"type":"mensagem_pdv","payload":{"mensagem":"Confira o fechamento do caixa."}}]})");
        }
        return StandInReply::json(R"({"ok":true,"commands":[]})");
    });
    server.delayWhen(
        [this](const RecordedRequest& request) {
            if (request.method != "GET" || request.path.find("/xml") == std::string::npos)
                return false;
            // Held on the server's thread until the test lets it go (a minute at most).
            for (int i = 0; i < 600 && holdXml; ++i)
                std::this_thread::sleep_for(100ms);
            return false;
        },
        0ms);

    if (!x.isOpen())
        return;
    // The accounting office is known, as after a first start, so the heartbeat runs.
    {
        LocalDatabase database(qEnvironmentVariable("OVRIN_PRADELSO_DATA_DIR"));
        const Result<void> saved = runTask(AccountingIdentityStore(database).save(
            {QStringLiteral("11222333000181"), QStringLiteral("Escritorio Contabil")}));
        if (!saved) {
            startFailure = QStringLiteral("identity not stored: ") + saved.error().message;
            return;
        }
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("OVRIN_PRADELSO_SERVER_URL", server.baseUrl());
    environment.insert("OVRIN_PRADELSO_VIACEP_URL", server.baseUrl());
    environment.insert("QT_PLUGIN_PATH", OVRIN_PROBE_PLUGIN_FOLDER);
    environment.insert("QT_QPA_GENERIC_PLUGINS", "ovrinprobe");
    environment.insert("OVRIN_REAL_WINDOW_PROBE", folder.filePath(QStringLiteral("probe")));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(OVRIN_APPLICATION_PROGRAM, {});
    if (!app.waitForStarted(10000)) {
        startFailure = QStringLiteral("the application did not start: ") + app.errorString();
        return;
    }
    started = true;
}

RealWindow::Shared::~Shared() {
    holdXml = false;
    probe.abort();
    if (app.state() != QProcess::NotRunning) {
        app.terminate();
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished(5000);
        }
    }
    server.stop();
}

TEST_F(RealWindow, LogsInWithTheKeyboardAndShowsTheFirstClient) {
    // The window maximises itself after its first frame: aim only once the window manager has
    // maximised it and the window has taken the screen's width.
    const auto maximised = [] {
        const QList<XSession::Window> windows = s->x.managedWindows();
        const bool byTheManager =
            std::any_of(windows.cbegin(), windows.cend(), [](const XSession::Window& w) {
                return w.title.startsWith(QStringLiteral("Ovrin Pradelso")) && w.maximised;
            });
        return byTheManager && mainWindow().width() == s->x.screen().width();
    };
    ASSERT_TRUE(waitUntil(maximised, 60s)) << "the window was not maximised";
    ASSERT_TRUE(typeInto(named(QStringLiteral("Usuario ou e-mail")), QString::fromLatin1(kSampleIdentifier)))
        << "no login screen";
    ASSERT_TRUE(clickField(named(QStringLiteral("Senha"))));
    s->x.type(QString::fromLatin1(kSamplePassword));
    s->x.key("Return");
    ASSERT_TRUE(waitFor(tipped(QStringLiteral("Abrir clientes")), 30s)) << "no workspace after the login";
    ASSERT_TRUE(waitFor([](const QJsonObject& e, const QJsonObject& w) {
        return clientField()(e, w) && !e.value("text").toString().isEmpty();
    }));
    EXPECT_EQ(selectedClient(), QStringLiteral("Mercado Bom Preco Ltda"));
    s->loggedIn = true;
}

TEST_F(RealWindow, ClientPickedByMouseFromATypedSearch) {
    ASSERT_TRUE(typeInto(clientField(), QStringLiteral("padaria")));
    const std::optional<Seen> option = waitFor(rowContaining(QStringLiteral("Padaria Pao Quente")));
    ASSERT_TRUE(option) << "the typed search offered no Padaria";
    s->x.click(option->rect().center());
    QDeadlineTimer deadline(10000);
    while (selectedClient() != QStringLiteral("Padaria Pao Quente ME") && !deadline.hasExpired())
        QThread::msleep(40);
    EXPECT_EQ(selectedClient(), QStringLiteral("Padaria Pao Quente ME"));
    EXPECT_TRUE(waitGone(rowContaining(QStringLiteral("Padaria Pao Quente")), 5s)) << "the list stayed open";
    // The workspace works for the picked client: its pages ask for its data.
    const std::vector<RecordedRequest> requests = s->server.requests();
    EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(), [](const RecordedRequest& r) {
        return r.body.find("\"empresa_id\":") != std::string::npos;
    }));
}

TEST_F(RealWindow, ClientPickedByMouseFromTheListArrow) {
    ASSERT_TRUE(click(tipped(QStringLiteral("Abrir clientes"))));
    const std::optional<Seen> option = waitFor(rowContaining(QStringLiteral("Mercado Bom Preco")));
    ASSERT_TRUE(option) << "the arrow opened no list";
    s->x.click(option->rect().center());
    QDeadlineTimer deadline(10000);
    while (selectedClient() != QStringLiteral("Mercado Bom Preco Ltda") && !deadline.hasExpired())
        QThread::msleep(40);
    EXPECT_EQ(selectedClient(), QStringLiteral("Mercado Bom Preco Ltda"));
    EXPECT_TRUE(waitGone(rowContaining(QStringLiteral("Mercado Bom Preco")), 5s)) << "the list stayed open";
}

TEST_F(RealWindow, EveryModuleTabByMouse) {
    for (const QString& tab :
         {QStringLiteral("Notas destinadas (DF-e)"), QStringLiteral("Relatorio"),
          QStringLiteral("Tributacao"), QStringLiteral("Modulo antigo"), QStringLiteral("Notas")}) {
        SCOPED_TRACE(tab.toStdString());
        EXPECT_TRUE(showModule(tab));
        // The legacy page asks for a login of its own the first time it shows.
        if (tab == QStringLiteral("Modulo antigo")) {
            if (waitFor(
                    inWindow(QStringLiteral("Usuarios do modulo antigo"), button(QStringLiteral("Cancelar"))),
                    5s)) {
                ASSERT_TRUE(click(inWindow(QStringLiteral("Usuarios do modulo antigo"),
                                           button(QStringLiteral("Cancelar")))));
                EXPECT_TRUE(waitGone(
                    inWindow(QStringLiteral("Usuarios do modulo antigo"), button(QStringLiteral("Cancelar"))),
                    5s));
            }
        }
    }
}

TEST_F(RealWindow, RowMenuEntryByMouseOpensThePaintedNotesDanfe) {
    ASSERT_TRUE(queryNotes());
    const Match authorised = rowWith({QStringLiteral("| NF-e |"), QStringLiteral("| Autorizada |")});
    ASSERT_TRUE(clickUntil(authorised, kind("action", QStringLiteral("Ver DANFE")), 3)) << "no row menu";
    ASSERT_TRUE(click(kind("action", QStringLiteral("Ver DANFE"))));
    const std::optional<Seen> viewer = waitFor(inClass("PdfViewerDialog", button(QStringLiteral("OK"))));
    ASSERT_TRUE(viewer) << "no DANFE viewer";
    const QString title = viewer->window.value("title").toString();
    EXPECT_TRUE(title.startsWith(QStringLiteral("DANFE"))) << title.toStdString();
    EXPECT_TRUE(viewerPainted(title, 30s)) << "the DANFE viewer did not paint its page";
    ASSERT_TRUE(click(inClass("PdfViewerDialog", button(QStringLiteral("OK")))));
    EXPECT_TRUE(waitGone(inClass("PdfViewerDialog", button(QStringLiteral("OK"))), 5s));
}

TEST_F(RealWindow, BreaksPdfViewerPaints) {
    ASSERT_TRUE(queryNotes());
    ASSERT_TRUE(clickUntil(button(QStringLiteral("Quebras")),
                           inClass("NumberingBreaksDialog", button(QStringLiteral("PDF")))));
    ASSERT_TRUE(clickUntil(inClass("NumberingBreaksDialog", button(QStringLiteral("PDF"))),
                           inClass("PdfViewerDialog", button(QStringLiteral("OK")))));
    const std::optional<Seen> viewer = waitFor(inClass("PdfViewerDialog", button(QStringLiteral("OK"))));
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewerPainted(viewer->window.value("title").toString(), 30s));
    ASSERT_TRUE(click(inClass("PdfViewerDialog", button(QStringLiteral("OK")))));
    ASSERT_TRUE(waitGone(inClass("PdfViewerDialog", button(QStringLiteral("OK"))), 5s));
    s->x.key("Escape");
    EXPECT_TRUE(waitGone(inClass("NumberingBreaksDialog", button(QStringLiteral("PDF"))), 5s));
}

// The breaks PDF is the viewer opened over a modal dialog: making it stand over that dialog
// once made every widget of the workspace a native window, and the support chat, a translucent
// child of it, then painted as a black block, and its closed bubble sat on a black square. The
// chat's page is out of reach here: the panel shows its own text, on its light placeholder.
TEST_F(RealWindow, SupportChatPaintsAfterTheBreaksPdfOverItsDialog) {
    ASSERT_TRUE(queryNotes());
    const Match breaksOk = inClass("NumberingBreaksDialog", button(QStringLiteral("OK")));
    const Match viewerOk = inClass("PdfViewerDialog", button(QStringLiteral("OK")));
    ASSERT_TRUE(clickUntil(button(QStringLiteral("Quebras")), breaksOk));
    ASSERT_TRUE(clickUntil(inClass("NumberingBreaksDialog", button(QStringLiteral("PDF"))), viewerOk));
    const std::optional<Seen> viewer = waitFor(viewerOk);
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewerPainted(viewer->window.value("title").toString(), 30s));
    ASSERT_TRUE(click(viewerOk));
    ASSERT_TRUE(waitGone(viewerOk, 5s));
    ASSERT_TRUE(click(breaksOk));
    ASSERT_TRUE(waitGone(breaksOk, 5s));

    const Match panel = named(QStringLiteral("supportChatPanel"));
    const Match bubble = tipped(QStringLiteral("Atendimento Ovrin"));
    ASSERT_TRUE(clickUntil(bubble, panel)) << "the chat did not open";
    // Painted once its placeholder's light grey shows; black stays black.
    const QRect panelRect = waitFor(panel)->rect();
    QImage shot;
    waitUntil([&] { return share((shot = s->x.grab(panelRect)), 0xFFF2F4F5) > 300; }, 10s);
    std::printf("support chat panel: %d/1000 black, %d/1000 placeholder grey\n", share(shot, 0xFF000000),
                share(shot, 0xFFF2F4F5));
    EXPECT_LT(share(shot, 0xFF000000), 20) << "the chat's panel is black";
    EXPECT_GT(share(shot, 0xFFF2F4F5), 300) << "the chat's panel shows no placeholder";

    ASSERT_TRUE(click(tipped(QStringLiteral("Minimizar atendimento"))));
    ASSERT_TRUE(waitGone(panel, 5s));
    const Match host = [](const QJsonObject& e, const QJsonObject&) {
        return e.value("class").toString() == "OvrinSupportChatHost";
    };
    // Closed, the box around the round bubble shows the workspace, not a black square.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<Seen> box = find(host);
            return box && box->rect().width() < 100;
        },
        5s));
    const QRect box = find(host)->rect();
    waitUntil([&] { return share(s->x.grab(box), 0xFF000000) < 20; }, 5s);
    EXPECT_LT(share(s->x.grab(box), 0xFF000000), 20) << "the closed bubble sits on a black square";
}

TEST_F(RealWindow, FiscalReportViewerPaints) {
    ASSERT_TRUE(showModule(QStringLiteral("Relatorio")));
    ASSERT_TRUE(click(button(QStringLiteral("Gerar relatorio"))));
    // Enabled once the report is made.
    ASSERT_TRUE(waitFor(button(QStringLiteral("Abrir PDF")), 60s)) << "the report was not made";
    ASSERT_TRUE(clickUntil(button(QStringLiteral("Abrir PDF")),
                           inClass("PdfViewerDialog", button(QStringLiteral("OK")))));
    const std::optional<Seen> viewer = waitFor(inClass("PdfViewerDialog", button(QStringLiteral("OK"))));
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewerPainted(viewer->window.value("title").toString(), 30s));
    ASSERT_TRUE(click(inClass("PdfViewerDialog", button(QStringLiteral("OK")))));
    EXPECT_TRUE(waitGone(inClass("PdfViewerDialog", button(QStringLiteral("OK"))), 5s));
}

TEST_F(RealWindow, LegacyDanfeViewerPaints) {
    ASSERT_TRUE(showModule(QStringLiteral("Modulo antigo")));
    ASSERT_TRUE(click(button(QStringLiteral("Usuarios"))));
    const QString users = QStringLiteral("Usuarios do modulo antigo");
    ASSERT_TRUE(clickField(inWindow(users, [](const QJsonObject& e, const QJsonObject&) {
        return e.value("hint").toString() == "Usuario/e-mail antigo";
    })));
    s->x.type(QString::fromLatin1(kSampleLegacyUser));
    ASSERT_TRUE(clickField(inWindow(users, [](const QJsonObject& e, const QJsonObject&) {
        return e.value("hint").toString() == "Senha do sistema antigo";
    })));
    s->x.type(QString::fromLatin1(kSampleLegacyPassword));
    ASSERT_TRUE(click(inWindow(users, button(QStringLiteral("Validar e salvar")))));
    ASSERT_TRUE(waitGone(inWindow(users, button(QStringLiteral("Cancelar"))), 20s));
    // The saved login is confirmed by a message the user closes.
    const Match validated = inClass("AppMessageDialog", button(QStringLiteral("OK")));
    ASSERT_TRUE(waitFor(validated, 20s)) << "the legacy login was not confirmed";
    ASSERT_TRUE(click(validated));
    ASSERT_TRUE(waitGone(validated, 5s));
    ASSERT_TRUE(click(button(QStringLiteral("Consultar"))));
    const std::optional<Seen> row = waitFor(rowContaining(QStringLiteral("3303")), 30s);
    ASSERT_TRUE(row) << "no NF-e 1/3303";
    s->x.click(QPoint(row->rect().left() + 12, row->rect().center().y()));
    ASSERT_TRUE(click(button(QStringLiteral("Ver DANFE"))));
    const std::optional<Seen> viewer = waitFor(inClass("PdfViewerDialog", button(QStringLiteral("OK"))));
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewerPainted(viewer->window.value("title").toString(), 30s));
    ASSERT_TRUE(click(inClass("PdfViewerDialog", button(QStringLiteral("OK")))));
    EXPECT_TRUE(waitGone(inClass("PdfViewerDialog", button(QStringLiteral("OK"))), 5s));
}

// The message arrives over the busy dialog of "Ver erro" and must outlive it: it was that
// dialog's child, went with it, and the server heard "Mensagem sem resposta.".
TEST_F(RealWindow, RemoteMessageOutlivesTheProgressDialogItCameOver) {
    ASSERT_TRUE(queryNotes());
    // Only the rejected ones, the first of which names an item.
    const size_t before = notesQueries();
    ASSERT_TRUE(click([](const QJsonObject& e, const QJsonObject&) {
        return e.value("name").toString() == "summaryChipText" && e.value("text").toString() == "Erros";
    }));
    ASSERT_TRUE(afterNotesQuery(before));
    const std::optional<Seen> row = waitFor(rowContaining(QStringLiteral("| NFC-e | 1 | 4517 |")));
    ASSERT_TRUE(row) << "no NFC-e 1/4517 among the errors";
    // The NCM banner comes with its own answer, after the list's, and moves the rows down:
    // a right-click aimed before it lands on another row.
    ASSERT_TRUE(waitFor(button(QStringLiteral("Ver NCMs")), 20s)) << "no NCM banner";
    s->holdXml = true;
    ASSERT_TRUE(clickUntil(rowContaining(QStringLiteral("| NFC-e | 1 | 4517 |")),
                           kind("action", QStringLiteral("Ver erro")), 3));
    ASSERT_TRUE(click(kind("action", QStringLiteral("Ver erro"))));
    ASSERT_TRUE(waitFor(inWindow(QStringLiteral("Ver erro"), button(QStringLiteral("Cancelar")))))
        << "no busy dialog";

    s->relayMessage = true;
    // Its send button stays disabled until a reply is typed: the message is known by its text.
    const Match shown =
        inClass("RemoteMessageDialog", kind("widget", QStringLiteral("Confira o fechamento do caixa.")));
    ASSERT_TRUE(waitFor(shown, 30s)) << "the message did not arrive";
    s->holdXml = false;
    ASSERT_TRUE(waitGone(inWindow(QStringLiteral("Ver erro"), button(QStringLiteral("Cancelar"))), 20s));
    QThread::msleep(300);
    ASSERT_TRUE(find(shown)) << "the message went with the busy dialog";

    // The error's details open over the message: closed first, then the message is answered.
    if (waitFor(inClass("ErrorDetailsDialog", kind("widget", QString())), 5s)) {
        s->x.key("Escape");
        waitGone(inClass("ErrorDetailsDialog", kind("widget", QString())), 5s);
    }
    ASSERT_TRUE(clickField(inClass("RemoteMessageDialog", [](const QJsonObject& e, const QJsonObject&) {
        return e.value("class").toString() == "QPlainTextEdit";
    })));
    s->x.type(QStringLiteral("Conferido"));
    ASSERT_TRUE(click(inClass("RemoteMessageDialog", button(QStringLiteral("Enviar resposta")))));
    ASSERT_TRUE(waitUntil([] { return !commandResults().empty(); }, 15s));
    const RecordedRequest result = commandResults().back();
    EXPECT_TRUE(result.bodyText().contains(R"("ok":true)")) << result.body;
    EXPECT_TRUE(result.bodyText().contains(R"("resposta":"Conferido")")) << result.body;
}

// The switch lasts 200 ms and must never hold the window: the final palette is on the screen
// within 2 s of the click (about 300 ms here; the bound leaves a loaded machine the turns
// other programs take), and the window's thread spends less than half a second on the whole
// switch (its CPU time). Both are printed.
TEST_F(RealWindow, ThemeSwitchReachesItsFinalPaletteSoonAndCheaply) {
    const QRect window = mainWindow();
    ASSERT_FALSE(window.isEmpty());
    const struct {
        const char* tip;
        QRgb from;
        QRgb to;
    } switches[] = {{"Usar tema cinza", kLightBackground, kGrayBackground},
                    {"Usar tema claro", kGrayBackground, kLightBackground}};
    for (const auto& step : switches) {
        SCOPED_TRACE(step.tip);
        const std::optional<Seen> toggle = waitFor(tipped(QString::fromLatin1(step.tip)));
        ASSERT_TRUE(toggle);
        ASSERT_GT(share(s->x.grab(window), step.from), 100) << "not in the starting theme";
        // Nothing else runs on the window's thread meanwhile: the pointer rests on the button.
        s->x.moveTo(toggle->rect().center());
        QThread::msleep(300);
        const double cpuBefore = windowThreadCpuMs();
        QElapsedTimer since;
        s->x.click(toggle->rect().center());
        since.start();
        qint64 reached = -1;
        while (since.elapsed() < 15000) {
            const QImage shot = s->x.grab(window);
            if (share(shot, step.from) == 0 && share(shot, step.to) > 100) {
                reached = since.elapsed();
                break;
            }
        }
        const double cpu = windowThreadCpuMs() - cpuBefore;
        std::printf(
            "theme switch at %dx%d (%s): final palette on the screen after %lld ms, %.0f ms of the "
            "window thread's CPU time\n",
            window.width(), window.height(), step.tip, static_cast<long long>(reached), cpu);
        ASSERT_GE(reached, 0) << "the final palette never came";
        EXPECT_LE(reached, 2000) << "the final palette came late";
        EXPECT_GE(cpuBefore, 0);
        EXPECT_LT(cpu, 500.0);
    }
}

}  // namespace
