#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>

#include <QCoroTask>

#include "xml_analysis_issues/xml_analysis_issue.h"

class QLabel;
class QPlainTextEdit;
class QTableView;
class QWidget;

// The issues as a table: "Origem", "Data", "Doc.", "Chave/UID", one row per issue.
class XmlAnalysisIssuesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit XmlAnalysisIssuesModel(QList<XmlAnalysisIssue> issues, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const XmlAnalysisIssue& issue(int row) const { return m_issues.at(row); }

    // "Sistema antigo" for "legacy"/"sistema_antigo", "Ovrin" for "ovrin", else the text.
    static QString sourceLabel(const QString& source);
    // A YYYY-MM-DD start as day/month/year; texts of up to 9 characters and others unchanged.
    static QString shortDate(const QString& text);

private:
    QList<XmlAnalysisIssue> m_issues;
};

// "XML com problema (n)": the issue table on the left, the selected issue's detail on the
// right (the start of the received XML in the fixed font), one "OK".
class XmlAnalysisIssuesDialog : public QDialog {
    Q_OBJECT
public:
    // Given at least one issue.
    explicit XmlAnalysisIssuesDialog(QList<XmlAnalysisIssue> issues, QWidget* parent = nullptr);

    int selectedIndex() const { return m_selected; }
    void select(int index);

    QTableView* table() const { return m_table; }
    QPlainTextEdit* snippet() const { return m_snippet; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showDetail();
    // "Origem", "Data" and "Doc." one share each of the table's width, "Chave/UID" three.
    void fitColumns();

    XmlAnalysisIssuesModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_origin = nullptr;
    QLabel* m_company = nullptr;
    QLabel* m_key = nullptr;
    QLabel* m_normalization = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_snippetHeading = nullptr;
    QPlainTextEdit* m_snippet = nullptr;
    int m_selected = 0;
};

// Shows the dialog over `parent` and returns when it is closed.
QCoro::Task<void> showXmlAnalysisIssuesDialog(QWidget* parent, QList<XmlAnalysisIssue> issues);
