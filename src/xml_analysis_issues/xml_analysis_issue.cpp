/*
 * Turns a failed fiscal document into an XmlAnalysisIssue and writes lists of them to the local
 * SQLite table. fromFiscalDocument copies the company and document fields and passes the raw XML
 * through xmlSnippet. saveXmlAnalysisIssues opens the connection and stamps the time once. It then
 * runs one transaction in which each issue first deletes any older row for the same document that
 * has no company document, then inserts or replaces its own row.
 */
#include "xml_analysis_issues/xml_analysis_issue.h"

#include "local_database/local_database.h"
#include "platform/local_time_stamp.h"
#include "platform/text_rules.h"

namespace {

constexpr qsizetype kSnippetLength = 900;

bool isControlCharacter(QChar c) {
    const char16_t code = c.unicode();
    // Tab, line feed and carriage return (0x09, 0x0A, 0x0D) are not in this set.
    return code <= 0x08 || code == 0x0B || code == 0x0C || (code >= 0x0E && code <= 0x1F);
}

// Parameters bind in column order. Status and resolved_at are fixed in the text; created_at and
// updated_at both take the call's stamp. OR REPLACE drops a row that clashes on the table's unique
// key.
const char* const kInsertIssue =
    "INSERT OR REPLACE INTO xml_analysis_issues (company_id, company_name, company_document, source, "
    "document_uid, document_label, model, issue_date, access_key, error_message, raw_snippet, "
    "normalized_attempt, status, created_at, updated_at, resolved_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, 'pending', ?, ?, '')";

// A row kept before issues were keyed by the company document too has an empty one; it is
// the same document's when company, source and uid match, and, among the legacy companies
// that all have the id 0, the company's name. Replaced with the new row, so that a document
// keeps one row.
const char* const kDeleteRowWithoutDocument =
    "DELETE FROM xml_analysis_issues WHERE company_id = ? AND company_document = '' AND source = ? AND "
    "document_uid = ? AND (company_id <> 0 OR company_name = ?)";

}  // namespace

XmlAnalysisIssue XmlAnalysisIssue::fromFiscalDocument(const PradelsoCompany& company,
                                                      const FiscalDocumentRow& document,
                                                      const QString& message, bool normalizedAttempt,
                                                      const QString& rawXml) {
    XmlAnalysisIssue issue;
    issue.companyId = company.id;
    issue.companyName = company.name;
    issue.companyDocument = company.document;
    issue.source = QStringLiteral("ovrin");
    issue.documentUid = document.uid;
    issue.documentLabel = document.seriesNumber;
    issue.model = document.model;
    issue.issueDate = document.issueDate;
    issue.accessKey = document.accessKey;
    issue.errorMessage = message;
    // An empty rawXml gives an empty snippet, which the dialog reads as no text having arrived.
    issue.rawSnippet = xmlSnippet(rawXml);
    issue.normalizedAttempt = normalizedAttempt;
    return issue;
}

QString xmlSnippet(const QString& text) {
    QString line;
    // Reserves room for the capped output, not the whole input; the doubled length leaves space
    // for inserted blanks.
    line.reserve(std::min(text.size(), kSnippetLength * 2));
    bool inSpace = false;
    for (const QChar c : text) {
        // Blank and control runs are only marked here. A blank is written before the next visible
        // character, so leading and trailing runs leave nothing. Example: a newline, then "<a>",
        // two tabs, then "<b/>" becomes "<a> <b/>".
        if (isControlCharacter(c) || isTrimmableSpace(c)) {
            inSpace = true;
            continue;
        }
        if (inSpace && !line.isEmpty())
            line += QLatin1Char(' ');
        inSpace = false;
        line += c;
        // Stops reading a long document once the cap is reached, and left() then holds the result
        // to 900.
        if (line.size() >= kSnippetLength)
            break;
    }
    return line.left(kSnippetLength);
}

QCoro::Task<Result<void>> saveXmlAnalysisIssues(QList<XmlAnalysisIssue> issues) {
    // Returns before LocalDatabase::shared() is touched, so an empty list never opens the
    // database.
    if (issues.isEmpty())
        co_return Result<void>{};
    co_return co_await saveXmlAnalysisIssues(LocalDatabase::shared(), std::move(issues));
}

QCoro::Task<Result<void>> saveXmlAnalysisIssues(LocalDatabase& database, QList<XmlAnalysisIssue> issues) {
    if (issues.isEmpty())
        co_return Result<void>{};
    auto connection = co_await database.database();
    if (!connection)
        co_return fail(connection.error());
    // Stamped outside the batch, so every row of one call carries the same created and updated
    // time.
    const QString stamp = localTimeStamp();
    std::function<Result<bool>(SqliteSession&)> batch = [issues = std::move(issues),
                                                         stamp](SqliteSession& session) -> Result<bool> {
        const QString sql = QString::fromLatin1(kInsertIssue);
        const QString older = QString::fromLatin1(kDeleteRowWithoutDocument);
        for (const XmlAnalysisIssue& issue : issues) {
            // Bound in the delete's placeholder order: company id, source, uid, then the name that
            // is only compared when the id is 0.
            const SqlValues key{issue.companyId, issue.source, issue.documentUid, issue.companyName};
            // The delete runs before the insert, so the old row without a company document is gone
            // before the new row is written for the same document.
            if (auto done = session.execute(older, key); !done)
                return fail(done.error());
            const SqlValues values{issue.companyId,
                                   issue.companyName,
                                   issue.companyDocument,
                                   issue.source,
                                   issue.documentUid,
                                   issue.documentLabel,
                                   issue.model,
                                   issue.issueDate,
                                   issue.accessKey,
                                   issue.errorMessage,
                                   issue.rawSnippet,
                                   issue.normalizedAttempt ? 1 : 0,
                                   stamp,
                                   stamp};
            // The first failing statement ends the batch with its error, and the remaining issues
            // are not attempted.
            if (auto done = session.execute(sql, values); !done)
                return fail(done.error());
        }
        return true;
    };
    auto saved = co_await (*connection)->transaction<bool>(std::move(batch));
    if (!saved)
        co_return fail(saved.error());
    co_return Result<void>{};
}
