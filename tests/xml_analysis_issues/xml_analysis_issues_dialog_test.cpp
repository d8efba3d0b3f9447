// The issues dialog on the offscreen platform: the table, the detail that follows the
// selection, the snippet in the fixed font, and the texts of its cells.
#include "xml_analysis_issues/xml_analysis_issues_dialog.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <gtest/gtest.h>

#include "run_task.h"

namespace {

// The label is "1/" plus the uid and the message "falhou " plus the uid, which is how the tests
// below recognise each row in the table and in the detail.
XmlAnalysisIssue issue(const QString& uid, const QString& key, const QString& snippet, bool normalized) {
    XmlAnalysisIssue made;
    made.companyName = QStringLiteral("Loja 42");
    made.source = QStringLiteral("ovrin");
    made.documentUid = uid;
    made.documentLabel = QStringLiteral("1/") + uid;
    made.model = QStringLiteral("NFC-e");
    made.issueDate = QStringLiteral("2025-03-11T10:00:00");
    made.accessKey = key;
    made.errorMessage = QStringLiteral("falhou ") + uid;
    made.rawSnippet = snippet;
    made.normalizedAttempt = normalized;
    return made;
}

// isVisibleTo counts only labels shown within the dialog, so detail labels hidden for the current
// issue are left out.
QStringList labelTexts(const QWidget& dialog) {
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisibleTo(&dialog))
            texts.append(label->text());
    return texts;
}

// The title counts the issues, the date keeps only dd/MM/yyyy, the document column joins model and
// label, and the key column falls back to the uid when the key is empty.
TEST(XmlAnalysisIssuesDialog, ListsTheIssuesAndShowsTheSelectedOne) {
    XmlAnalysisIssuesDialog dialog({issue("a1", "3525", "<nfeProc><NFe", true), issue("a2", "", "", false)});
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "XML com problema (2)");
    QAbstractItemModel* model = dialog.table()->model();
    ASSERT_EQ(model->rowCount(), 2);
    QStringList headers;
    for (int c = 0; c < model->columnCount(); ++c)
        headers.append(model->headerData(c, Qt::Horizontal).toString());
    EXPECT_EQ(headers, (QStringList{"Origem", "Data", "Doc.", "Chave/UID"}));
    EXPECT_EQ(model->index(0, 0).data().toString(), "Ovrin");
    EXPECT_EQ(model->index(0, 1).data().toString(), "11/03/2025");
    EXPECT_EQ(model->index(0, 2).data().toString(), "NFC-e 1/a1");
    EXPECT_EQ(model->index(0, 3).data().toString(), "3525");
    EXPECT_EQ(model->index(1, 3).data().toString(), "a2");  // no key: the uid

    // The first row is selected on opening; its detail says the normalised attempt was tried and
    // shows the snippet in a fixed-pitch font.
    EXPECT_EQ(dialog.selectedIndex(), 0);
    EXPECT_TRUE(labelTexts(dialog).contains("Tentada antes de gravar"));
    EXPECT_TRUE(dialog.snippet()->isVisible());
    EXPECT_EQ(dialog.snippet()->toPlainText(), "<nfeProc><NFe");
    EXPECT_TRUE(QFontInfo(dialog.snippet()->font()).fixedPitch());

    // Moving the current index moves the detail: the second issue has no attempt, its empty fields
    // show as "-", and with an empty snippet the snippet box is hidden.
    dialog.table()->setCurrentIndex(model->index(1, 0));
    EXPECT_EQ(dialog.selectedIndex(), 1);
    const QStringList texts = labelTexts(dialog);
    EXPECT_TRUE(texts.contains("Nao aplicada"));
    EXPECT_TRUE(texts.contains("-"));
    EXPECT_TRUE(texts.contains("falhou a2"));
    EXPECT_FALSE(dialog.snippet()->isVisible());

    // An index past the end is ignored and the selection stays where it was.
    dialog.select(9);
    EXPECT_EQ(dialog.selectedIndex(), 1);
}

// The grid's columns stand 1:1:1:3 across its width, except that the short columns keep their
// whole texts: "NFC-e 1/4508" was cut to "NFC-...4508" beside a key column with room to spare.
TEST(XmlAnalysisIssuesDialog, ColumnsShareTheWidthAndTheShortOnesKeepTheirTexts) {
    const QString key = QStringLiteral("35250612345678000190650010000001231000001234");
    const struct {
        const char* name;
        int width;
        QString uid;
        QString source;
        bool ratio;  // the texts fit their shares: 1:1:1:3 exactly
    } cases[] = {
        {"wide, short texts", 1300, "a1", "ovrin", true},
        {"wide, a long number", 1300, "4508", "sistema_antigo", true},
        {"a large window", 1004, "4508", "sistema_antigo", false},
        {"the smallest window", 986, "4508", "sistema_antigo", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlAnalysisIssue made = issue(c.uid, key, "", false);
        made.source = c.source;
        XmlAnalysisIssuesDialog dialog({issue("a1", key, "", false), made});
        dialog.show();
        dialog.resize(c.width, dialog.height());
        spinFor(std::chrono::milliseconds(20));
        QTableView* table = dialog.table();
        const QHeaderView* header = table->horizontalHeader();
        // The unit is a sixth of the viewport: at 1000 px it is 166, the three short columns take
        // 498 and the last column 502, 4 px more than three units.
        const int total = table->viewport()->width();
        const int unit = total / 6;
        for (int column = 0; column < 3; ++column) {
            // Each cell's text whole: as wide as the delegate asks for it.
            for (int row = 0; row < 2; ++row) {
                const QModelIndex index = table->model()->index(row, column);
                // The option is built like the view's own, from the table and its font, so
                // sizeHint measures the text as the table draws it.
                QStyleOptionViewItem option;
                option.initFrom(table);
                option.font = table->font();
                const int needed = table->itemDelegateForIndex(index)->sizeHint(option, index).width();
                EXPECT_GE(header->sectionSize(column), needed)
                    << column << ": " << index.data().toString().toStdString();
            }
            if (c.ratio) {
                EXPECT_EQ(header->sectionSize(column), unit);
            }
        }
        if (c.ratio) {
            // What the division by six leaves over (up to 5 px) goes to the last.
            EXPECT_NEAR(header->sectionSize(3), 3 * unit, 5);
        }
        // The key still takes the largest column, cut in its middle when it must be.
        for (int column = 0; column < 3; ++column)
            EXPECT_GT(header->sectionSize(3), header->sectionSize(column));
        // The sections add up to exactly the viewport width: they neither overflow it nor leave a
        // gap.
        EXPECT_EQ(header->length(), total);
        // Nothing to scroll sideways, so no bar that scrolls nothing.
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    }
}

// Both legacy source names share one label, a known source gets its display name and an unknown
// one passes through unchanged; a plain date or the date part of a timestamp becomes dd/MM/yyyy,
// while any other text, partial dates and the empty string included, is shown as given.
TEST(XmlAnalysisIssuesModel, SourceAndDateTexts) {
    const std::pair<const char*, const char*> sources[] = {{"legacy", "Sistema antigo"},
                                                           {"sistema_antigo", "Sistema antigo"},
                                                           {"ovrin", "Ovrin"},
                                                           {"outro", "outro"}};
    for (const auto& [source, label] : sources)
        EXPECT_EQ(XmlAnalysisIssuesModel::sourceLabel(QString::fromLatin1(source)), label);
    const std::pair<const char*, const char*> dates[] = {{"2025-03-01", "01/03/2025"},
                                                         {"2025-03-01T08:00:00-03:00", "01/03/2025"},
                                                         {"2025-03", "2025-03"},
                                                         {"01/03/2025 10h", "01/03/2025 10h"},
                                                         {"", ""}};
    for (const auto& [text, shown] : dates)
        EXPECT_EQ(XmlAnalysisIssuesModel::shortDate(QString::fromLatin1(text)), shown);
}

}  // namespace
