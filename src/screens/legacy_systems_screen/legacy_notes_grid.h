#pragma once

#include <QFrame>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <functional>

#include "screens/legacy_systems_screen/legacy_documents.h"

class QLabel;
class QProgressBar;
class QStackedWidget;
class QTableView;

// Paints a whole grid row from the model's roles: the mark box, the texts cut with an
// ellipsis, the tints of marked, positioned and alternating rows and the bar on the left.
// No widget exists per cell.
class LegacyNoteDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The titles: an empty slot over the marks, then each label in semibold with its sort arrow.
// The columns share the width by their weights.
class LegacyGridHeader : public QHeaderView {
public:
    static constexpr int kMarkSlotWidth = 30;

    explicit LegacyGridHeader(LegacyNotesModel* model, QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWidths();

    LegacyNotesModel* m_notes;
};

// The document grid: a table over the notes model, or a spinner while the page is busy, or a
// grey text when no row is visible.
class LegacyNotesGrid : public QFrame {
    Q_OBJECT
public:
    using RowMenuRequest = std::function<void(QString id, QPoint globalPosition)>;

    LegacyNotesGrid(LegacyNotesModel* model, RowMenuRequest onRowMenu, QWidget* parent = nullptr);

    void setBusy(bool busy);
    void setEmptyText(const QString& text);
    void setCompact(bool compact);

    QTableView* view() const { return m_view; }
    LegacyGridHeader* header() const { return m_header; }
    QLabel* emptyLabel() const { return m_empty; }
    // True when the table (not the spinner or the text) is shown.
    bool showsRows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateBody();

    LegacyNotesModel* m_notes;
    RowMenuRequest m_onRowMenu;
    QStackedWidget* m_stack = nullptr;
    QTableView* m_view = nullptr;
    LegacyGridHeader* m_header = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_busyPage = nullptr;
    bool m_busy = false;
};
