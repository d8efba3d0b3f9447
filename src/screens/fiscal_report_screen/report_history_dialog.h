#pragma once

#include <QAbstractListModel>
#include <QDialog>
#include <QList>
#include <QStyledItemDelegate>

#include "screens/fiscal_report_screen/fiscal_report_history.h"

class QLabel;
class QListView;
class QListWidget;
class QPushButton;
class WrappedTextLabel;

// The listed history rows, one tile each.
class ReportHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ReportHistoryModel(QList<FiscalReport::SavedFiscalReport> reports, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const FiscalReport::SavedFiscalReport& report(int row) const { return m_reports.at(row); }

private:
    QList<FiscalReport::SavedFiscalReport> m_reports;
};

// Paints a tile: the time and the filters label, then the metric chips ("Avisos" in amber).
class ReportHistoryTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // "Docs: 3", "Itens: 9", "Total: R$ ...", "Cred. ICMS: ...", "Deb. ICMS: ..." and, with
    // warnings, "Avisos: N".
    static QStringList chips(const FiscalReport::SavedFiscalReport& report);
    // The creation time as the tile draws it in `font`: its slot grows with the text size, so the
    // date is never cut.
    static QString shownTime(const FiscalReport::SavedFiscalReport& report, const QFont& font);
};

// "Historico de relatorios": the saved reports, newest first, and the details of the selected
// one. "Abrir", Enter or a double click answer with the selected report; "Cancelar" with none.
class ReportHistoryDialog : public QDialog {
    Q_OBJECT
public:
    static const QString kOldHistoryNote;

    explicit ReportHistoryDialog(QList<FiscalReport::SavedFiscalReport> reports, QWidget* parent = nullptr);

    // The chosen row, or none when the dialog was cancelled.
    std::optional<int> choice() const;
    int selectedIndex() const;
    void select(int index);

    QListView* list() const { return m_list; }
    QLabel* countChip() const { return m_count; }
    QLabel* warningsNote() const { return m_warningsNote; }
    QListWidget* warningsList() const { return m_warnings; }
    QLabel* detailsCreatedAt() const { return m_createdAt; }
    QLabel* detailsWarningCount() const { return m_warningCount; }
    WrappedTextLabel* detailsFilename() const { return m_filename; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showDetails();

    ReportHistoryModel* m_model = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_createdAt = nullptr;
    QLabel* m_documents = nullptr;
    QLabel* m_items = nullptr;
    QLabel* m_total = nullptr;
    WrappedTextLabel* m_filename = nullptr;
    QLabel* m_warningCount = nullptr;
    QWidget* m_warningsPanel = nullptr;
    QLabel* m_warningsNote = nullptr;
    QListWidget* m_warnings = nullptr;
    QLabel* m_filters = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_cancel = nullptr;
};
