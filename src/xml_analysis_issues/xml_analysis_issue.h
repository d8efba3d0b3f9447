#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <QCoroTask>

#include "models/account_records.h"
#include "models/fiscal_records.h"
#include "platform/app_error.h"

class LocalDatabase;

// One fiscal document whose XML failed to arrive or to be read, as kept in the local table
// xml_analysis_issues. The table is only written: it keeps the last failure of each
// document (company, company document, source, uid).
struct XmlAnalysisIssue {
    qint64 companyId = 0;
    QString companyName;
    QString companyDocument;  // with the id, the company the issue is kept under
    QString source;           // "ovrin" or "sistema_antigo"
    QString documentUid;
    QString documentLabel;
    QString model;
    QString issueDate;
    QString accessKey;
    QString errorMessage;
    QString rawSnippet;              // xmlSnippet of the failed text; "" when none arrived
    bool normalizedAttempt = false;  // true when text was at hand and failed even after repair

    // An issue of a document of the application's own server (source "ovrin").
    static XmlAnalysisIssue fromFiscalDocument(const PradelsoCompany& company,
                                               const FiscalDocumentRow& document, const QString& message,
                                               bool normalizedAttempt, const QString& rawXml);
};

// Raw XML as one line: control characters become blanks, every run of white space one
// blank, the ends trimmed, at most 900 UTF-16 code units.
QString xmlSnippet(const QString& text);

// Keeps the issues, in list order, each replacing the stored row of its (company, company
// document, source, uid), and the row an older version kept for the same document without
// the company document, all with status "pending" and one time stamp per call. The rows of
// one call are written in one transaction: a failure keeps none of them and is returned. An
// empty list returns at once without opening the database. Call from the user-interface
// thread.
QCoro::Task<Result<void>> saveXmlAnalysisIssues(QList<XmlAnalysisIssue> issues);
// The same into a given database (tools, tests).
QCoro::Task<Result<void>> saveXmlAnalysisIssues(LocalDatabase& database, QList<XmlAnalysisIssue> issues);
