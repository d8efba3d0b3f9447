/*
 * Holds the rules manager's rows and its one selected rule, and runs the open-rule flow against
 * the window through TaxRulesManagerUi. openRow and editSelected copy a profile and pass it to
 * openRule. openRule awaits the window's rule dialog. When that dialog returns a rule map,
 * openRule closes its generation and then hands the map to finish.
 */
#include "screens/tax_review_screen/rules/tax_rules_manager_state.h"

namespace tax_review {

namespace {

bool sameRule(const TaxReviewProfile& a, const TaxReviewProfile& b) {
    // Identity is id plus type, so a normal rule and a reform rule with the same id never match.
    return a.id == b.id && a.type == b.type;
}

}  // namespace

TaxRulesManagerState::TaxRulesManagerState(const QList<TaxReviewProfile>& normalRules,
                                           const QList<TaxReviewProfile>& reformRules, TaxRulesManagerUi& ui,
                                           QObject* parent)
    : QObject(parent), m_ui(ui), m_rows(normalRules + reformRules) {}

QString TaxRulesManagerState::countLabel() const {
    return QStringLiteral("%1 regra(s)").arg(m_rows.size());
}

bool TaxRulesManagerState::isSelected(int row) const {
    // Compares by rule identity rather than row index, and an out-of-range row is never selected.
    return m_selected && row >= 0 && row < m_rows.size() && sameRule(m_rows[row], *m_selected);
}

void TaxRulesManagerState::select(int row) {
    // Choosing the already selected rule emits nothing, so listeners see only real changes.
    if (row < 0 || row >= m_rows.size() || isSelected(row))
        return;
    m_selected = m_rows[row];
    emit selectionChanged();
}

QCoro::Task<void> TaxRulesManagerState::openRule(std::optional<TaxReviewProfile> profile, TaxRuleType type) {
    // The scope is taken before the await; if the manager is already closed, no rule dialog opens.
    const AsyncScope scope = openScope();
    if (!scope)
        co_return;
    std::optional<JsonNode> ruleMap = co_await m_ui.editRule(std::move(profile), type);
    // The manager may have been closed or destroyed while the rule dialog was open.
    if (!scope || !ruleMap)
        co_return;
    // The generation is closed before finish, so a later answer from another rule dialog finds its
    // scope closed and is dropped.
    m_generation.close();
    m_ui.finish(std::move(*ruleMap));
}

QCoro::Task<void> TaxRulesManagerState::openRow(int row) {
    if (row < 0 || row >= m_rows.size())
        co_return;
    select(row);
    // The profile is copied, so the awaited call holds no reference into m_rows.
    TaxReviewProfile profile = m_rows[row];
    const TaxRuleType type = profile.type;
    co_await openRule(std::move(profile), type);
}

QCoro::Task<void> TaxRulesManagerState::editSelected() {
    if (!m_selected)
        co_return;
    TaxReviewProfile profile = *m_selected;
    const TaxRuleType type = profile.type;
    co_await openRule(std::move(profile), type);
}

}  // namespace tax_review
