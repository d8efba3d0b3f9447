#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <optional>

#include <QCoroTask>

#include "screens/tax_review_screen/rules/tax_rule_dialog_state.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tax_review {

class DialogField;
class DialogSelect;

// "Regra tributaria": creates or edits one tax rule over the catalogs of the last tax
// review load. Shows a TaxRuleDialogState and reports every edit to it; "Salvar" closes the
// dialog accepted with the rule map once every check passes, "Cancelar" (or Escape) closes
// it rejected. Makes no server call.
class TaxRuleDialog : public QDialog {
    Q_OBJECT
public:
    TaxRuleDialog(TaxReviewCatalogs catalogs, std::optional<TaxReviewProfile> profile,
                  TaxRuleType type = TaxRuleType::Normal, QWidget* parent = nullptr);

    // Opens the dialog over `parent` and waits for it: the rule map, or nothing when it was
    // cancelled or its parent went away meanwhile.
    static QCoro::Task<std::optional<JsonNode>> ask(QWidget* parent, TaxReviewCatalogs catalogs,
                                                    std::optional<TaxReviewProfile> profile,
                                                    TaxRuleType type = TaxRuleType::Normal);

    const TaxRuleDialogState& state() const { return m_state; }
    // Set by a passing "Salvar".
    const std::optional<JsonNode>& ruleMap() const { return m_ruleMap; }
    void submit();

    DialogSelect* ruleTypeSelect() const { return m_ruleType; }
    DialogSelect* regimeSelect() const { return m_regime; }
    DialogSelect* contextSelect() const { return m_context; }
    DialogSelect* icmsModeSelect() const { return m_icmsMode; }
    DialogSelect* codeSelect(RuleText text) const { return m_selects.value(text); }
    DialogField* field(RuleText text) const { return m_fields.value(text); }
    QCheckBox* check(RuleFlag flag) const { return m_checks.value(flag); }
    QTabWidget* tabs() const { return m_tabs; }
    // The notes a "reform" rule shows in the "Operacao" and "ICMS/FCP" tabs.
    QLabel* operationNote() const { return m_operationNote; }
    QLabel* icmsNote() const { return m_icmsNote; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QWidget* buildHeader();
    QWidget* buildOperationTab();
    QWidget* buildIcmsTab();
    QWidget* buildReformTab();
    QWidget* buildNotesTab();
    DialogSelect* addCodeSelect(QWidget* parent, RuleText text, const QString& label, int width,
                                int maxLines = 1);
    DialogField* addDecimalField(QWidget* parent, RuleText text, const QString& label, bool readOnly = false);
    QCheckBox* addCheck(QWidget* parent, RuleFlag flag, const QString& label);
    void refresh();

    TaxRuleDialogState m_state;
    std::optional<JsonNode> m_ruleMap;

    DialogSelect* m_ruleType = nullptr;
    DialogSelect* m_regime = nullptr;
    DialogSelect* m_context = nullptr;
    DialogSelect* m_icmsMode = nullptr;
    QHash<RuleText, DialogSelect*> m_selects;
    QHash<RuleText, DialogField*> m_fields;
    QHash<RuleFlag, QCheckBox*> m_checks;
    QList<QWidget*> m_normalOnly;  // hidden for a "reform" rule
    QTabWidget* m_tabs = nullptr;
    QLabel* m_operationNote = nullptr;
    QLabel* m_icmsNote = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace tax_review
