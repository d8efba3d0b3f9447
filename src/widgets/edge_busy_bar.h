#pragma once

#include <QPointer>
#include <QProgressBar>

// A bar of indefinite progress laid over the top edge of another widget, beside it in the
// same parent. Showing or hiding it moves nothing: a bar in the layout would shift the widget
// below it, which then lays out and repaints whole (a grid of thousands of rows, on every
// query).
class EdgeBusyBar : public QProgressBar {
public:
    // Laid over `over`, `height` pixels high; hidden until shown.
    EdgeBusyBar(QWidget* over, int height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    QPointer<QWidget> m_over;
};
