#pragma once

#include <QDialog>
#include <QList>

#include "models/tax_review_records.h"

class QFrame;

namespace detail {

// The products whose NCM code needs attention, one card per group. It covers its parent's
// window with a dim backdrop: a click on the backdrop closes it, as "OK" and Escape do.
class NcmAttentionDialog : public QDialog {
    Q_OBJECT
public:
    explicit NcmAttentionDialog(QList<TaxReviewProduct> products, QWidget* parent = nullptr);
    QFrame* card() const { return m_card; }
    // The card's size for a window of `size`: width less 220 within 720..920, height less 260
    // within 360..620.
    static QSize cardSize(QSize windowSize);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void coverParentWindow();

    QFrame* m_card = nullptr;
};

}  // namespace detail
