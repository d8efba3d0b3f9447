#pragma once

#include <QPdfDocument>
#include <QString>

class QPrinter;

// Why a PDF did not open; empty for Error::None.
QString pdfOpenFailure(QPdfDocument::Error error);

// Prints the pages of a PDF file that the printer's range names (every page when it names
// none), each fitted to the printable area with its shape kept. Any thread: it opens the file
// itself. Empty when printed, else why not.
QString printPdfPages(const QString& path, QPrinter& printer);
