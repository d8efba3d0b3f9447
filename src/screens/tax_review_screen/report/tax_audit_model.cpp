/*
 * Exposes audit entries as a flat list model and builds the strings shown for them. data() returns
 * the title and subtitle helpers' text, and the dialog uses taxAuditTitle for its window title and
 * heading.
 */
#include "screens/tax_review_screen/report/tax_audit_model.h"

#include <QStringList>

#include "platform/text_rules.h"

namespace tax_review {

QString taxAuditTitle(qsizetype count) {
    return QStringLiteral("Auditoria tributaria (") + QString::number(count) + QLatin1Char(')');
}

QString taxAuditEntryTitle(const TaxReviewAuditEntry& entry) {
    // A product name that trims to empty counts as no name.
    return trimText(entry.productName).isEmpty() ? entry.action : entry.productName;
}

QString taxAuditEntrySubtitle(const TaxReviewAuditEntry& entry) {
    const QString separator = QStringLiteral(" | ");
    // The newline is where the delegate breaks the subtitle. Fields such as "ncm" and "cest"
    // become "ncm, cest".
    return entry.createdAt + separator + entry.userName + separator + entry.reason + QLatin1Char('\n') +
           QStringList(entry.fields).join(QStringLiteral(", "));
}

TaxAuditModel::TaxAuditModel(QList<TaxReviewAuditEntry> entries, QObject* parent)
    : QAbstractListModel(parent), m_entries(std::move(entries)) {}

int TaxAuditModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant TaxAuditModel::data(const QModelIndex& index, int role) const {
    // Invalid or out-of-range indexes give an empty QVariant, as do roles other than the two
    // handled below.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return {};
    const TaxReviewAuditEntry& entry = m_entries.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return taxAuditEntryTitle(entry);
        case SubtitleRole:
            return taxAuditEntrySubtitle(entry);
        default:
            return {};
    }
}

}  // namespace tax_review
