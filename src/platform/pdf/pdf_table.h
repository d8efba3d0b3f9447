#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/pdf/pdf_style.h"

// A table of texts. A cell holds several lines: "\n" breaks a line, and long lines wrap at
// the column's width. Columns with a `fraction` take that share of the table's width; the
// columns without one share the rest by the width of their content (all of the width when
// no column has a fraction). A column without a fraction is never left narrower than about
// ten characters (or its content, when shorter): fractions that leave it less are scaled
// down.
//
// At the top level of a document a table breaks between rows and repeats its header row on
// every page it continues to; a row taller than a page is split between its lines. Nested
// in a box or a row, a table moves as one piece. An empty table draws its header only: what
// a report shows instead is the caller's block.
struct PdfTableColumn {
    QString title;
    double fraction = 0;
    PdfAlign align = PdfAlign::Left;
};

struct PdfTable {
    std::vector<PdfTableColumn> columns;
    std::vector<QStringList> rows;  // a row with fewer cells than columns leaves the rest empty

    PdfTextStyle headerStyle{8, true};
    std::optional<PdfColor> headerFill;
    PdfTextStyle bodyStyle{};
    std::optional<PdfColor> bodyFill;
    std::optional<PdfColor> alternateFill;  // every second body row: the 2nd, 4th...

    // The grid of the reports' dense tables, thinner than the default.
    static constexpr double kThinBorderWidth = 0.35;

    double borderWidth = 0.5;  // grid lines round every cell; 0 draws none
    PdfColor borderColor = PdfColor::rgb(0xD5E1DC);
    PdfEdges cellPadding = PdfEdges::all(3);
    bool showHeader = true;
};
