#pragma once

#include <QDate>
#include <QString>

#include "models/account_records.h"
#include "models/fiscal_records.h"

// Names of the files and folders the fiscal documents screen writes. Pure text: nothing here
// touches the disk.
namespace DownloadNames {

// safeFilename (platform/windows_file_names.h) with "pasta" as the fallback.
QString safeFolderName(const QString& text);

// "<DOCUMENT> - <name>" of the company (either part alone when the other is blank, "Empresa"
// when both are), made safe as a folder name; a long name is cut, the document kept.
QString companyFolderName(const PradelsoCompany& company);

// "Janeiro" ... "Dezembro" ("Marco" without the cedilla); any other number in decimal.
QString monthName(int month);

// Trimmed; runs of anything but ASCII letters, digits, "_" and "-" become one "-"; runs of
// "-" collapse; one "-" goes from each end; "0" when nothing is left.
QString filenamePart(const QString& text);

// "[DANFE-][Entrada-]NFE|NFCE-<series>-<number>[-<key>].<extension>", cut in the series and
// number to the name limit (kMaxNameBytes).
QString documentDownloadFilename(const FiscalDocumentRow& row, const QString& extension);

// A payload's file name that names no document: blank, or "documento.xml", which a payload
// carries when the server sent no name.
bool isNamelessXml(const QString& filename);

// "<company>/<yyyy>/<mm - Month>/<file>", always joined with "/" (a ZIP entry name; disk
// writers convert it). The month is the one written in issue_date, read in any ISO-8601 date
// or date-time form (the issuer's local date, as the grid shows it), never converted to UTC;
// `today` only when issue_date is not ISO-8601 at all.
// Purchase entries never use the server's file name.
QString xmlBatchRelativePath(const PradelsoCompany& company, const FiscalDocumentRow& row,
                             const DocumentXmlPayload& payload, const QDate& today);

}  // namespace DownloadNames
