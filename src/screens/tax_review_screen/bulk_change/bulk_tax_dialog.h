#pragma once

#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QMap>
#include <optional>

#include "models/tax_review_catalogs.h"
#include "screens/tax_review_screen/bulk_change/bulk_tax_dialog_state.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace tax_review {

class DialogField;
class DialogSelect;

// What the screen gives the bulk change dialog.
struct BulkTaxDialogInput {
    qint64 companyId = 0;
    int selectedCount = 0;             // the whole selection
    QList<TaxReviewProduct> products;  // the selected products on screen, for the preview
    QList<TaxReviewProfile> taxProfiles;
    QList<TaxReviewProfile> reformProfiles;
    TaxReviewCatalogs catalogs;  // only its origins are read
};

// The selected products in a bordered 172 px box: a 28 px header and 28 px rows, odd rows
// tinted.
class SelectedProductsPreview : public QFrame {
public:
    SelectedProductsPreview(int width, const QList<TaxReviewProduct>& products, QWidget* parent = nullptr);
    QTableView* table() const { return m_table; }

private:
    QTableView* m_table = nullptr;
};

// The note under the NCM field: an icon and up to three lines, coloured by the notice.
class NcmValidationNotice : public QFrame {
public:
    explicit NcmValidationNotice(QWidget* parent = nullptr);
    void setNotice(const NcmNotice& notice);
    const NcmNotice& notice() const { return m_notice; }
    QString text() const;
    QColor accent() const;

private:
    NcmNotice m_notice;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};

// "Alterar tributacao em lote (<n>)": one tax field for every selected product. Closes
// accepted with the change once submit() passes, rejected on "Cancelar" or Escape. Its only
// server call is the NCM lookup.
class BulkTaxDialog : public QDialog {
    Q_OBJECT
public:
    BulkTaxDialog(PradelsoApiClient& client, BulkTaxDialogInput input, QWidget* parent = nullptr);
    ~BulkTaxDialog() override;

    BulkTaxDialogState& state() { return m_state; }
    const std::optional<BulkTaxChange>& change() const { return m_change; }
    // "Aplicar".
    void submit();
    void done(int result) override;

    QLabel* titleLabel() const { return m_title; }
    DialogSelect* actionSelect() const { return m_actionSelect; }
    DialogSelect* taxProfileSelect() const { return m_taxProfile; }
    DialogSelect* reformProfileSelect() const { return m_reformProfile; }
    DialogSelect* originSelect() const { return m_origin; }
    DialogSelect* specialSelect() const { return m_special; }
    DialogField* field(BulkText which) const { return m_fields.value(which); }
    // The editor of an action; only the current one is shown.
    QWidget* editor(BulkTaxAction action) const { return m_editors.value(action); }
    NcmValidationNotice* ncmNotice() const { return m_notice; }
    SelectedProductsPreview* preview() const { return m_preview; }
    QCheckBox* clearCheck() const { return m_clear; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QWidget* buildEditors(QWidget* parent, const BulkTaxDialogInput& input);
    DialogField* addField(QWidget* parent, BulkText which, int width, const QString& label,
                          bool digitsOnly = false);
    void refresh();

    BulkTaxDialogState m_state;
    std::optional<BulkTaxChange> m_change;
    QLabel* m_title = nullptr;
    DialogSelect* m_actionSelect = nullptr;
    DialogSelect* m_taxProfile = nullptr;
    DialogSelect* m_reformProfile = nullptr;
    DialogSelect* m_origin = nullptr;
    DialogSelect* m_special = nullptr;
    QHash<BulkText, DialogField*> m_fields;
    QMap<BulkTaxAction, QWidget*> m_editors;
    NcmValidationNotice* m_notice = nullptr;
    SelectedProductsPreview* m_preview = nullptr;
    QCheckBox* m_clear = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
};

}  // namespace tax_review
