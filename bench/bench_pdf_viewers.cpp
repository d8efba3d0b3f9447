// From the click to the first painted page of each PDF viewer, in a real X window: the real
// screens against the stand-in's sample office, with the host's PDF view as the program
// registers it. Run it under xvfb-run (platform xcb) on a Release build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench_pdf_viewers [--only NAME] [--opens N]
//       [--shots FOLDER]
// NAME: notes-danfe, event-letter, breaks, fiscal-report, legacy-danfe (all by default, each
// in the same process one after the other). The first opening in the process is the cold one.
//
// A page counts as painted once the X server's pixels of the viewer's content show ink on a
// white page. A thread of its own reads them over its own X connection, so the watch takes
// nothing from the window's thread. Each opening also prints when the dialog showed and when
// the view said it had opened the file. Resident memory counts this process and its helpers.
#include <xcb/xcb.h>

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <QCoroTask>

#include "bench_event_waits.h"
#include "local_database/local_database.h"
#include "monitor/accounting_identity/accounting_identity.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/secret_protection.h"
#include "plugins/qt_pdf_view.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "sample_routes.h"
#include "screens/fiscal_report_screen/fiscal_report_screen.h"
#include "screens/legacy_systems_screen/legacy_documents.h"
#include "screens/legacy_systems_screen/legacy_filter_panel.h"
#include "screens/legacy_systems_screen/legacy_systems_screen.h"
#include "screens/notes_screen/document_operations/events_dialog.h"
#include "screens/notes_screen/filter_panel.h"
#include "screens/notes_screen/notes_screen.h"
#include "screens/notes_screen/notes_screen_frame.h"
#include "screens/notes_screen/numbering/numbering_breaks_dialog.h"
#include "stand_in_server.h"
#include "widgets/app_message_dialog/app_message_dialog.h"
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

template <typename T>
T* waitForModal(int timeoutMs = 60000) {
    T* found = nullptr;
    waitUntil([&] { return (found = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; },
              timeoutMs);
    return found;
}

// A document viewer's grounds: the web engine's sidebar (#323639) and page ground (#525659),
// and the legacy viewer's dark body (#111827).
bool isGround(QRgb p) {
    const auto near = [p](int r, int g, int b) {
        return std::abs(qRed(p) - r) <= 8 && std::abs(qGreen(p) - g) <= 8 && std::abs(qBlue(p) - b) <= 8;
    };
    return near(0x32, 0x36, 0x39) || near(0x52, 0x56, 0x59) || near(0x11, 0x18, 0x27);
}

// A page on a viewer's ground: some ground, and new ink next to white along a row (a page's
// text and lines) where the screen before the click showed something else. What the window
// under the dialog showed (a grid's text on white) stays on the screen wherever the dialog has
// not painted yet, and a dialog closed by the click uncovers more of it: neither counts, nor do
// the busy and error pages, which have no ground.
bool showsPage(const QImage& frame, QPoint origin, const QImage& before) {
    int ground = 0;
    int ink = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        const int screenY = origin.y() + y;
        const auto* under = screenY >= 0 && screenY < before.height()
                                ? reinterpret_cast<const QRgb*>(before.constScanLine(screenY))
                                : nullptr;
        int lastWhite = -100;
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = row[x];
            if (isGround(p)) {
                ++ground;
                continue;
            }
            const int low = std::min({qRed(p), qGreen(p), qBlue(p)});
            const int high = std::max({qRed(p), qGreen(p), qBlue(p)});
            const int screenX = origin.x() + x;
            const bool unchanged = under && screenX >= 0 && screenX < before.width() && under[screenX] == p;
            if (low > 225)
                lastWhite = x;
            else if (high < 110 && x - lastWhite <= 3 && !unchanged)
                ++ink;
        }
    }
    return ground >= 2000 && ink >= 300;
}

// Reads an area of the X screen again and again until it shows a page.
class PaintWatch {
public:
    PaintWatch() : m_connection(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_screen = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        m_thread = std::thread([this] { run(); });
    }
    ~PaintWatch() {
        m_stop = true;
        m_thread.join();
        xcb_disconnect(m_connection);
    }
    // A new watch, just before the click: what the screen shows now does not count.
    void start() {
        QImage before = grab(m_screen);
        std::lock_guard lock(m_mutex);
        m_before = std::move(before);
        m_area = {};
        m_painted.reset();
    }
    // The click: times count from it.
    void since(Clock::time_point clicked) {
        std::lock_guard lock(m_mutex);
        m_since = clicked;
    }
    // The area (global coordinates) to read from now on.
    void follow(QRect area) {
        std::lock_guard lock(m_mutex);
        m_area = area.intersected(m_screen);
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_area = {};
    }
    std::optional<double> painted() const {
        std::lock_guard lock(m_mutex);
        return m_painted;
    }
    QImage picture() const {
        std::lock_guard lock(m_mutex);
        return m_picture;
    }

private:
    // Any thread: xcb serialises the requests of its threads.
    QImage grab(QRect area) {
        const xcb_get_image_cookie_t cookie =
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, static_cast<int16_t>(area.x()),
                          static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                          static_cast<uint16_t>(area.height()), ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(m_connection, cookie, nullptr);
        if (!reply)
            return {};
        QImage image;
        if (xcb_get_image_data_length(reply) >= area.width() * area.height() * 4) {
            image = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4,
                           QImage::Format_RGB32)
                        .copy();
        }
        std::free(reply);
        return image;
    }

    void run() {
        while (!m_stop) {
            QRect area;
            Clock::time_point since;
            QImage before;
            {
                std::lock_guard lock(m_mutex);
                if (!m_painted)
                    area = m_area;
                since = m_since;
                before = m_before;
            }
            if (area.isEmpty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const QImage frame = grab(area);
            // The frame read holds every paint the server had by now.
            const Clock::time_point at = Clock::now();
            if (!frame.isNull() && showsPage(frame, area.topLeft(), before)) {
                std::lock_guard lock(m_mutex);
                m_painted = msBetween(since, at);
                m_picture = frame;
            }
            // The X server also serves the window's own paints: reads leave it room.
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    QRect m_screen;
    QImage m_before;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QRect m_area;
    Clock::time_point m_since;
    std::optional<double> m_painted;
    QImage m_picture;
};

// Resident memory in MB of a process and of every process below it.
double residentKb(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

QList<pid_t> childrenOf(pid_t pid) {
    QList<pid_t> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : file.readAll().split(' ')) {
            if (!child.trimmed().isEmpty())
                children.append(static_cast<pid_t>(child.trimmed().toInt()));
        }
    }
    return children;
}

struct Resident {
    double selfMb = 0;
    double helpersMb = 0;
};

Resident resident() {
    Resident r;
    r.selfMb = residentKb(::getpid()) / 1024.0;
    QList<pid_t> pending = childrenOf(::getpid());
    while (!pending.isEmpty()) {
        const pid_t pid = pending.takeLast();
        r.helpersMb += residentKb(pid) / 1024.0;
        pending += childrenOf(pid);
    }
    return r;
}

void printResident(const char* when) {
    const Resident r = resident();
    std::printf("  resident %s: %.0f MB (this process %.0f MB, helpers %.0f MB)\n", when,
                r.selfMb + r.helpersMb, r.selfMb, r.helpersMb);
    std::fflush(stdout);
}

// When each viewer dialog was shown.
class ShowProbe : public QObject {
public:
    std::optional<Clock::time_point> shown;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<PdfViewerDialog*>(watched) && !shown)
            shown = Clock::now();
        return false;
    }
};

struct Office {
    StandInServer server;
    QTemporaryDir folder;
    std::unique_ptr<LocalDatabase> database;
    std::unique_ptr<SecretProtector> protector;
    PradelsoApiClient client{QStringLiteral("https://default.invalid")};
    LoginResult login;

    bool start() {
        server.serveFixtures(OVRIN_STAND_IN_FIXTURES);
        addSampleRoutes(server, OVRIN_STAND_IN_FIXTURES);
        database = std::make_unique<LocalDatabase>(folder.path());
        protector = std::make_unique<SecretProtector>(folder.filePath(QStringLiteral("key")));
        std::optional<Result<LoginResult>> loggedIn;
        QObject context;
        QCoro::connect(client.login(server.baseUrl(), QString::fromLatin1(kSampleIdentifier),
                                    QString::fromLatin1(kSamplePassword)),
                       &context, [&](Result<LoginResult> result) { loggedIn = std::move(result); });
        waitUntil([&] { return loggedIn.has_value(); });
        if (!loggedIn || !*loggedIn) {
            std::fprintf(stderr, "bench_pdf_viewers: the sample login failed\n");
            return false;
        }
        login = **loggedIn;
        return true;
    }
    PradelsoCompany company(const QString& name) const {
        for (const PradelsoCompany& company : login.companies) {
            if (company.name.contains(name, Qt::CaseInsensitive))
                return company;
        }
        return login.companies.value(0);
    }
    bool saveLegacyLogin() {
        std::optional<bool> done;
        QObject context;
        QCoro::connect(saveLegacyLoginTask(), &context, [&](bool ok) { done = ok; });
        waitUntil([&] { return done.has_value(); });
        return done.value_or(false);
    }
    QCoro::Task<bool> saveLegacyLoginTask() {
        auto handle = co_await database->database();
        if (!handle)
            co_return false;
        SqlValues values{protector->protect(QString::fromLatin1(kSampleLegacyPassword)).value_or(QString())};
        auto done = co_await (*handle)->execute(
            QStringLiteral("INSERT OR REPLACE INTO legacy_tolvar_accounts (source_type, email, "
                           "password, legacy_user_id, updated_at) VALUES ('tolvar', "
                           "'contador@exemplo.com.br', ?, 88, '2024-12-01T10:00:00')"),
            values);
        co_return bool(done);
    }
};

// The out-of-period question is answered at once.
class BenchNotesScreen : public NotesScreen {
public:
    using NotesScreen::NotesScreen;
    QCoro::Task<bool> askShowWholePeriod(QString, QString) override { co_return false; }
};

struct Options {
    int opens = 3;
    QString shots;
};

// Before each opening, brings the screen to where one click opens the viewer (a dialog in
// between opened); then that click.
struct Opening {
    std::function<void()> reach;
    std::function<void()> click;
};

// One viewer: how to reach its button, and what a click on it is.
struct Viewer {
    const char* name;
    // Builds the screen into the window; none when it could not be brought to the viewer.
    std::function<std::optional<Opening>(Office&, QWidget* window)> prepare;
};

QWidget* fill(QWidget* window, QWidget* content) {
    content->setParent(window);
    content->setGeometry(window->rect());
    content->show();
    return content;
}

void click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

BenchNotesScreen* notesWithDocumentMarked(Office& office, QWidget* window, const QString& seriesNumber) {
    NotesScreenServices services = NotesScreenServices::withDatabase(*office.database);
    const QString data = office.folder.path();
    services.dataDirectory = [data] { return data; };
    auto* screen = new BenchNotesScreen(office.client, office.company(QStringLiteral("Mercado")), false,
                                        std::move(services));
    fill(window, screen);
    click(screen->filterPanel()->submitButton());
    NotesScreenState& state = screen->state();
    // The query's notices ("Exibindo 41 de 41 nota(s).") are answered as a user does.
    const auto loaded = [&] {
        if (auto* notice = qobject_cast<AppMessageDialog*>(QApplication::activeModalWidget()))
            notice->buttons().value(0)->click();
        return !state.fields().loading && !state.fields().documents().isEmpty() &&
               !QApplication::activeModalWidget();
    };
    if (!waitUntil(loaded, 30000)) {
        QWidget* modal = QApplication::activeModalWidget();
        std::fprintf(stderr,
                     "bench_pdf_viewers: the list did not load (loading %d, %d rows, on top: %s %s)\n",
                     state.fields().loading, static_cast<int>(state.fields().documents().size()),
                     modal ? modal->metaObject()->className() : "nothing",
                     modal ? qPrintable(modal->windowTitle()) : "");
        if (modal) {
            for (QLabel* label : modal->findChildren<QLabel*>())
                std::fprintf(stderr, "  %s\n", qPrintable(label->text()));
        }
        return nullptr;
    }
    for (const FiscalDocumentRow& row : state.fields().documents()) {
        if (row.seriesNumber == seriesNumber && row.model.contains(QStringLiteral("NF-e"))) {
            state.toggle(row);
            spinFor(50);
            return screen;
        }
    }
    std::fprintf(stderr, "bench_pdf_viewers: NF-e %s is not listed\n", qPrintable(seriesNumber));
    return nullptr;
}

QPushButton* barButton(NotesScreen* screen, NotesBarButton which) {
    return screen->actionBar()->button(which);
}

std::vector<Viewer> viewers() {
    std::vector<Viewer> all;
    all.push_back(
        {"notes-danfe", [](Office& office, QWidget* window) -> std::optional<Opening> {
             NotesScreen* screen = notesWithDocumentMarked(office, window, QStringLiteral("1/1205"));
             if (!screen)
                 return std::nullopt;
             return Opening{[] {}, [screen] { click(barButton(screen, NotesBarButton::ViewDanfe)); }};
         }});
    all.push_back(
        {"event-letter", [](Office& office, QWidget* window) -> std::optional<Opening> {
             NotesScreen* screen = notesWithDocumentMarked(office, window, QStringLiteral("1/1205"));
             if (!screen)
                 return std::nullopt;
             // Each opening goes through the events dialog; the click timed is its
             // "Imprimir carta".
             return Opening{
                 [screen] {
                     click(barButton(screen, NotesBarButton::Events));
                     waitForModal<EventsDialog>();
                 },
                 [] {
                     if (auto* events = qobject_cast<EventsDialog*>(QApplication::activeModalWidget()))
                         click(events->printButton());
                 }};
         }});
    all.push_back({"breaks", [](Office& office, QWidget* window) -> std::optional<Opening> {
                       NotesScreen* screen =
                           notesWithDocumentMarked(office, window, QStringLiteral("1/1205"));
                       if (!screen)
                           return std::nullopt;
                       // The breaks dialog stays open under the viewer.
                       return Opening{
                           [screen] {
                               if (!qobject_cast<NumberingBreaksDialog*>(QApplication::activeModalWidget())) {
                                   click(screen->numberingBreaksButton());
                                   waitForModal<NumberingBreaksDialog>();
                               }
                           },
                           [] {
                               if (auto* breaks = qobject_cast<NumberingBreaksDialog*>(
                                       QApplication::activeModalWidget()))
                                   click(breaks->pdfButton());
                           }};
                   }});
    all.push_back({"fiscal-report", [](Office& office, QWidget* window) -> std::optional<Opening> {
                       const QString data = office.folder.path();
                       auto* screen = new FiscalReportScreen(
                           office.client, office.company(QStringLiteral("Mercado")),
                           FiscalReportServices::withDatabase(*office.database, {}, data));
                       fill(window, screen);
                       click(screen->generateButton());
                       if (!waitUntil([screen] { return screen->openPdfButton()->isEnabled(); }))
                           return std::nullopt;
                       return Opening{[] {}, [screen] { click(screen->openPdfButton()); }};
                   }});
    all.push_back({"legacy-danfe", [](Office& office, QWidget* window) -> std::optional<Opening> {
                       if (!office.saveLegacyLogin())
                           return std::nullopt;
                       auto* screen = new LegacySystemsScreen(
                           office.client, std::nullopt, true,
                           LegacySystemsServices::withDatabase(*office.database, office.protector.get()));
                       screen->state().xml().setViewerDataDirectory(office.folder.path());
                       fill(window, screen);
                       LegacySystemsScreenState& state = screen->state();
                       if (!waitUntil([&] { return !state.companies().isEmpty() && !state.busy(); }))
                           return std::nullopt;
                       click(screen->filterPanel()->queryButton());
                       if (!waitUntil([&] { return !state.busy() && state.notes().rowCount() > 0; }))
                           return std::nullopt;
                       for (const LegacyNoteRow& row : state.notes().documents()) {
                           if (row.seriesNumber() == QStringLiteral("1/3303") &&
                               !row.model.contains(QStringLiteral("NFC"))) {
                               state.notes().positionDocument(row.id);
                               spinFor(50);
                               return Opening{
                                   [] {},
                                   [screen] { click(screen->actionButton(QStringLiteral("Ver DANFE"))); }};
                           }
                       }
                       std::fprintf(stderr, "bench_pdf_viewers: legacy NF-e 1/3303 is not listed\n");
                       return std::nullopt;
                   }});
    return all;
}

bool measure(const Viewer& viewer, const Options& options, PaintWatch& watch) {
    Office office;
    if (!office.start())
        return false;
    QWidget window;
    window.setGeometry(0, 0, 1920, 1080);
    window.show();
    waitUntil([&] { return window.isVisible(); });
    std::printf("%s:\n", viewer.name);
    const std::optional<Opening> opening = viewer.prepare(office, &window);
    if (!opening) {
        std::printf("  could not reach the viewer's button\n");
        return false;
    }
    spinFor(500);
    printResident("before the first viewer");
    ShowProbe probe;
    qApp->installEventFilter(&probe);
    bool ok = true;
    for (int attempt = 0; attempt < options.opens; ++attempt) {
        opening->reach();
        spinFor(300);
        watch.start();
        probe.shown.reset();
        const Clock::time_point clicked = Clock::now();
        watch.since(clicked);
        opening->click();
        auto* dialog = waitForModal<PdfViewerDialog>();
        if (!dialog) {
            std::printf("  open %d: no viewer\n", attempt + 1);
            ok = false;
            break;
        }
        // The viewer's content below the page's header bar and a web viewer's toolbar, where
        // the dialog stands now (it may still be placed on the screen).
        auto* stack = dialog->findChild<QStackedWidget*>();
        const auto follow = [&] {
            if (!stack || !dialog->windowHandle() || !dialog->windowHandle()->isExposed()) {
                watch.clear();
                return;
            }
            const QRect content(stack->mapToGlobal(QPoint(0, 0)), stack->size());
            watch.follow(content.adjusted(content.width() / 50, content.height() * 15 / 100,
                                          -content.width() / 50, -content.height() / 20));
        };
        std::optional<double> loaded;
        waitUntil(
            [&] {
                follow();
                if (!loaded && !dialog->isLoading())
                    loaded = msBetween(clicked, Clock::now());
                return watch.painted().has_value() || !dialog->errorText().isEmpty();
            },
            60000);
        if (!loaded && !dialog->isLoading())
            loaded = msBetween(clicked, Clock::now());
        const std::optional<double> painted = watch.painted();
        watch.clear();
        std::printf("  open %d (%s): dialog shown %.0f ms, view loaded %.0f ms, page painted %s ms%s\n",
                    attempt + 1, attempt == 0 ? "cold" : "warm",
                    probe.shown ? msBetween(clicked, *probe.shown) : -1.0, loaded.value_or(-1.0),
                    painted ? qPrintable(QString::number(*painted, 'f', 0)) : "never",
                    dialog->errorText().isEmpty() ? "" : " (the viewer failed)");
        std::fflush(stdout);
        if (!options.shots.isEmpty() && painted) {
            watch.picture().save(
                QDir(options.shots).filePath(QStringLiteral("%1-%2.png").arg(viewer.name).arg(attempt + 1)));
        }
        ok = ok && painted.has_value() && dialog->errorText().isEmpty();
        spinFor(300);
        if (attempt == 0)
            printResident("with the first viewer open");
        QPointer<PdfViewerDialog> closing(dialog);
        click(dialog->okButton());
        waitUntil([&] { return !closing; }, 10000);
        spinFor(300);
    }
    qApp->removeEventFilter(&probe);
    printResident("after the last viewer closed");
    while (QWidget* modal = QApplication::activeModalWidget())
        delete modal;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir data;
    qputenv("OVRIN_PRADELSO_DATA_DIR", data.path().toLocal8Bit());
    QApplication application(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "bench_pdf_viewers: needs an X display (xvfb-run)\n");
        return 2;
    }
    Options options;
    QString only;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--only") && i + 1 < arguments.size())
            only = arguments[++i];
        else if (arguments[i] == QLatin1String("--opens") && i + 1 < arguments.size())
            options.opens = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == QLatin1String("--shots") && i + 1 < arguments.size())
            options.shots = arguments[++i];
    }
    PlatformPlugins::setPdfViewFactory(
        std::make_shared<QtPdfViewFactory>(QStringLiteral(OVRIN_PDFVIEW_MODULE)));
    PaintWatch watch;
    bool ok = true;
    for (const Viewer& viewer : viewers()) {
        if (only.isEmpty() || only == QLatin1String(viewer.name))
            ok = measure(viewer, options, watch) && ok;
    }
    PlatformPlugins::reset();
    return ok ? 0 : 1;
}
