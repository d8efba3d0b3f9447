/*
 * Keeps dialogs inside the work area of the display they belong to. An application-wide event
 * filter calls fit on each dialog window as it is shown; fit measures the work area under the
 * parent's window, or the dialog's own, through the screen-information plugin or else Qt's screen.
 * It subtracts the window frame, bounds the dialog's maximum and current size by that room, and
 * moves the frame inside the area. When the layout's minimum cannot fit, the layout is moved once
 * into a scroll area so the contents scroll instead.
 */
#include "widgets/dialog_fit/dialog_fit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>
#include <optional>

#include "platform/plugins/plugin_registry.h"

namespace DialogFit {

namespace {

const QString kScrollName = QStringLiteral("dialogFitScroll");

QMargins frameOf(const QDialog* dialog) {
    // A frameless dialog has nothing around its client area.
    if (dialog->windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (const QWindow* handle = dialog->windowHandle()) {
        const QMargins actual = handle->frameMargins();
        // Before the window is mapped the platform may report zero margins, so a null result falls
        // back to the assumed frame.
        if (!actual.isNull())
            return actual;
    }
    return kAssumedFrame;
}

// Moves the dialog's layout, and the widgets it holds, into a scroll area that becomes the
// dialog's only content.
void wrapInScrollArea(QDialog* dialog) {
    QLayout* layout = dialog->layout();
    // The named direct child marks a dialog already wrapped, so fits on later shows wrap only
    // once.
    if (!layout || dialog->findChild<QScrollArea*>(kScrollName, Qt::FindDirectChildrenOnly))
        return;
    // Visible direct children are noted before the move because reparenting hides them; only these
    // are shown again, so hidden ones stay hidden.
    QList<QPointer<QWidget>> shown;
    for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && !child->isHidden())
            shown.append(child);
    }
    // Focus is lost when its widget is reparented, so it is given back at the end.
    const QPointer<QWidget> focused = dialog->focusWidget();

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("dialogFitContent"));
    // setLayout takes a layout that another widget holds, with the widgets it lays out.
    content->setLayout(layout);
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(kScrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The dialog's own background shows through.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#dialogFitScroll, QWidget#dialogFitContent "
                       "{ background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Taken from a shown parent, the widgets come out hidden.
    for (const QPointer<QWidget>& child : shown) {
        // Only children that ended up under the content widget are shown again; one deleted
        // meanwhile reads as null.
        if (child && child->parentWidget() == content)
            child->show();
    }
    scroll->show();
    if (focused && dialog->isAncestorOf(focused))
        focused->setFocus();
}

class FitOnShow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only top-level dialog windows are fitted; a QDialog embedded as a child widget is left
        // alone.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) {
                if (auto* dialog = qobject_cast<QDialog*>(widget))
                    fit(dialog);
            }
        }
        // The event is never consumed, so the dialog still gets its show event.
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

namespace {

QRect workArea(const DisplayInfo& display) {
    // A visible size of zero in either direction falls back to the whole display size, placed at
    // the visible position or the origin.
    if (display.visibleSize && display.visibleSize->width() > 0 && display.visibleSize->height() > 0)
        return QRectF(display.visiblePosition.value_or(QPointF()), *display.visibleSize).toRect();
    return QRectF(display.visiblePosition.value_or(QPointF()), display.size).toRect();
}

// The display the window stands on: the one holding its centre, else the one it overlaps
// most; none when it overlaps none (not placed yet).
std::optional<DisplayInfo> displayUnder(const QWidget* window, const QList<DisplayInfo>& displays) {
    if (!window)
        return std::nullopt;
    const QRect frame = window->frameGeometry();
    std::optional<DisplayInfo> best;
    qint64 bestOverlap = 0;
    for (const DisplayInfo& display : displays) {
        const QRect area = workArea(display);
        // The first display holding the centre wins at once; otherwise the largest overlap,
        // counted in 64 bits so large areas cannot overflow int.
        if (area.contains(frame.center()))
            return display;
        const QRect overlap = area.intersected(frame);
        const qint64 size = qint64(overlap.width()) * overlap.height();
        if (!overlap.isEmpty() && size > bestOverlap) {
            bestOverlap = size;
            best = display;
        }
    }
    return best;
}

const QScreen* qtScreenOf(const QWidget* window) {
    // Without a window or a screen of its own, the primary screen is measured.
    return window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

}  // namespace

DisplayInfo displayOf(const QWidget* widget) {
    const QWidget* window = widget ? widget->window() : nullptr;
    // With the plugin present, a window on none of its displays gets the plugin's primary display,
    // not Qt's screen.
    if (ScreenInfo* screens = PlatformPlugins::screenInfo()) {
        if (std::optional<DisplayInfo> under = displayUnder(window, screens->displays()))
            return *under;
        return screens->primaryDisplay();
    }
    DisplayInfo display;
    // With neither plugin nor screen the size stays empty, and availableArea and displaySize then
    // fall back to 1366 by 768.
    if (const QScreen* screen = qtScreenOf(window)) {
        display.size = screen->geometry().size();
        display.visiblePosition = screen->availableGeometry().topLeft();
        display.visibleSize = screen->availableGeometry().size();
    }
    return display;
}

QRect availableArea(const QWidget* widget) {
    const DisplayInfo display = displayOf(widget);
    if (display.size.width() > 0 && display.size.height() > 0)
        return workArea(display);
    return QRect(0, 0, 1366, 768);
}

QSize displaySize(const QWidget* widget) {
    const QSizeF size = displayOf(widget).size;
    if (size.width() > 0 && size.height() > 0)
        return size.toSize();
    return QSize(1366, 768);
}

QSize largestSize(const QRect& area, const QMargins& frame) {
    // Clamped at zero, so a frame larger than the area gives an empty room, which fit treats as
    // nothing to do.
    return QSize(std::max(0, area.width() - frame.left() - frame.right()),
                 std::max(0, area.height() - frame.top() - frame.bottom()));
}

void fit(QDialog* dialog) {
    // Maximized and full-screen dialogs are sized by the system and left alone.
    if (!dialog || (dialog->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    // The area is measured for the parent's top window, so a dialog opened from a window on
    // another display is fitted to that display.
    QWidget* anchor = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const QRect area = availableArea(anchor ? anchor : dialog);
    const QMargins frame = frameOf(dialog);
    const QSize room = largestSize(area, frame);
    if (room.isEmpty())
        return;

    // The size before any change is kept as the request, since wrapping and the new bounds below
    // can change the dialog.
    const QSize wanted = dialog->size();
    QSize needed = dialog->minimumSize();
    if (QLayout* layout = dialog->layout())
        needed = needed.expandedTo(layout->totalMinimumSize());
    if (needed.width() > room.width() || needed.height() > room.height()) {
        wrapInScrollArea(dialog);
        // Once wrapped, the minimum may shrink to the room because the scroll area takes the rest.
        dialog->setMinimumSize(dialog->minimumSize().boundedTo(room));
    }
    dialog->setMaximumSize(dialog->maximumSize().boundedTo(room));
    // Room 800 by 600, wanted 1000 by 500 and minimum 300 by 200 give 800 by 500.
    const QSize size = wanted.boundedTo(room).expandedTo(dialog->minimumSize());
    if (size != dialog->size())
        dialog->resize(size);

    // Centred over the parent's window, then pushed inside the area.
    QRect outer(QPoint(), size.grownBy(frame));
    // A dialog the program has moved keeps its place and is only pushed inside; otherwise it is
    // centred over a visible parent window, else over the area.
    if (dialog->testAttribute(Qt::WA_Moved))
        outer.moveTopLeft(dialog->pos());
    else
        outer.moveCenter(anchor && anchor->isVisible() ? anchor->frameGeometry().center() : area.center());
    // Right and bottom are corrected before left and top, so a frame larger than the area ends up
    // at the area's top-left corner.
    if (outer.right() > area.right())
        outer.moveRight(area.right());
    if (outer.bottom() > area.bottom())
        outer.moveBottom(area.bottom());
    if (outer.left() < area.left())
        outer.moveLeft(area.left());
    if (outer.top() < area.top())
        outer.moveTop(area.top());
    // Placed here, the dialog skips Qt's own centring, which measures Qt's screen instead.
    dialog->move(outer.topLeft());
    // Some platforms place the client area, not the frame, at the given point.
    const QPoint off = dialog->frameGeometry().topLeft() - outer.topLeft();
    if (!off.isNull())
        dialog->move(dialog->pos() - off);
}

void install(QApplication& application) {
    // The property marks that the filter is in place, so a second call adds no second filter.
    if (application.property("ovrinDialogFit").toBool())
        return;
    application.setProperty("ovrinDialogFit", true);
    // Parented to the application, the filter lives as long as it does.
    application.installEventFilter(new FitOnShow(&application));
}

}  // namespace DialogFit
