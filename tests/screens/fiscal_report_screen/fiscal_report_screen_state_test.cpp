// The fiscal report page's state without widgets: the filter and its saved form, the company
// change, the history and the viewer files, over a real SQLite file in a temporary folder and
// a settable clock.
#include "screens/fiscal_report_screen/fiscal_report_screen_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fiscal_report/fiscal_report_preview_rows.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "report_test_support.h"

using FiscalReport::SavedFiscalReport;

namespace {

// Builds a company with the given id, and an empty name becomes "Loja <id>", so company(7) is
// named "Loja 7". Every company built here carries the same fixed document text, so tests tell
// companies apart only by id and name.
PradelsoCompany company(qint64 id, QString name = {}) {
    PradelsoCompany c;
    c.id = id;
    c.name = name.isEmpty() ? QStringLiteral("Loja %1").arg(id) : name;
    c.document = QStringLiteral("12.345.678/0001-90");
    return c;
}

// Records each UI call instead of showing anything. Messages go into string lists and dialog
// inputs are kept for checks. Each picker returns the answer the test set beforehand, and an empty
// optional acts as a cancelled dialog.
class FakeUi : public FiscalReportScreenUi {
public:
    // One recorded viewer opening: the window title and the path of the PDF copy it was given.
    struct Viewer {
        QString title;
        QString pdfPath;
    };

    // Kept as "title: message" so one string comparison checks both, as
    // HistoryWithoutRowsShowsTheMessage does.
    QCoro::Task<void> showInfo(QString message, QString title) override {
        infos.append(title + QStringLiteral(": ") + message);
        co_return;
    }
    // Only the message text of the error is kept, so tests can count errors but not inspect their
    // other fields.
    QCoro::Task<void> showError(AppError error) override {
        errors.append(error.message);
        co_return;
    }
    // Remembers the month the dialog opens at and the years offered, then returns monthAnswer;
    // leaving it unset plays a cancelled dialog.
    QCoro::Task<std::optional<PeriodMonth>> pickMonth(PeriodMonth initial, QList<int> years) override {
        monthAsked = initial;
        offeredYears = years;
        co_return monthAnswer;
    }
    // Stores the opening day, the first allowed day and the last allowed day in that order, so
    // index 0 is where the calendar opens and indexes 1 and 2 are its bounds.
    QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last) override {
        dateAsked = {initial, first, last};
        co_return dateAnswer;
    }
    // Returns choice as an index into the offered list; unset means nothing was picked.
    QCoro::Task<std::optional<int>> chooseReport(QList<SavedFiscalReport> reports) override {
        offered = reports;
        co_return choice;
    }
    QCoro::Task<void> showPdfViewer(QString title, QString pdfPath) override {
        viewers.append({title, pdfPath});
        co_return;
    }
    QCoro::Task<void> showWarning(QString message, QString title) override {
        warnings.append(title + QStringLiteral(": ") + message);
        co_return;
    }
    // Each call is appended as its own list, so separate calls stay distinguishable.
    QCoro::Task<void> showXmlIssues(QList<XmlAnalysisIssue> issues) override {
        shownIssues.append(issues);
        co_return;
    }

    QStringList infos;
    QStringList errors;
    std::optional<PeriodMonth> monthAnswer;
    std::optional<PeriodMonth> monthAsked;
    QList<int> offeredYears;
    std::optional<QDate> dateAnswer;
    // These stay null dates until pickDate is called.
    std::array<QDate, 3> dateAsked{};
    std::optional<int> choice;
    QList<SavedFiscalReport> offered;
    QList<Viewer> viewers;
    QStringList warnings;
    QList<QList<XmlAnalysisIssue>> shownIssues;
};

// Each test gets a fresh temporary folder and database. Declaration order matters here because
// database is built from folder.path(), so folder must be constructed first.
class FiscalReportStateTest : public ::testing::Test {
protected:
    // The clock lambda reads now on every call, so a test can move the time after the state
    // exists. Awaiting loadSavedFilters before returning means the first checks already see any
    // stored filter.
    std::unique_ptr<FiscalReportScreenState> makeState(PradelsoCompany c = company(7)) {
        auto state =
            std::make_unique<FiscalReportScreenState>(client, std::move(c), ui,
                                                      FiscalReportServices::withDatabase(
                                                          database, [this] { return now; }, folder.path()));
        runTask(state->loadSavedFilters());
        return state;
    }
    // The result is nested. The outer layer must hold a value, which is checked; the inner one is
    // empty when nothing was stored. Either empty case returns an empty string.
    QString storedFilter() {
        auto value = runTask(database.settingValue(QStringLiteral("fiscal_report_last_filter")));
        EXPECT_TRUE(value.has_value());
        return value && value->has_value() ? **value : QString();
    }
    // The setters return no task to await, so the test polls until the stored JSON equals the
    // expected text rather than reading it once.
    void waitForStored(const QString& expected) {
        waitUntil([&] { return storedFilter() == expected; });
    }

    // The host uses the reserved .invalid domain, which never resolves, so no test reaches a
    // server.
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    LocalDatabase database{folder.path()};
    // The clock is fixed at 31 March 2025, the last day of a 31-day month, so month lengths and
    // inclusive day counts show up in the expected dates.
    QDateTime now{QDate(2025, 3, 31), QTime(14, 5)};
    FakeUi ui;
};

TEST_F(FiscalReportStateTest, FirstStartShowsThisMonthAndTheRestingFilter) {
    auto state = makeState();
    EXPECT_EQ(state->period(), PeriodChoice::CurrentMonth);
    EXPECT_EQ(state->dateFrom(), QDate(2025, 3, 1));
    EXPECT_EQ(state->dateTo(), QDate(2025, 3, 31));
    EXPECT_EQ(state->model(), "");
    EXPECT_EQ(state->environment(), "production");
    EXPECT_EQ(state->direction(), DirectionFilter::Both);
    EXPECT_EQ(state->searchText(), "");
    EXPECT_EQ(state->status(), "Pronto para gerar o relatorio fiscal.");
    EXPECT_FALSE(state->report().has_value());
    EXPECT_TRUE(state->canGenerate());
    EXPECT_EQ(state->filtersLabel(),
              "Periodo: 01/03/2025 a 31/03/2025 | Modelo: Todos | Ambiente: Producao | Movimento: Debito e "
              "credito");
}

// The JSON keys must appear in exactly this order, and the search is saved trimmed, so " abc "
// becomes "abc". The previous month of 31 March 2025 runs from 1 to 28 February.
TEST_F(FiscalReportStateTest, TheFilterIsStoredInItsKeyOrderAndANewPageRestoresIt) {
    auto state = makeState();
    state->setSearchText(QStringLiteral(" abc "));
    state->setModel(QStringLiteral("65"));
    state->setEnvironment(QStringLiteral("homologation"));
    state->setDirection(DirectionFilter::Entries);
    state->changePeriod(PeriodChoice::PreviousMonth);
    const QString expected = QStringLiteral(
        R"({"period":"previous_month","date_from":"2025-02-01","date_to":"2025-02-28","model":"65",)"
        R"("environment":"homologation","direction":"entries","search":"abc"})");
    waitForStored(expected);
    EXPECT_EQ(storedFilter(), expected);

    // Company 9 differs from company 7, which saved the filter, yet every value comes back. The
    // saved filter is a single setting shared by all companies.
    auto again = makeState(company(9));
    EXPECT_EQ(again->period(), PeriodChoice::PreviousMonth);
    EXPECT_EQ(again->dateFrom(), QDate(2025, 2, 1));
    EXPECT_EQ(again->dateTo(), QDate(2025, 2, 28));
    EXPECT_EQ(again->model(), "65");
    EXPECT_EQ(again->environment(), "homologation");
    EXPECT_EQ(again->direction(), DirectionFilter::Entries);
    EXPECT_EQ(again->searchText(), "abc");
}

// Each stored field is judged on its own. "last_7" and model "57" are rejected and keep their
// defaults, while direction "entries" is accepted. Here date_to comes before date_from, and the
// expected result lifts the end to 10 February, the start.
TEST_F(FiscalReportStateTest, SavedValuesOutsideTheirSetsAreIgnoredOneByOne) {
    ASSERT_TRUE(runTask(database.setSetting(
        QStringLiteral("fiscal_report_last_filter"),
        QStringLiteral(R"({"period":"last_7","model":"57","environment":"production","direction":"entries",)"
                       R"("date_from":"2025-02-10","date_to":"2025-02-01"})"))));
    auto state = makeState();
    EXPECT_EQ(state->period(), PeriodChoice::CurrentMonth);
    EXPECT_EQ(state->model(), "");
    EXPECT_EQ(state->environment(), "production");
    EXPECT_EQ(state->direction(), DirectionFilter::Entries);
    EXPECT_EQ(state->dateFrom(), QDate(2025, 2, 10));
    EXPECT_EQ(state->dateTo(), QDate(2025, 2, 10));
}

// Four kinds of broken input all leave the current-month defaults: empty text, non-JSON text, a
// JSON array, and an object with a wrongly formatted date and a numeric one. The text streamed
// after each check names the stored value that failed.
TEST_F(FiscalReportStateTest, BrokenSavedFiltersLeaveTheFilterAsItWas) {
    for (const QString& stored : {QStringLiteral(""), QStringLiteral("nao json"), QStringLiteral("[1,2]"),
                                  QStringLiteral(R"({"date_from":"31/12/2024","date_to":7})")}) {
        ASSERT_TRUE(runTask(database.setSetting(QStringLiteral("fiscal_report_last_filter"), stored)));
        auto state = makeState();
        EXPECT_EQ(state->period(), PeriodChoice::CurrentMonth) << stored.toStdString();
        EXPECT_EQ(state->dateFrom(), QDate(2025, 3, 1)) << stored.toStdString();
        EXPECT_EQ(state->dateTo(), QDate(2025, 3, 31)) << stored.toStdString();
    }
}

TEST_F(FiscalReportStateTest, PeriodsGiveTheirDatesAndTheLabelFollows) {
    auto state = makeState();
    state->setModel(QStringLiteral("65"));
    EXPECT_EQ(state->filtersLabel(),
              "Periodo: 01/03/2025 a 31/03/2025 | Modelo: NFC-e | Ambiente: Producao | Movimento: Debito e "
              "credito");

    state->changePeriod(PeriodChoice::Last30);
    EXPECT_EQ(state->dateFrom(), QDate(2025, 3, 2));
    EXPECT_EQ(state->dateTo(), QDate(2025, 3, 31));
    state->changePeriod(PeriodChoice::Today);
    EXPECT_EQ(state->dateFrom(), QDate(2025, 3, 31));
    state->changePeriod(PeriodChoice::All);
    EXPECT_EQ(state->dateFrom(), QDate(2025, 3, 31));  // kept
    state->setEnvironment(QString());
    state->setSearchText(QStringLiteral("  cliente  "));
    EXPECT_EQ(state->filtersLabel(),
              "Periodo: todo periodo | Modelo: NFC-e | Ambiente: Todos | Movimento: Debito e credito | "
              "Busca: cliente");

    // Moving the clock to mid-January checks that the previous month crosses into the prior year:
    // 1 to 31 December 2024.
    now = QDateTime(QDate(2025, 1, 15), QTime(9, 0));
    state->changePeriod(PeriodChoice::PreviousMonth);
    EXPECT_EQ(state->dateFrom(), QDate(2024, 12, 1));
    EXPECT_EQ(state->dateTo(), QDate(2024, 12, 31));
}

// pickMonth opens at the clock's month and offers years newest first, from 2026 down to 2020.
// February 2024 ends on the 29th because 2024 is a leap year. The saved filter is read straight
// after the task ends, with no polling, so this path completes the save before returning.
TEST_F(FiscalReportStateTest, MonthAndDatePickersSetTheirPeriodAndWaitForTheSave) {
    auto state = makeState();
    ui.monthAnswer = PeriodMonth{2024, 2};
    runTask(state->pickMonth());
    EXPECT_EQ(ui.monthAsked, (PeriodMonth{2025, 3}));
    EXPECT_EQ(ui.offeredYears.first(), 2026);
    EXPECT_EQ(ui.offeredYears.last(), 2020);
    EXPECT_EQ(state->period(), PeriodChoice::Month);
    EXPECT_EQ(state->dateFrom(), QDate(2024, 2, 1));
    EXPECT_EQ(state->dateTo(), QDate(2024, 2, 29));
    EXPECT_TRUE(storedFilter().contains(R"("date_to":"2024-02-29")"));

    // A final date before the initial one moves the initial one, and the other way round.
    ui.dateAnswer = QDate(2024, 1, 20);
    // The new end, 20 January, falls before the start of 1 February, so the start is pulled to 20
    // January and the period becomes Custom.
    runTask(state->pickDate(PeriodEnd::To));
    EXPECT_EQ(state->period(), PeriodChoice::Custom);
    EXPECT_EQ(state->dateFrom(), QDate(2024, 1, 20));
    EXPECT_EQ(state->dateTo(), QDate(2024, 1, 20));
    ui.dateAnswer = QDate(2024, 5, 2);
    runTask(state->pickDate(PeriodEnd::From));
    EXPECT_EQ(state->dateFrom(), QDate(2024, 5, 2));
    EXPECT_EQ(state->dateTo(), QDate(2024, 5, 2));
    EXPECT_TRUE(storedFilter().contains(R"("period":"custom","date_from":"2024-05-02")"));

    // Cancelled dialogs change nothing.
    ui.dateAnswer.reset();
    ui.monthAnswer.reset();
    // Both pickers return empty answers here, so neither the dates nor the Custom period may
    // change.
    runTask(state->pickDate(PeriodEnd::From));
    runTask(state->pickMonth());
    EXPECT_EQ(state->dateFrom(), QDate(2024, 5, 2));
    EXPECT_EQ(state->period(), PeriodChoice::Custom);
}

// The calendar here accepts only 2020-01-01 to 2027-12-31. The stored 2019 start and 2031 end are
// each clamped to the nearest bound for the opening day, while the stored dates themselves are
// left alone.
TEST_F(FiscalReportStateTest, AStoredDateOutsideTheCalendarOpensItAtTheNearestDay) {
    ASSERT_TRUE(
        runTask(database.setSetting(QStringLiteral("fiscal_report_last_filter"),
                                    QStringLiteral(R"({"date_from":"2019-05-01","date_to":"2031-01-01"})"))));
    auto state = makeState();
    runTask(state->pickDate(PeriodEnd::From));
    EXPECT_EQ(ui.dateAsked[0], QDate(2020, 1, 1));
    EXPECT_EQ(ui.dateAsked[1], QDate(2020, 1, 1));
    EXPECT_EQ(ui.dateAsked[2], QDate(2027, 12, 31));
    runTask(state->pickDate(PeriodEnd::To));
    EXPECT_EQ(ui.dateAsked[0], QDate(2027, 12, 31));
}

// A company with the same id but a new name keeps the report, the last PDF and the period. A
// different id clears the report and the PDF and resets the status. The PDF is set again after the
// period change so that the company switch can be seen dropping it.
TEST_F(FiscalReportStateTest, AnotherCompanyClearsTheReportAndTheSameOneKeepsIt) {
    auto state = makeState();
    state->setReport(sampleReport());
    state->setLastPdf(GeneratedFiscalPdf{QStringLiteral("/x/r.pdf"), QByteArray("%PDF")});
    state->changePeriod(PeriodChoice::All);
    EXPECT_FALSE(state->lastPdf().has_value());  // a filter change drops the last PDF
    EXPECT_TRUE(state->report().has_value());    // but keeps the report
    state->setLastPdf(GeneratedFiscalPdf{QStringLiteral("/x/r.pdf"), QByteArray("%PDF")});

    PradelsoCompany renamed = company(7, QStringLiteral("Outro nome"));
    state->setCompany(renamed);
    EXPECT_TRUE(state->report().has_value());
    EXPECT_TRUE(state->lastPdf().has_value());
    EXPECT_EQ(state->period(), PeriodChoice::All);

    state->setCompany(company(8));
    EXPECT_FALSE(state->report().has_value());
    EXPECT_FALSE(state->lastPdf().has_value());
    EXPECT_EQ(state->status(), "Pronto para gerar o relatorio fiscal.");
    // The period went back to the current month, and the saved filter is read again; that
    // read can be answered at once when the database's thread was quicker than this one.
    EXPECT_TRUE(state->period() == PeriodChoice::CurrentMonth || state->period() == PeriodChoice::All);
    // The reloaded filter holds All because changePeriod saved it earlier, so the test waits until
    // that value is restored.
    waitUntil([&] { return state->period() == PeriodChoice::All; });
    EXPECT_EQ(state->period(), PeriodChoice::All);
}

// The only stored row belongs to company 99, but the state uses company 7. The history is
// therefore filtered by company id, the info message appears, and the chooser is never opened, so
// offered stays empty.
TEST_F(FiscalReportStateTest, HistoryWithoutRowsShowsTheMessage) {
    SeedRow other;
    other.companyId = 99;
    seedHistoryRow(database, other);
    auto state = makeState();
    runTask(state->showReportHistory());
    EXPECT_EQ(
        ui.infos,
        QStringList{"Historico de relatorios: Ainda nao existe relatorio fiscal salvo para esta empresa."});
    EXPECT_TRUE(ui.offered.isEmpty());
}

// The 101 rows are one hour apart, so the list runs newest first and stops at 100: r100 is first
// and r0 is left out. choice 1 picks the second-newest, r99. Its stored bytes are written into
// visualizadores under its file name.
TEST_F(FiscalReportStateTest, HistoryListsTheHundredNewestAndOpensTheChosenPdf) {
    for (int i = 0; i < 101; ++i) {
        SeedRow row;
        row.createdAt =
            QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(i * 3600).toString(Qt::ISODateWithMs);
        row.filename = QStringLiteral("r%1.pdf").arg(i);
        row.pdf = QByteArray("%PDF-") + QByteArray::number(i);
        seedHistoryRow(database, row);
    }
    // The & and angle brackets in the name check that the viewer title keeps them exactly as
    // given.
    auto state = makeState(company(7, QStringLiteral("A & <B>")));
    ui.choice = 1;
    runTask(state->showReportHistory());
    ASSERT_EQ(ui.offered.size(), 100);
    EXPECT_EQ(ui.offered.first().filename, "r100.pdf");
    EXPECT_EQ(ui.offered.last().filename, "r1.pdf");
    EXPECT_TRUE(ui.offered.first().pdf.isEmpty());  // the list leaves the PDFs out
    ASSERT_EQ(ui.viewers.size(), 1);
    EXPECT_EQ(ui.viewers[0].title, "Relatorio fiscal - A & <B>");
    QFile copy(ui.viewers[0].pdfPath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("%PDF-99"));
    EXPECT_EQ(ui.viewers[0].pdfPath, QDir(folder.path()).absoluteFilePath("visualizadores/r99.pdf"));
}

// Only the copy the viewer shows is written, under a safe name: a folder at the name a framing
// page once took stops nothing.
TEST_F(FiscalReportStateTest, OpeningWritesOnlyTheSafeCopy) {
    auto state = makeState(company(7, QStringLiteral("A & <B>")));
    SeedRow row;
    // The ':' and '\' in the stored name each become '_', which gives "a_b_c.pdf".
    row.filename = QStringLiteral("a:b\\c.pdf");
    // The explicit length of 16 keeps the NUL and the byte after it, so the copy must match byte
    // for byte, including both.
    row.pdf = QByteArray("%PDF-1.7 bytes\x00\x01", 16);
    seedHistoryRow(database, row);
    const QDir viewer(QDir(folder.path()).absoluteFilePath("visualizadores"));
    // A directory already sits at the name visualizador_relatorio.html. Opening must still
    // succeed, and the listing must show the PDF copy as the only file, hidden files included.
    ASSERT_TRUE(QDir().mkpath(viewer.absoluteFilePath("visualizador_relatorio.html")));
    ui.choice = 0;
    runTask(state->showReportHistory());
    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join(' ').toStdString();
    QFile copy(viewer.absoluteFilePath("a_b_c.pdf"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), row.pdf);
    EXPECT_EQ(viewer.entryList(QDir::Files | QDir::Hidden), QStringList{"a_b_c.pdf"});
    ASSERT_EQ(ui.viewers.size(), 1);
    EXPECT_EQ(ui.viewers[0].title, "Relatorio fiscal - A & <B>");
    EXPECT_EQ(ui.viewers[0].pdfPath, viewer.absoluteFilePath("a_b_c.pdf"));
}

// Because the viewer folder cannot be created, one error is expected and no viewer may open, so
// the failure is reported rather than silently ignored.
TEST_F(FiscalReportStateTest, AFailedViewerPreparationIsShown) {
    auto state = makeState();
    // A file where the viewer folder should be.
    QFile blocker(QDir(folder.path()).absoluteFilePath("visualizadores"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    state->setLastPdf(GeneratedFiscalPdf{QStringLiteral("/x/relatorio.pdf"), QByteArray("%PDF")});
    runTask(state->openLastGeneratedPdf());
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.viewers.isEmpty());
}

// The run's own row is checked in fiscal_report_run_test; here the stored warnings and how
// they read back.
TEST_F(FiscalReportStateTest, HistoryKeepsEveryWarningAndListsThemWithoutTheSystemOne) {
    auto state = makeState(company(7, QStringLiteral("Loja Sete")));
    FiscalReport::FiscalReportData data = sampleReport();
    data.warnings = {QStringLiteral("aviso 1"), QStringLiteral("Pacote de XMLs de saidas incompleto")};
    auto handle = runTask(database.database());
    ASSERT_TRUE(handle.has_value());
    FiscalReport::ReportHistoryEntry entry{company(7, QStringLiteral("Loja Sete")),
                                           PeriodChoice::CurrentMonth, QDate(2025, 3, 1), QDate(2025, 3, 31),
                                           QStringLiteral("rel.pdf")};
    // Saves through the same history function the page uses; the row is then checked through raw
    // SQL, independent of the state's own reading.
    ASSERT_TRUE(runTask(FiscalReport::saveReportHistory(*handle, data, entry, QByteArray("%PDF"))));

    // length(pdf) returns the stored byte count, so the four bytes of "%PDF" give 4. The document
    // count of 3 comes from sampleReport.
    auto rows = runTask((*handle)->query(QStringLiteral(
        "SELECT document_count, warning_count, warning_details, length(pdf) AS size, created_at "
        "FROM fiscal_reports")));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1);
    const SqlRow& row = rows->at(0);
    EXPECT_EQ(row.value("document_count").toLongLong(), 3);
    // Both warnings are counted and stored in order as a JSON array, the XML package one included.
    EXPECT_EQ(row.value("warning_count").toLongLong(), 2);
    EXPECT_EQ(row.value("warning_details").toString(),
              R"(["aviso 1","Pacote de XMLs de saidas incompleto"])");
    EXPECT_EQ(row.value("size").toLongLong(), 4);
    EXPECT_FALSE(row.value("created_at").toString().isEmpty());

    // When the list is read back, the warning starting with "Pacote de XMLs" is dropped from both
    // the list and the count, so the 2 stored warnings show as 1.
    runTask(state->showReportHistory());
    ASSERT_EQ(ui.offered.size(), 1);
    EXPECT_EQ(ui.offered[0].warnings, QStringList{"aviso 1"});
    EXPECT_EQ(ui.offered[0].warningCount, 1);
}

// Opening with no last PDF shows no viewer. Afterwards, the copy takes only the file name from the
// last PDF's path and is written under visualizadores. Its content comes from the bytes held with
// it, since /x/downloads is not read.
TEST_F(FiscalReportStateTest, AbrirPdfShowsTheLastGeneratedPdf) {
    auto state = makeState(company(7, QStringLiteral("Loja Sete")));
    runTask(state->openLastGeneratedPdf());  // none yet: nothing happens
    EXPECT_TRUE(ui.viewers.isEmpty());
    state->setLastPdf(
        GeneratedFiscalPdf{QStringLiteral("/x/downloads/relatorio_fiscal_1.pdf"), QByteArray("%PDF-9")});
    runTask(state->openLastGeneratedPdf());
    ASSERT_EQ(ui.viewers.size(), 1);
    EXPECT_EQ(ui.viewers[0].title, "Relatorio fiscal - Loja Sete");
    EXPECT_EQ(ui.viewers[0].pdfPath,
              QDir(folder.path()).absoluteFilePath("visualizadores/relatorio_fiscal_1.pdf"));
    QFile copy(ui.viewers[0].pdfPath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("%PDF-9"));
}

// Even with numbering cleared there are still three sections, and the middle one keeps its 11
// headers with no rows. Money shows as "R$ 100,00", and previewColumnMaxWidth returns a fixed
// pixel cap for each header name.
TEST(FiscalReportPreviewRows, SectionsTheirColumnsAndAnEmptyNumbering) {
    FiscalReport::FiscalReportData data = sampleReport();
    data.numbering.clear();
    const QList<FiscalReport::PreviewSection> sections = FiscalReport::previewSections(data);
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].headers.size(), 12);
    EXPECT_EQ(sections[1].headers.size(), 11);
    EXPECT_TRUE(sections[1].rows.isEmpty());
    EXPECT_EQ(sections[2].headers.size(), 15);
    ASSERT_EQ(sections[2].rows.size(), 2);
    EXPECT_EQ(sections[2].rows[0][0], "Cred.");
    EXPECT_EQ(sections[2].rows[0][1], "1102");
    EXPECT_EQ(sections[0].rows[0][2], "R$ 100,00");
    EXPECT_EQ(FiscalReport::previewColumnMaxWidth("Regra ICMS"), 320);
    EXPECT_EQ(FiscalReport::previewColumnMaxWidth("Tipo"), 240);
    EXPECT_EQ(FiscalReport::previewColumnMaxWidth("Chave"), 560);
    EXPECT_EQ(FiscalReport::previewColumnMaxWidth("Produto"), 360);
    EXPECT_EQ(FiscalReport::previewColumnMaxWidth("Docs"), 220);
}

// One stored-row case: warning_details as text or NULL, the stored warning_count, and the warnings
// and count fromRow should give back.
struct RowCase {
    const char* name;
    std::optional<QString> details;
    qint64 storedCount;
    QStringList warnings;
    qint64 count;
};

// When the JSON array has entries, the count follows the filtered list. Entries are trimmed, empty
// ones are dropped, and those starting with "pacote de xmls" in any letter case are removed, so
// "system only" gives 0. An empty array, NULL or a JSON object keeps the stored count. Non-JSON
// text becomes a single warning.
TEST(SavedFiscalReportTest, WarningsAndCountsFromStoredRows) {
    const RowCase cases[] = {
        {"older row", QStringLiteral("[]"), 3, {}, 3},
        {"missing", std::nullopt, 2, {}, 2},
        {"plain text", QStringLiteral("texto solto"), 0, {"texto solto"}, 1},
        {"system only", QStringLiteral(R"(["PACOTE DE XMLS de saidas","pacote de xmls x"])"), 5, {}, 0},
        {"trimmed", QStringLiteral(R"(["  a ", "", "b"])"), 9, {"a", "b"}, 2},
        {"object", QStringLiteral(R"({"a":1})"), 4, {}, 4},
    };
    for (const RowCase& c : cases) {
        SqlRow row;
        row.columns = {"warning_details", "warning_count"};
        // A missing details value is passed as a null QVariant, which matches a NULL column.
        row.values = {c.details ? QVariant(*c.details) : QVariant(), QVariant(c.storedCount)};
        const SavedFiscalReport report = SavedFiscalReport::fromRow(row);
        EXPECT_EQ(report.warnings, c.warnings) << c.name;
        EXPECT_EQ(report.warningCount, c.count) << c.name;
        // The row has no filename column, so the default name is expected in every case.
        EXPECT_EQ(report.filename, "relatorio_fiscal.pdf") << c.name;
    }
}

// asInt truncates 7.9 to 7, trims spaces around text and gives 0 for text it cannot parse.
// asDouble accepts a comma as the decimal point. bytesFromRow turns a list of numbers into those
// bytes but returns an empty array for text.
TEST(SavedFiscalReportTest, ConvertersAndTheCreationLabel) {
    using namespace FiscalReport::detail;
    EXPECT_EQ(asInt(QVariant(qint64(7))), 7);
    EXPECT_EQ(asInt(QVariant(7.9)), 7);
    EXPECT_EQ(asInt(QVariant(QStringLiteral(" 12 "))), 12);
    EXPECT_EQ(asInt(QVariant(QStringLiteral("x"))), 0);
    EXPECT_DOUBLE_EQ(asDouble(QVariant(QStringLiteral("12,5"))), 12.5);
    EXPECT_DOUBLE_EQ(asDouble(QVariant(qint64(3))), 3.0);
    EXPECT_DOUBLE_EQ(asDouble(QVariant(QStringLiteral("abc"))), 0.0);
    EXPECT_EQ(bytesFromRow(QVariant(QVariantList{37, 80, 68, 70})), QByteArray("%PDF"));
    EXPECT_EQ(bytesFromRow(QVariant(QStringLiteral("texto"))), QByteArray());

    SavedFiscalReport report;
    report.createdAt = QStringLiteral("2025-03-07T14:05:09.120");
    // An ISO timestamp is shown as day/month/year hours:minutes, so the seconds and milliseconds
    // are dropped; text that cannot be parsed is returned as it is.
    EXPECT_EQ(report.createdAtLabel(), "07/03/2025 14:05");
    report.createdAt = QStringLiteral("ontem a tarde");
    EXPECT_EQ(report.createdAtLabel(), "ontem a tarde");
}

}  // namespace
