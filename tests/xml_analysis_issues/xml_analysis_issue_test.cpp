/*
 * Tests issues of XML analysis: one built from a fiscal document row, lists of them saved into the
 * local database, and xmlSnippet's cleaning of raw XML. The helpers build an issue with a fixed
 * company and row, read the issues table back ordered by id, and read one column as text. Each
 * fixture test gets a fresh temporary folder whose data subfolder exists only once a save creates
 * it. The saves are checked for an empty list, later issues of a document replacing earlier ones,
 * a failing insert undoing its whole call, rows of an older file, and the shared database chosen
 * by an environment variable.
 */
#include "xml_analysis_issues/xml_analysis_issue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "older_database_files.h"
#include "run_task.h"

namespace {

// The company id 42, the row's fields and the tab-and-newline snippet are what the first test
// reads back; the snippet's line break and tab are expected to collapse into one blank, and the
// `true` is expected as normalizedAttempt.
XmlAnalysisIssue issue(const char* uid, const char* message) {
    PradelsoCompany company;
    company.id = 42;
    company.name = QStringLiteral("Mercado Exemplo");
    FiscalDocumentRow row;
    row.uid = QString::fromLatin1(uid);
    row.seriesNumber = QStringLiteral("1/123");
    row.model = QStringLiteral("55");
    row.issueDate = QStringLiteral("2025-03-07T10:00:00-03:00");
    row.accessKey = QStringLiteral("35250300000000000000550010000001231000001230");
    return XmlAnalysisIssue::fromFiscalDocument(company, row, QString::fromLatin1(message), true,
                                                QStringLiteral("<NFe>\n\t<x>&</x>"));
}

// Ordering by id lets the tests index rows in the order they were stored; when the handle or the
// query fails, a non-fatal expectation is recorded and an empty list comes back, so a caller's
// size assertion fails instead of reading past the end.
SqlRows issueRows(LocalDatabase& database) {
    auto handle = runTask(database.database());
    EXPECT_TRUE(handle.has_value());
    if (!handle)
        return {};
    auto rows = runTask((*handle)->query(QStringLiteral("SELECT * FROM xml_analysis_issues ORDER BY id")));
    EXPECT_TRUE(rows.has_value());
    return rows.value_or(SqlRows());
}

QString text(const SqlRow& row, const char* column) {
    return row.value(QString::fromLatin1(column)).toString();
}

// The temporary directory is removed with its contents after each test; folder() names a subfolder
// inside it that nothing creates in advance, so a test can see whether a save created it.
class XmlAnalysisIssueTest : public ::testing::Test {
protected:
    QString folder() const { return m_temporary.filePath(QStringLiteral("dados")); }
    QTemporaryDir m_temporary;
};

TEST_F(XmlAnalysisIssueTest, IssueOfAFiscalDocumentCarriesTheRowAndASnippet) {
    const XmlAnalysisIssue built = issue("uid-1", "XML invalido");
    EXPECT_EQ(built.companyId, 42);
    EXPECT_EQ(built.companyName, QStringLiteral("Mercado Exemplo"));
    EXPECT_EQ(built.source, QStringLiteral("ovrin"));
    EXPECT_EQ(built.documentUid, QStringLiteral("uid-1"));
    EXPECT_EQ(built.documentLabel, QStringLiteral("1/123"));
    EXPECT_EQ(built.model, QStringLiteral("55"));
    EXPECT_EQ(built.rawSnippet, QStringLiteral("<NFe> <x>&</x>"));
    EXPECT_TRUE(built.normalizedAttempt);
}

// A successful save of nothing must not even create the data folder, so no database file is opened
// for an empty list.
TEST_F(XmlAnalysisIssueTest, EmptyListOpensNoDatabase) {
    LocalDatabase database(folder());
    const auto saved = runTask(saveXmlAnalysisIssues(database, {}));
    EXPECT_TRUE(saved);
    EXPECT_FALSE(QDir(folder()).exists());
}

// Two issues for uid-1 in one call leave one row, the later one; its message with a quote and SQL
// text is stored word for word and the table survives, so the values do not become part of the
// statement.
TEST_F(XmlAnalysisIssueTest, LaterIssueOfADocumentReplacesTheEarlierInOneCallOrTwo) {
    LocalDatabase database(folder());
    XmlAnalysisIssue withoutXml = issue("uid-2", "A API informou que nao existe XML disponivel.");
    withoutXml.normalizedAttempt = false;
    withoutXml.rawSnippet.clear();
    QList<XmlAnalysisIssue> first{issue("uid-1", "primeiro"),
                                  issue("uid-1", "segundo'); DROP TABLE xml_analysis_issues; --"),
                                  withoutXml};
    ASSERT_TRUE(runTask(saveXmlAnalysisIssues(database, first)));

    SqlRows rows = issueRows(database);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(text(rows[0], "document_uid"), QStringLiteral("uid-1"));
    EXPECT_EQ(text(rows[0], "error_message"),
              QStringLiteral("segundo'); DROP TABLE xml_analysis_issues; --"));
    EXPECT_EQ(rows[0].value(QStringLiteral("normalized_attempt")).toLongLong(), 1);
    EXPECT_EQ(text(rows[1], "error_message"),
              QStringLiteral("A API informou que nao existe XML disponivel."));
    EXPECT_EQ(rows[1].value(QStringLiteral("normalized_attempt")).toLongLong(), 0);
    EXPECT_EQ(text(rows[1], "raw_snippet"), QString());
    for (const SqlRow& row : rows) {
        EXPECT_EQ(text(row, "status"), QStringLiteral("pending"));
        EXPECT_EQ(text(row, "created_at"), text(row, "updated_at"));
        // Every row of one call carries the same stamp, and created_at equals updated_at on a
        // fresh row.
        EXPECT_EQ(text(row, "created_at"), text(rows[0], "created_at"));  // one stamp per call
        EXPECT_EQ(text(row, "resolved_at"), QString());
        EXPECT_EQ(row.value(QStringLiteral("company_id")).toLongLong(), 42);
        EXPECT_EQ(text(row, "source"), QStringLiteral("ovrin"));
        EXPECT_EQ(text(row, "issue_date"), QStringLiteral("2025-03-07T10:00:00-03:00"));
    }

    // The second call's uid-1 issue lands after uid-2 in id order, so the replaced row is stored
    // as a new row, not updated in place; the same uid under another source gets its own row, so
    // the source is part of what identifies a document.
    XmlAnalysisIssue legacy = issue("uid-1", "antigo");
    legacy.source = QStringLiteral("sistema_antigo");
    QList<XmlAnalysisIssue> second{issue("uid-1", "terceiro"), legacy};
    ASSERT_TRUE(runTask(saveXmlAnalysisIssues(database, second)));
    rows = issueRows(database);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(text(rows[0], "document_uid"), QStringLiteral("uid-2"));
    EXPECT_EQ(text(rows[1], "error_message"), QStringLiteral("terceiro"));
    EXPECT_EQ(text(rows[2], "source"), QStringLiteral("sistema_antigo"));
}

TEST_F(XmlAnalysisIssueTest, FailureKeepsNoRowOfTheCallAndReachesTheCaller) {
    LocalDatabase database(folder());
    ASSERT_TRUE(runTask(saveXmlAnalysisIssues(database, {issue("uid-1", "guardado")})));
    auto handle = runTask(database.database());
    ASSERT_TRUE(handle);
    // The trigger aborts any insert of uid 'ruim'; the batch puts a replacement of uid-1 and a new
    // uid-3 before it, so the failure comes in the middle of the call.
    ASSERT_TRUE(runTask((*handle)->execute(QStringLiteral(
        "CREATE TRIGGER refuse_bad BEFORE INSERT ON xml_analysis_issues WHEN NEW.document_uid = 'ruim' "
        "BEGIN SELECT RAISE(ABORT, 'recusado'); END"))));

    QList<XmlAnalysisIssue> batch{issue("uid-1", "substituto"), issue("uid-3", "novo"), issue("ruim", "x")};
    const auto saved = runTask(saveXmlAnalysisIssues(database, batch));
    // The call fails with a storage error, and the only row left is the one saved before: the
    // replacement of uid-1 and the new uid-3 were undone together with the failed insert.
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, AppError::Kind::Storage);

    const SqlRows rows = issueRows(database);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(text(rows[0], "error_message"), QStringLiteral("guardado"));
}

// A file of the version that keyed issues by company id, source and uid alone: its rows have
// no company document. The document's next issue replaces its row, so that it keeps one; among
// the legacy companies (all of id 0) only the row of the same company name is the document's.
TEST_F(XmlAnalysisIssueTest, RowsOfAnOlderFileAreReplacedByTheirDocumentsNextIssue) {
    // The older file is written by hand before LocalDatabase opens it: the old table and key,
    // three rows without a company document, and user_version 1.
    ASSERT_TRUE(QDir().mkpath(folder()));
    {
        SqliteConnection older;
        SqliteOpenOptions options;
        options.version = 0;
        ASSERT_TRUE(
            runTask(older.open(QDir(folder()).filePath(QStringLiteral("ovrin_pradelso.db")), options)));
        for (const char* sql : {
                 kOlderXmlIssuesTable,
                 kOlderXmlIssuesKey,
                 "INSERT INTO xml_analysis_issues (company_id, company_name, source, document_uid, "
                 "error_message, created_at, updated_at) VALUES "
                 "(42, 'Mercado Antigo', 'ovrin', 'uid-1', 'velho', 'c', 'u'), "
                 "(0, 'Loja A', 'sistema_antigo', 'n1', 'velho', 'c', 'u'), "
                 "(0, 'Loja B', 'sistema_antigo', 'n2', 'velho', 'c', 'u')",
                 "PRAGMA user_version = 1",
             }) {
            ASSERT_TRUE(runTask(older.execute(QString::fromLatin1(sql)))) << sql;
        }
    }
    const auto legacy = [](const char* name, const char* document, const char* uid) {
        XmlAnalysisIssue legacyIssue;
        legacyIssue.companyName = QString::fromLatin1(name);
        legacyIssue.companyDocument = QString::fromLatin1(document);
        legacyIssue.source = QStringLiteral("sistema_antigo");
        legacyIssue.documentUid = QString::fromLatin1(uid);
        legacyIssue.errorMessage = QStringLiteral("novo");
        return legacyIssue;
    };
    XmlAnalysisIssue own = issue("uid-1", "novo");
    own.companyDocument = QStringLiteral("12345678000195");
    LocalDatabase database(folder());
    // The second call must give the same four rows, so saving the same issues again, now that the
    // rows carry documents, adds nothing.
    for (int call = 0; call < 2; ++call) {
        ASSERT_TRUE(runTask(saveXmlAnalysisIssues(
            database, {own, legacy("Loja A", "301", "n1"), legacy("Loja C", "303", "n2")})));
        QStringList stored;
        for (const SqlRow& row : issueRows(database)) {
            stored << QStringLiteral("%1|%2|%3|%4|%5")
                          .arg(text(row, "company_id"), text(row, "company_document"), text(row, "source"),
                               text(row, "document_uid"), text(row, "error_message"));
        }
        // Sorting the joined texts compares the rows as a set, whatever ids the replacements got.
        // Loja C's n2 does not match Loja B's row of the same uid, so that old row stays "velho"
        // beside the new one.
        stored.sort();
        EXPECT_EQ(stored, QStringList({"0|301|sistema_antigo|n1|novo", "0|303|sistema_antigo|n2|novo",
                                       "0||sistema_antigo|n2|velho", "42|12345678000195|ovrin|uid-1|novo"}))
            << call;
    }
}

// The environment variable points the shared database at the temporary folder; an empty save must
// create nothing there, while one issue creates the database file with that single row.
TEST_F(XmlAnalysisIssueTest, SharedDatabaseIsOpenedOnlyForIssues) {
    qputenv("OVRIN_PRADELSO_DATA_DIR", folder().toUtf8());
    ASSERT_TRUE(runTask(saveXmlAnalysisIssues({})));
    EXPECT_FALSE(QDir(folder()).exists());
    ASSERT_TRUE(runTask(saveXmlAnalysisIssues({issue("uid-9", "x")})));
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(QStringLiteral("ovrin_pradelso.db"))));
    EXPECT_EQ(issueRows(LocalDatabase::shared()).size(), 1);
}

// Each five-character unit "ab", tab and two control characters becomes "ab " because the run of
// three collapses into one blank; the leading newline and blanks are trimmed, so 200 × 3 = 600,
// less the trailing blank, gives 599.
TEST(XmlSnippetTest, OneLineOfAtMost900CodeUnits) {
    QString raw;
    for (int i = 0; i < 200; ++i)
        raw += QStringLiteral("ab\t\u0001\u001F");  // 5 characters each, "ab" and one blank kept
    ASSERT_EQ(raw.size(), 1000);
    const QString snippet = xmlSnippet(QStringLiteral("\n  ") + raw);
    EXPECT_EQ(snippet.size(), 599);  // 200 × "ab " less the trailing blank

    // 1000 characters, every tenth a tab or a control character.
    QString longer;
    // For i = 9 the tab becomes a blank and for i = 19 the control character does too, so each run
    // is one character, the text stays 1000 long after cleaning, and only the cut brings it to
    // 900.
    for (int i = 0; i < 1000; ++i)
        longer += i % 10 != 9 ? QChar(u'a' + i % 10) : i % 20 == 9 ? QChar(u'\t') : QChar(u'\u0002');
    ASSERT_EQ(longer.size(), 1000);
    const QString cut = xmlSnippet(longer);
    EXPECT_EQ(cut.size(), 900);
    EXPECT_FALSE(cut.contains(QLatin1Char('\t')));
    EXPECT_FALSE(cut.contains(QChar(u'\u0002')));
    EXPECT_TRUE(cut.startsWith(QStringLiteral("abcdefghi abcdefghi ")));

    // CR, LF and tab collapse into one blank, as do vertical tab with NUL; the edges are trimmed,
    // a leading byte order mark is dropped, and an empty input stays empty.
    const struct {
        QString input;
        QString output;
    } cases[] = {
        {QStringLiteral(" <a>\r\n\t<b>1</b>\u000B\u0000</a> "), QStringLiteral("<a> <b>1</b> </a>")},
        {QStringLiteral("\u0008x\u000Cy\u000E"), QStringLiteral("x y")},
        {QString(QChar(0xFEFF)) + QStringLiteral("<a/>"), QStringLiteral("<a/>")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlSnippet(c.input), c.output);
}

}  // namespace
