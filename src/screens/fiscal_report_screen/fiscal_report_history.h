#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include <QCoroTask>

#include "fiscal_report/fiscal_report_records.h"
#include "models/account_records.h"
#include "models/period_rules.h"
#include "platform/app_error.h"
#include "platform/sqlite/sqlite_session.h"

class SqliteConnection;

// The history of generated fiscal reports in the local table fiscal_reports: writing a row,
// listing a company's rows and reading one row's PDF. Widget-free.
namespace FiscalReport {

// One listed history row. The list leaves the PDF out (rows can hold megabytes); it is read
// by id when the row is opened.
struct SavedFiscalReport {
    qint64 id = 0;
    QString filename = QStringLiteral("relatorio_fiscal.pdf");
    QString filtersLabel;
    qint64 documentCount = 0;
    qint64 itemCount = 0;
    double totalAmount = 0;
    double creditAmount = 0;
    double debitAmount = 0;
    qint64 warningCount = 0;
    QStringList warnings;  // without the system warnings
    QString createdAt;
    QByteArray pdf;

    // "07/03/2025 14:05" in local time; the stored text unchanged when it does not parse.
    QString createdAtLabel() const;

    // The warnings are the stored list less the system warnings; the count is the stored
    // warning_count while the stored list is empty (rows saved before the list was kept),
    // else the number of warnings left.
    static SavedFiscalReport fromRow(const SqlRow& row);
};

// True for the warnings the run adds about itself ("Pacote de XMLs ...", any letter case).
bool isSystemReportWarning(const QString& text);

namespace detail {
qint64 asInt(const QVariant& value);
double asDouble(const QVariant& value);
QByteArray bytesFromRow(const QVariant& value);
// Blank: none; a JSON array: its elements' texts, trimmed, blanks dropped; other JSON: none;
// not JSON: the text itself.
QStringList stringListFromRow(const QVariant& value);
}  // namespace detail

// What the history row records of the screen besides the report.
struct ReportHistoryEntry {
    PradelsoCompany company;
    PeriodChoice period = PeriodChoice::CurrentMonth;  // all: no dates are stored
    QDate dateFrom;
    QDate dateTo;
    QString filename;  // base name of the written file
};

// Inserts one row (plain insert, bound values) stamped with localTimeStamp().
QCoro::Task<Result<qint64>> saveReportHistory(std::shared_ptr<SqliteConnection> database,
                                              FiscalReportData data, ReportHistoryEntry entry,
                                              QByteArray bytes);

// The company's 100 newest rows, newest first, without their PDFs.
QCoro::Task<Result<QList<SavedFiscalReport>>> listReportHistory(std::shared_ptr<SqliteConnection> database,
                                                                qint64 companyId);

// The PDF of one row; empty bytes when the row is gone.
QCoro::Task<Result<QByteArray>> readReportPdf(std::shared_ptr<SqliteConnection> database, qint64 id);

}  // namespace FiscalReport
