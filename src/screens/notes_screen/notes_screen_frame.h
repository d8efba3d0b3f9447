#pragma once

#include <QColor>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "models/fiscal_records.h"
#include "models/json_conversions.h"
#include "models/tax_review_records.h"
#include "screens/notes_screen/document_actions.h"

class ElidedTextLabel;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class SidewaysStrip;
class QToolButton;

// The parts that frame the document grid of the fiscal documents screen: the summary chips,
// the banners and the action bar. Each is made once and redrawn through refresh().

namespace detail {

// The chip background of the gray theme made from a light-theme colour: its hue kept,
// saturation 0.85 times its own held between 0.2 and 0.48, lightness 0.16.
QColor darkSummaryChipColor(const QColor& light);

class SummaryChip;

// The twelve status chips in a horizontal scroll, each a quick status filter.
class SummaryStrip : public QWidget {
    Q_OBJECT
public:
    explicit SummaryStrip(std::function<void(QString key)> onQuickFilter, QWidget* parent = nullptr);
    void refresh(const IntMap& summary, const QList<FiscalNumberingGroup>& numberingGroups,
                 const QString& statusView);
    void setCompact(bool compact);
    // The chip of a key ("all", "error", "numbering"...).
    SummaryChip* chip(const QString& key) const;
    static QStringList chipKeys();

private:
    SidewaysStrip* m_scroll = nullptr;
    QHash<QString, SummaryChip*> m_chips;
    QList<QWidget*> m_gaps;
    QList<QWidget*> m_separators;
    bool m_compact = false;
};

class SummaryChip : public QFrame {
    Q_OBJECT
public:
    SummaryChip(QString key, QString text, QColor light, QColor darkSelected, QColor darkAccent,
                std::function<void(QString)> onTap, QWidget* parent = nullptr);
    void setCount(qint64 count);
    void setSelected(bool selected);
    void setCompact(bool compact);
    const QString& key() const { return m_key; }
    qint64 count() const { return m_count; }
    bool isSelected() const { return m_selected; }
    QString text() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void restyle();

    QString m_key;
    QColor m_light;
    QColor m_darkSelected;
    QColor m_darkAccent;
    std::function<void(QString)> m_onTap;
    QLabel* m_countLabel = nullptr;
    QLabel* m_textLabel = nullptr;
    qint64 m_count = 0;
    bool m_selected = false;
    bool m_compact = false;
};

// The amber warning of problem documents outside the chosen period, with "Ver tudo".
class OutsidePeriodBanner : public QFrame {
    Q_OBJECT
public:
    explicit OutsidePeriodBanner(std::function<void()> onShowAll, QWidget* parent = nullptr);
    // Hides itself when the buckets add up to less than 1.
    void refresh(const FiscalOutsideSummary& outsideSummary, const QString& scopeLabel);
    QString message() const;
    QPushButton* showAllButton() const { return m_showAll; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QLabel* m_text = nullptr;
    QPushButton* m_showAll = nullptr;
    QString m_message;
};

// The NCM check of the company's products: a spinner while it runs, then the counts and
// "Ver NCMs".
class NcmAttentionBanner : public QFrame {
    Q_OBJECT
public:
    explicit NcmAttentionBanner(std::function<void()> onOpen, QWidget* parent = nullptr);
    void refresh(bool loading, const QList<TaxReviewProduct>& products);
    QString message() const;
    QPushButton* openButton() const { return m_open; }
    bool showsSpinner() const;

private:
    QWidget* m_spinner = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_open = nullptr;
};

enum class StatusPillKind { Success, Notice, Error };

// The status line and the selection count as two pills, side by side from 780 px of width.
class ActionStatusNotice : public QWidget {
    Q_OBJECT
public:
    explicit ActionStatusNotice(std::function<void()> onLoadMore, QWidget* parent = nullptr);
    void refresh(const QString& message, int selectedCount, qint64 selectedItemCount, bool canLoadMore);
    static StatusPillKind statusKind(const QString& message);
    StatusPillKind kind() const { return m_kind; }
    QString statusText() const;
    QString selectionText() const;
    QToolButton* loadMoreButton() const { return m_loadMore; }
    bool isOneRow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);

    QBoxLayout* m_layout = nullptr;
    QFrame* m_statusPill = nullptr;
    QLabel* m_statusIcon = nullptr;
    ElidedTextLabel* m_statusText = nullptr;
    QToolButton* m_loadMore = nullptr;
    QFrame* m_selectionPill = nullptr;
    QLabel* m_selectionIcon = nullptr;
    ElidedTextLabel* m_selectionText = nullptr;
    StatusPillKind m_kind = StatusPillKind::Success;
    QColor m_loadMoreColour;
};

// The status notice over a scrolling row of buttons. A button is enabled exactly when it is
// given an action; the row keeps its scroll position, since the bar is never rebuilt.
class ActionBar : public QWidget {
    Q_OBJECT
public:
    struct Values {
        int selectedCount = 0;
        qint64 selectedItemCount = 0;
        bool showOnlySelected = false;
        QString statusMessage;
        bool canLoadMore = false;
        // Index by NotesBarButton; an empty function disables the button.
        std::array<std::function<void()>, kNotesBarButtonCount> actions;
    };

    explicit ActionBar(std::function<void()> onLoadMore, QWidget* parent = nullptr);
    void refresh(Values values);
    QPushButton* button(NotesBarButton which) const { return m_buttons[static_cast<size_t>(which)]; }
    ActionStatusNotice* notice() const { return m_notice; }
    SidewaysStrip* buttonScroller() const { return m_scroll; }

private:
    ActionStatusNotice* m_notice = nullptr;
    SidewaysStrip* m_scroll = nullptr;
    std::array<QPushButton*, kNotesBarButtonCount> m_buttons{};
    std::array<std::function<void()>, kNotesBarButtonCount> m_actions;
    std::optional<bool> m_toggleShowsOnlySelected;
};

}  // namespace detail
