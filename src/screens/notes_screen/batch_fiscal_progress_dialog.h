#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>

#include "screens/notes_screen/batch_fiscal_progress.h"

class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;
class QWidget;

// Paints one row of the progress list (the batch fiscal progress tile) from the model's
// roles: status icon, title (two lines at most), the document's own status label and the
// detail line. Only rows in view are painted.
class BatchFiscalProgressTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The modal progress dialog every batch fiscal operation runs in. It redraws from its
// BatchFiscalProgress on each change; neither Escape, the window's close button nor a click
// beside it closes it: only "OK", offered once the run has finished. The progress must
// outlive the dialog.
class BatchFiscalProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit BatchFiscalProgressDialog(BatchFiscalProgress* progress, QWidget* parent = nullptr);

    QListView* list() const { return m_list; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* okButton() const { return m_ok; }
    QString titleText() const;
    QString summaryText() const;
    QString stopNoteText() const;
    bool stopNoteShown() const;
    QProgressBar* progressBar() const { return m_bar; }
    // The header icon currently shown.
    MaterialIcon headerIcon() const { return m_headerIcon; }
    // The panel shown instead of the list; null while the list is shown.
    QWidget* shownPanel() const;
    QString panelText() const;
    QString pathText() const;

    // Brings `row` to the top of the list as far as the list can scroll, animated over
    // 180 ms after the next paint. Nothing without rows.
    void revealRow(int row);

protected:
    void reject() override {}

private:
    void refresh();
    void scrollAnimated(int row);

    QPointer<BatchFiscalProgress> m_progress;
    MaterialIcon m_headerIcon = MaterialIcon::FactCheck;
    QColor m_headerColour;
    bool m_iconShown = false;
    std::optional<MaterialIcon> m_panelIconShown;
    QColor m_panelColour;
    int m_pendingReveal = -1;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_content = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_stopNote = nullptr;
    QLabel* m_path = nullptr;
    QStackedWidget* m_body = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_panel = nullptr;
    QLabel* m_panelIcon = nullptr;
    QLabel* m_panelHeading = nullptr;
    QLabel* m_panelDetail = nullptr;
    QLabel* m_panelNote = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_ok = nullptr;
    QVariantAnimation* m_scroll = nullptr;
};

// Opens the dialog over `progress` (not started yet), calls `start` once the dialog is up
// and returns when "OK" closed it, with the run's result; none when the dialog was destroyed
// before. `start` begins the run without waiting for it.
QCoro::Task<std::optional<BatchInvalidationProgressResult>> runBatchFiscalProgressDialog(
    QWidget* parent, BatchFiscalProgress* progress, std::function<void()> start);
