#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <QStringList>
#include <utility>
#include <vector>

#include "fiscal_report/fiscal_report_records.h"
#include "models/account_records.h"
#include "platform/app_error.h"
#include "platform/pdf/pdf_block.h"

// The fiscal report as a PDF document, and its file in the downloads folder. Widget-free.
namespace FiscalReport {

// The whole report on A4 landscape pages: on every page the header (badge, title, company,
// filters label, generation time) and the footer "Pagina n de N"; the eight metric boxes;
// the five tables in the data's row order (header row repeated on continuation pages, rows
// never cut), each an empty-state box when it has no rows; the first 80 warnings, if any.
// Characters outside WinAnsi print as "?".
//
// Reads only its arguments and touches no widget: a products table of thousands of rows
// takes hundreds of pages, so run it on a worker (QtConcurrent) over copies of the data.
// A failure gives "Nao foi possivel montar o PDF." and no bytes.
Result<QByteArray> buildPdf(const FiscalReportData& data, const PradelsoCompany& company);

// Writes the bytes to "relatorio_fiscal_<document>_<from>_<to>.pdf" in "downloads" inside
// `dataFolder` (made with its parents when missing) and gives the file's absolute path.
// <document> keeps only letters A-Z/a-z, digits, "_" and "-" (safeNamePart: any other run
// becomes one "_", runs of "_" one, one "_" off each end; "empresa" when nothing is left), so
// the name never leaves the folder; the dates are apiDate's. The file is written whole (a temporary file
// renamed, flushed to disk) under the next free name when a report of the period is there already
// ("... (2).pdf"), never over it; a failure leaves no partial PDF and gives a Storage error.
// Blocking file I/O: a worker thread is fine.
// How a report table is painted: thin grid, filled header row, every second row filled.
struct ReportTableLook {
    PdfColor border;
    PdfColor headerFill;
    PdfTextStyle headerText;
    PdfColor alternateFill;
    double bodySize = 6.1;
};

// A report table in that look, or, without rows, the bordered box "Sem dados para este
// agrupamento." that stands in its place.
PdfBlock reportPdfTable(std::vector<PdfTableColumn> columns, std::vector<QStringList> rows,
                        const ReportTableLook& look);

// How the metric tiles of a report's first row look: the label over the value in a filled,
// bordered box with rounded corners.
struct MetricTileLook {
    PdfColor fill;
    PdfColor border;
    PdfTextStyle label;
    PdfTextStyle value;
};

// The metric tiles (label, value) side by side, of equal width, 5 points apart.
PdfBlock reportPdfMetrics(const std::vector<std::pair<QString, QString>>& tiles, const MetricTileLook& look);

// The page footer: `left` at the left, `pageText` at the right, both 7 points and grey.
PdfBlock reportPdfFooter(const QString& left, const QString& pageText);

Result<QString> saveReportPdf(const QByteArray& bytes, const QString& dataFolder,
                              const QString& companyDocument, const QDate& dateFrom, const QDate& dateTo);

}  // namespace FiscalReport
