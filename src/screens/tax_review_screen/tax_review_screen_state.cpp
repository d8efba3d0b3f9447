/*
 * Holds the tax review page's data and runs its loads and writes as coroutines. load() sends the
 * current filters for the company and drops answers overtaken by a newer load, another company or
 * a closed state. On success it swaps in the product list and rebuilds the id index that
 * selection, focus and marks rely on. Selection is kept twice, as an ordered list for requests and
 * as a set for lookups. Changes of selection or focus emit marksChanged with the affected ids, and
 * all of them except a plain focus move also emit changed. Writes ask the UI for input, keep
 * m_writes busy while they run, report the outcome and load again on success.
 */
#include "screens/tax_review_screen/tax_review_screen_state.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

#include "platform/owned_flow.h"
#include "platform/text_rules.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/next_frame.h"

namespace tax_review {

namespace {

// The resting value of most select filters; a select left at it sends no query item.
const QString kAll = QStringLiteral("all");
const QString kSessionTitle = QStringLiteral("Conferencia");
const QString kAccountingTitle = QStringLiteral("Revisao contabil");

}  // namespace

TaxReviewScreenState::TaxReviewScreenState(PradelsoApiClient& client, PradelsoCompany company,
                                           TaxReviewScreenUi& ui, std::function<QDate()> today,
                                           QObject* parent)
    : QObject(parent), m_client(client), m_company(std::move(company)), m_ui(ui), m_today(std::move(today)) {}

QDate TaxReviewScreenState::today() const {
    return m_today ? m_today() : QDate::currentDate();
}

// For example, 5 March gives "Conferencia 05/03", with both numbers padded to two digits.
QString TaxReviewScreenState::presetSessionName(const QDate& day) {
    return QStringLiteral("Conferencia %1/%2")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'));
}

void TaxReviewScreenState::close() {
    m_generation.close();
}

void TaxReviewScreenState::setCompany(PradelsoCompany company) {
    // The same id only refreshes the stored company data; selection, filters and list stay as they
    // are.
    const bool same = company.id == m_company.id;
    m_company = std::move(company);
    if (same)
        return;
    // Advancing the generation makes flows started for the old company see their scope as gone.
    m_generation.advance();
    // Sessions and rules are the old company's: their ids would filter and mark another's.
    m_currentSessionId = 0;
    m_taxProfileFilter = 0;
    m_reformProfileFilter = 0;
    // The old selection and focus are gathered so that their rows are redrawn without marks.
    QList<qint64> touched = m_selectedIds;
    if (m_focusedId)
        touched.append(*m_focusedId);
    m_selectedIds.clear();
    m_selectedSet.clear();
    m_focusedId.reset();
    emit marksChanged(touched);
    emit changed();
    // The list of the new company is loaded at once, owned by the state.
    startOwnedFlow(this, load());
}

// --- Selection and focus -------------------------------------------------------------------

void TaxReviewScreenState::setFocus(std::optional<qint64> id, QList<qint64>& touched) {
    // Collects the old focus and the new one into touched, without repeating an id already there;
    // the callers emit the signals.
    if (m_focusedId == id)
        return;
    if (m_focusedId)
        touched.append(*m_focusedId);
    if (id && !touched.contains(*id))
        touched.append(*id);
    m_focusedId = id;
}

void TaxReviewScreenState::toggleProduct(qint64 id) {
    QList<qint64> touched{id};
    // The set decides whether the id is already selected, and the list is updated to match, so the
    // two always hold the same ids.
    if (m_selectedSet.remove(id)) {
        m_selectedIds.removeOne(id);
    } else {
        m_selectedSet.insert(id);
        m_selectedIds.append(id);
    }
    // The focus follows the toggled product, and its row is in touched from the start.
    setFocus(id, touched);
    emit marksChanged(touched);
    emit changed();
}

void TaxReviewScreenState::focusProduct(qint64 id) {
    QList<qint64> touched;
    setFocus(id, touched);
    // Focus alone does not change the status text, so only the row marks are redrawn and changed
    // is not emitted.
    if (!touched.isEmpty())
        emit marksChanged(touched);
}

void TaxReviewScreenState::selectAll() {
    QList<qint64> touched;
    // New ids are appended in grid order after those already selected; if every product is already
    // selected, nothing is emitted.
    for (const TaxReviewProduct& product : std::as_const(m_products)) {
        if (m_selectedSet.contains(product.id))
            continue;
        m_selectedSet.insert(product.id);
        m_selectedIds.append(product.id);
        touched.append(product.id);
    }
    if (touched.isEmpty())
        return;
    emit marksChanged(touched);
    emit changed();
}

void TaxReviewScreenState::clearSelection() {
    if (m_selectedIds.isEmpty())
        return;
    const QList<qint64> touched = std::exchange(m_selectedIds, {});
    m_selectedSet.clear();
    emit marksChanged(touched);
    emit changed();
}

std::optional<int> TaxReviewScreenState::toggleFocused() {
    if (m_products.isEmpty())
        return std::nullopt;
    // With no focus, or a focus whose index is negative, the first row is toggled.
    const int index = m_focusedId ? std::max(indexOf(*m_focusedId), 0) : 0;
    toggleProduct(m_products[index].id);
    return index;
}

std::optional<int> TaxReviewScreenState::moveFocus(int step) {
    if (m_products.isEmpty())
        return std::nullopt;
    // Without a usable focus, a forward step starts from -1 and lands on row 0, and a backward
    // step clamps to row 0; with the focus on row 3 of 5, a step of 10 clamps to row 4.
    int start = m_focusedId ? indexOf(*m_focusedId) : -1;
    if (start < 0)
        start = step > 0 ? -1 : 0;
    const int index = std::clamp(start + step, 0, int(m_products.size()) - 1);
    focusProduct(m_products[index].id);
    return index;
}

QString TaxReviewScreenState::statusText() const {
    if (!m_selectedIds.isEmpty())
        return QStringLiteral("%1 selecionado(s) de %2.").arg(m_selectedIds.size()).arg(m_products.size());
    return QStringLiteral("%1 produto(s) na tela.").arg(m_products.size());
}

// --- Query ---------------------------------------------------------------------------------

QueryItems TaxReviewScreenState::filters() const {
    QueryItems items;
    // A text becomes a query item only when it is not empty after trimming.
    const auto addText = [&](const char* key, TaxTextFilter filter) {
        const QString value = trimText(text(filter));
        if (!value.isEmpty())
            items.append({QString::fromLatin1(key), value});
    };
    // A select value is sent only when it differs from its resting value.
    const auto addKey = [&](const char* key, const QString& value, const QString& resting) {
        if (value != resting)
            items.append({QString::fromLatin1(key), value});
    };
    // An id is sent only when it is above 0, so 0 means no filter.
    const auto addId = [&](const char* key, qint64 id) {
        if (id > 0)
            items.append({QString::fromLatin1(key), QString::number(id)});
    };
    addText("q", TaxTextFilter::Search);
    addText("ncm", TaxTextFilter::Ncm);
    addText("cest", TaxTextFilter::Cest);
    addText("icms_code", TaxTextFilter::IcmsCode);
    addText("cfop", TaxTextFilter::Cfop);
    addKey("ncm_status", m_ncmStatusFilter, kAll);
    addKey("benefit_status", m_benefitFilter, kAll);
    addKey("reform_status", m_reformFilter, kAll);
    // The registration select rests at "active" instead of "all", so the default sends nothing.
    addKey("active", m_registrationFilter, QStringLiteral("active"));
    addId("review_id", m_currentSessionId);
    addKey("review_status", m_sessionItemsFilter, kAll);
    addKey("accounting_review", m_accountingFilter, kAll);
    addId("tax_profile_id", m_taxProfileFilter);
    addId("tax_reform_profile_id", m_reformProfileFilter);
    // The limit is always sent, whatever the other filters are.
    items.append({QStringLiteral("limit"), QString::number(kLimit)});
    return items;
}

void TaxReviewScreenState::applyAnswer(TaxReviewResult answer) {
    // Letting go of thousands of products takes a while: the last holder of the old list is the
    // release thread (a copy still held elsewhere stays valid: the list is implicitly shared).
    startRelease([old = std::exchange(m_products, std::move(answer.items))]() mutable { old.clear(); });
    m_taxProfiles = std::move(answer.taxProfiles);
    m_reformProfiles = std::move(answer.reformProfiles);
    m_sessions = std::move(answer.reviewSessions);
    m_catalogs = std::move(answer.catalogs);
    m_summary = std::move(answer.summary);
    // The index maps each product id to its row; selection and focus are checked against it below.
    m_indexById.clear();
    m_indexById.reserve(m_products.size());
    for (int i = 0; i < m_products.size(); ++i)
        m_indexById.insert(m_products[i].id, i);
    // Marks go only to products the current query shows.
    m_selectedIds.removeIf([this](qint64 id) { return !m_indexById.contains(id); });
    // The set is rebuilt from the pruned list so that the two agree again.
    m_selectedSet = QSet<qint64>(m_selectedIds.cbegin(), m_selectedIds.cend());
    if (m_focusedId && !m_indexById.contains(*m_focusedId))
        m_focusedId.reset();
}

QCoro::Task<void> TaxReviewScreenState::load() {
    const AsyncScope scope = companyScope();
    const qint64 companyId = m_company.id;
    // Each load takes a new ticket, and only the latest ticket may apply its answer or clear the
    // busy flag.
    const quint64 ticket = ++m_loadTicket;
    m_loadRunning = true;
    emit changed();

    // The filters are read before the wait, so the request carries the values present when the
    // load was asked for.
    const QueryItems query = filters();
    // The busy page is drawn before the request goes out: on a busy core the reply's reading
    // would otherwise hold that paint back.
    co_await nextFrame();
    if (!scope)
        co_return;
    // The company id was copied at the start, so a company change during the wait cannot redirect
    // this request.
    Result<TaxReviewResult> answer = co_await m_client.taxReviewProducts(companyId, query);
    // An overtaken load, another company or a closed page: the answer belongs to nobody.
    if (!scope || ticket != m_loadTicket)
        co_return;
    if (answer) {
        applyAnswer(std::move(*answer));
        emit productsReplaced();
        emit changed();
    } else {
        const AppError error = answer.error();
        co_await m_ui.showError(error);
        // An overtaken load returns without clearing m_loadRunning, because the newer load owns
        // the flag.
        if (!scope || ticket != m_loadTicket)
            co_return;
    }
    m_loadRunning = false;
    emit changed();
}

// --- Writes --------------------------------------------------------------------------------

QCoro::Task<void> TaxReviewScreenState::startReview() {
    const AsyncScope scope = companyScope();
    const qint64 companyId = m_company.id;
    const std::optional<QString> name = co_await m_ui.askSessionName(presetSessionName(today()));
    // A cancelled dialog or a name of spaces ends the flow without a request.
    if (!scope || !name || trimText(*name).isEmpty())
        co_return;
    const QString sessionName = trimText(*name);
    // The busy scope lasts until the coroutine ends, which includes the load that follows a
    // success.
    const BusyScope writing(m_writes, AsyncScope(this));
    Result<std::optional<TaxReviewSession>> created =
        co_await m_client.createTaxReviewSession(companyId, sessionName);
    if (!scope)
        co_return;
    if (created) {
        // A reply without a session leaves the current session as it was, but the list is still
        // reloaded.
        if (*created)
            m_currentSessionId = (*created)->id;
        co_await load();
    } else {
        const AppError error = created.error();
        co_await m_ui.showError(error);
    }
}

QCoro::Task<void> TaxReviewScreenState::markSessionChecked(bool checked) {
    const AsyncScope scope = companyScope();
    const qint64 companyId = m_company.id;
    // Marking needs both a current session and a selection; each missing one gets its own warning
    // and no request is sent.
    if (m_currentSessionId <= 0) {
        co_await m_ui.showWarning(
            QStringLiteral("Inicie ou selecione uma conferencia antes de marcar produtos."), kSessionTitle);
        co_return;
    }
    if (m_selectedIds.isEmpty()) {
        co_await m_ui.showWarning(QStringLiteral("Selecione os produtos que deseja marcar."), kSessionTitle);
        co_return;
    }
    const qint64 sessionId = m_currentSessionId;
    // The session and the ids are copied before the wait, so changes to the selection during the
    // request do not alter what is sent.
    const QList<qint64> ids = m_selectedIds;
    const BusyScope writing(m_writes, AsyncScope(this));
    Result<QString> marked =
        co_await m_client.markTaxReviewSessionProducts(checked, companyId, ids, sessionId);
    if (!scope)
        co_return;
    if (marked) {
        const QString message = *marked;
        // The server's message is shown first; the reload runs only if the state still exists
        // after the dialog closes.
        co_await m_ui.showSuccess(message, kSessionTitle);
        if (!scope)
            co_return;
        co_await load();
    } else {
        const AppError error = marked.error();
        co_await m_ui.showError(error);
    }
}

QCoro::Task<void> TaxReviewScreenState::markAccountingReviewed() {
    const AsyncScope scope = companyScope();
    const qint64 companyId = m_company.id;
    if (m_selectedIds.isEmpty()) {
        co_await m_ui.showWarning(QStringLiteral("Selecione os produtos revisados pela contabilidade."),
                                  kAccountingTitle);
        co_return;
    }
    const QList<qint64> ids = m_selectedIds;
    const BusyScope writing(m_writes, AsyncScope(this));
    Result<QString> marked = co_await m_client.markTaxReviewProductsReviewed(companyId, ids);
    if (!scope)
        co_return;
    if (marked) {
        const QString message = *marked;
        co_await m_ui.showSuccess(message, kAccountingTitle);
        if (!scope)
            co_return;
        co_await load();
    } else {
        const AppError error = marked.error();
        co_await m_ui.showError(error);
    }
}

QCoro::Task<void> TaxReviewScreenState::showRuleDialog() {
    const AsyncScope scope = companyScope();
    const qint64 companyId = m_company.id;
    std::optional<JsonNode> refused;
    // A refused rule opens its dialog again with what was typed, until saved or cancelled.
    for (;;) {
        std::optional<JsonNode> rule =
            co_await m_ui.askRule(m_taxProfiles, m_reformProfiles, m_catalogs, refused);
        // Stops when the user cancels, when the company changes or when the state closes.
        if (!scope || !rule)
            co_return;
        const BusyScope writing(m_writes, AsyncScope(this));
        Result<QString> saved = co_await m_client.saveTaxReviewRule(companyId, *rule);
        if (!scope)
            co_return;
        if (saved) {
            const QString message = *saved;
            co_await m_ui.showSuccess(message, QStringLiteral("Regra tributaria"));
            if (!scope)
                co_return;
            co_await load();
            co_return;
        }
        const AppError error = saved.error();
        co_await m_ui.showError(error);
        if (!scope)
            co_return;
        // The refused rule is kept so that the next askRule reopens the dialog with everything
        // that was typed.
        refused = std::move(rule);
    }
}

QCoro::Task<void> TaxReviewScreenState::showBulkDialog() {
    const AsyncScope scope = companyScope();
    const qint64 companyId = m_company.id;
    if (m_selectedIds.isEmpty()) {
        co_await m_ui.showWarning(QStringLiteral("Selecione os produtos antes de aplicar uma alteracao."),
                                  QStringLiteral("Alteracao em lote"));
        co_return;
    }
    BulkTaxRequest request;
    // The count comes from the selection list, and the products come from the current list in grid
    // order.
    request.selectedCount = int(m_selectedIds.size());
    for (const TaxReviewProduct& product : std::as_const(m_products)) {
        if (m_selectedSet.contains(product.id))
            request.products.append(product);
    }
    request.taxProfiles = m_taxProfiles;
    request.reformProfiles = m_reformProfiles;
    request.catalogs = m_catalogs;
    // The ids are fixed once, so every retry sends the same selection.
    const QList<qint64> ids = m_selectedIds;
    bool reopen = false;
    // A refused change opens the dialog again as it was left, until applied or cancelled.
    for (;;) {
        std::optional<BulkTaxChange> change = co_await m_ui.askBulkChange(request, reopen);
        if (!scope || !change)
            co_return;
        const BusyScope writing(m_writes, AsyncScope(this));
        Result<QString> updated =
            co_await m_client.updateTaxReviewProducts(companyId, change->fields, ids, change->reason);
        if (!scope)
            co_return;
        if (updated) {
            const QString message = *updated;
            co_await m_ui.showSuccess(message, QStringLiteral("Tributacao"));
            if (!scope)
                co_return;
            co_await load();
            co_return;
        }
        const AppError error = updated.error();
        co_await m_ui.showError(error);
        if (!scope)
            co_return;
        // The next ask restores the draft that the dialog left behind.
        reopen = true;
    }
}

QCoro::Task<void> TaxReviewScreenState::showAuditDialog() {
    const AsyncScope scope = companyScope();
    const qint64 companyId = m_company.id;
    std::optional<qint64> productId;
    // Exactly one selected product narrows the audit to that product; any other count sends no
    // product id.
    if (m_selectedIds.size() == 1)
        productId = m_selectedIds.first();
    Result<QList<TaxReviewAuditEntry>> entries = co_await m_client.taxReviewAudit(companyId, productId);
    if (!scope)
        co_return;
    if (!entries) {
        const AppError error = entries.error();
        co_await m_ui.showError(error);
        // After a failed query only the error is shown; no audit dialog opens.
        co_return;
    }
    const QList<TaxReviewAuditEntry> list = *entries;
    co_await m_ui.showAudit(list);
}

QCoro::Task<void> TaxReviewScreenState::auditProduct(qint64 id) {
    // The product becomes the only selection; touched holds the old selection plus the id so that
    // every affected row is redrawn.
    QList<qint64> touched = std::exchange(m_selectedIds, {id});
    touched.append(id);
    m_selectedSet = {id};
    emit marksChanged(touched);
    emit changed();
    // With one product selected, the audit opens for that product alone.
    co_await showAuditDialog();
}

QCoro::Task<void> TaxReviewScreenState::showReportDialog() {
    // Copies of the company, products and summary are taken when the report is asked for.
    const PradelsoCompany company = m_company;
    const QList<TaxReviewProduct> products = m_products;
    const OrderedMap<qint64> summary = m_summary;
    co_await m_ui.showReviewReport(company, products, summary);
}

}  // namespace tax_review
