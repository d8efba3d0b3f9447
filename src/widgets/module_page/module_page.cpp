/*
 * Keeps a page's content margins in step with the compact layout: keepContentMargins records the
 * layouts and every resize reapplies the margins.
 */
#include "widgets/module_page/module_page.h"

#include <QLayout>

#include "theme/compact_window.h"

void ModulePage::keepContentMargins(QLayout* column, QLayout* bottomRow) {
    m_column = column;
    m_bottomRow = bottomRow;
    applyContentMargins();
}

void ModulePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyContentMargins();
}

void ModulePage::applyContentMargins() {
    if (!m_column)
        return;
    const int margin = contentMargin(ThemeStyle::isCompactWindow(window()->size()));
    if (m_column->contentsMargins() != QMargins(margin, margin, margin, margin))
        m_column->setContentsMargins(margin, margin, margin, margin);
    if (m_bottomRow)
        m_bottomRow->setContentsMargins(0, 0, kSupportBubbleRoom - margin, 0);
}
