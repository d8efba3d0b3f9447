/*
 * Tests the `TaxReviewPdfExport` flow without a real dialog or viewer. `FakeUi` records each call
 * the flow makes, the opener lambda records paths and returns a scripted failure, and a fixed
 * clock makes the file name predictable. Each test runs `generateTaxReviewPdf` into a temporary
 * folder. It then checks the downloads subfolder, the order of `setGenerating` calls, and the
 * saved, warning and error messages. It also checks what was handed to the opener.
 */
#include "screens/tax_review_screen/report/tax_review_pdf_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app_error_printer.h"
#include "run_task.h"
#include "tax_review_products.h"

using namespace tax_review;

namespace {

// The expected name comes from the company document and the clock. "/" in the document becomes
// "_", and the time "09:05:03.120" appears as "09-05-03-120".
const QString kFileName =
    QStringLiteral("relatorio_tributario_12.345.678_0001-90_2025-03-07T09-05-03-120.pdf");

qint64 march7Microseconds() {
    // The clock gives microseconds, so the milliseconds since epoch are multiplied by 1000. Local
    // time keeps the stamp in the file name equal to the local wall clock.
    return QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3, 120), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
}

// Records what the flow asked of its dialog.
class FakeUi : public TaxReviewPdfUi {
public:
    // Set to false to act as a dialog closed while the PDF is generated.
    bool shown = true;
    QList<bool> generating;
    // Title and message are joined so one string comparison checks both.
    QStringList saved;  // "title: message"
    QList<AppError> errors;

    bool isShown() const override { return shown; }
    void setGenerating(bool value) override { generating.append(value); }
    QCoro::Task<void> showSaved(QString message, QString title) override {
        saved.append(title + QStringLiteral(": ") + message);
        co_return;
    }
    QCoro::Task<void> showError(AppError error) override {
        errors.append(error);
        co_return;
    }
    QStringList warnings;  // "title: message"
    QCoro::Task<void> showWarning(QString message, QString title) override {
        warnings.append(title + QStringLiteral(": ") + message);
        co_return;
    }
};

class TaxReviewPdfExportTest : public ::testing::Test {
protected:
    // The opener returns `openerFailure`, and an empty optional means it opened without complaint,
    // as the first test expects.
    TaxReviewPdfExportTest()
        : exporter(
              ui,
              [this](const QString& path) {
                  opened.append(path);
                  return openerFailure;
              },
              march7Microseconds) {
        company.name = QStringLiteral("Mercado Exemplo");
        company.document = QStringLiteral("12.345.678/0001-90");
    }

    void generate() {
        // Three alerted products and an empty summary, written under the temporary folder.
        runTask(exporter.generateTaxReviewPdf(company, productsWithAlerts(3), {}, folder.path()));
    }
    QString downloads() const { return QDir(folder.path()).filePath(QStringLiteral("downloads")); }

    QTemporaryDir folder;
    FakeUi ui;
    QStringList opened;
    std::optional<QString> openerFailure;
    // `exporter` is declared after `ui`, `opened` and `openerFailure`, so they are constructed
    // before the exporter holds on to them.
    TaxReviewPdfExport exporter;
    PradelsoCompany company;
};

TEST_F(TaxReviewPdfExportTest, MakesDownloadsWritesTheTimeStampedFileAnnouncesAndThenOpensIt) {
    ASSERT_FALSE(QFileInfo::exists(downloads()));
    generate();

    // Messages and the opener get native separators, so the expected path uses them too.
    const QString path = QDir::toNativeSeparators(QDir(downloads()).filePath(kFileName));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_TRUE(file.readAll().startsWith("%PDF-"));
    // Hidden entries are included, so any leftover temporary file would fail this.
    EXPECT_EQ(QDir(downloads()).entryList(QDir::Files | QDir::Hidden), QStringList{kFileName});
    // The busy state is switched on once and off once.
    EXPECT_EQ(ui.generating, (QList<bool>{true, false}));
    EXPECT_EQ(ui.saved, QStringList{QStringLiteral("Relatorio tributario: PDF gerado em:\n") + path});
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_TRUE(ui.warnings.isEmpty());
}

// Where no program opens PDFs, the user is told so and where the file is, as for a folder.
TEST_F(TaxReviewPdfExportTest, APdfNoProgramOpensIsSaidWithWhereTheFileIs) {
    openerFailure = QStringLiteral("execv: No such file or directory");
    generate();
    const QString path = QDir::toNativeSeparators(QDir(downloads()).filePath(kFileName));
    EXPECT_EQ(opened, QStringList{path});
    // The saved message still comes first, and the warning follows it.
    EXPECT_EQ(ui.saved.size(), 1);
    EXPECT_EQ(ui.warnings,
              QStringList{QStringLiteral("Relatorio tributario: Nenhum programa deste computador "
                                         "conseguiu abrir o arquivo. Ele esta em:\n") +
                          path});
    EXPECT_TRUE(ui.errors.isEmpty());
}

// A file of the name is kept: the report goes beside it, and the messages name the new one.
TEST_F(TaxReviewPdfExportTest, AnOlderFileOfTheSameNameIsKept) {
    ASSERT_TRUE(QDir().mkpath(downloads()));
    QFile older(QDir(downloads()).filePath(kFileName));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("old bytes");
    older.close();
    generate();
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "old bytes");
    // The clash gets " (2)" before the extension rather than overwriting.
    const QString path = QDir::toNativeSeparators(
        QDir(downloads())
            .filePath(
                QStringLiteral("relatorio_tributario_12.345.678_0001-90_2025-03-07T09-05-03-120 (2).pdf")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_TRUE(file.readAll().startsWith("%PDF-"));
    EXPECT_EQ(ui.saved, QStringList{QStringLiteral("Relatorio tributario: PDF gerado em:\n") + path});
    EXPECT_EQ(opened, QStringList{path});
}

TEST_F(TaxReviewPdfExportTest, ADialogNoLongerShownGetsTheFileButNoMessageAndNothingOpens) {
    ui.shown = false;
    generate();
    EXPECT_TRUE(QFileInfo::exists(QDir(downloads()).filePath(kFileName)));
    EXPECT_TRUE(ui.saved.isEmpty());
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(TaxReviewPdfExportTest, ADownloadsThatCannotBeMadeGivesTheErrorAndNoFile) {
    // A plain file named "downloads" makes the folder impossible to create.
    QFile inTheWay(downloads());
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    generate();
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_EQ(ui.errors[0].kind, AppError::Kind::Storage);
    EXPECT_EQ(ui.errors[0].message,
              QStringLiteral("Nao foi possivel criar a pasta de downloads: ") + downloads());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("downloads")});
    EXPECT_TRUE(ui.saved.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    // The busy state is reset to false on the error path as well.
    EXPECT_EQ(ui.generating, (QList<bool>{true, false}));
}

TEST_F(TaxReviewPdfExportTest, AFolderWhereTheFileShouldGoIsLeftAndNoPartialFile) {
    const QString target = QDir(downloads()).filePath(kFileName);
    // A non-empty directory occupies the report's own name.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/keep")));
    generate();
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/keep")).isDir());
    const QString beside =
        QStringLiteral("relatorio_tributario_12.345.678_0001-90_2025-03-07T09-05-03-120 (2).pdf");
    EXPECT_EQ(QDir(downloads()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({beside, kFileName}));
    EXPECT_EQ(opened, QStringList{QDir::toNativeSeparators(QDir(downloads()).filePath(beside))});
}

TEST_F(TaxReviewPdfExportTest, ASecondRequestWhileOneRunsIsIgnored) {
    // The first run has started but is not yet awaited, so `isGenerating` reports it as busy.
    auto first = exporter.generateTaxReviewPdf(company, productsWithAlerts(200), {}, folder.path());
    EXPECT_TRUE(exporter.isGenerating());
    // This second request finishes at once, with no UI calls of its own.
    runTask(exporter.generateTaxReviewPdf(company, productsWithAlerts(1), {}, folder.path()));
    runTask(std::move(first));
    EXPECT_EQ(ui.generating, (QList<bool>{true, false}));
    EXPECT_EQ(ui.saved.size(), 1);
    EXPECT_EQ(opened.size(), 1);
}

TEST(TaxReviewPdfOpen, ABlankPathOpensNothing) {
    QStringList opened;
    const LinkOpener opener = [&opened](const QString& path) {
        opened.append(path);
        return std::optional<QString>(QStringLiteral("sem programa"));
    };
    // A path of only spaces returns nothing without calling the opener. Any other path returns the
    // opener's result.
    EXPECT_EQ(openTaxReviewPdf(QStringLiteral("  "), opener), std::nullopt);
    EXPECT_EQ(openTaxReviewPdf(QStringLiteral("/tmp/a b.pdf"), opener), QStringLiteral("sem programa"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("/tmp/a b.pdf")});
}

}  // namespace
