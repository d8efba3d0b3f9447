#pragma once

#include <QScrollArea>

// A row of controls that scrolls sideways when it is narrower than its content. It is as tall
// as its content and, while the content does not fit, as its scroll bar below it: a bar laid
// over the row covered the lower part of every button. Vertical scrolling is off.
//
// The content is a widget with its own layout, given with setContent(); by default it takes
// the strip's width (widgetResizable) and is never narrower than its minimum. The strip's
// height is its size hint, which its layout gives it (the vertical policy is Fixed): callers
// set no height of their own, and a content that grows taller (a compact mode left) makes the
// strip taller.
class SidewaysStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit SidewaysStrip(QWidget* parent = nullptr);

    // Takes `content` as the row the strip shows (QScrollArea::setWidget, watched).
    void setContent(QWidget* content);
    // Whether the row is wider than the strip, so that the bar shows under it.
    bool scrolls() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int neededHeight() const;
    // Asks the layout for the needed height when it changed. Never resizes anything itself:
    // a resize from inside the row's own resize event was lost, and the row kept a layout of
    // its former height.
    void fitHeight();

    int m_height = 0;
};
