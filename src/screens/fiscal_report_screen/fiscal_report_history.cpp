/*
 * Stores generated fiscal reports in the SQLite table fiscal_reports and reads them back. Saving
 * writes the totals, the full warning list as JSON, the PDF bytes and a local time stamp as one
 * bound insert. Listing reads up to 100 rows of one company without the pdf column. Reading a PDF
 * fetches one row by id. The detail helpers turn loosely typed SQLite values into numbers, bytes
 * and lists, using 0 or empty when a value does not convert, so a damaged row still loads.
 */
#include "screens/fiscal_report_screen/fiscal_report_history.h"

#include <QDateTime>
#include <QFileInfo>
#include <cmath>

#include "fiscal_report/fiscal_report_text.h"
#include "models/calendar_dates.h"
#include "platform/json/json_node.h"
#include "platform/json/json_value.h"
#include "platform/local_time_stamp.h"
#include "platform/sqlite/sqlite_connection.h"

namespace FiscalReport {

namespace {

// A NULL column gives the fallback. Any other value is trimmed, so a column holding only spaces
// gives an empty string, not the fallback.
QString textOr(const SqlRow& row, const QString& column, const QString& fallback) {
    const QVariant value = row.value(column);
    if (value.isNull())
        return fallback;
    return value.toString().trimmed();
}

}  // namespace

namespace detail {

// Integers pass through. Doubles are truncated toward zero (12.9 → 12, -3.7 → -3). Doubles that
// are not finite or fall outside the qint64 range give 0. Anything else is parsed as trimmed text:
// " 42 " → 42, while "12.5" and "abc" fail and give 0.
qint64 asInt(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return value.toLongLong();
        case QMetaType::Double: {
            const double number = value.toDouble();
            if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
                return 0;
            return static_cast<qint64>(std::trunc(number));
        }
        default: {
            bool ok = false;
            const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
            return ok ? parsed : 0;
        }
    }
}

// Text is trimmed and its commas become dots, so "1,5" → 1.5. A text with both separators, such as
// "1.234,56", becomes "1.234.56", fails and gives 0, as does a non-finite result.
double asDouble(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return value.toDouble();
        default: {
            bool ok = false;
            const double parsed =
                value.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            return ok && std::isfinite(parsed) ? parsed : 0;
        }
    }
}

// A list is read as one byte per element, keeping only the low 8 bits (300 → 44). NULL and any
// other type give empty bytes, which is what the listing gets for its pdf-less rows.
QByteArray bytesFromRow(const QVariant& value) {
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    if (value.typeId() == QMetaType::QVariantList) {
        QByteArray bytes;
        for (const QVariant& element : value.toList())
            bytes.append(static_cast<char>(asInt(element) & 0xFF));
        return bytes;
    }
    return {};
}

QStringList stringListFromRow(const QVariant& value) {
    const QString text = value.isNull() ? QString() : value.toString().trimmed();
    if (text.isEmpty())
        return {};
    auto parsed = JsonValue::parse(text.toUtf8());
    // A text that is not JSON is kept whole as a single warning.
    if (!parsed)
        return {text};
    QStringList list;
    if (!parsed->isArray())
        return list;
    for (int i = 0; i < parsed->size(); ++i) {
        const QString entry = parsed->at(i).text().trimmed();
        if (!entry.isEmpty())
            list.append(entry);
    }
    return list;
}

}  // namespace detail

// The text is trimmed and lowercased before the prefix test, so "  PACOTE DE XMLS 3" matches. The
// prefix ends with a space, so a bare "Pacote de XMLs" does not match.
bool isSystemReportWarning(const QString& text) {
    return text.trimmed().toLower().startsWith(QLatin1String("pacote de xmls "));
}

QString SavedFiscalReport::createdAtLabel() const {
    // The stamp is parsed as ISO 8601 with optional milliseconds, then converted to local time for
    // display.
    QDateTime parsed = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return createdAt;
    return parsed.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

SavedFiscalReport SavedFiscalReport::fromRow(const SqlRow& row) {
    SavedFiscalReport report;
    // System warnings are kept in the stored list but dropped here, on every read.
    const QStringList stored = detail::stringListFromRow(row.value(QStringLiteral("warning_details")));
    for (const QString& warning : stored) {
        if (!isSystemReportWarning(warning))
            report.warnings.append(warning);
    }
    // Example: stored ["a", "Pacote de XMLs x"] gives warnings ["a"] and count 1. If the stored
    // list has only system warnings, the count is 0, not warning_count.
    report.warningCount =
        stored.isEmpty() ? detail::asInt(row.value(QStringLiteral("warning_count"))) : report.warnings.size();
    report.id = detail::asInt(row.value(QStringLiteral("id")));
    report.filename = textOr(row, QStringLiteral("filename"), QStringLiteral("relatorio_fiscal.pdf"));
    report.filtersLabel = textOr(row, QStringLiteral("filters_label"), QString());
    report.documentCount = detail::asInt(row.value(QStringLiteral("document_count")));
    report.itemCount = detail::asInt(row.value(QStringLiteral("item_count")));
    report.totalAmount = detail::asDouble(row.value(QStringLiteral("total_amount")));
    report.creditAmount = detail::asDouble(row.value(QStringLiteral("credit_amount")));
    report.debitAmount = detail::asDouble(row.value(QStringLiteral("debit_amount")));
    report.createdAt = textOr(row, QStringLiteral("created_at"), QString());
    report.pdf = detail::bytesFromRow(row.value(QStringLiteral("pdf")));
    return report;
}

// Parameters are taken by value so they live in the coroutine frame while the insert is awaited.
// The result is the new row id, or the insert's error unchanged.
QCoro::Task<Result<qint64>> saveReportHistory(std::shared_ptr<SqliteConnection> database,
                                              FiscalReportData data, ReportHistoryEntry entry,
                                              QByteArray bytes) {
    // With the "all" period, both date columns are stored as empty text.
    const bool all = entry.period == PeriodChoice::All;
    JsonNode warnings = JsonNode::array();
    for (const QString& warning : data.warnings)
        warnings.append(JsonNode(warning));
    QList<std::pair<QString, QVariant>> row;
    row.append({QStringLiteral("company_id"), QVariant(entry.company.id)});
    row.append({QStringLiteral("company_name"), QVariant(entry.company.name)});
    row.append({QStringLiteral("company_document"), QVariant(entry.company.document)});
    // Only the base name is stored, so "C:/relatorios/a.pdf" is stored as "a.pdf".
    row.append({QStringLiteral("filename"), QVariant(QFileInfo(entry.filename).fileName())});
    row.append({QStringLiteral("filters_label"), QVariant(data.filtersLabel)});
    row.append({QStringLiteral("date_from"), QVariant(all ? QString() : apiDate(entry.dateFrom))});
    row.append({QStringLiteral("date_to"), QVariant(all ? QString() : apiDate(entry.dateTo))});
    row.append({QStringLiteral("document_count"), QVariant(data.totals.documentCount)});
    row.append({QStringLiteral("item_count"), QVariant(data.totals.itemCount)});
    row.append({QStringLiteral("total_products"), QVariant(data.totals.productsTotal)});
    row.append({QStringLiteral("total_amount"), QVariant(data.totals.invoiceTotal)});
    row.append({QStringLiteral("credit_amount"), QVariant(data.totals.icmsCredit)});
    row.append({QStringLiteral("debit_amount"), QVariant(data.totals.icmsDebit)});
    // The count and the details include the system warnings; fromRow filters them out on read.
    row.append({QStringLiteral("warning_count"), QVariant(static_cast<qint64>(data.warnings.size()))});
    row.append({QStringLiteral("warning_details"), QVariant(QString::fromUtf8(warnings.toJson()))});
    row.append({QStringLiteral("pdf"), QVariant(bytes)});
    row.append({QStringLiteral("created_at"), QVariant(localTimeStamp())});
    auto inserted = co_await database->insert(QStringLiteral("fiscal_reports"), std::move(row));
    if (!inserted)
        co_return fail(inserted.error());
    const qint64 id = inserted->lastInsertRowId;
    co_return id;
}

QCoro::Task<Result<QList<SavedFiscalReport>>> listReportHistory(std::shared_ptr<SqliteConnection> database,
                                                                qint64 companyId) {
    // The pdf column is left out, so each listed report's pdf stays empty until readReportPdf.
    // Rows are ordered by the created_at text.
    const QString sql = QStringLiteral(
        "SELECT id, company_id, company_name, company_document, filename, filters_label, date_from, date_to, "
        "document_count, item_count, total_products, total_amount, credit_amount, debit_amount, "
        "warning_count, "
        "warning_details, created_at FROM fiscal_reports WHERE company_id = ? ORDER BY created_at DESC LIMIT "
        "100");
    SqlValues values;
    values.append(companyId);
    auto rows = co_await database->query(sql, values);
    if (!rows)
        co_return fail(rows.error());
    QList<SavedFiscalReport> reports;
    reports.reserve(rows->size());
    for (const SqlRow& row : *rows)
        reports.append(SavedFiscalReport::fromRow(row));
    co_return reports;
}

QCoro::Task<Result<QByteArray>> readReportPdf(std::shared_ptr<SqliteConnection> database, qint64 id) {
    SqlValues values;
    values.append(id);
    auto rows =
        co_await database->query(QStringLiteral("SELECT pdf FROM fiscal_reports WHERE id = ?"), values);
    if (!rows)
        co_return fail(rows.error());
    // An empty result (the row was deleted) gives empty bytes rather than an error; a failed query
    // returns its error.
    QByteArray bytes =
        rows->isEmpty() ? QByteArray() : detail::bytesFromRow(rows->first().value(QStringLiteral("pdf")));
    co_return bytes;
}

}  // namespace FiscalReport
