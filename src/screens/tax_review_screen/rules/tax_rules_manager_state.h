#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include <QCoroTask>

#include "models/tax_review_records.h"
#include "platform/json/json_node.h"
#include "screens/async_scope.h"

namespace tax_review {

// What the rules manager asks of its window.
class TaxRulesManagerUi {
public:
    virtual ~TaxRulesManagerUi() = default;
    // The rule dialog over `profile` (none for a new rule of `type`): the rule map, or
    // nothing when it was cancelled.
    virtual QCoro::Task<std::optional<JsonNode>> editRule(std::optional<TaxReviewProfile> profile,
                                                          TaxRuleType type) = 0;
    // Closes the manager with the rule map the rule dialog gave.
    virtual void finish(JsonNode ruleMap) = 0;
};

// The rules manager's rows and selection: the normal rules, then the reform rules, each in
// the server's order. Two rows are the same rule when both id and type match, so a normal
// and a reform rule sharing an id stay apart. Makes no server call. The UI must outlive
// this object; once closed, a rule dialog's answer changes nothing.
class TaxRulesManagerState : public QObject {
    Q_OBJECT
public:
    TaxRulesManagerState(const QList<TaxReviewProfile>& normalRules,
                         const QList<TaxReviewProfile>& reformRules, TaxRulesManagerUi& ui,
                         QObject* parent = nullptr);

    const QList<TaxReviewProfile>& rows() const { return m_rows; }
    // "<n> regra(s)"
    QString countLabel() const;
    const std::optional<TaxReviewProfile>& selected() const { return m_selected; }
    bool isSelected(int row) const;
    bool canEdit() const { return m_selected.has_value(); }
    // A row out of range changes nothing.
    void select(int row);

    // Opens the rule dialog; a rule map closes the manager with it, nothing keeps the
    // manager and its selection as they were.
    QCoro::Task<void> openRule(std::optional<TaxReviewProfile> profile = std::nullopt,
                               TaxRuleType type = TaxRuleType::Normal);
    QCoro::Task<void> openRow(int row);
    QCoro::Task<void> editSelected();

    bool isOpen() const { return !m_generation.isClosed(); }
    void close() { m_generation.close(); }

signals:
    void selectionChanged();

private:
    AsyncScope openScope() const { return AsyncScope(this, m_generation, AsyncScope::Follow::Open); }

    TaxRulesManagerUi& m_ui;
    QList<TaxReviewProfile> m_rows;
    std::optional<TaxReviewProfile> m_selected;
    ScopeGeneration m_generation;
};

}  // namespace tax_review
