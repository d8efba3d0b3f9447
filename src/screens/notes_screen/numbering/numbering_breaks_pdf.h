#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include "models/account_records.h"
#include "models/fiscal_records.h"
#include "models/period_rules.h"
#include "platform/app_error.h"
#include "platform/pdf/pdf_block.h"

// The numbering breaks report ("Relatorio de quebras de sequencia"). Widget-free.

// Everything the report shows, copied out of the screen so it can be laid out on a worker.
struct NumberingBreaksReport {
    PradelsoCompany company;
    QList<FiscalNumberingGroup> groups;
    QList<PdvFiscalConfiguration> configurations;
    QString periodText;  // after "Periodo: "
    QDateTime generatedAt;
};

// "Todo periodo" for the whole period, else "dd/MM/yyyy a dd/MM/yyyy".
QString numberingPeriodText(PeriodChoice period, const QDate& dateFrom, const QDate& dateTo);

// One metric box: the label small and grey, the value large and bold.
PdfBlock pdfMetric(const QString& label, const QString& value);

// A4 landscape, margins 24: the header with the brand box, the four metrics, one table row per
// group (or the empty notice), the note, and "Pagina n de N" at the foot of every page.
// Reads only its argument: run it on a worker. A failure gives "Nao foi possivel montar o PDF."
// and no bytes.
Result<QByteArray> buildNumberingBreaksPdf(const NumberingBreaksReport& report);
