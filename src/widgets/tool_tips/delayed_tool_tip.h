#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWidget;

namespace tax_review {

// A tooltip with its own delay for one widget (the style's wake-up delay is global): the
// widget's own tooltip events are swallowed, the text under the pointer is asked for once
// the pointer has rested `delayMs`, and a blank text shows nothing. Owned by the widget.
class DelayedToolTip : public QObject {
public:
    using TextAt = std::function<QString(const QPoint& position)>;

    DelayedToolTip(QWidget* target, int delayMs, TextAt textAt);

    int delay() const { return m_timer.interval(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();
    void hide();

    QPointer<QWidget> m_target;
    TextAt m_textAt;
    QTimer m_timer;
    QPoint m_position;
    QString m_shown;
};

}  // namespace tax_review
