// The legacy report on screen: the preview's sections, the summary strip, and the page that
// swaps them for the grid, on the offscreen platform.
#include "screens/legacy_systems_screen/report/legacy_report_preview.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "platform/secret_protection.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/legacy_systems_screen/legacy_filter_panel.h"
#include "screens/legacy_systems_screen/legacy_notes_grid.h"
#include "screens/legacy_systems_screen/legacy_systems_screen.h"
#include "stand_in_server.h"
#include "widgets/material_icons.h"

using namespace std::chrono_literals;
using namespace LegacyReport;

namespace {

// The issues have only a model and a message, so their label, date and key are empty. The two
// numbering groups carry gaps of 2 and 3, which sum to 5. With no pdfPath the open button stays
// disabled.
std::shared_ptr<LegacyFiscalReportData> reportWith(int issues, QString pdfPath = {}) {
    auto report = std::make_shared<LegacyFiscalReportData>();
    report->filtersLabel =
        QStringLiteral("Empresa do sistema antigo: 301 | Periodo: Todo periodo | Tipo: NF-e e NFC-e");
    report->pdfPath = pdfPath;
    for (int i = 0; i < issues; ++i) {
        XmlAnalysisIssue issue;
        issue.model = QStringLiteral("NF-e");
        issue.errorMessage = QStringLiteral("Falha %1").arg(i);
        report->issues.append(issue);
    }
    LegacyNumberingGroup a, b;
    a.model = QStringLiteral("NF-e");
    a.gapTotal = 2;
    b.model = QStringLiteral("NFC-e");
    b.gapTotal = 3;
    report->numberingGroups = {a, b};
    report->totals.documentCount = 4;
    return report;
}

// Collects the section titles in display order.
QStringList titles(const LegacyFiscalReportPreview& preview) {
    QStringList list;
    for (const LegacyPreviewSection* section : preview.sections())
        list << section->titleLabel()->text();
    return list;
}

}  // namespace

TEST(LegacyReportPreview, ListsEveryDiagnosticAndTheFiveTables) {
    int shown = 0, opened = 0;
    LegacyFiscalReportPreview preview(
        reportWith(200, "/tmp/r.pdf"), false, [&] { ++shown; }, [&] { ++opened; });
    EXPECT_EQ(titles(preview), (QStringList{"XMLs nao analisados e avisos de leitura", "Debito e credito",
                                            "Numeracao fiscal", "Resumo por ambiente, modelo, serie e estado",
                                            "CFOP/CST", "Produtos por CFOP/CST"}));
    QTableView* diagnostics = preview.sections()[0]->table();
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_EQ(diagnostics->model()->rowCount(), 200);
    // Empty texts (label, date, key) show "-".
    EXPECT_EQ(diagnostics->model()->index(0, 2).data().toString(), "-");
    EXPECT_EQ(diagnostics->model()->index(0, 4).data().toString(), "-");
    // No rows: the box with its text instead of a table.
    EXPECT_EQ(preview.sections()[1]->table(), nullptr);
    EXPECT_EQ(preview.sections()[1]->emptyLabel()->text(), "Sem dados para este agrupamento.");
    // One numbering row per group: NF-e and NFC-e.
    EXPECT_EQ(preview.sections()[2]->table()->model()->rowCount(), 2);

    EXPECT_TRUE(preview.openPdfButton()->isEnabled());
    preview.notesButton()->click();
    preview.openPdfButton()->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(opened, 1);
}

TEST(LegacyReportPreview, HeaderBarStartsWithTheRedPdfIcon) {
    ASSERT_TRUE(MaterialIcons::ensureLoaded());
    // Checks both the normal and the compact layout.
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "normal");
        const LegacyFiscalReportPreview preview(reportWith(0), compact, {}, {});
        for (const QLabel* label : preview.findChildren<QLabel*>())
            EXPECT_NE(label->text(), "PDF") << "a word where the icon goes";
        const QLabel* icon = preview.pdfIcon();
        ASSERT_NE(icon, nullptr);
        const QImage image = icon->pixmap().toImage();
        ASSERT_FALSE(image.isNull());
        int red = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // A pixel counts as brand red if it is nearly opaque, its red is above 150 and its
                // green and blue are each below 60.
                if (pixel.alpha() > 200 && pixel.red() > 150 && pixel.green() < 60 && pixel.blue() < 60)
                    ++red;
            }
        }
        // More than an eighth of the icon must be red: a 32 x 32 pixmap, for example, needs more
        // than 128 such pixels.
        EXPECT_GT(red, image.width() * image.height() / 8) << "the glyph is drawn in the brand red";
    }
}

TEST(LegacyReportPreview, WithoutDiagnosticsOrFileTheSectionAndButtonAreAbsent) {
    LegacyFiscalReportPreview preview(reportWith(0), true, {}, {});
    EXPECT_EQ(titles(preview).first(), "Debito e credito");
    // Without diagnostics only the five tables remain, and the debit/credit section comes first.
    EXPECT_EQ(preview.sections().size(), 5);
    EXPECT_FALSE(preview.openPdfButton()->isEnabled());
}

TEST(LegacyReportPreview, SummaryStripAddsTheGapsOfEveryGroup) {
    LegacyReportSummaryStrip strip(*reportWith(0), false);
    ASSERT_EQ(strip.chips().size(), 7);
    // The document count comes from totals.documentCount.
    EXPECT_EQ(strip.chips()[0], (std::pair<QString, QString>{"4", "Documentos"}));
    // The totals are unset, so the products chip shows zero money.
    EXPECT_EQ(strip.chips()[2], (std::pair<QString, QString>{"R$ 0,00", "Produtos"}));
    // The gaps chip adds up every numbering group: 2 + 3 = 5.
    EXPECT_EQ(strip.chips()[6], (std::pair<QString, QString>{"5", "Quebras"}));
    // 38 high where the chips fit; narrower, its scroll bar comes under them.
    strip.resize(1800, 10);
    strip.show();
    // spinFor lets the layout and show events run before the size hint is read.
    spinFor(20ms);
    EXPECT_EQ(strip.sizeHint().height(), 38);
    strip.resize(300, 38);
    spinFor(20ms);
    EXPECT_GT(strip.sizeHint().height(), 38);
    auto none = reportWith(0);
    none->numberingGroups.clear();
    // With no numbering groups the gaps chip reads "0".
    EXPECT_EQ(LegacyReportSummaryStrip(*none, true).chips()[6].first, "0");
}

namespace {

class LegacyReportScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
        server.reply("POST", "/api/ovrin-pradelso/companies/7/legacy-systems/auth",
                     StandInReply::json(R"({"ok":true,"companies":[{"legacy_id":301,"name":"Mercado"}]})"));
        // Two NF-e documents numbered 3 and 7, both without XML, leave 4, 5 and 6 missing: three
        // gaps, the "3" on the summary chip.
        server.reply(
            "POST", "/api/ovrin-pradelso/companies/7/legacy-systems/documents",
            StandInReply::json(
                R"({"ok":true,"items":[{"id":"n1","model":"NF-e","series":"1","number":3,"has_xml":false},)"
                R"({"id":"n2","model":"NF-e","series":"1","number":7,"has_xml":false}]})"));
        auto db = runTask(database.database());
        ASSERT_TRUE(db);
        SqlValues values{QStringLiteral("contab@x.com"), QStringLiteral("s3nha"), 41,
                         QStringLiteral("2025-01-01")};
        // Inserts a stored legacy account row for the screen to read from the local database.
        ASSERT_TRUE(
            runTask((*db)->execute("INSERT INTO legacy_tolvar_accounts (source_type, email, password, "
                                   "legacy_user_id, updated_at) VALUES ('tolvar', ?, ?, ?, ?)",
                                   values)));
        window.resize(1450, 820);
    }
    // Resets the screen first and then spins events, so queued work and deferred deletions run
    // while the server and database are still alive.
    void TearDown() override {
        screen.reset();
        spinFor(20ms);
    }

    StandInServer server;
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir folder;
    LocalDatabase database{folder.path() + "/dados"};
    SecretProtector protector{folder.path() + "/config/secret.key"};
    QWidget window;
    std::unique_ptr<LegacySystemsScreen> screen;
    QStringList links;
};

}  // namespace

TEST_F(LegacyReportScreenTest, ReportReplacesTheGridUntilNotasAndOpensItsFile) {
    LegacySystemsServices services =
        LegacySystemsServices::withDatabase(database, &protector, [] { return QDate(2025, 2, 10); });
    services.downloadBasePath = folder.path() + "/dados/downloads";
    // Records each link instead of opening it.
    services.openLink = [this](const QString& link) -> std::optional<QString> {
        links << link;
        return std::nullopt;
    };
    PradelsoCompany company;
    company.id = 7;
    screen = std::make_unique<LegacySystemsScreen>(client, company, true, services, &window);
    window.show();
    // Waits until the companies have loaded and the screen is no longer busy before checking the
    // report button.
    ASSERT_TRUE(waitUntil([&] { return !screen->state().companies().isEmpty() && !screen->state().busy(); }));
    QPushButton* report = screen->filterPanel()->reportButton();
    ASSERT_TRUE(report->isEnabled());
    EXPECT_TRUE(screen->actionButton("Relatorio")->isEnabled());
    report->click();
    ASSERT_TRUE(waitUntil([&] { return screen->reportPreview() != nullptr; }));

    EXPECT_TRUE(screen->grid()->isHidden());
    EXPECT_TRUE(screen->reportPreview()->isVisible());
    ASSERT_NE(screen->reportSummary(), nullptr);
    EXPECT_EQ(screen->reportSummary()->chips()[6], (std::pair<QString, QString>{"3", "Quebras"}));
    EXPECT_TRUE(
        screen->reportPreview()->filtersLabel()->toolTip().startsWith("Empresa do sistema antigo: 301"));

    screen->reportPreview()->openPdfButton()->click();
    ASSERT_EQ(links.size(), 1);
    // The link is the fully encoded file URL of the PDF saved under downloadBasePath, with the
    // name built from the legacy id 301 and the period.
    EXPECT_EQ(links[0], QUrl::fromLocalFile(folder.path() +
                                            "/dados/downloads/relatorio_legado_301_2025-02-01_2025-02-28.pdf")
                            .toString(QUrl::FullyEncoded));

    // The Notas button removes the preview and the summary strip and shows the grid again. The
    // spin lets the removal finish before TearDown.
    screen->reportPreview()->notesButton()->click();
    EXPECT_EQ(screen->reportPreview(), nullptr);
    EXPECT_FALSE(screen->grid()->isHidden());
    EXPECT_EQ(screen->reportSummary(), nullptr);
    spinFor(20ms);
}
