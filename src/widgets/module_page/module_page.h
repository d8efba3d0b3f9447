#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "models/account_records.h"

// Room, counted from the workspace's right edge, that the support chat's bubble takes over
// the bottom of a page (its 58 px box, its corner margin and a gap): a page's bottom bar ends
// before it, so that the bubble covers none of its buttons.
inline constexpr int kSupportBubbleRoom = 84;

// One page of the workspace's module tabs (fiscal documents, fiscal report, tax review, the
// legacy module). The workspace makes each page once through its factory (see
// workspace_modules.h), keeps it while a company is selected, and talks to it only through
// this interface. UI thread only.
class ModulePage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The company the page works for; none only for the legacy page of a user without companies.
    virtual const std::optional<PradelsoCompany>& company() const = 0;
    // The workspace's selection, also when only the record changed (same id): a page keeps its
    // work for the same id and goes back to its resting look for another one.
    virtual void setCompany(std::optional<PradelsoCompany> company) = 0;
    // Whether the page's tab is the one shown; a page may start or pause work on it.
    virtual bool isActive() const = 0;
    virtual void setActive(bool active) = 0;

    // The margin around every page's content: 14, or 8 in the compact layout. One for all pages,
    // so that nothing under the module tabs moves when another tab is chosen.
    static int contentMargin(bool compact) { return compact ? 8 : 14; }

protected:
    // Keeps `column`'s margins at contentMargin as the window goes in and out of the compact
    // layout, and `bottomRow` (may be none) ending before the support chat's bubble.
    void keepContentMargins(QLayout* column, QLayout* bottomRow);
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyContentMargins();

    QPointer<QLayout> m_column;
    QPointer<QLayout> m_bottomRow;
};
