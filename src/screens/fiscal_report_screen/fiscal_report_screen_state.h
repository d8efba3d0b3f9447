#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoroTask>

#include "fiscal_report/fiscal_report_records.h"
#include "fiscal_report/fiscal_xml_batch.h"
#include "models/account_records.h"
#include "models/code_table.h"
#include "models/filter_period.h"
#include "platform/app_error.h"
#include "platform/http/url_encoding.h"
#include "screens/async_scope.h"
#include "screens/fiscal_report_screen/fiscal_report_history.h"
#include "xml_analysis_issues/xml_analysis_issue.h"

class LocalDatabase;
class QThreadPool;
class PradelsoApiClient;
class RequestStop;

// What the report screen's flows ask of the widgets. Each call returns when its dialog has
// closed; a dialog closed without a choice gives none.
class FiscalReportScreenUi {
public:
    virtual ~FiscalReportScreenUi() = default;
    virtual QCoro::Task<void> showInfo(QString message, QString title) = 0;
    virtual QCoro::Task<void> showError(AppError error) = 0;
    // "Selecionar mes" opened on `initial`, offering `years` (newest first).
    virtual QCoro::Task<std::optional<PeriodMonth>> pickMonth(PeriodMonth initial, QList<int> years) = 0;
    // The calendar between `first` and `last`, opened on `initial` (already within them).
    virtual QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last) = 0;
    // The history dialog: the index of the chosen report.
    virtual QCoro::Task<std::optional<int>> chooseReport(QList<FiscalReport::SavedFiscalReport> reports) = 0;
    // The PDF viewer over the file at `pdfPath`; returns when it is closed.
    virtual QCoro::Task<void> showPdfViewer(QString title, QString pdfPath) = 0;
    // A warning message; returns when it is closed.
    virtual QCoro::Task<void> showWarning(QString message, QString title) = 0;
    // "XML com problema": the issues of a refused run; returns when it is closed.
    virtual QCoro::Task<void> showXmlIssues(QList<XmlAnalysisIssue> issues) = 0;
};

// What the state takes from outside besides the server: the database, the data folder the
// report PDFs ("downloads") and the viewer files go to, and the clock.
struct FiscalReportServices {
    LocalDatabase* database = nullptr;
    std::function<QString()> dataDirectory;
    std::function<QDateTime()> now;
    // Threads that read the XMLs of a run (0: one per processor).
    int workers = 0;

    // The system clock and LocalDatabase::dataDirectoryPath() unless given.
    static FiscalReportServices withDatabase(LocalDatabase& database, std::function<QDateTime()> now = {},
                                             QString dataDirectory = {});
};

// The last generated PDF, opened by "Abrir PDF".
struct GeneratedFiscalPdf {
    QString path;
    QByteArray bytes;
};

// Which documents the report covers: both sides, the issued ones (debit) or the purchase
// entries (credit). Its code ("both", "outgoing", "entries") is what the saved filter holds.
enum class DirectionFilter { Both, Outgoing, Entries };
// One past the last member above.
inline constexpr std::size_t kDirectionFilterCount = static_cast<std::size_t>(DirectionFilter::Entries) + 1;

// The data and flows of the fiscal report page. Lives on the user-interface thread as long
// as its screen; after every wait a flow checks that the state is still open (and, where it
// matters, still shows the company it started with). The UI must outlive this object.
class FiscalReportScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFilterKey = "fiscal_report_last_filter";
    static const QString kRestingStatus;

    FiscalReportScreenState(PradelsoApiClient& client, PradelsoCompany company, FiscalReportScreenUi& ui,
                            FiscalReportServices services, QObject* parent = nullptr);
    ~FiscalReportScreenState() override;

    const PradelsoCompany& company() const { return m_company; }
    // Another id: the report, the last PDF and the status go back to their first look, the
    // period to this month, and the saved filter is read again. The same id keeps all.
    void setCompany(PradelsoCompany company);
    // The screen is going away: running flows end without effect.
    void close();
    bool isOpen() const { return !m_generation.isClosed(); }

    // --- Fields ----------------------------------------------------------------------------
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text) { m_searchText = text; }
    const QList<XmlAnalysisIssue>& issues() const { return m_issues; }
    QDate dateFrom() const { return m_period.from; }
    QDate dateTo() const { return m_period.to; }
    PeriodChoice period() const { return m_period.choice; }
    const QString& model() const { return m_model; }
    const QString& environment() const { return m_environment; }
    DirectionFilter direction() const { return m_direction; }
    const QString& status() const { return m_status; }
    bool busy() const { return m_busy; }
    double progress() const { return m_progress; }
    const std::optional<FiscalReport::FiscalReportData>& report() const { return m_report; }
    const std::optional<GeneratedFiscalPdf>& lastPdf() const { return m_lastPdf; }
    // Moves on whenever the shown report is replaced or cleared.
    quint64 reportVersion() const { return m_reportVersion; }
    // Whether "Gerar relatorio" can start a run (the run arrives with its own change).
    bool canGenerate() const;

    // For the run: the shown report, the last PDF and the status line.
    void setReport(std::optional<FiscalReport::FiscalReportData> report);
    void setLastPdf(std::optional<GeneratedFiscalPdf> pdf);
    void setStatus(QString status, std::optional<double> progress = std::nullopt);

    // The query of a run: model, environment, search, limit and the dates (not for the whole
    // period), without blank values or "all".
    QueryItems baseFilters() const;

    // --- Filter ------------------------------------------------------------------------------
    void resetPeriodToCurrentMonth();
    void changePeriod(PeriodChoice period);
    void setModel(const QString& code);
    void setEnvironment(const QString& code);
    void setDirection(DirectionFilter direction);
    QCoro::Task<void> pickMonth();
    QCoro::Task<void> pickDate(PeriodEnd end);
    // Applies the saved filter; any failure leaves the filter as it is.
    QCoro::Task<void> loadSavedFilters();
    QCoro::Task<Result<void>> saveSavedFilters();
    QString savedFilterJson() const;
    QString filtersLabel() const;

    // --- Actions -----------------------------------------------------------------------------
    // The report run for the company and filter of the moment it starts (after the filter is
    // saved): lists the documents, reads their XMLs from the ZIP batches (else one by one),
    // and only when every XML was read writes the PDF, its file and the history row. Ends
    // without effect when the screen closes or another company is selected.
    QCoro::Task<void> generatePdfReport();
    QCoro::Task<void> openLastGeneratedPdf();
    QCoro::Task<void> showReportHistory();
    // Writes the viewer's copy of the PDF and shows the viewer; failures reach the caller.
    QCoro::Task<Result<void>> openPdfViewer(QByteArray bytes, QString filename, QString title);

    QDate today() const;
    // The periods the report offers, in the filter's order: all but the last 7 days.
    static const QList<PeriodChoice>& periodChoices();
    static QString modelLabel(const QString& code);
    static QString environmentFilterLabel(const QString& code);
    // The directions in the filter's order with their codes and labels, written only here.
    static const CodeTable<DirectionFilter>& directionTable();
    static const QList<DirectionFilter>& directions();
    static QString directionCode(DirectionFilter direction);
    static std::optional<DirectionFilter> directionFromCode(const QString& code);
    static QString directionLabel(DirectionFilter direction);

signals:
    void changed();

private:
    struct RunInput;
    struct ReportDocuments;
    struct ReadNotes;
    struct WrittenReport;
    // The run's steps in order; a failure ends the run and is shown by generatePdfReport.
    QCoro::Task<Result<void>> runReport(RunInput input);
    QCoro::Task<Result<ReportDocuments>> loadReportDocuments(RunInput input, AsyncScope scope);
    QCoro::Task<Result<FiscalReport::XmlBatchMap>> loadXmlBatch(RunInput input, AsyncScope scope,
                                                                std::shared_ptr<QStringList> batchWarnings);
    // Every row's figures, from the batch or fetched alone; the rows that could not be read are
    // the issues. A stalled fetch fails the run.
    QCoro::Task<Result<ReadNotes>> readReportNotes(RunInput input, std::vector<FiscalDocumentRow> rows,
                                                   std::shared_ptr<const FiscalReport::XmlBatchMap> batch,
                                                   AsyncScope scope);
    // Stores and shows the issues, then fails: an incomplete report is never written.
    QCoro::Task<Result<void>> refuseIncompleteReport(QList<XmlAnalysisIssue> issues, AsyncScope scope);
    // On a worker: the report's data, its PDF and the file in "downloads" of `dataFolder`.
    static Result<WrittenReport> writeReport(QString filtersLabel,
                                             std::shared_ptr<FiscalReport::FiscalReportBuilder> notes,
                                             std::vector<FiscalNumberingGroup> numbering,
                                             PradelsoCompany company, QDate dateFrom, QDate dateTo,
                                             QDateTime generatedAt, QString dataFolder);
    // The history row of the written report, with the company and filter the run started with.
    QCoro::Task<Result<qint64>> saveReportHistory(RunInput input, FiscalReport::FiscalReportData data,
                                                  QString path, QByteArray bytes, AsyncScope scope);

    // A filter change by the user: the last PDF goes.
    void filterChanged();
    // Ends the package download of a run, if one is on its way (a company change, the close).
    void stopPackageDownload();
    void saveSavedFiltersLater();
    QString reportTitle() const;
    // The services' data folder.
    QString dataFolder() const;

    PradelsoApiClient& m_client;
    PradelsoCompany m_company;
    FiscalReportScreenUi& m_ui;
    FiscalReportServices m_services;
    ScopeGeneration m_generation;
    std::shared_ptr<QThreadPool> m_pool;
    // The server may build a package for minutes before its first byte: a run that ends meanwhile
    // stops it rather than hold the page (and a connection and a file) until then.
    std::shared_ptr<RequestStop> m_packageStop;

    QString m_searchText;
    QList<XmlAnalysisIssue> m_issues;
    FilterPeriod m_period;
    QString m_model;
    QString m_environment = QStringLiteral("production");
    DirectionFilter m_direction = DirectionFilter::Both;
    QString m_status;
    bool m_busy = false;
    double m_progress = 0;
    std::optional<FiscalReport::FiscalReportData> m_report;
    quint64 m_reportVersion = 0;
    std::optional<GeneratedFiscalPdf> m_lastPdf;
};
