#pragma once

#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <functional>

#include "models/fiscal_records.h"
#include "screens/notes_screen/document_actions.h"
#include "screens/notes_screen/grid/document_grid_rules.h"

class DocumentGridModel;
class QLabel;
class QProgressBar;
class QTimer;

// What the grid reports; it never changes the screen's state itself.
struct DocumentGridCallbacks {
    std::function<void(DocumentColumn column)> onSort;
    std::function<void(FiscalDocumentRow row)> onPosition;
    std::function<void(FiscalDocumentRow row)> onToggle;
    std::function<void(DocumentAction action, FiscalDocumentRow row)> onAction;
    // Whether an action is connected here; the row rules decide the rest.
    std::function<bool(DocumentAction action)> isActionAvailable;
};

// The table of the documents grid: rows painted from the model's roles, Return (not the
// keypad's Enter, not a key repeat) toggles the current row, a right press reports its row.
class DocumentTableView : public QTableView {
    Q_OBJECT
public:
    explicit DocumentTableView(QWidget* parent = nullptr);

    // Whether the current theme is the dark one; read once per paint, for every cell.
    bool darkTheme() const { return m_darkTheme; }

signals:
    void togglePressed(int row);
    void positionMoved(int row);
    void rightPressed(int row, QPoint globalPosition);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_darkTheme = false;
};

// The documents grid of the fiscal documents screen: a bordered panel with a 3 px busy bar,
// 16 fixed-width columns with sort arrows, 28 px rows, a horizontal scrollbar below 1500 px,
// tooltips after 350 ms and the row menu. Shows whatever its model holds.
class DocumentGrid : public QFrame {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;
    static constexpr int kMinimumBodyWidth = 1500;
    static constexpr int kToolTipDelayMs = 350;

    explicit DocumentGrid(DocumentGridCallbacks callbacks, QWidget* parent = nullptr);

    DocumentGridModel* model() const { return m_model; }
    DocumentTableView* view() const { return m_view; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    QProgressBar* busyBar() const { return m_busyBar; }
    // The row menu while it is open.
    QMenu* rowMenu() const { return m_rowMenu; }

    void setLoading(bool loading);
    // Sets the header arrows and the current row from the model, after the model changed.
    void refresh();
    // Opens the row menu for the shown row at a screen position (the right press does this).
    QMenu* openRowMenu(int row, QPoint globalPosition);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showToolTipNow();

    DocumentGridCallbacks m_callbacks;
    DocumentGridModel* m_model = nullptr;
    DocumentTableView* m_view = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QProgressBar* m_busyBar = nullptr;
    QPointer<QMenu> m_rowMenu;
    QTimer* m_toolTipTimer = nullptr;
    QPoint m_toolTipPosition;
    QPersistentModelIndex m_toolTipIndex;
};
