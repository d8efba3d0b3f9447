/*
 * Tests `TaxReviewReportDialog` in two groups. `TaxReviewReportDialogTest` builds the dialog from
 * products and a summary and reads its company label, pills, blocks and alert lines.
 * `TaxReviewReportPdfTest` points `OVRIN_PRADELSO_DATA_DIR` at a temporary folder, opens a dialog
 * with a recording opener and a fixed clock, and clicks the generate button. It covers a normal
 * run, closing or deleting the dialog mid-run, and a downloads folder that cannot be made.
 */
#include "screens/tax_review_screen/report/tax_review_report_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "tax_review_products.h"

using namespace tax_review;

namespace {

const QString kFileName =
    QStringLiteral("relatorio_tributario_12.345.678_0001-90_2025-03-07T09-05-03-120.pdf");

qint64 march7Microseconds() {
    // Microseconds in local time, so the name matches `kFileName`.
    return QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3, 120), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
}

QStringList textsOf(const QList<QLabel*>& labels) {
    QStringList texts;
    for (const QLabel* label : labels)
        texts << label->text();
    return texts;
}

PradelsoCompany sampleCompany() {
    PradelsoCompany company;
    company.id = 3;
    company.name = QStringLiteral("Mercado Exemplo Ltda");
    company.document = QStringLiteral("12.345.678/0001-90");
    return company;
}

TEST(TaxReviewReportDialogTest, ShowsTheCompanyPillsBlocksAndAlertLines) {
    QList<TaxReviewProduct> products;
    // Sixteen profiles with one product each, while the fifty alerted products below all keep
    // "Bebidas ST".
    for (int profile = 1; profile <= 16; ++profile) {
        TaxReviewProduct product = cleanProduct(profile);
        product.taxProfileName = QStringLiteral("Perfil %1").arg(profile);
        products.append(product);
    }
    products.append(productsWithAlerts(50, 100));
    TaxReviewSummary summary;
    summary.insert("ncm_atencao", 50);
    TaxReviewReportDialog dialog(sampleCompany(), products, summary);

    EXPECT_EQ(dialog.windowTitle(), "Relatorio de conferencia tributaria");
    EXPECT_EQ(dialog.companyLabel()->text(), "Mercado Exemplo Ltda");
    EXPECT_EQ(dialog.companyLabel()->font().pointSizeF(), 18.0) << "large type: 18 points";
    EXPECT_TRUE(dialog.companyLabel()->font().bold());
    // "Produtos" counts all 66 products, which is 16 plus 50. "Alertas" is 0 and "NCM atencao" is
    // 50 as given in the summary, although the products carry alerts.
    EXPECT_EQ(textsOf(dialog.pills()), (QStringList{"Produtos: 66", "Alertas: 0", "NCM atencao: 50",
                                                    "Sem Reforma: 0", "Beneficio pendente: 0"}));
    ASSERT_EQ(dialog.blocks().size(), 3);
    EXPECT_EQ(dialog.blocks()[1].title->text(), "Perfis tributarios");
    // The profile block stops at 15 rows of its 17 profiles.
    ASSERT_EQ(dialog.blocks()[1].rows.size(), 15);
    EXPECT_EQ(dialog.blocks()[1].rows[0].first->text(), "Bebidas ST");
    // "Bebidas ST" leads with 50 products, ahead of the single-product profiles.
    EXPECT_EQ(dialog.blocks()[1].rows[0].second->text(), "50");
    EXPECT_EQ(dialog.blocks()[1].rows[1].first->text(), "Perfil 1");

    const QStringList alerts = textsOf(dialog.alertLines());
    // Only 40 of the 50 alerted products get a line.
    ASSERT_EQ(alerts.size(), 40);
    // Each line reads name, NCM code, then the product's alerts, separated by " | ".
    EXPECT_EQ(alerts.front(), "Produto 100 | NCM 22021000 | NCM vencido | Revisar CEST");
    // The trailing " |" keeps "Produto 100" from matching; the clean products 1 to 16 get no line.
    EXPECT_TRUE(alerts.filter(QStringLiteral("Produto 1 |")).isEmpty());

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog.okButton());
}

TEST(TaxReviewReportDialogTest, WithoutAlertsNoLineIsListed) {
    TaxReviewReportDialog dialog(sampleCompany(), cleanProducts(12), {});
    EXPECT_TRUE(dialog.alertLines().isEmpty());
    EXPECT_EQ(dialog.pills().front()->text(), "Produtos: 12");
}

class TaxReviewReportPdfTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.isValid());
        // Set before the dialog is built, so the downloads folder lands in the temporary folder.
        qputenv("OVRIN_PRADELSO_DATA_DIR", data.path().toUtf8());
        dialog = new TaxReviewReportDialog(
            sampleCompany(), productsWithAlerts(5), {}, nullptr,
            [this](const QString& path) {
                opened.append(path);
                return std::optional<QString>();
            },
            march7Microseconds);
        // Without this, `reject` could delete the dialog, and the tests must decide when it dies.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    }
    void TearDown() override {
        // `QPointer` is null if a test already deleted the dialog, and deleting null does nothing.
        delete dialog.data();
        qunsetenv("OVRIN_PRADELSO_DATA_DIR");
    }

    QString downloads() const { return QDir(data.path()).filePath(QStringLiteral("downloads")); }
    QString reportPath() const { return QDir::toNativeSeparators(QDir(downloads()).filePath(kFileName)); }

    QTemporaryDir data;
    QPointer<TaxReviewReportDialog> dialog;
    QStringList opened;
};

TEST_F(TaxReviewReportPdfTest, GeneratesIntoANewDownloadsFolderAnnouncesThePathAndOpensItAfterOk) {
    ASSERT_FALSE(QFileInfo::exists(downloads()));
    QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
    // The button stays disabled while a PDF is being generated.
    EXPECT_FALSE(dialog->generateButton()->isEnabled());

    const SeenMessage message = answerMessage("OK");
    EXPECT_EQ(message.kind, AppMessageKind::Success);
    EXPECT_EQ(message.title, "Relatorio tributario");
    EXPECT_EQ(message.message, "PDF gerado em:\n" + reportPath());
    EXPECT_TRUE(QFileInfo(reportPath()).isFile());
    // The file is opened only after the success message is answered.
    EXPECT_TRUE(waitUntil([this] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{reportPath()});
    EXPECT_TRUE(dialog->generateButton()->isEnabled());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(TaxReviewReportPdfTest, ClosedBeforeTheFileIsWrittenTheFileStillComesButNothingElse) {
    QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
    // Rejected right after the click, before the file is written.
    dialog->reject();
    ASSERT_TRUE(waitUntil([this] { return QFileInfo(reportPath()).isFile(); }));
    // The 200 ms pause gives any late message box or opener call time to appear before the checks.
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(TaxReviewReportPdfTest, DestroyedBeforeTheFileIsWrittenTheFileStillComes) {
    QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
    // Deleting clears the `QPointer`, so `TearDown` does not delete the dialog twice.
    delete dialog.data();
    ASSERT_TRUE(waitUntil([this] { return QFileInfo(reportPath()).isFile(); }));
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(TaxReviewReportPdfTest, ADownloadsThatCannotBeWrittenShowsTheErrorAndMakesNoFile) {
    // A file named "downloads" blocks the folder from being created.
    QFile inTheWay(downloads());
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
    const SeenMessage error = answerMessage("OK");
    EXPECT_EQ(error.title, "Atencao");
    EXPECT_EQ(error.message, "Nao foi possivel criar a pasta de downloads: " + downloads());
    // Only the blocking file exists, and no report was written.
    EXPECT_EQ(QDir(data.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"downloads"});
    EXPECT_TRUE(opened.isEmpty());
    // The button is enabled again after the error.
    EXPECT_TRUE(dialog->generateButton()->isEnabled());
}

}  // namespace
