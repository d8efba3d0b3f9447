#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <optional>

#include "screens/fiscal_report_screen/fiscal_report_screen_state.h"
#include "widgets/module_page/module_page.h"
#include "widgets/report_preview/fiscal_report_preview.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class SidewaysStrip;
class QStackedWidget;
class QTimer;
class QToolButton;

// The fiscal report page of the workspace: the filter panel, the progress bar of a run, the
// summary strip of the last report, its preview (or a placeholder) and the status line.
// Drawn from FiscalReportScreenState, which reaches the dialogs through this widget.
class FiscalReportScreen : public ModulePage, private FiscalReportScreenUi {
    Q_OBJECT
public:
    FiscalReportScreen(PradelsoApiClient& client, PradelsoCompany company, FiscalReportServices services,
                       QWidget* parent = nullptr);
    ~FiscalReportScreen() override;

    const std::optional<PradelsoCompany>& company() const override { return m_company; }
    void setCompany(std::optional<PradelsoCompany> company) override;
    bool isActive() const override { return m_active; }
    void setActive(bool active) override { m_active = active; }

    FiscalReportScreenState& state() const { return *m_state; }
    // The flow started by the last start or company change (the saved filter's load).
    void run(QCoro::Task<void> flow);

    QComboBox* periodBox() const { return m_period; }
    QToolButton* dateFromButton() const { return m_dateFrom; }
    QToolButton* dateToButton() const { return m_dateTo; }
    QPushButton* monthButton() const { return m_month; }
    QComboBox* modelBox() const { return m_model; }
    QComboBox* environmentBox() const { return m_environment; }
    QComboBox* directionBox() const { return m_direction; }
    QLineEdit* searchField() const { return m_search; }
    QPushButton* generateButton() const { return m_generate; }
    QPushButton* openPdfButton() const { return m_openPdf; }
    QPushButton* historyButton() const { return m_history; }
    QProgressBar* progressBar() const { return m_progress; }
    // The value labels of the eleven summary tiles, in order.
    const QList<QLabel*>& summaryValues() const { return m_summaryValues; }
    const QList<QLabel*>& summaryCaptions() const { return m_summaryCaptions; }
    QLabel* emptyState() const { return m_emptyState; }
    FiscalReportPreview* preview() const { return m_preview; }
    QLabel* statusLabel() const { return m_status; }
    // The whole status text (the label may show it cut).
    QString statusText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> showInfo(QString message, QString title) override;
    QCoro::Task<void> showError(AppError error) override;
    QCoro::Task<std::optional<PeriodMonth>> pickMonth(PeriodMonth initial, QList<int> years) override;
    QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last) override;
    QCoro::Task<std::optional<int>> chooseReport(QList<FiscalReport::SavedFiscalReport> reports) override;
    QCoro::Task<void> showPdfViewer(QString title, QString pdfPath) override;
    QCoro::Task<void> showWarning(QString message, QString title) override;
    QCoro::Task<void> showXmlIssues(QList<XmlAnalysisIssue> issues) override;

    void buildFilterPanel(QWidget* panel);
    QWidget* buildSummaryStrip();
    void refresh();
    void layoutTiles();
    void elideStatus();

    std::optional<PradelsoCompany> m_company;
    bool m_active = false;
    FiscalReportScreenState* m_state = nullptr;
    quint64 m_previewVersion = 0;  // the state's report version the body shows

    QComboBox* m_period = nullptr;
    QToolButton* m_dateFrom = nullptr;
    QToolButton* m_dateTo = nullptr;
    QPushButton* m_month = nullptr;
    QComboBox* m_model = nullptr;
    QComboBox* m_environment = nullptr;
    QComboBox* m_direction = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_generate = nullptr;
    QIcon m_generateIcon;
    QTimer* m_spinner = nullptr;
    int m_spinnerAngle = 0;
    QPushButton* m_openPdf = nullptr;
    QPushButton* m_history = nullptr;
    QProgressBar* m_progress = nullptr;
    SidewaysStrip* m_strip = nullptr;
    QList<QWidget*> m_tiles;
    QList<QLabel*> m_summaryValues;
    QList<QLabel*> m_summaryCaptions;
    QStackedWidget* m_body = nullptr;
    QLabel* m_emptyState = nullptr;
    QPointer<FiscalReportPreview> m_preview;
    QLabel* m_status = nullptr;
};
