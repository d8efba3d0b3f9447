#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "screens/legacy_systems_screen/legacy_capability_context.h"
#include "screens/legacy_systems_screen/report/legacy_report_loading.h"

namespace LegacyReport {
struct LegacyFiscalReportData;
}

// What the report run shows: the messages and the progress alone.
class LegacyReportUi : public LegacyFlowUi {};

// The legacy page's fiscal report: both sources of the period loaded, analysed, the issues
// kept, the PDF written to the downloads folder, and the report the page shows in place of its
// grid. UI thread; the page owns it, and a run takes the page as it stands when it starts.
class LegacyReportFlow : public QObject {
    Q_OBJECT
public:
    LegacyReportFlow(LegacyCapabilityHost& page, LegacyReportUi& ui, QObject* parent = nullptr);

    // "Relatorio" and the row menu's "Relatorio da tela": both sources of the period loaded,
    // analysed, the issues kept, the PDF written to the downloads folder and the report shown.
    QCoro::Task<void> generateLegacyReport();
    // The report shown in place of the grid; none while the grid shows.
    std::shared_ptr<const LegacyReport::LegacyFiscalReportData> reportData() const { return m_reportData; }
    // "Notas", and every change that empties the list: the grid comes back.
    void dropReport();
    // "Abrir PDF": the report's file with the system's program; when no program opens it, a
    // warning that says so and where the file is.
    QCoro::Task<void> openReportPdf();

signals:
    // The report was dropped.
    void changed();

private:
    // The run, as steps that each end on the first failure.
    struct ReportRun;
    // What the run needs, or none when a warning said why it cannot start.
    QCoro::Task<std::optional<ReportRun>> prepareLegacyReport();
    QCoro::Task<Result<void>> runLegacyReport(ReportRun run);
    QCoro::Task<Result<LegacyReportBundle>> loadReportInDialog(ReportRun run);
    QCoro::Task<std::shared_ptr<LegacyReport::LegacyFiscalReportData>> analyseReportInDialog(
        ReportRun run, LegacyReportBundle bundle);
    QCoro::Task<Result<QString>> writeReportPdfInDialog(
        ReportRun run, std::shared_ptr<const LegacyReport::LegacyFiscalReportData> finished);
    QCoro::Task<Result<LegacyReportBundle>> loadLegacyReportBundle(ReportRun run,
                                                                   LegacyProgressReport report);
    QCoro::Task<Result<LegacyReportBundle>> loadReportSource(ReportRun run, LegacySource source,
                                                             LegacyProgressReport report);
    QCoro::Task<Result<std::optional<LegacyZipXmls>>> readReportZip(ReportRun run, LegacySource source,
                                                                    LegacyProgressReport report);
    // The XMLs of the rows, one request each; a warning when some failed.
    struct IndividualXmls {
        QHash<QString, QByteArray> xmlById;
        std::optional<QString> warning;
    };
    QCoro::Task<Result<IndividualXmls>> loadLegacyXmlsIndividually(LegacyAccount account,
                                                                   QList<LegacyNoteRow> rows, QString label,
                                                                   LegacyProgressReport report);

    LegacyCapabilityHost& m_page;
    LegacyReportUi& m_ui;
    std::shared_ptr<const LegacyReport::LegacyFiscalReportData> m_reportData;
};
