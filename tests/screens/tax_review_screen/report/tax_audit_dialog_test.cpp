#include "screens/tax_review_screen/report/tax_audit_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/tax_review_screen/report/tax_audit_model.h"
#include "stand_in_server.h"

using namespace tax_review;

namespace {

const std::string kAudit = "/api/ovrin-pradelso/companies/3/tax-review/audit";

class TaxAuditDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.serveFixtures(OVRIN_TEST_FIXTURES);
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
    }

    QList<TaxReviewAuditEntry> fetched() {
        // Runs the fetch coroutine to completion.
        auto entries = runTask(client.taxReviewAudit(3, std::nullopt));
        EXPECT_TRUE(entries.has_value());
        // A failed fetch is recorded as a test failure, and the dialog is still built from an
        // empty list.
        return entries.value_or(QList<TaxReviewAuditEntry>());
    }

    StandInServer server;
    // This base URL is replaced in `SetUp` before any request is made.
    PradelsoApiClient client{"https://default.invalid"};
};

TEST_F(TaxAuditDialogTest, ListsTheSampleTrailWithTitlesAndTwoLineSubtitles) {
    TaxAuditDialog dialog(fetched());
    EXPECT_EQ(dialog.windowTitle(), "Auditoria tributaria (3)");
    ASSERT_NE(dialog.listView(), nullptr);
    EXPECT_EQ(dialog.emptyLabel(), nullptr);
    const QAbstractItemModel* model = dialog.listView()->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, 0).data().toString(), "Refrigerante cola garrafa PET 2 L");
    EXPECT_EQ(model->index(0, 0).data(TaxAuditModel::SubtitleRole).toString(),
              "2025-05-12 10:02:31 | Marina Albuquerque | Ajuste de CFOP para mercadoria com ST\n"
              "cfop_inside_state, cfop_outside_state, icms_code");
    const QString third = model->index(2, 0).data(TaxAuditModel::SubtitleRole).toString();
    // No reason: no dangling separator.
    EXPECT_EQ(third, "2025-05-10 08:13:55 | Joao Batista Ferreira\n");
    EXPECT_EQ(TaxAuditDelegate::subtitleLines(third, dialog.fontMetrics(), 600),
              (QStringList{"2025-05-10 08:13:55 | Joao Batista Ferreira", ""}));
    // Each of the two detail lines is readable text, not a sliver (the theme sizes fonts in pixels).
    QStyleOptionViewItem option;
    option.font = dialog.listView()->font();
    // The height is asked for at a 600 px width, with the list's own font.
    option.rect = QRect(0, 0, 600, 0);
    const int rowHeight = dialog.listView()->itemDelegate()->sizeHint(option, model->index(0, 0)).height();
    QFont title = option.font;
    title.setWeight(QFont::DemiBold);
    // The row height minus the demi-bold title, halved, is the space each of the two detail lines
    // gets. For example, a 60 px row with a 20 px title leaves 20 px per line, which passes the 13
    // px floor.
    EXPECT_GE((rowHeight - QFontMetrics(title).height()) / 2, 13) << rowHeight;

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The OK button has focus after showing, so Return accepts the dialog.
    EXPECT_EQ(QApplication::focusWidget(), dialog.okButton());
    QTest::keyClick(dialog.okButton(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(TaxAuditDialogTest, AnEntryWithoutAProductShowsItsActionAndLongTextsAreShortened) {
    // A 400-character reason is far wider than 300 px, so the second subtitle line must be elided.
    server.reply(
        "GET", kAudit,
        StandInReply::json(R"({"ok":true,"items":[{"product_name":"","user_name":"Ana","action":"rule_saved",
                     "reason":")" +
                           std::string(400, 'x') +
                           R"(","fields":["a","b"],"created_at":"2025-05-01 10:00:00"}]})"));
    TaxAuditDialog dialog(fetched());
    const QModelIndex row = dialog.listView()->model()->index(0, 0);
    // With an empty product name, the title falls back to the action.
    EXPECT_EQ(row.data().toString(), "rule_saved");

    const QStringList lines = TaxAuditDelegate::subtitleLines(
        row.data(TaxAuditModel::SubtitleRole).toString(), dialog.fontMetrics(), 300);
    ASSERT_EQ(lines.size(), 2);
    // U+2026 is the ellipsis character that elision appends.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    for (const QString& line : lines)
        EXPECT_LE(dialog.fontMetrics().horizontalAdvance(line), 300) << line.toStdString();
}

TEST_F(TaxAuditDialogTest, AnEmptyTrailSaysSo) {
    server.reply("GET", kAudit, StandInReply::json(R"({"ok":true,"items":[]})"));
    TaxAuditDialog dialog(fetched());
    EXPECT_EQ(dialog.windowTitle(), "Auditoria tributaria (0)");
    // An empty trail creates no list view, only the label.
    EXPECT_EQ(dialog.listView(), nullptr);
    ASSERT_NE(dialog.emptyLabel(), nullptr);
    EXPECT_EQ(dialog.emptyLabel()->text(), "Nenhum registro de auditoria.");
}

}  // namespace
