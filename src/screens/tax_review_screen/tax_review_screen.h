#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "models/account_records.h"
#include "screens/tax_review_screen/tax_review_screen_state.h"
#include "widgets/module_page/module_page.h"

class PradelsoApiClient;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tax_review {

class SummaryStrip;
class TaxBottomBar;
class TaxFilterPanel;
class TaxProductGrid;

// "Iniciar conferencia": the session's name, 420 wide, focused; Enter or "Iniciar" accepts.
// Clicking outside does not close it.
class SessionNameDialog : public QDialog {
    Q_OBJECT
public:
    SessionNameDialog(const QString& presetName, QWidget* parent = nullptr);
    // The trimmed name.
    QString name() const;
    QLineEdit* nameField() const { return m_name; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLineEdit* m_name = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The tax review page of one company ("Tributacao"): filter panel, summary strip, product
// grid and bottom bar over a TaxReviewScreenState. Loads as soon as it is made, whether its
// tab is shown or not; the workspace keeps it alive and hands it a new company through
// setCompany(). The client must outlive the page.
class TaxReviewScreen : public ModulePage, public TaxReviewScreenUi {
    Q_OBJECT
public:
    TaxReviewScreen(PradelsoApiClient& client, PradelsoCompany company, QWidget* parent = nullptr,
                    std::function<QDate()> today = {});
    ~TaxReviewScreen() override;

    PradelsoApiClient& client() const { return m_client; }
    const std::optional<PradelsoCompany>& company() const override { return m_company; }
    // Another id clears selection and focus and loads again; the same id keeps everything.
    // A page without a company keeps the last one.
    void setCompany(std::optional<PradelsoCompany> company) override;
    bool isActive() const override { return m_active; }
    void setActive(bool active) override { m_active = active; }

    TaxReviewScreenState& state() const { return *m_state; }
    TaxFilterPanel* filterPanel() const { return m_filterPanel; }
    SummaryStrip* summaryStrip() const { return m_summary; }
    TaxProductGrid* grid() const { return m_grid; }
    TaxBottomBar* bottomBar() const { return m_bottomBar; }
    QProgressBar* progressBar() const { return m_progress; }

    // --- TaxReviewScreenUi -------------------------------------------------------------------
    QCoro::Task<void> showWarning(QString message, QString title) override;
    QCoro::Task<void> showSuccess(QString message, QString title) override;
    QCoro::Task<void> showError(AppError error) override;
    QCoro::Task<std::optional<QString>> askSessionName(QString presetName) override;
    QCoro::Task<std::optional<JsonNode>> askRule(QList<TaxReviewProfile> taxProfiles,
                                                 QList<TaxReviewProfile> reformProfiles,
                                                 TaxReviewCatalogs catalogs,
                                                 std::optional<JsonNode> refused) override;
    QCoro::Task<std::optional<BulkTaxChange>> askBulkChange(BulkTaxRequest request, bool reopen) override;
    QCoro::Task<void> showAudit(QList<TaxReviewAuditEntry> entries) override;
    QCoro::Task<void> showReviewReport(PradelsoCompany company, QList<TaxReviewProduct> products,
                                       OrderedMap<qint64> summary) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct BulkDraft;
    void refresh();
    void updateCompact();
    void onBottomButton(int button);
    // Starts a flow of the state; it ends on its own, or with the state.
    void run(QCoro::Task<void> flow);

    PradelsoApiClient& m_client;
    std::optional<PradelsoCompany> m_company;
    bool m_active = false;
    TaxReviewScreenState* m_state = nullptr;
    TaxFilterPanel* m_filterPanel = nullptr;
    SummaryStrip* m_summary = nullptr;
    QProgressBar* m_progress = nullptr;
    TaxProductGrid* m_grid = nullptr;
    TaxBottomBar* m_bottomBar = nullptr;
    // What the last bulk change dialog held, to open it again after a refusal.
    std::shared_ptr<BulkDraft> m_bulkDraft;
};

}  // namespace tax_review
