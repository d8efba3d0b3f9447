// The fiscal report page as the user sees it, on the offscreen platform: the first look, the
// filter panel, the history dialog, the viewer over a fake web view and the preview.
#include "screens/fiscal_report_screen/fiscal_report_screen.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "../../widgets/pdf_viewer/fake_pdf_view.h"
#include "platform/plugins/plugin_registry.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "report_test_support.h"
#include "screens/fiscal_report_screen/report_history_dialog.h"
#include "stand_in_server.h"
#include "widgets/app_message_dialog/app_message_dialog.h"
#include "widgets/pdf_viewer/pdf_viewer_dialog.h"
#include "widgets/period_selection/period_dialogs.h"
#include "widgets/report_preview/fiscal_report_preview.h"
#include "widgets/tool_tips/plain_tool_tip.h"

using namespace std::chrono_literals;

namespace {

// Builds a company record. An empty name becomes "Loja <id>", so company(7) is "Loja 7". One test
// relies on company(7) with a new name still counting as the same company.
PradelsoCompany company(qint64 id, QString name = {}) {
    PradelsoCompany c;
    c.id = id;
    c.name = name.isEmpty() ? QStringLiteral("Loja %1").arg(id) : name;
    return c;
}

// Polls until the active modal widget casts to T. The assignment inside the lambda keeps the cast
// result. If waitUntil gives up, the last cast was null, so callers check the result with
// ASSERT_NE.
template <typename T>
T* waitForModal() {
    T* found = nullptr;
    waitUntil([&] { return (found = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; });
    return found;
}

// findText uses an exact, case-sensitive match by default. ASSERT_GE returns early when the text
// is missing. setCurrentIndex alone sends only currentIndexChanged, so activated is also emitted,
// as a user's pick would.
void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Each test gets a new temporary folder, a local database inside it, a fixed clock and an API
// client. The client's host uses the reserved .invalid domain, so it cannot resolve.
class FiscalReportScreenTest : public ::testing::Test {
protected:
    // Modal dialogs are deleted one at a time, since each deletion changes which modal is active.
    // The screen goes before the plugin registry is reset, so a fake PDF view factory does not
    // reach the next test. The final spin lets queued events run out.
    void TearDown() override {
        while (QWidget* modal = QApplication::activeModalWidget())
            delete modal;
        screen.reset();
        PlatformPlugins::reset();
        spinFor(20ms);
    }
    // The clock lambda reads the fixture's now each time it is called. The folder path is where
    // the viewer writes its PDF copies, under "visualizadores". The 50 ms spin gives startup
    // loads, such as the stored filter, time to land.
    void open(PradelsoCompany c = company(7)) {
        screen = std::make_unique<FiscalReportScreen>(client, std::move(c),
                                                      FiscalReportServices::withDatabase(
                                                          database, [this] { return now; }, folder.path()));
        screen->resize(1500, 900);
        screen->show();
        spinFor(50ms);
    }
    // Reads each summary tile's tool tip, in tile order. The tests compare these strings, not the
    // label text.
    QStringList tileValues() const {
        QStringList values;
        for (QLabel* label : screen->summaryValues())
            values << label->toolTip();
        return values;
    }

    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    // Declared after folder, so the folder exists before the database opens inside it.
    LocalDatabase database{folder.path()};
    // A fixed 31/03/2025 14:05 makes the derived dates exact. "Mes atual" runs from 01/03 to
    // 31/03, and "Ultimos 30 dias" starts 02/03, because 31 - 29 = 2 when both ends count.
    QDateTime now{QDate(2025, 3, 31), QTime(14, 5)};
    std::unique_ptr<FiscalReportScreen> screen;
};

TEST_F(FiscalReportScreenTest, FirstStartShowsTheRestingPage) {
    open();
    EXPECT_EQ(screen->periodBox()->currentText(), "Mes atual");
    EXPECT_EQ(screen->dateFromButton()->text(), "Inicial\n01/03/2025");
    EXPECT_EQ(screen->dateToButton()->text(), "Final\n31/03/2025");
    EXPECT_EQ(screen->modelBox()->currentText(), "Todos");
    EXPECT_EQ(screen->environmentBox()->currentText(), "Producao");
    EXPECT_EQ(screen->directionBox()->currentText(), "Debito e credito");
    EXPECT_EQ(screen->searchField()->text(), "");
    EXPECT_EQ(screen->statusText(), "Pronto para gerar o relatorio fiscal.");
    EXPECT_TRUE(screen->emptyState()->isVisible());
    EXPECT_EQ(screen->emptyState()->text(), "Gere o PDF para montar a leitura fiscal do filtro.");
    // Eleven tiles: two counts followed by nine money values.
    EXPECT_EQ(tileValues(), (QStringList{"0", "0", "R$ 0,00", "R$ 0,00", "R$ 0,00", "R$ 0,00", "R$ 0,00",
                                         "R$ 0,00", "R$ 0,00", "R$ 0,00", "R$ 0,00"}));
    EXPECT_EQ(screen->summaryCaptions().last()->text(), "Reforma");
    EXPECT_TRUE(screen->generateButton()->isEnabled());
    EXPECT_FALSE(screen->openPdfButton()->isEnabled());
    EXPECT_TRUE(screen->historyButton()->isEnabled());
    EXPECT_FALSE(screen->progressBar()->isVisible());
}

// "Periodo", "Gerar relatorio" and "Abrir PDF" sat on the panel's frame line: the filters keep
// the inner margin of the other pages' filter panels, at the widest window and at the smallest.
TEST_F(FiscalReportScreenTest, TheFiltersStandInsideTheirPanelsFrame) {
    // Each visible direct child of the panel must lie within its contents rect shrunk by 10 px on
    // every side. This is checked at widths 1500 and 1000.
    open();
    for (const int width : {1500, 1000}) {
        SCOPED_TRACE(width);
        screen->resize(width, 680);
        spinFor(30ms);
        auto* panel = screen->findChild<QFrame*>(QStringLiteral("fiscalReportFilterPanel"));
        ASSERT_NE(panel, nullptr);
        const QRect inside = panel->contentsRect().marginsRemoved(QMargins(10, 10, 10, 10));
        int shown = 0;
        for (QWidget* filter : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!filter->isVisible())
                continue;
            ++shown;
            EXPECT_TRUE(inside.contains(filter->geometry()))
                << filter->metaObject()->className() << " at " << filter->x() << "," << filter->y();
        }
        // Requiring at least ten visible filters keeps the check from passing on an empty or
        // hidden panel.
        EXPECT_GE(shown, 10);
    }
}

TEST_F(FiscalReportScreenTest, DateButtonsShowACalendarBesideTheirDate) {
    open();
    for (QToolButton* button : {screen->dateFromButton(), screen->dateToButton()}) {
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        ASSERT_FALSE(button->icon().isNull());
        // The icon is drawn: some of its pixels are not transparent.
        const QImage icon = button->icon().pixmap(button->iconSize()).toImage();
        // The scan stops at the first pixel with non-zero alpha.
        bool ink = false;
        for (int y = 0; y < icon.height() && !ink; ++y) {
            for (int x = 0; x < icon.width() && !ink; ++x)
                ink = qAlpha(icon.pixel(x, y)) > 0;
        }
        EXPECT_TRUE(ink);
    }
}

TEST_F(FiscalReportScreenTest, GenerateShowsATurningRingWhileARunGoes) {
    StandInServer server;
    client.setBaseUrl(server.baseUrl());
    client.setToken(QStringLiteral("T"));
    StandInReply slow = StandInReply::json(R"({"items":[]})");
    slow.delay = 700ms;
    server.reply("GET", "/api/ovrin-pradelso/companies/7/nfe/documents", slow);
    open();
    QPushButton* generate = screen->generateButton();
    // Renders the button icon at 18x18 in the given mode. During the run the button is disabled,
    // so the Disabled mode is the one drawn.
    const auto look = [generate](QIcon::Mode mode) {
        return generate->icon().pixmap(QSize(18, 18), mode).toImage();
    };
    const QImage resting = look(QIcon::Normal);

    generate->click();
    // Past the saving of the filter: the run has started and the page was told.
    ASSERT_TRUE(waitUntil([&] {
        return screen->state().status() == QStringLiteral("Buscando notas autorizadas do periodo...");
    }));
    EXPECT_FALSE(generate->isEnabled());
    const QImage first = look(QIcon::Disabled);
    spinFor(200ms);
    const QImage later = look(QIcon::Disabled);
    EXPECT_NE(first, resting);
    EXPECT_NE(first, later) << "the ring turns";

    // The run with no notes ends in a message dialog. Its first button closes it, and only then
    // does the page stop being busy.
    auto* message = waitForModal<AppMessageDialog>();
    ASSERT_NE(message, nullptr);
    message->buttons().first()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->state().busy(); }));
    EXPECT_TRUE(generate->isEnabled());
    EXPECT_EQ(look(QIcon::Normal), resting);
    // Once the run is over, the icon no longer changes over time.
    const QImage still = look(QIcon::Normal);
    spinFor(200ms);
    EXPECT_EQ(look(QIcon::Normal), still);
}

TEST_F(FiscalReportScreenTest, TheWholePeriodDisablesTheDateButtons) {
    open();
    choose(screen->periodBox(), "Todo periodo");
    EXPECT_FALSE(screen->dateFromButton()->isEnabled());
    EXPECT_FALSE(screen->dateToButton()->isEnabled());
    EXPECT_EQ(screen->dateFromButton()->text(), "Inicial\nSem filtro");
    EXPECT_EQ(screen->dateToButton()->text(), "Final\nSem filtro");
    EXPECT_TRUE(screen->state().filtersLabel().startsWith("Periodo: todo periodo |"));
    choose(screen->periodBox(), "Ultimos 30 dias");
    EXPECT_TRUE(screen->dateFromButton()->isEnabled());
    EXPECT_EQ(screen->dateFromButton()->text(), "Inicial\n02/03/2025");
}

// 2024 is a leap year, so February 2024 ends on the 29th.
TEST_F(FiscalReportScreenTest, TheMonthDialogSetsTheChosenMonth) {
    open();
    screen->monthButton()->click();
    auto* dialog = waitForModal<MonthPickerDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Selecionar mes");
    choose(dialog->monthBox(), "Fevereiro");
    choose(dialog->yearBox(), "2024");
    dialog->okButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->periodBox()->currentText() == "Mes selecionado"; }));
    EXPECT_EQ(screen->dateFromButton()->text(), "Inicial\n01/02/2024");
    EXPECT_EQ(screen->dateToButton()->text(), "Final\n29/02/2024");
}

// Every filter change is saved as JSON under one setting. The model is stored as its code (NFC-e
// as "65") and the search text is trimmed. The previous month, counted from 31/03/2025, is 01/02
// to 28/02.
TEST_F(FiscalReportScreenTest, TypedFiltersComeBackOnANewPage) {
    open();
    choose(screen->periodBox(), "Mes anterior");
    choose(screen->modelBox(), "NFC-e");
    choose(screen->environmentBox(), "Homologacao");
    QTest::keyClicks(screen->searchField(), " abc ");
    choose(screen->directionBox(), "Entradas/credito");
    const QString expected = QStringLiteral(
        R"({"period":"previous_month","date_from":"2025-02-01","date_to":"2025-02-28","model":"65",)"
        R"("environment":"homologation","direction":"entries","search":"abc"})");
    // runTask yields an optional read result that holds an optional value. A failed read or a
    // missing setting both give an empty string.
    auto stored = [&] {
        auto value = runTask(database.settingValue(QStringLiteral("fiscal_report_last_filter")));
        return value && value->has_value() ? **value : QString();
    };
    // The save is asynchronous, so the test polls for it.
    ASSERT_TRUE(waitUntil([&] { return stored() == expected; })) << stored().toStdString();

    // The new page is for company 9, yet the filter still comes back. The setting key holds no
    // company id.
    screen.reset();
    open(company(9));
    ASSERT_TRUE(waitUntil([&] { return screen->periodBox()->currentText() == "Mes anterior"; }));
    EXPECT_EQ(screen->modelBox()->currentText(), "NFC-e");
    EXPECT_EQ(screen->environmentBox()->currentText(), "Homologacao");
    EXPECT_EQ(screen->directionBox()->currentText(), "Entradas/credito");
    EXPECT_EQ(screen->searchField()->text(), "abc");
    EXPECT_EQ(screen->dateToButton()->text(), "Final\n28/02/2025");
}

TEST_F(FiscalReportScreenTest, ASeededReportFillsThePreviewAndTheStrip) {
    open();
    screen->state().setReport(sampleReport());
    FiscalReportPreview* preview = screen->preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->notesLabel()->text(), "3 nota(s)");
    ASSERT_EQ(preview->sectionTitles().size(), 3);
    EXPECT_EQ(preview->sectionTitles()[0]->text(), "Debito e credito");
    EXPECT_EQ(preview->sectionTitles()[1]->text(), "Numeracao fiscal");
    EXPECT_EQ(preview->sectionTitles()[2]->text(), "CFOP/CST");
    // tables()[1] is the numbering table. Its headers leave out "Cobertos", even though the group
    // has a covered count.
    QAbstractItemModel* numbering = preview->tables()[1]->model();
    QStringList headers;
    for (int c = 0; c < numbering->columnCount(); ++c)
        headers << numbering->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_FALSE(headers.contains("Cobertos"));
    EXPECT_EQ(headers.first(), "Modelo");
    EXPECT_EQ(numbering->data(numbering->index(0, 0)).toString(), "NFC-e");
    EXPECT_EQ(numbering->data(numbering->index(0, 5)).toString(), "1");

    QTableView* directions = preview->tables()[0];
    // One credit note and two debit notes give two direction rows, with credit first.
    EXPECT_EQ(directions->model()->rowCount(), 2);
    EXPECT_EQ(directions->model()->data(directions->model()->index(0, 0)).toString(), "Credito/entradas");
    // The long rule label is cut at its column's width.
    QTableView* items = preview->tables()[2];
    // Column 14 holds the 400-character rule label.
    EXPECT_LE(items->columnWidth(14), 320);
    EXPECT_EQ(items->textElideMode(), Qt::ElideRight);

    const QStringList tiles = tileValues();
    // 3 notes of 2 items each give 6 items. Products are 3 x 100 = R$ 300,00 and invoices are 3 x
    // 110 = R$ 330,00.
    EXPECT_EQ(tiles[0], "3");
    EXPECT_EQ(tiles[1], "6");
    EXPECT_EQ(tiles[2], "R$ 300,00");
    EXPECT_EQ(tiles[3], "R$ 330,00");

    // A later report replaces the preview.
    FiscalReport::FiscalReportData second = sampleReport();
    // Dropping the last note leaves two.
    second.notes.pop_back();
    screen->state().setReport(second);
    ASSERT_NE(screen->preview(), nullptr);
    EXPECT_EQ(screen->preview()->notesLabel()->text(), "2 nota(s)");

    // Another company: back to the resting look; the same company keeps it.
    screen->state().setLastPdf(GeneratedFiscalPdf{QStringLiteral("/x/a.pdf"), QByteArray("%PDF")});
    EXPECT_TRUE(screen->openPdfButton()->isEnabled());
    // Same id 7 with a new name keeps the PDF and the preview. Id 8 clears both, along with the
    // tiles and the status.
    screen->setCompany(company(7, QStringLiteral("Novo nome")));
    EXPECT_TRUE(screen->openPdfButton()->isEnabled());
    EXPECT_NE(screen->preview(), nullptr);
    screen->setCompany(company(8));
    EXPECT_FALSE(screen->openPdfButton()->isEnabled());
    EXPECT_TRUE(screen->emptyState()->isVisible());
    EXPECT_EQ(tileValues()[2], "R$ 0,00");
    EXPECT_EQ(screen->statusText(), "Pronto para gerar o relatorio fiscal.");
}

TEST_F(FiscalReportScreenTest, EmptyHistoryShowsTheInfoMessage) {
    open();
    screen->historyButton()->click();
    auto* message = waitForModal<AppMessageDialog>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->titleLabel()->text(), "Historico de relatorios");
    EXPECT_EQ(message->messageLabel()->text(), "Ainda nao existe relatorio fiscal salvo para esta empresa.");
}

// 101 rows are seeded one minute apart from 01/01/2025. Row 99 gets unparsable warning text and a
// created_at that is not a date. Row 100 has an empty JSON list but a warning count of 3.
TEST_F(FiscalReportScreenTest, HistoryDialogShowsTilesDetailsAndWarnings) {
    for (int i = 0; i < 101; ++i) {
        SeedRow row;
        row.createdAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(i * 60).toString(Qt::ISODateWithMs);
        if (i == 100) {
            row.warningDetails = QStringLiteral("[]");
            row.warningCount = 3;
        } else if (i == 99) {
            row.warningDetails = QStringLiteral("texto solto");
            row.createdAt = QStringLiteral("sem data");  // sorts before the others
        }
        seedHistoryRow(database, row);
    }
    open();
    screen->historyButton()->click();
    auto* dialog = waitForModal<ReportHistoryDialog>();
    ASSERT_NE(dialog, nullptr);
    // Only 100 of the 101 seeded rows are listed.
    EXPECT_EQ(dialog->countChip()->text(), "100 salvo(s)");
    EXPECT_EQ(dialog->list()->model()->rowCount(), 100);
    EXPECT_EQ(dialog->selectedIndex(), 0);
    // Newest first: the unparsable time stamp sorts first and is shown as stored.
    EXPECT_EQ(dialog->detailsCreatedAt()->text(), "sem data");
    EXPECT_FALSE(dialog->warningsList()->isHidden());
    // Warning text that is not a JSON list is shown as a single numbered warning.
    EXPECT_EQ(dialog->warningsList()->item(0)->text(), "1. texto solto");

    // Index 1 is row 100. Its count of 3 with no stored details brings up the note about older
    // history.
    QTest::keyClick(dialog, Qt::Key_Down);
    EXPECT_EQ(dialog->selectedIndex(), 1);
    EXPECT_EQ(dialog->detailsWarningCount()->text(), "3");
    EXPECT_FALSE(dialog->warningsNote()->isHidden());
    EXPECT_EQ(
        dialog->warningsNote()->text(),
        "Este historico foi salvo antes do detalhamento dos avisos. Gere o relatorio novamente para gravar a "
        "lista completa.");
    // Up at the top stays at index 0 and does not wrap.
    QTest::keyClick(dialog, Qt::Key_Up);
    QTest::keyClick(dialog, Qt::Key_Up);
    EXPECT_EQ(dialog->selectedIndex(), 0);
    dialog->cancelButton()->click();
    spinFor(20ms);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The money chips use Brazilian formatting. The "Avisos" chip is added only when the warning count
// is above zero.
TEST(ReportHistoryTileTest, ChipsShowAvisosOnlyWithWarnings) {
    FiscalReport::SavedFiscalReport report;
    report.documentCount = 3;
    report.itemCount = 9;
    report.totalAmount = 1234.5;
    EXPECT_EQ(ReportHistoryTileDelegate::chips(report),
              (QStringList{"Docs: 3", "Itens: 9", "Total: R$ 1.234,50", "Cred. ICMS: R$ 0,00",
                           "Deb. ICMS: R$ 0,00"}));
    report.warningCount = 3;
    EXPECT_EQ(ReportHistoryTileDelegate::chips(report).last(), "Avisos: 3");
}

// The tile's date is whole at every text size the application uses, bold faces included.
TEST(ReportHistoryTileTest, TheDateIsNeverCut) {
    FiscalReport::SavedFiscalReport report;
    report.createdAt = QStringLiteral("2026-12-16T22:48:00.000");
    // The label is 16 characters, and shownTime must return it unshortened at each tested pixel
    // size.
    ASSERT_EQ(report.createdAtLabel().size(), 16);
    for (const int pixels : {12, 14, 16, 18, 22}) {
        QFont font = QApplication::font();
        font.setPixelSize(pixels);
        EXPECT_EQ(ReportHistoryTileDelegate::shownTime(report, font), report.createdAtLabel()) << pixels;
    }
}

// A fake view factory records which files it is asked to open. The filename's ':' and '\' each
// become '_', giving "a_b_c.pdf".
TEST_F(FiscalReportScreenTest, AbrirShowsTheReportInTheViewer) {
    auto factory = std::make_shared<FakePdfViewFactory>();
    PlatformPlugins::setPdfViewFactory(factory);
    SeedRow row;
    row.filename = QStringLiteral("a:b\\c.pdf");
    seedHistoryRow(database, row);
    open(company(7, QStringLiteral("A & <B>")));
    screen->historyButton()->click();
    auto* history = waitForModal<ReportHistoryDialog>();
    ASSERT_NE(history, nullptr);
    history->openButton()->click();
    auto* viewer = waitForModal<PdfViewerDialog>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(waitUntil([&] { return factory->last != nullptr; }));
    const QDir folderDir(QDir(folder.path()).absoluteFilePath("visualizadores"));
    EXPECT_EQ(factory->last->opened, QStringList{folderDir.absoluteFilePath("a_b_c.pdf")});
    // The viewer folder holds only that copy, hidden files included, and the copy's bytes equal
    // the seeded PDF.
    EXPECT_EQ(folderDir.entryList(QDir::Files | QDir::Hidden), QStringList{"a_b_c.pdf"});
    EXPECT_FALSE(viewer->isLoading());
    // The company name holds '&', '<' and '>'. The header's tool tip is compared through
    // plainToolTip, so these characters show as typed.
    EXPECT_EQ(viewer->headerTitle()->toolTip(), plainToolTip("Relatorio fiscal - A & <B>"));
    EXPECT_TRUE(viewer->errorText().isEmpty());
    QFile copy(folderDir.absoluteFilePath("a_b_c.pdf"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), row.pdf);
    viewer->okButton()->click();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
}

// TearDown reset the plugins, so no view factory is set here. The viewer then shows an error that
// gives the saved copy's full path and a technical detail.
TEST_F(FiscalReportScreenTest, WithoutThePluginTheViewerNamesThePdfPath) {
    seedHistoryRow(database, SeedRow{});
    open();
    screen->historyButton()->click();
    auto* history = waitForModal<ReportHistoryDialog>();
    ASSERT_NE(history, nullptr);
    history->openButton()->click();
    auto* viewer = waitForModal<PdfViewerDialog>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !viewer->isLoading(); }));
    const QString path = QDir(folder.path()).absoluteFilePath("visualizadores/relatorio.pdf");
    EXPECT_TRUE(viewer->errorText().startsWith("Nao foi possivel abrir o visualizador interno."));
    EXPECT_TRUE(viewer->errorText().contains("\n\nArquivo PDF salvo em:\n" + path + "\n\nDetalhe tecnico: "));
}

}  // namespace
