#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>

#include "models/fiscal_records.h"

class QLabel;
class QPushButton;
class QTableView;

// The terminals of the last list answer, one line each, as the server sent them.
class PdvConfigurationModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Label, Fiscal, Series, Numbering, StatusVersion, Contact, ColumnCount };

    explicit PdvConfigurationModel(QList<PdvFiscalConfiguration> configurations, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The cell's whole text ("PDV" to "Contato").
    QString cellText(int row, int column) const;

private:
    QList<PdvFiscalConfiguration> m_configurations;
};

// "PDVs e series fiscais": every terminal in a table, or a notice when there are none. Closed
// with "OK" (focused when it opens); a click outside does not close it.
class PdvConfigurationsDialog : public QDialog {
    Q_OBJECT
public:
    explicit PdvConfigurationsDialog(QList<PdvFiscalConfiguration> configurations, QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }
    QLabel* emptyNotice() const { return m_empty; }
    QWidget* content() const { return m_content; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_content = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_ok = nullptr;
};
