#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include "models/tax_review_records.h"

namespace tax_review {

// "Auditoria tributaria (3)".
QString taxAuditTitle(qsizetype count);
// The product's name, or the action when the entry names no product.
QString taxAuditEntryTitle(const TaxReviewAuditEntry& entry);
// "created_at | user | reason", a line break, and the changed fields joined by ", ".
QString taxAuditEntrySubtitle(const TaxReviewAuditEntry& entry);

// The audit entries in the server's order, one row each: the title as the display text and
// the two-line subtitle under SubtitleRole.
class TaxAuditModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1 };

    explicit TaxAuditModel(QList<TaxReviewAuditEntry> entries, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<TaxReviewAuditEntry> m_entries;
};

}  // namespace tax_review
