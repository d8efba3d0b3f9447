#pragma once

#include <QDialog>
#include <optional>

#include <QCoroTask>

#include "models/tax_review_catalogs.h"
#include "screens/tax_review_screen/rules/tax_rules_manager_state.h"

class QLabel;
class QPushButton;
class QTableView;

namespace tax_review {

class TaxRulesTableModel;

// "Tributacoes do retaguarda": the company's rules as the last tax review load gave them,
// one 34 px row each, from which a rule is created or edited in the rule dialog. Closes
// accepted with the rule map as soon as the rule dialog gives one, rejected on "Fechar".
// Makes no server call.
class TaxRulesManagerDialog : public QDialog, private TaxRulesManagerUi {
    Q_OBJECT
public:
    TaxRulesManagerDialog(const QList<TaxReviewProfile>& normalRules,
                          const QList<TaxReviewProfile>& reformRules, TaxReviewCatalogs catalogs,
                          QWidget* parent = nullptr);
    ~TaxRulesManagerDialog() override;

    // Opens the manager over `parent` and waits: the rule map to save, or nothing.
    static QCoro::Task<std::optional<JsonNode>> ask(QWidget* parent, QList<TaxReviewProfile> normalRules,
                                                    QList<TaxReviewProfile> reformRules,
                                                    TaxReviewCatalogs catalogs);

    const TaxRulesManagerState& state() const { return m_state; }
    const std::optional<JsonNode>& ruleMap() const { return m_ruleMap; }

    QTableView* table() const { return m_table; }
    QLabel* countLabel() const { return m_count; }
    QLabel* emptyLabel() const { return m_empty; }
    QPushButton* includeNormalButton() const { return m_includeNormal; }
    QPushButton* includeReformButton() const { return m_includeReform; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* closeButton() const { return m_close; }

    void done(int result) override;

private:
    QCoro::Task<std::optional<JsonNode>> editRule(std::optional<TaxReviewProfile> profile,
                                                  TaxRuleType type) override;
    void finish(JsonNode ruleMap) override;
    void start(QCoro::Task<void> task);

    TaxReviewCatalogs m_catalogs;
    TaxRulesManagerState m_state;
    std::optional<JsonNode> m_ruleMap;
    TaxRulesTableModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_includeNormal = nullptr;
    QPushButton* m_includeReform = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_close = nullptr;
};

}  // namespace tax_review
