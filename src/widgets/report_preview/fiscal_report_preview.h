#pragma once

#include <QAbstractTableModel>
#include <QFrame>
#include <QList>

#include "fiscal_report/fiscal_report_preview_rows.h"

class QLabel;
class QTableView;

// The texts of one preview section as a read-only table.
class PreviewTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PreviewTableModel(FiscalReport::PreviewSection section, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    FiscalReport::PreviewSection m_section;
};

// The report preview: the filters label and the note count, then the three sections, each a
// table whose cells are cut with an ellipsis at their column's maximum width. Read-only.
class FiscalReportPreview : public QFrame {
    Q_OBJECT
public:
    explicit FiscalReportPreview(const FiscalReport::FiscalReportData& data, QWidget* parent = nullptr);

    QLabel* filtersLabel() const { return m_filters; }
    QLabel* notesLabel() const { return m_notes; }
    const QList<QLabel*>& sectionTitles() const { return m_titles; }
    const QList<QTableView*>& tables() const { return m_tables; }

private:
    QLabel* m_filters = nullptr;
    QLabel* m_notes = nullptr;
    QList<QLabel*> m_titles;
    QList<QTableView*> m_tables;
};
