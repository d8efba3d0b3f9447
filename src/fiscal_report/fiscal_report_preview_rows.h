#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "fiscal_report/fiscal_report_records.h"

// The texts of the report preview: three read-only sections of a report. Widget-free.
namespace FiscalReport {

struct PreviewSection {
    QString title;
    QStringList headers;
    QList<QStringList> rows;  // in the order of the headers
};

// "Debito e credito", "Numeracao fiscal" and "CFOP/CST", in that order.
QList<PreviewSection> previewSections(const FiscalReportData& data);

// The widest a cell of the column may be before it is cut with an ellipsis.
int previewColumnMaxWidth(const QString& header);

}  // namespace FiscalReport
