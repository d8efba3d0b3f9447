#pragma once

#include <QDialog>
#include <QList>
#include <QStyledItemDelegate>

#include "models/tax_review_records.h"

class QLabel;
class QListView;
class QPushButton;

namespace tax_review {

class TaxAuditModel;

// One audit row: a history icon, the title on one line and the subtitle on at most two,
// shortened with an ellipsis, and a thin divider under every row but the last.
class TaxAuditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The subtitle as the row shows it in `width` pixels: at most two lines, the last one
    // ending in an ellipsis when the text goes on.
    static QStringList subtitleLines(const QString& subtitle, const QFontMetrics& metrics, int width);
};

// "Auditoria tributaria (N)": the tax change trail of the company, or of one product, in the
// server's order. Read only; "OK" closes it.
class TaxAuditDialog : public QDialog {
    Q_OBJECT
public:
    explicit TaxAuditDialog(QList<TaxReviewAuditEntry> entries, QWidget* parent = nullptr);

    QListView* listView() const { return m_list; }  // null when there is no entry
    QLabel* emptyLabel() const { return m_empty; }  // null when there are entries
    QPushButton* okButton() const { return m_ok; }

private:
    QListView* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace tax_review
