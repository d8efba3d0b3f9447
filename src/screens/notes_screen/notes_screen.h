#pragma once

#include <QList>
#include <QPointer>
#include <utility>

#include "models/account_records.h"
#include "screens/notes_screen/batch_operations/notes_batch_dialogs.h"
#include "screens/notes_screen/bulk_save/notes_bulk_save_dialogs.h"
#include "screens/notes_screen/diagnostics/notes_diagnosis_dialogs.h"
#include "screens/notes_screen/document_operations/notes_document_dialogs.h"
#include "screens/notes_screen/exports/notes_exports_dialogs.h"
#include "screens/notes_screen/notes_screen_state.h"
#include "screens/notes_screen/numbering/notes_numbering_dialogs.h"
#include "widgets/module_page/module_page.h"

class DocumentGrid;
class FilterPanel;
class PradelsoApiClient;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

namespace detail {
class ActionBar;
class NcmAttentionBanner;
class OutsidePeriodBanner;
class SummaryStrip;
}  // namespace detail

// The fiscal documents screen of one client company: issued documents (NF-e, NFC-e) or,
// with `received`, the documents it received (DF-e). The workspace keeps one of each alive
// and hands them a new company through setCompany(). Its state lives as long as it does. The
// page shows its own messages and pickers; each capability's dialogs are its own, over the page.
class NotesScreen : public ModulePage, public NotesScreenUi {
    Q_OBJECT
public:
    NotesScreen(PradelsoApiClient& client, PradelsoCompany company, bool received,
                NotesScreenServices services, QWidget* parent = nullptr);
    ~NotesScreen() override;

    PradelsoApiClient& client() const { return m_client; }
    const std::optional<PradelsoCompany>& company() const override { return m_company; }
    bool received() const { return m_state->received(); }
    // Another id clears the screen to its first look; the same id keeps everything.
    // A page without a company keeps the last one.
    void setCompany(std::optional<PradelsoCompany> company) override;
    bool isActive() const override { return m_active; }
    void setActive(bool active) override { m_active = active; }

    NotesScreenState& state() const { return *m_state; }
    FilterPanel* filterPanel() const { return m_filterPanel; }
    DocumentGrid* grid() const { return m_grid; }
    detail::SummaryStrip* summaryStrip() const { return m_summaryStrip; }
    // The row of the strip with its "Quebras" and "PDVs/series" buttons; none for received documents.
    QWidget* summaryRow() const { return m_summaryRow; }
    QPushButton* numberingBreaksButton() const { return m_numberingBreaksButton; }
    QPushButton* pdvConfigurationsButton() const { return m_pdvConfigurationsButton; }
    detail::OutsidePeriodBanner* outsidePeriodBanner() const { return m_outsideBanner; }
    detail::NcmAttentionBanner* ncmAttentionBanner() const { return m_ncmBanner; }
    detail::ActionBar* actionBar() const { return m_actionBar; }
    bool isCompact() const { return m_compact; }

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override;
    QCoro::Task<void> showError(AppError error) override;
    QCoro::Task<bool> askShowWholePeriod(QString message, QString title) override;
    QCoro::Task<std::optional<PeriodMonth>> pickMonth(PeriodMonth initial, QList<int> years) override;
    QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last) override;
    QCoro::Task<void> showNcmAttention(QList<TaxReviewProduct> products) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshActionBar();
    // Sizes and gaps for a compact window or a roomy one.
    void applyCompact(bool compact);
    // A banner's gap above it counts only while the banner shows.
    void fitBannerGaps();
    // Starts a flow of the state; it ends on its own, or with the state.
    void run(QCoro::Task<void> flow);

    PradelsoApiClient& m_client;
    std::optional<PradelsoCompany> m_company;
    bool m_active = false;
    // Each capability's dialogs over this page, which the state hands to its flows.
    NotesExportsDialogs m_exportsDialogs;
    NotesNumberingDialogs m_numberingDialogs;
    NotesDiagnosisDialogs m_diagnosisDialogs;
    NotesBulkSaveDialogs m_bulkSaveDialogs;
    NotesBatchDialogs m_batchDialogs;
    NotesDocumentDialogs m_documentDialogs;
    NotesScreenState* m_state = nullptr;
    FilterPanel* m_filterPanel = nullptr;
    DocumentGrid* m_grid = nullptr;
    // The answer and the origin choice the grid and the origin list were last filled from.
    quint64 m_shownDocumentsVersion = 0;
    QString m_shownOriginFilter;
    QList<std::pair<QString, QString>> m_originOptions;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_summaryRow = nullptr;
    detail::SummaryStrip* m_summaryStrip = nullptr;
    QPushButton* m_numberingBreaksButton = nullptr;
    QPushButton* m_pdvConfigurationsButton = nullptr;
    detail::OutsidePeriodBanner* m_outsideBanner = nullptr;
    detail::NcmAttentionBanner* m_ncmBanner = nullptr;
    detail::ActionBar* m_actionBar = nullptr;
    bool m_compact = false;
    QList<std::pair<QWidget*, QSpacerItem*>> m_bannerGaps;
};
