// What a user waits for on the screens that hold large lists, with the real screens (state and
// widgets) on the offscreen platform against the stand-in server: the fiscal documents screen
// with 50,000 rows of the generated reply, the legacy screen with 50,000 documents and the tax
// review page with 20,000 products.
//
// Each screen is loaded, sorted by each of its sort keys (both directions), then driven as a
// user does, 20 tries of each: a click on a row, a mark, a mark of all (and undoing it), a
// focus change, a quick filter, the row menu, a scroll by a page and a change of sort. A try
// is timed from the input event until the window (or the menu it opened) has painted it; a
// query's start until the first paint shows it busy, before any of its answer arrives. What
// the loop runs after that paint (pieces of an answer) is no part of the try. Each line also
// shows how much of its slowest try the user-interface thread itself ran.
//
// A 1 ms timer on the user-interface thread measures the longest pause of the event loop, the
// arrival of new answers included. Per screen the last line reads
//   <screen>: slowest interaction X ms, slowest sort Y ms, longest pause Z ms
// The fiscal documents screen runs again at 10,000 rows to show how sorting grows.
//
// Usage: bench_large_list_screens [--tries N] [--only notes|legacy|tax_review|scaling]
// Run it on one core (taskset -c N) of a Release build.
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

#include <QCoroTask>

#include "bench_event_waits.h"
#include "generated_fiscal_reply.h"
#include "local_database/local_database.h"
#include "platform/freed_on_worker.h"
#include "platform/secret_protection.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/legacy_systems_screen/legacy_documents.h"
#include "screens/legacy_systems_screen/legacy_filter_panel.h"
#include "screens/legacy_systems_screen/legacy_notes_grid.h"
#include "screens/legacy_systems_screen/legacy_systems_screen.h"
#include "screens/notes_screen/filter_panel.h"
#include "screens/notes_screen/grid/document_grid.h"
#include "screens/notes_screen/grid/document_grid_model.h"
#include "screens/notes_screen/grid/document_list.h"
#include "screens/notes_screen/notes_screen.h"
#include "screens/notes_screen/notes_screen_frame.h"
#include "screens/tax_review_screen/tax_product_grid.h"
#include "screens/tax_review_screen/tax_review_panels.h"
#include "screens/tax_review_screen/tax_review_screen.h"
#include "stand_in_server.h"

namespace {

int g_tries = 20;

double msSince(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// What the bench is doing, for the report of the longest pause.
QString g_step;

// The user-interface thread's CPU time in ms.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest time the event loop went without running its timers, the step it fell in and
// how much of it the user-interface thread itself ran (the rest it waited: for a lock, for
// another thread's job, for the core).
class PauseProbe {
public:
    PauseProbe() {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        m_longest = 0;
        m_sinceTick.start();
        m_cpuAtTick = threadCpuMs();
        m_timer.start();
    }
    void stop() {
        tick();
        m_timer.stop();
    }
    double longest() const { return m_longest; }
    void print() const {
        std::printf("  longest pause %.1f ms during %s (the user-interface thread ran %.1f ms of it)\n",
                    m_longest, qPrintable(m_longestStep), m_longestCpu);
    }

private:
    void tick() {
        const double ms = msSince(m_sinceTick);
        const double cpu = threadCpuMs();
        if (ms > m_longest) {
            m_longest = ms;
            m_longestStep = g_step;
            m_longestCpu = cpu - m_cpuAtTick;
        }
        m_sinceTick.start();
        m_cpuAtTick = cpu;
    }
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_cpuAtTick = 0;
    double m_longest = 0;
    double m_longestCpu = 0;
    QString m_longestStep;
};

// Lets the loop run everything it has, paints included.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Runs a task to its end with the event loop going.
template <typename T>
T finish(QCoro::Task<T> task) {
    std::optional<T> result;
    QObject context;
    QCoro::connect(std::move(task), &context, [&](T value) { result.emplace(std::move(value)); });
    waitUntil([&] { return result.has_value(); });
    return std::move(*result);
}

// Resident memory of this process in MB, once what was let go is freed: `released` holds once
// the replaced lists are deleted, and no release is under way once the allocator was trimmed
// after them (idle pools are no sign: a release may not have been handed over yet).
double residentMb(const std::function<bool()>& released) {
    if (!waitUntil([&] { return released() && releasesUnderWay() == 0; }))
        std::printf("  (the replaced lists were not freed within the wait)\n");
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / 1e6 : 0;
}

// The fiscal documents screen and the legacy screen keep one list each, shared by their state
// and grid; every list before it is freed on the release thread.
bool onlyTheShownNotesList() {
    return notYetFreedCount<DocumentList>() == 1;
}
bool onlyTheShownLegacyList() {
    return notYetFreedCount<LegacyDocumentList>() == 1;
}

// The ends of the paints of a try, any window's (a popup's too): when, since the process
// started, and the user-interface thread's CPU time then.
struct PaintEnd {
    double at;
    double cpuMs;
};
QElapsedTimer g_processClock;
std::vector<PaintEnd> g_paintEnds;

class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const bool isPaint = event->type() == QEvent::UpdateRequest;
        const bool handled = QApplication::notify(receiver, event);
        if (isPaint)
            g_paintEnds.push_back({msSince(g_processClock), threadCpuMs()});
        return handled;
    }
};

// What a sample measures: a user's interaction, a change of sort, the wait for an answer
// (shown, not an interaction: the loop stays free meanwhile, which the pause probe checks) or
// the part of a change of sort before the repaint (shown: the order's rebuild, the model's
// layout change and the screen's refresh, without the fixed cost of painting the window).
// A query's start is an interaction too, shown once the window shows it busy.
enum class Kind { Interaction, QueryStart, Sort, Wait, SortWork };

// The samples of one screen, by what was done.
class Report {
public:
    explicit Report(QString screen) : m_screen(std::move(screen)) {}

    // Times `action` from its input until the window has painted.
    double time(const QString& what, const std::function<void()>& action, Kind kind = Kind::Interaction) {
        g_step = what;
        const double cpuAtStart = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        const double startAt = msSince(g_processClock);
        g_paintEnds.clear();
        action();
        if (kind == Kind::Sort)
            add(QStringLiteral("(%1: before the repaint)").arg(what), msSince(clock), Kind::SortWork,
                threadCpuMs() - cpuAtStart);
        settle();
        // Until the paint that shows the outcome: what the loop ran after it (pieces of an
        // answer arriving) the pause probe counts. A query's start shows in its first paint;
        // the busy bar's animation paints again and again after it.
        double ms = msSince(clock);
        double cpuMs = threadCpuMs() - cpuAtStart;
        if (!g_paintEnds.empty()) {
            const PaintEnd& shown = kind == Kind::QueryStart ? g_paintEnds.front() : g_paintEnds.back();
            ms = shown.at - startAt;
            cpuMs = shown.cpuMs - cpuAtStart;
        }
        add(what, ms, kind, cpuMs);
        return ms;
    }
    // cpuMs: how much of it the user-interface thread ran (negative: not measured).
    void add(const QString& what, double ms, Kind kind, double cpuMs = -1) {
        if (!m_samples.count(what))
            m_order.push_back({what, kind});
        m_samples[what].push_back({ms, cpuMs});
    }
    void print(double longestPause) const {
        double slowestInteraction = 0;
        double slowestSort = 0;
        for (const auto& [what, kind] : m_order) {
            std::vector<Sample> samples = m_samples.at(what);
            std::sort(samples.begin(), samples.end(),
                      [](const Sample& a, const Sample& b) { return a.ms < b.ms; });
            const double median = samples[samples.size() / 2].ms;
            const double slowest = samples.back().ms;
            std::printf("  %-40s %3d tries  slowest %8.1f ms  median %8.1f ms", qPrintable(what),
                        static_cast<int>(samples.size()), slowest, median);
            if (samples.back().cpuMs >= 0)
                std::printf("  (slowest: the thread ran %.1f ms)", samples.back().cpuMs);
            std::printf("\n");
            if (kind == Kind::Sort)
                slowestSort = std::max(slowestSort, slowest);
            else if (kind == Kind::Interaction || kind == Kind::QueryStart)
                slowestInteraction = std::max(slowestInteraction, slowest);
        }
        std::printf("%s: slowest interaction %.1f ms, slowest sort %.1f ms, longest pause %.1f ms\n",
                    qPrintable(m_screen), slowestInteraction, slowestSort, longestPause);
        std::fflush(stdout);
    }
    double total(const QString& prefix) const {
        double sum = 0;
        for (const auto& [what, samples] : m_samples) {
            if (what.startsWith(prefix)) {
                for (const Sample& sample : samples)
                    sum += sample.ms;
            }
        }
        return sum;
    }

private:
    struct Sample {
        double ms;
        double cpuMs;
    };
    QString m_screen;
    std::vector<std::pair<QString, Kind>> m_order;
    std::map<QString, std::vector<Sample>> m_samples;
};

QPoint cellCentre(QTableView* view, int row, int column) {
    return view->visualRect(view->model()->index(row, column)).center();
}

// A row in view, different from try to try.
int rowInView(QTableView* view, int attempt) {
    const int top = view->rowAt(0);
    const int bottom = view->rowAt(view->viewport()->height() - 2);
    const int first = std::max(top, 0);
    const int last = bottom < 0 ? view->model()->rowCount() - 1 : bottom;
    return first + (attempt * 7) % std::max(1, last - first + 1);
}

void clickHeader(QTableView* view, int section) {
    QHeaderView* header = view->horizontalHeader();
    view->scrollTo(view->model()->index(std::max(view->rowAt(0), 0), section));
    const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

void closePopup() {
    settle();
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        settle();
    }
}

void scrollPage(QTableView* view, int attempt) {
    // Down a page, and back up at the end of the list.
    QScrollBar* bar = view->verticalScrollBar();
    bar->triggerAction(attempt % 10 == 9 ? QAbstractSlider::SliderToMinimum
                                         : QAbstractSlider::SliderPageStepAdd);
}

// A click on a screen's query button, until the window shows it busy.
void timeQueryStart(Report& report, QPushButton* query, const std::function<bool()>& busy) {
    report.time(
        QStringLiteral("query (until busy shows)"),
        [&] {
            query->click();
            if (!busy())
                std::printf("  (the query did not show busy at once)\n");
        },
        Kind::QueryStart);
}

PradelsoCompany company7() {
    PradelsoCompany company;
    company.id = 7;
    company.name = QStringLiteral("Loja 7");
    return company;
}

// A reply the stand-in sends as it is: labelled JSON it would compress at its slowest setting,
// which would measure the stand-in. The client reads the body as JSON whatever its label.
StandInReply plainReply(std::string body) {
    StandInReply reply = StandInReply::json(std::move(body));
    reply.contentType = "application/octet-stream";
    return reply;
}

// --- The fiscal documents screen ----------------------------------------------------------------

Report benchNotes(int rows, const QString& name) {
    StandInServer server;
    server.reply("GET", "/api/ovrin-pradelso/companies/7/nfe/documents",
                 plainReply(generatedReply(rows).toStdString()));
    PradelsoApiClient client;
    client.setBaseUrl(server.baseUrl());
    client.setToken(QStringLiteral("bench"));
    QTemporaryDir folder;
    LocalDatabase database(folder.path());
    QWidget window;
    window.resize(1920, 1080);
    auto* screen = new NotesScreen(
        client, company7(), false,
        NotesScreenServices::withDatabase(database, [] { return QDate(2025, 3, 15); }), &window);
    screen->resize(window.size());
    window.show();
    settle();
    NotesScreenState& state = screen->state();
    // The whole period: no out-of-period question to answer.
    state.changePeriod(PeriodChoice::All);
    QTableView* view = screen->grid()->view();
    Report report(name);
    PauseProbe probe;
    probe.start();

    detail::SummaryChip* allChip = screen->summaryStrip()->chip(QStringLiteral("all"));
    const auto loaded = [&] { return !state.fields().loading && view->model()->rowCount() == rows; };
    // A quick filter: "Consultando..." must show at once; the answer arrives later.
    const auto quickFilter = [&](int) {
        report.time(
            QStringLiteral("quick-filter chip (until Consultando...)"),
            [&] {
                QTest::mouseClick(allChip, Qt::LeftButton);
                if (screen->filterPanel()->submitButton()->text() != QStringLiteral("Consultando..."))
                    std::printf("  (the query did not show Consultando... at once)\n");
            },
            Kind::QueryStart);
        QElapsedTimer answer;
        answer.start();
        g_step = QStringLiteral("the wait for the answer");
        if (!waitUntil(loaded))
            std::printf("  the list did not arrive\n");
        report.add(QStringLiteral("(wait: the answer shown, after the chip)"), msSince(answer), Kind::Wait);
    };
    quickFilter(0);
    std::printf("%s: %d rows loaded; resident %.0f MB\n", qPrintable(name), rows,
                residentMb(onlyTheShownNotesList));

    for (int section = 0; section < kDocumentGridColumnCount; ++section) {
        report.time(
            QStringLiteral("first sort ascending"), [&] { clickHeader(view, section); }, Kind::Sort);
        report.time(
            QStringLiteral("first sort descending"), [&] { clickHeader(view, section); }, Kind::Sort);
        clickHeader(view, section);  // the server's order again
        settle();
        spinFor(5);
    }
    view->setFocus();
    QPushButton* selectAll = screen->actionBar()->button(NotesBarButton::SelectAll);
    QPushButton* clearSelection = screen->actionBar()->button(NotesBarButton::ClearSelection);
    for (int attempt = 0; attempt < g_tries; ++attempt) {
        const int row = rowInView(view, attempt);
        report.time(QStringLiteral("click on a row"), [&] {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, row, 8));
        });
        report.time(QStringLiteral("mark (Enter)"), [&] { QTest::keyClick(view, Qt::Key_Return); });
        report.time(QStringLiteral("focus change (arrow down)"),
                    [&] { QTest::keyClick(view, Qt::Key_Down); });
        report.time(QStringLiteral("row menu"), [&] {
            QTest::mouseClick(view->viewport(), Qt::RightButton, {},
                              cellCentre(view, rowInView(view, attempt + 3), 8));
        });
        closePopup();
        report.time(QStringLiteral("scroll by a page"), [&] { scrollPage(view, attempt); });
        report.time(QStringLiteral("mark all"), [&] { selectAll->click(); });
        report.time(QStringLiteral("mark (Enter) with all marked"),
                    [&] { QTest::keyClick(view, Qt::Key_Return); });
        report.time(QStringLiteral("undo the marks"), [&] { clearSelection->click(); });
        const int section = (attempt * 5) % kDocumentGridColumnCount;
        report.time(
            QStringLiteral("change of sort"), [&] { clickHeader(view, section); }, Kind::Sort);
        spinFor(5);
    }
    for (int attempt = 0; attempt < g_tries; ++attempt) {
        quickFilter(attempt);
        spinFor(5);
    }
    std::printf("%s: resident after %d more answers %.0f MB\n", qPrintable(name), g_tries,
                residentMb(onlyTheShownNotesList));
    probe.stop();
    probe.print();
    report.print(probe.longest());
    delete screen;
    spinFor(50);
    return report;
}

// --- The legacy screen --------------------------------------------------------------------------

std::string legacyItems(int count) {
    std::string items = "[";
    const QDate newest(2025, 1, 31);
    for (int i = 0; i < count; ++i) {
        const quint32 mix = static_cast<quint32>(i) * 2654435761u;
        const bool plain = i % 3 == 2;
        const QString date =
            i % 97 == 0 ? QString() : newest.addDays(-static_cast<int>(mix % 1500)).toString("dd/MM/yyyy");
        items += QStringLiteral(
                     R"(%1{"id":"d%2","issue_date":"%3","model":"%4","series":"%5","number":%6,)"
                     R"("company_name":"Mercado %7 Comercio","access_key":"%8","has_xml":%9,"status":"%10"})")
                     .arg(i == 0 ? "" : ",")
                     .arg(i)
                     .arg(date)
                     .arg(i % 4 == 0 ? "65" : "55")
                     .arg(i % 5 + 1)
                     .arg(1 + (mix >> 8) % 200000)
                     .arg((mix >> 12) % 311)
                     .arg(plain ? QString() : QStringLiteral("2625%1").arg(mix % 999983, 40, 10, QChar('0')))
                     .arg(plain ? "false" : "true")
                     .arg(i % 41 == 0 ? "Inutilizada" : (i % 7 == 0 ? "Cancelada" : "Autorizada"))
                     .toStdString();
    }
    return items + "]";
}

Report benchLegacy(int rows) {
    StandInServer server;
    const std::string base = "/api/ovrin-pradelso/companies/7/legacy-systems";
    server.reply("POST", base + "/auth",
                 StandInReply::json(R"({"legacy_user":{"id":41},"companies":[{"legacy_id":"301",)"
                                    R"("cnpj":"11222333000181","razao_social":"Mercado Bom Preco Ltda",)"
                                    R"("cidade":"Recife","uf":"PE"}]})"));
    server.reply("POST", base + "/documents", plainReply(R"({"items":)" + legacyItems(rows) + "}"));
    PradelsoApiClient client;
    client.setBaseUrl(server.baseUrl());
    client.setToken(QStringLiteral("bench"));
    QTemporaryDir folder;
    LocalDatabase database(folder.path());
    SecretProtector protector(folder.path() + QStringLiteral("/config/secret.key"));
    // A saved login, as the users dialog leaves it.
    const auto handle = finish(database.database());
    if (!handle) {
        std::printf("legacy: no database\n");
        return Report(QStringLiteral("legacy"));
    }
    SqlValues values{*protector.protect(QStringLiteral("s3nha"))};
    if (!finish((*handle)->execute("INSERT INTO legacy_tolvar_accounts (source_type, email, password, "
                                   "legacy_user_id, updated_at) VALUES ('tolvar', 'contab@x.com', ?, 41, "
                                   "'2025-01-01T10:00:00')",
                                   values)))
        std::printf("legacy: the login was not saved\n");
    QWidget window;
    window.resize(1920, 1080);
    auto* screen = new LegacySystemsScreen(
        client, company7(), true,
        LegacySystemsServices::withDatabase(database, &protector, [] { return QDate(2025, 2, 15); }),
        &window);
    screen->resize(window.size());
    window.show();
    waitUntil([&] { return screen->filterPanel()->companyBox()->count() == 1 && !screen->state().busy(); });
    QTableView* view = screen->grid()->view();
    LegacyNotesModel& notes = screen->state().notes();
    Report report(QStringLiteral("legacy"));
    PauseProbe probe;
    probe.start();

    const auto query = [&] {
        timeQueryStart(report, screen->filterPanel()->queryButton(), [&] { return screen->state().busy(); });
        QElapsedTimer answer;
        answer.start();
        g_step = QStringLiteral("the wait for the answer");
        if (!waitUntil([&] { return !screen->state().busy() && notes.rowCount() == rows; }))
            std::printf("  the list did not arrive\n");
        report.add(QStringLiteral("(wait: the answer shown, after the query)"), msSince(answer), Kind::Wait);
    };
    query();
    std::printf("legacy: %d rows loaded; resident %.0f MB\n", rows, residentMb(onlyTheShownLegacyList));

    for (int section = 1; section <= kLegacySortColumnCount; ++section) {
        report.time(
            QStringLiteral("first sort ascending"), [&] { clickHeader(view, section); }, Kind::Sort);
        report.time(
            QStringLiteral("first sort descending"), [&] { clickHeader(view, section); }, Kind::Sort);
        clickHeader(view, section);
        settle();
        spinFor(5);
    }
    view->setFocus();
    QPushButton* selectAll = screen->actionButton(QStringLiteral("Selecionar tudo"));
    QPushButton* clearMarks = screen->actionButton(QStringLiteral("Desfazer selecao"));
    for (int attempt = 0; attempt < g_tries; ++attempt) {
        const int row = rowInView(view, attempt);
        report.time(QStringLiteral("click on a row"), [&] {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, row, 4));
        });
        report.time(QStringLiteral("mark (Enter)"), [&] { QTest::keyClick(view, Qt::Key_Return); });
        report.time(QStringLiteral("focus change (arrow down)"),
                    [&] { QTest::keyClick(view, Qt::Key_Down); });
        report.time(QStringLiteral("quick filter (So marcadas)"), [&] {
            if (QPushButton* onlyMarked = screen->actionButton(QStringLiteral("So marcadas")))
                onlyMarked->click();
        });
        report.time(QStringLiteral("quick filter (Mostrar todas)"), [&] {
            if (QPushButton* all = screen->actionButton(QStringLiteral("Mostrar todas")))
                all->click();
        });
        report.time(QStringLiteral("row menu"), [&] {
            // The menu follows the context menu event a right click brings.
            const QPoint at = cellCentre(view, rowInView(view, attempt + 3), 4);
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &menuEvent);
        });
        closePopup();
        report.time(QStringLiteral("scroll by a page"), [&] { scrollPage(view, attempt); });
        report.time(QStringLiteral("mark all"), [&] { selectAll->click(); });
        report.time(QStringLiteral("mark (Enter) with all marked"),
                    [&] { QTest::keyClick(view, Qt::Key_Return); });
        report.time(QStringLiteral("undo the marks"), [&] { clearMarks->click(); });
        const int section = 1 + (attempt * 3) % kLegacySortColumnCount;
        report.time(
            QStringLiteral("change of sort"), [&] { clickHeader(view, section); }, Kind::Sort);
        spinFor(5);
    }
    for (int attempt = 0; attempt < std::min(g_tries, 5); ++attempt) {
        query();
        spinFor(5);
    }
    std::printf("legacy: resident after more answers %.0f MB\n", residentMb(onlyTheShownLegacyList));
    probe.stop();
    probe.print();
    report.print(probe.longest());
    delete screen;
    spinFor(50);
    return report;
}

// --- The tax review page -------------------------------------------------------------------------

std::string taxReviewReply(int count) {
    // The catalogs, rules and sessions of the stand-in's sample; the products generated.
    QFile sample(QStringLiteral(OVRIN_STAND_IN_FIXTURES "/GET/companies/_/tax-review/products.json"));
    std::optional<JsonValue> parsed;
    if (sample.open(QIODevice::ReadOnly))
        parsed = JsonValue::parse(sample.readAll());
    std::string body = R"({"ok":true,"items":[)";
    static const char* const names[] = {"Pao frances kg",    "Refrigerante cola 2l",
                                        "Arroz tipo 1 5kg",  "Detergente neutro 500ml",
                                        "Cafe torrado 500g", "Queijo mussarela kg"};
    static const char* const ncms[] = {"19059090", "22021000", "10063021",
                                       "34022000", "09012100", "04061010"};
    for (int i = 0; i < count; ++i) {
        const quint32 mix = static_cast<quint32>(i) * 2654435761u;
        const bool active = mix % 13 != 0;
        const bool alert = mix % 5 == 0;
        if (i > 0)
            body += ",";
        body +=
            QStringLiteral(
                R"({"id":%1,"sku":"SKU-%1","barcode":"789%2","name":"%3 %4","ncm_code":"%5",)"
                R"("ncm_description":"Produto","ncm_status":"%6","ncm_replacement_code":"","ncm_valid_to":"",)"
                R"("benefit_code":"","cest_code":"%7","tax_profile_id":11,"tax_profile_name":"Panificacao propria - Simples",)"
                R"("icms_code":"102","pis_cst":"49","cofins_cst":"49","cfop_inside_state":"5101",)"
                R"("cfop_outside_state":"6101","cfop_consumer_final":"5101","icms_rate":0,"pis_rate":0,)"
                R"("cofins_rate":0,"requires_benefit_code":false,"tax_reform_profile_name":"Alimentos - reducao 60%",)"
                R"("ibs_cbs_cst":"200","ibs_cbs_class_trib":"200034","ibs_uf_rate":0.1,"ibs_mun_rate":0.0,)"
                R"("cbs_rate":0.9,"is_cst":"","is_class_trib":"","is_rate":0,"icms_deson_rate":0,)"
                R"("icms_deson_reason":"","reform_status":"configured","review_checked":%8,)"
                R"("accounting_reviewed":%8,"accounting_reviewed_at":"2025-05-12 09:41:07",)"
                R"("accounting_reviewed_by":"Marina Albuquerque","is_active":%9,"alerts":[%10]})")
                .arg(i + 1)
                .arg(mix % 1000000000u, 10, 10, QChar('0'))
                .arg(names[mix % 6])
                .arg((mix >> 9) % 5000)
                .arg(ncms[(mix >> 3) % 6])
                .arg(mix % 11 == 0 ? "attention" : "valid")
                .arg(mix % 4 == 0 ? "1700100" : "")
                .arg(mix % 3 == 0 ? "true" : "false")
                .arg(active ? "true" : "false")
                .arg(alert ? R"("NCM vencido","Sem CEST")" : "")
                .toStdString();
    }
    body += "]";
    if (parsed) {
        for (const char* key :
             {"tax_profiles", "reform_profiles", "summary", "catalogs", "review_sessions"}) {
            body += std::string(",\"") + key + "\":";
            body += (*parsed)[key].toJson().toStdString();
        }
    }
    return body + "}";
}

Report benchTaxReview(int products) {
    StandInServer server;
    server.reply("GET", "/api/ovrin-pradelso/companies/7/tax-review/products",
                 plainReply(taxReviewReply(products)));
    PradelsoApiClient client;
    client.setBaseUrl(server.baseUrl());
    client.setToken(QStringLiteral("bench"));
    QWidget window;
    window.resize(1920, 1080);
    PauseProbe probe;
    auto* screen =
        new tax_review::TaxReviewScreen(client, company7(), &window, [] { return QDate(2025, 5, 20); });
    screen->resize(window.size());
    window.show();
    // The window's first paint (fonts, style sheets) is no list's; the first answer's arrival,
    // still on its way, is measured.
    settle();
    probe.start();
    tax_review::TaxReviewScreenState& state = screen->state();
    QTableView* view = screen->grid()->table();
    Report report(QStringLiteral("tax_review"));
    const auto loaded = [&] { return !state.busy() && view->model()->rowCount() == products; };
    if (!waitUntil(loaded))
        std::printf("  the products did not arrive\n");
    // The products an answer replaces are handed to the release thread as it is applied.
    std::printf("tax_review: %d products loaded; resident %.0f MB\n", products,
                residentMb([] { return true; }));
    std::printf("  (the product grid has no sortable column: slowest sort 0)\n");

    view->setFocus();
    QPushButton* selectAll = screen->bottomBar()->button(tax_review::TaxBottomBar::SelectAll);
    QPushButton* clear = screen->bottomBar()->button(tax_review::TaxBottomBar::Clear);
    for (int attempt = 0; attempt < g_tries; ++attempt) {
        const int row = rowInView(view, attempt);
        report.time(QStringLiteral("click on a row"), [&] {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, row, 1));
        });
        report.time(QStringLiteral("mark (Enter)"), [&] { QTest::keyClick(view, Qt::Key_Return); });
        report.time(QStringLiteral("focus change (arrow down)"),
                    [&] { QTest::keyClick(view, Qt::Key_Down); });
        report.time(QStringLiteral("row menu"), [&] {
            QTest::mouseClick(view->viewport(), Qt::RightButton, {},
                              cellCentre(view, rowInView(view, attempt + 3), 1));
        });
        closePopup();
        report.time(QStringLiteral("scroll by a page"), [&] { scrollPage(view, attempt); });
        report.time(QStringLiteral("mark all"), [&] { selectAll->click(); });
        report.time(QStringLiteral("mark (Enter) with all marked"),
                    [&] { QTest::keyClick(view, Qt::Key_Return); });
        report.time(QStringLiteral("undo the marks"), [&] { clear->click(); });
        spinFor(5);
    }
    for (int attempt = 0; attempt < std::min(g_tries, 5); ++attempt) {
        timeQueryStart(report, screen->filterPanel()->queryButton(), [&] { return screen->state().busy(); });
        QElapsedTimer answer;
        answer.start();
        g_step = QStringLiteral("the wait for the answer");
        waitUntil([&] { return state.busy(); }, 1000);
        if (!waitUntil(loaded))
            std::printf("  the products did not arrive\n");
        report.add(QStringLiteral("(wait: the answer shown, after the query)"), msSince(answer), Kind::Wait);
        spinFor(5);
    }
    probe.stop();
    probe.print();
    report.print(probe.longest());
    delete screen;
    spinFor(50);
    return report;
}

}  // namespace

int main(int argc, char** argv) {
    g_processClock.start();
    BenchApplication application(argc, argv);
    QString only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray flag(argv[i]);
        if (flag == "--tries")
            g_tries = std::max(1, QByteArray(argv[i + 1]).toInt());
        else if (flag == "--only")
            only = QString::fromLatin1(argv[i + 1]);
    }
    const auto wanted = [&](const char* name) { return only.isEmpty() || only == QLatin1String(name); };
    std::printf("%d tries per interaction; times from the input until the window has painted\n", g_tries);
    std::fflush(stdout);
    std::optional<Report> notes;
    if (wanted("notes") || wanted("scaling"))
        notes = benchNotes(50000, QStringLiteral("notes"));
    if (wanted("legacy"))
        benchLegacy(50000);
    if (wanted("tax_review"))
        benchTaxReview(20000);
    if (wanted("scaling") && notes) {
        const Report small = benchNotes(10000, QStringLiteral("notes at 10000 rows"));
        const QString firstSorts = QStringLiteral("first sort");
        const double large = notes->total(firstSorts);
        const double smaller = small.total(firstSorts);
        std::printf(
            "sorting by every key, both directions: %.1f ms at 50,000 rows, %.1f ms at 10,000 rows "
            "(%.1fx faster)\n",
            large, smaller, smaller > 0 ? large / smaller : 0.0);
        const QString firstSortWork = QStringLiteral("(first sort");
        const double largeWork = notes->total(firstSortWork);
        const double smallerWork = small.total(firstSortWork);
        std::printf(
            "the same before the repaint: %.1f ms at 50,000 rows, %.1f ms at 10,000 rows (%.1fx faster)\n",
            largeWork, smallerWork, smallerWork > 0 ? largeWork / smallerWork : 0.0);
    }
    return 0;
}
