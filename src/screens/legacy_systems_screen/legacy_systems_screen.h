#pragma once

#include <QList>
#include <QMenu>
#include <QPointer>
#include <memory>
#include <optional>

#include "models/account_records.h"
#include "screens/legacy_systems_screen/legacy_systems_state.h"
#include "screens/legacy_systems_screen/xml/legacy_download_dialogs.h"
#include "widgets/module_page/module_page.h"
#include "widgets/window_resize_watch.h"

class LegacyAccessDialogs;
class LegacyFilterPanel;
class LegacyFiscalReportPreview;
class LegacyNotesGrid;
class LegacyReportSummaryStrip;
class PradelsoApiClient;
class QLabel;
class QPushButton;
class SidewaysStrip;

// The legacy module's page: documents kept by the older accountant module, reached with the
// legacy logins saved on this computer. The workspace builds it as its last module tab and as
// the whole body for a user without companies (no company, always active).
class LegacySystemsScreen : public ModulePage,
                            public LegacySystemsScreenUi,
                            public LegacySpedUi,
                            public LegacyXmlUi,
                            public LegacyReportUi {
    Q_OBJECT
public:
    LegacySystemsScreen(PradelsoApiClient& client, std::optional<PradelsoCompany> company, bool active,
                        LegacySystemsServices services, QWidget* parent = nullptr);
    ~LegacySystemsScreen() override;

    PradelsoApiClient& client() const { return m_state->client(); }
    const std::optional<PradelsoCompany>& company() const override { return m_state->company(); }
    // Another id empties the page and reads its saved filter and logins again.
    void setCompany(std::optional<PradelsoCompany> company) override;
    bool isActive() const override { return m_state->isActive(); }
    void setActive(bool active) override;

    LegacySystemsScreenState& state() const { return *m_state; }
    LegacyFilterPanel* filterPanel() const { return m_panel; }
    LegacyNotesGrid* grid() const { return m_grid; }
    // The six totalizer chips, in order.
    const QList<QLabel*>& totalizerChips() const { return m_chips; }
    // The action bar's buttons, in order.
    const QList<QPushButton*>& actionButtons() const { return m_actions; }
    QPushButton* actionButton(const QString& text) const;
    // The row menu last opened, while it exists.
    QMenu* rowMenu() const { return m_rowMenu; }
    // Opens the row menu of a document at a global position.
    void showRowMenu(const QString& id, const QPoint& globalPosition);

    QCoro::Task<void> showMessage(LegacyMessageKind kind, QString message, QString title) override;
    QCoro::Task<void> showError(AppError error) override;
    QCoro::Task<bool> confirm(QString message, QString title, QString confirmLabel) override;
    QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last,
                                               QString helpText) override;
    void copyText(QString text) override;
    QCoro::Task<void> runXmlDialog(LegacyXmlView::LegacyXmlViewState* dialog) override;
    QCoro::Task<void> showPdfViewer(QString title, QString pdfPath) override;
    QCoro::Task<std::optional<LegacyDownloadOptions>> runDownloadOptionsDialog(
        LegacyDownloadOptions options, QString automaticFolder) override;
    QCoro::Task<std::optional<QString>> pickDownloadFolder() override;
    void showProgress(QString title, LegacyTransferProgress progress) override;
    void updateProgress(LegacyTransferProgress progress) override;
    QCoro::Task<void> closeProgress() override;
    QCoro::Task<void> runSpedDialog(LegacySpedDialogState* dialog) override;
    // The progress dialog while shown.
    LegacyProgressDialog* progressDialog() const { return m_progress; }
    // The report preview and its summary strip, while the page holds a report.
    LegacyFiscalReportPreview* reportPreview() const { return m_preview; }
    LegacyReportSummaryStrip* reportSummary() const { return m_summary; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void updateCompact();
    void run(QCoro::Task<void> flow);

    // Made before the state, which hands it to the access flow.
    std::unique_ptr<LegacyAccessDialogs> m_accessDialogs;
    LegacySystemsScreenState* m_state = nullptr;
    void refreshNotes();
    QString emptyGridText() const;

    LegacyFilterPanel* m_panel = nullptr;
    SidewaysStrip* m_totalizers = nullptr;
    QList<QLabel*> m_chips;
    LegacyNotesGrid* m_grid = nullptr;
    QList<QPushButton*> m_actions;
    QPointer<QMenu> m_rowMenu;
    WindowResizeWatch* m_windowWatch = nullptr;  // the compact look follows the window
    QPointer<LegacyProgressDialog> m_progress;
    // Built from the state's report; the grid and totalizers hide while they show.
    void refreshReport();
    LegacyFiscalReportPreview* m_preview = nullptr;
    LegacyReportSummaryStrip* m_summary = nullptr;
    const void* m_shownReport = nullptr;
    bool m_compact = false;
};
