#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "models/ordered_map.h"
#include "models/tax_review_catalogs.h"
#include "models/tax_review_records.h"
#include "platform/app_error.h"
#include "platform/http/url_encoding.h"
#include "platform/json/json_node.h"
#include "screens/async_scope.h"
#include "screens/busy_scope.h"
#include "screens/tax_review_screen/bulk_change/bulk_tax_dialog_state.h"

class PradelsoApiClient;

namespace tax_review {

// What the selected products go through in the bulk change dialog.
struct BulkTaxRequest {
    int selectedCount = 0;
    QList<TaxReviewProduct> products;  // the listed products that are selected, in list order
    QList<TaxReviewProfile> taxProfiles;
    QList<TaxReviewProfile> reformProfiles;
    TaxReviewCatalogs catalogs;
};

// What the page's flows ask of the widgets. Each call returns when its dialog has closed.
class TaxReviewScreenUi {
public:
    virtual ~TaxReviewScreenUi() = default;
    // A warning with a single "OK".
    virtual QCoro::Task<void> showWarning(QString message, QString title) = 0;
    virtual QCoro::Task<void> showSuccess(QString message, QString title) = 0;
    // Under "Atencao".
    virtual QCoro::Task<void> showError(AppError error) = 0;
    // "Iniciar conferencia" with `presetName`: the trimmed name, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> askSessionName(QString presetName) = 0;
    // The rules manager and the rule dialog: the rule map, or none. With `refused`, the server
    // turned that map down: the rule dialog opens again holding it.
    virtual QCoro::Task<std::optional<JsonNode>> askRule(QList<TaxReviewProfile> taxProfiles,
                                                         QList<TaxReviewProfile> reformProfiles,
                                                         TaxReviewCatalogs catalogs,
                                                         std::optional<JsonNode> refused) = 0;
    // The bulk change dialog: the change, or none. With `reopen`, the server refused the
    // last change: the dialog opens again with everything the user had chosen and typed.
    virtual QCoro::Task<std::optional<BulkTaxChange>> askBulkChange(BulkTaxRequest request, bool reopen) = 0;
    // The audit trail of one product or of the whole company.
    virtual QCoro::Task<void> showAudit(QList<TaxReviewAuditEntry> entries) = 0;
    // The review summary with its PDF.
    virtual QCoro::Task<void> showReviewReport(PradelsoCompany company, QList<TaxReviewProduct> products,
                                               OrderedMap<qint64> summary) = 0;
};

// The five free-text filters of the panel, in query order.
enum class TaxTextFilter { Search, Ncm, Cest, IcmsCode, Cfop };
inline constexpr int kTaxTextFilterCount = 5;

// The data and flows of the tax review page of one company. Lives on the user-interface
// thread as long as its page. Loads are numbered: only the latest load for the shown company
// replaces the lists and shows its failure, and the page is busy while that load or a write
// runs. After every wait a flow checks that the state is open and still shows the company it
// started with. The client and the UI must outlive this object.
class TaxReviewScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimit = 1800;

    TaxReviewScreenState(PradelsoApiClient& client, PradelsoCompany company, TaxReviewScreenUi& ui,
                         std::function<QDate()> today = {}, QObject* parent = nullptr);

    const PradelsoCompany& company() const { return m_company; }
    // Another id empties the selection, clears the focus and loads again; filters, chosen
    // ids and the current session stay. The same id only refreshes the record.
    void setCompany(PradelsoCompany company);
    // The page is going away: running flows end without effect.
    void close();
    bool isOpen() const { return !m_generation.isClosed(); }

    // --- Fields --------------------------------------------------------------------------
    const QString& text(TaxTextFilter filter) const { return m_texts[static_cast<size_t>(filter)]; }
    void setText(TaxTextFilter filter, const QString& text) { m_texts[static_cast<size_t>(filter)] = text; }
    const QString& ncmStatusFilter() const { return m_ncmStatusFilter; }
    const QString& benefitFilter() const { return m_benefitFilter; }
    const QString& reformFilter() const { return m_reformFilter; }
    const QString& registrationFilter() const { return m_registrationFilter; }
    const QString& sessionItemsFilter() const { return m_sessionItemsFilter; }
    const QString& accountingFilter() const { return m_accountingFilter; }
    qint64 taxProfileFilter() const { return m_taxProfileFilter; }
    qint64 reformProfileFilter() const { return m_reformProfileFilter; }
    qint64 currentSessionId() const { return m_currentSessionId; }
    // Choosing in a select: stored at once, no query.
    void setNcmStatusFilter(const QString& key) { setField(m_ncmStatusFilter, key); }
    void setBenefitFilter(const QString& key) { setField(m_benefitFilter, key); }
    void setReformFilter(const QString& key) { setField(m_reformFilter, key); }
    void setRegistrationFilter(const QString& key) { setField(m_registrationFilter, key); }
    void setSessionItemsFilter(const QString& key) { setField(m_sessionItemsFilter, key); }
    void setAccountingFilter(const QString& key) { setField(m_accountingFilter, key); }
    void setTaxProfileFilter(qint64 id) { setField(m_taxProfileFilter, id); }
    void setReformProfileFilter(qint64 id) { setField(m_reformProfileFilter, id); }
    void setCurrentSessionId(qint64 id) { setField(m_currentSessionId, id); }

    const QList<TaxReviewProduct>& products() const { return m_products; }
    const QList<TaxReviewProfile>& taxProfiles() const { return m_taxProfiles; }
    const QList<TaxReviewProfile>& reformProfiles() const { return m_reformProfiles; }
    const QList<TaxReviewSession>& sessions() const { return m_sessions; }
    const TaxReviewCatalogs& catalogs() const { return m_catalogs; }
    const OrderedMap<qint64>& summary() const { return m_summary; }
    bool busy() const { return m_loadRunning || m_writes.isBusy(); }

    // --- Selection and focus -------------------------------------------------------------
    // In the order the ids were added.
    const QList<qint64>& selectedIds() const { return m_selectedIds; }
    bool isSelected(qint64 id) const { return m_selectedSet.contains(id); }
    std::optional<qint64> focusedId() const { return m_focusedId; }
    // The list index of a product id; -1 when not listed.
    int indexOf(qint64 id) const { return m_indexById.value(id, -1); }
    // Adds or removes the id and focuses it.
    void toggleProduct(qint64 id);
    void focusProduct(qint64 id);
    // "Selecionar tela": every listed id, in list order, after those already selected.
    void selectAll();
    // "Desmarcar".
    void clearSelection();
    // Enter or Space on the grid: toggles the focused product, the first when none is focused.
    // Gives the index to scroll into view, none with an empty list.
    std::optional<int> toggleFocused();
    // The arrows: moves the focus by `step` rows within the list. Gives the index to scroll
    // into view, none with an empty list.
    std::optional<int> moveFocus(int step);
    // "Selecionado(s)..." or "... produto(s) na tela." of the bottom bar.
    QString statusText() const;

    // --- Query and flows -----------------------------------------------------------------
    // The query parameters in request order.
    QueryItems filters() const;
    // Asks the server with the current filters; failures end in the error dialog.
    QCoro::Task<void> load();
    // "Iniciar conf."
    QCoro::Task<void> startReview();
    // "Conferido" (true) and "Pendente" (false).
    QCoro::Task<void> markSessionChecked(bool checked);
    // "Revisado pradelso".
    QCoro::Task<void> markAccountingReviewed();
    // "Nova regra".
    QCoro::Task<void> showRuleDialog();
    // "Alterar em lote".
    QCoro::Task<void> showBulkDialog();
    // "Auditoria": one product's trail when exactly one is selected, else the company's.
    QCoro::Task<void> showAuditDialog();
    // "Ver auditoria": the selection becomes `id` alone, then the audit.
    QCoro::Task<void> auditProduct(qint64 id);
    // "Relatorio".
    QCoro::Task<void> showReportDialog();

    // The name "Iniciar conferencia" proposes on `day`: "Conferencia dd/MM".
    static QString presetSessionName(const QDate& day);

signals:
    // Filters, busy or lists changed: the page redraws its panels.
    void changed();
    // A load replaced the product list.
    void productsReplaced();
    // The selection or focus of these products changed.
    void marksChanged(QList<qint64> ids);

private:
    template <typename T>
    void setField(T& field, const T& value) {
        if (field == value)
            return;
        field = value;
        emit changed();
    }
    // A flow's guard: it ends when the screen closes or shows another company.
    AsyncScope companyScope() const { return AsyncScope(this, m_generation, AsyncScope::Follow::Company); }
    void applyAnswer(TaxReviewResult answer);
    void setFocus(std::optional<qint64> id, QList<qint64>& touched);
    QDate today() const;

    PradelsoApiClient& m_client;
    PradelsoCompany m_company;
    TaxReviewScreenUi& m_ui;
    std::function<QDate()> m_today;
    ScopeGeneration m_generation;
    quint64 m_loadTicket = 0;
    bool m_loadRunning = false;
    BusyCount m_writes{[this] { emit changed(); }};  // the saves under way

    std::array<QString, kTaxTextFilterCount> m_texts;
    QList<qint64> m_selectedIds;
    QSet<qint64> m_selectedSet;
    std::optional<qint64> m_focusedId;
    QList<TaxReviewProduct> m_products;
    QHash<qint64, int> m_indexById;
    QList<TaxReviewProfile> m_taxProfiles;
    QList<TaxReviewProfile> m_reformProfiles;
    QList<TaxReviewSession> m_sessions;
    TaxReviewCatalogs m_catalogs;
    OrderedMap<qint64> m_summary;
    QString m_ncmStatusFilter = QStringLiteral("all");
    QString m_benefitFilter = QStringLiteral("all");
    QString m_reformFilter = QStringLiteral("all");
    QString m_registrationFilter = QStringLiteral("active");
    QString m_sessionItemsFilter = QStringLiteral("all");
    QString m_accountingFilter = QStringLiteral("all");
    qint64 m_taxProfileFilter = 0;
    qint64 m_reformProfileFilter = 0;
    qint64 m_currentSessionId = 0;
};

}  // namespace tax_review
