#pragma once

#include <QAbstractItemModel>
#include <QDialog>
#include <QList>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

#include "models/fiscal_records.h"
#include "screens/notes_screen/numbering/numbering_requests.h"

class QLabel;
class QPushButton;
class QTreeView;

// The numbering groups as a tree: one row per group with seven columns, and under it one
// tile per gap, or one line saying there is nothing pending.
class NumberingBreaksModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { Fiscal, Series, Range, Gaps, Justified, Device, Summary, ColumnCount };
    enum Kind { GroupRow, GapTile, NoGapsNotice };
    enum Role {
        KindRole = Qt::UserRole + 1,
        // A gap tile's texts: range label, "Antes: ...", "Depois: ...", "Serie configurada em: ...".
        TileTextsRole,
    };

    NumberingBreaksModel(QList<FiscalNumberingGroup> groups, QList<PdvFiscalConfiguration> configurations,
                         QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QList<FiscalNumberingGroup>& groups() const { return m_groups; }
    // The group and gap of a gap tile; none for any other index.
    std::optional<NumberingGapChoice> gapAt(const QModelIndex& index,
                                            NumberingGapChoice::Action action) const;

private:
    struct GroupTexts {
        QString device;
        QString deviceDetail;
        QString summary;
    };
    QList<FiscalNumberingGroup> m_groups;
    QList<GroupTexts> m_texts;  // the terminals' texts, worked out once per group
};

// Paints the gap tiles' frame and texts; their "Inutilizar" and "Justificar" are real
// buttons laid over each tile (NumberingGapButtons), so the keyboard reaches them.
class GapTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where a tile drawn in `tile` has its button.
    static QRect buttonRect(const QRect& tile, NumberingGapChoice::Action action);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "Quebras de sequencia (N)". "PDF" runs `exportPdf` and stays open; a tile's button closes
// the dialog with choice() set; "OK" closes it without one. A click outside does
// not close it.
class NumberingBreaksDialog : public QDialog {
    Q_OBJECT
public:
    NumberingBreaksDialog(QList<FiscalNumberingGroup> groups, QList<PdvFiscalConfiguration> configurations,
                          std::function<void()> exportPdf, QWidget* parent = nullptr);

    std::optional<NumberingGapChoice> choice() const { return m_choice; }
    // The gap of `gapRow` under group `groupRow`: as if its tile's button was pressed.
    void chooseGap(int groupRow, int gapRow, NumberingGapChoice::Action action);

    QString titleText() const;
    QTreeView* tree() const { return m_tree; }
    // The "Inutilizar" or "Justificar" button of a gap's tile; null for no such gap.
    QPushButton* gapButton(int groupRow, int gapRow, NumberingGapChoice::Action action) const;
    NumberingBreaksModel* model() const { return m_model; }
    QLabel* emptyNotice() const { return m_empty; }
    QPushButton* pdfButton() const { return m_pdf; }
    QPushButton* okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose(const QModelIndex& index, NumberingGapChoice::Action action);
    void addGapButtons();

    std::function<void()> m_exportPdf;
    std::optional<NumberingGapChoice> m_choice;
    NumberingBreaksModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_pdf = nullptr;
    QPushButton* m_ok = nullptr;
};
