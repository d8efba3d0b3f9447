/*
 * Support for the fiscal report screen tests. seedHistoryRow writes a saved-report row straight
 * into the local database's fiscal_reports table, without going through the screen. sampleReport
 * builds report data in memory for the preview. Both helpers block on asynchronous database calls
 * through runTask. The field defaults of SeedRow give a working row, so each test sets only the
 * fields it checks.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QUrl>
#include <optional>

#include "fiscal_report/fiscal_report_records.h"
#include "local_database/local_database.h"
#include "platform/sqlite/sqlite_connection.h"
#include "run_task.h"

// One history row as the tests seed it; the columns left out keep their defaults.
struct SeedRow {
    // The screen fixture opens company 7 by default, so rows seeded with this id appear in that
    // page's history.
    qint64 companyId = 7;
    QString filename = QStringLiteral("relatorio.pdf");
    QString filtersLabel = QStringLiteral("Periodo: 01/03/2025 a 31/03/2025");
    qint64 documentCount = 3;
    qint64 itemCount = 9;
    double total = 1234.5;
    // When this is empty, seedHistoryRow leaves the warning_details column out of the insert.
    std::optional<QString> warningDetails;
    qint64 warningCount = 0;
    QByteArray pdf = QByteArray("%PDF-1.4 seeded");
    QString createdAt = QStringLiteral("2025-03-31T10:00:00.000");
};

// Returns the new row id, or 0 when the insert fails. The checks use EXPECT, not ASSERT, because
// gtest's ASSERT macros only work in functions that return void.
inline qint64 seedHistoryRow(LocalDatabase& database, const SeedRow& seed) {
    auto handle = runTask(database.database());
    EXPECT_TRUE(handle.has_value());
    QList<std::pair<QString, QVariant>> row;
    row.append({QStringLiteral("company_id"), QVariant(seed.companyId)});
    row.append({QStringLiteral("company_name"), QVariant(QStringLiteral("Loja"))});
    row.append({QStringLiteral("company_document"), QVariant(QStringLiteral("1"))});
    row.append({QStringLiteral("filename"), QVariant(seed.filename)});
    row.append({QStringLiteral("filters_label"), QVariant(seed.filtersLabel)});
    row.append({QStringLiteral("date_from"), QVariant(QStringLiteral("2025-03-01"))});
    row.append({QStringLiteral("date_to"), QVariant(QStringLiteral("2025-03-31"))});
    row.append({QStringLiteral("document_count"), QVariant(seed.documentCount)});
    row.append({QStringLiteral("item_count"), QVariant(seed.itemCount)});
    // One seed value fills both total_products and total_amount. The credit and debit amounts are
    // fixed at 10 and 20.
    row.append({QStringLiteral("total_products"), QVariant(seed.total)});
    row.append({QStringLiteral("total_amount"), QVariant(seed.total)});
    row.append({QStringLiteral("credit_amount"), QVariant(10.0)});
    row.append({QStringLiteral("debit_amount"), QVariant(20.0)});
    row.append({QStringLiteral("warning_count"), QVariant(seed.warningCount)});
    if (seed.warningDetails)
        row.append({QStringLiteral("warning_details"), QVariant(*seed.warningDetails)});
    row.append({QStringLiteral("pdf"), QVariant(seed.pdf)});
    row.append({QStringLiteral("created_at"), QVariant(seed.createdAt)});
    auto inserted = runTask((*handle)->insert(QStringLiteral("fiscal_reports"), row));
    EXPECT_TRUE(inserted.has_value());
    return inserted ? inserted->lastInsertRowId : 0;
}

// A small report: two documents on each side, one numbering group, two item groups.
inline FiscalReport::FiscalReportData sampleReport() {
    using namespace FiscalReport;
    std::vector<FiscalReportNote> notes;
    for (int i = 0; i < 3; ++i) {
        FiscalReportNote note;
        // Note 0 is a credit and notes 1 and 2 are debits. The preview therefore shows one row for
        // each direction.
        note.direction = i == 0 ? ReportDirection::credit() : ReportDirection::debit();
        note.productsTotal = 100;
        note.invoiceTotal = 110;
        note.icmsTotal = 18;
        note.itemCount = 2;
        ReportItemGroup group;
        group.cfop = i == 0 ? QStringLiteral("1102") : QStringLiteral("5102");
        group.cst = QStringLiteral("00");
        group.itemCount = 2;
        group.productsTotal = 100;
        group.icmsTotal = 18;
        // A 400-character rule label is wider than its preview column, so the table has to cut it.
        group.ruleLabel = QString(400, QLatin1Char('R'));
        note.itemGroups.push_back(group);
        notes.push_back(note);
    }
    FiscalNumberingGroup numbering;
    numbering.documentModel = QStringLiteral("65");
    numbering.environment = QStringLiteral("production");
    numbering.series = QStringLiteral("1");
    numbering.firstNumber = 10;
    numbering.lastNumber = 20;
    // Numbers 10 to 20 give 20 - 10 + 1 = 11 covered numbers.
    numbering.coveredTotal = 11;
    numbering.gapTotal = 1;
    // Passes one numbering group, an empty fourth argument and a fixed generation time of
    // 31/03/2025 10:00.
    return FiscalReportData::fromNotes(QStringLiteral("Periodo: 01/03/2025 a 31/03/2025"), std::move(notes),
                                       {numbering}, {}, QDateTime(QDate(2025, 3, 31), QTime(10, 0)));
}
