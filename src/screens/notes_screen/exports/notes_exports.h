#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include <QCoroTask>

#include "models/account_records.h"
#include "models/sped_records.h"
#include "platform/app_error.h"
#include "screens/busy_scope.h"
#include "screens/notes_screen/exports/sped_export_form.h"
#include "screens/notes_screen/notes_flow_context.h"

// What the exports ask of the page's widgets.
class NotesExportsUi {
public:
    virtual ~NotesExportsUi() = default;
    virtual QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) = 0;
    virtual QCoro::Task<void> showError(AppError error) = 0;
    // The SPED export dialog, opened on the company's configuration and the page's period;
    // none when cancelled.
    virtual QCoro::Task<std::optional<SpedExportRequest>> askSpedExport(PradelsoCompany company,
                                                                        SpedConfig config, QDate dateFrom,
                                                                        QDate dateTo) = 0;
};

// The SPED Fiscal and SINTEGRA files of the issued documents: asked of the server, written
// into "downloads" with a text report beside them, then the folder is shown. One run of each
// at a time; failures end in the error dialog. Lives as long as its page; the UI must outlive it.
class NotesExports : public QObject {
    Q_OBJECT
public:
    // `start` gives the page as it is when a run starts.
    NotesExports(NotesExportsUi& ui, std::function<NotesFlowContext()> start, QObject* parent = nullptr);

    // Configuration, dialog, the server's file and its report. A press while a run is going
    // on does nothing.
    QCoro::Task<void> exportSpedOutOnly();
    // The SINTEGRA file of the list's filter and its check report.
    QCoro::Task<void> exportSintegra();
    bool exportingSped() const { return m_sped.isBusy(); }
    bool exportingSintegra() const { return m_sintegra.isBusy(); }

    // "<stem>_relatorio.txt" of the server's file name ("EFD_SAIDAS" for an empty stem).
    static QString spedReportFilename(const QString& filename);
    // The report's lines, joined with LF, no LF after the last.
    static QString spedReportText(const PradelsoCompany& company, const SpedExportResult& result,
                                  const SpedExportRequest& request);
    static QString spedSourceLabel(const QString& source);
    // "<stem>_conferencia.txt" of the server's file name.
    static QString sintegraReportFilename(const QString& filename);
    static QString sintegraReportText(const SpedExportResult& result);

private:
    // The export's file and its report, both or neither, under one free number; an empty file
    // is refused before anything is written. The two paths.
    static Result<std::pair<QString, QString>> saveExport(const NotesFlowContext& context,
                                                          const SpedExportResult& result,
                                                          const QString& reportName,
                                                          const QString& reportText);
    // The end of a failed export: the page's status line and the error, while the page is open.
    QCoro::Task<void> failExport(const NotesFlowContext& context, AppError error, QString status);
    static void openExportFolder(const NotesFlowContext& context, const QString& path);

    NotesExportsUi& m_ui;
    std::function<NotesFlowContext()> m_start;
    BusyCount m_sintegra;
    BusyCount m_sped;
};
