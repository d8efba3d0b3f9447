#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/app_error.h"
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_data.h"

// The legacy fiscal report as texts, as a PDF and as its file in the downloads folder.
// Widget-free; everything here may run on a worker thread.
namespace LegacyReport {

// One table of the report as the PDF and the preview show it: the same headers and cells.
struct LegacyReportTable {
    QString pdfTitle;
    QString previewTitle;
    QStringList headers;
    QList<QStringList> rows;
};

// The PDF keeps the first 160 diagnostic rows; the preview shows them all.
inline constexpr int kLegacyPdfDiagnosticLimit = 160;

// One row per issue ("XML nao analisado", model, label, date, key or "-", message), then one
// per reading warning ("Aviso", four "-", the warning).
QList<QStringList> legacyDiagnosticRows(const LegacyFiscalReportData& report);

// The diagnostics table, with every row.
LegacyReportTable legacyDiagnosticsTable(const LegacyFiscalReportData& report);

// "Debito e credito", the numbering, the groups, CFOP/CST and the products, in that order.
QList<LegacyReportTable> legacyReportTables(const LegacyFiscalReportData& report);

// The sum of the gaps of every numbering group.
qint64 legacyGapTotal(const LegacyFiscalReportData& report);

// The whole report on A4 landscape pages (margins 18/16/18/18): the header on the first page
// only, the footer "Ovrin Pradelso - Modulo antigo" / "Pagina n/m" on every page, seven
// metric tiles, the diagnostics (at most 160 rows; none when there is nothing to list) and
// the five tables. A failure gives "Nao foi possivel montar o PDF." and no bytes.
Result<QByteArray> buildLegacyFiscalReportPdf(const LegacyFiscalReportData& report);

// "relatorio_legado_<key>_<from>_<to>.pdf" (dates as YYYY-MM-DD) made safe by safeFileName.
QString legacyReportFileName(const QString& legacyCompanyKey, const QDate& from, const QDate& to);

// Writes the bytes whole to `fileName` in `folder` (made with its parents when missing), or
// to its next free name when a file has it, never over one; a failure leaves no partial file.
// Gives the written file's absolute path. Blocking file I/O.
Result<QString> saveLegacyReportPdf(const QByteArray& bytes, const QString& folder, const QString& fileName);

}  // namespace LegacyReport
