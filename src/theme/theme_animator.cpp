/*
 * Applies themes to one widget tree or to the whole application and covers each switch with a
 * fade. setTheme() grabs a picture of each surface, applies the new theme at once, then lays a
 * ThemeFade holding that picture over each surface. The timer runs frame(), which lowers their
 * opacity with the time since the switch, and endFade() deletes them. m_sinceSwitch and
 * m_lastApplyMs decide whether a picture is taken at all.
 */
#include "theme/theme_animator.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "theme/theme_style.h"

namespace detail {

// A window's look before the switch, laid over it and drawn less opaque each frame; clicks
// go through to the restyled widgets below.
class ThemeFade : public QWidget {
public:
    // The fade is a child of the window, raised above the window's other children.
    // NoSystemBackground keeps Qt from filling it before the picture is drawn.
    ThemeFade(QWidget* over, QPixmap before) : QWidget(over), m_before(std::move(before)) {
        setObjectName(QStringLiteral("themeFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(over->rect());
        show();
        raise();
    }
    void setOpacity(qreal opacity) {
        // Skips the repaint when a frame lands on the same opacity.
        if (qFuzzyCompare(opacity, m_opacity))
            return;
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(rect(), m_before);
    }

private:
    QPixmap m_before;
    qreal m_opacity = 1.0;
};

}  // namespace detail

ThemeAnimator::ThemeAnimator(QWidget* root, QObject* parent)
    : QObject(parent), m_root(root), m_forApplication(root == nullptr) {
    // About one frame of a 60 Hz screen; a late tick draws where the clock is, not the next step.
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, &ThemeAnimator::frame);
}

// QPointer gives null for a fade already deleted along with its window, and deleting null does
// nothing.
ThemeAnimator::~ThemeAnimator() {
    for (const QPointer<detail::ThemeFade>& fade : std::as_const(m_fades))
        delete fade.data();
}

void ThemeAnimator::setTheme(const OvrinPradelsoTheme& theme) {
    m_target = theme;
    // The first theme has nothing on screen to fade from.
    if (!m_started) {
        m_started = true;
        apply(theme);
        return;
    }
    if (m_shown == theme)
        return;
    // The clock starts before the grab, so grabbing and restyling both count against the 200 ms.
    m_sinceSwitch.start();
    // What is on the screen now, a fade under way included.
    QList<QPair<QPointer<QWidget>, QPixmap>> before;
    // Example: if the previous restyle took 250 ms, no picture is taken and the new look shows at
    // once.
    if (m_lastApplyMs < kDurationMs) {
        for (QWidget* surface : surfaces())
            before.append({surface, surface->grab()});
    }
    // The old fades are removed only after the grab that captured them.
    endFade();

    QElapsedTimer restyle;
    restyle.start();
    apply(theme);
    m_lastApplyMs = restyle.elapsed();

    // If the grab and restyle already used the whole 200 ms, the fade would start finished.
    if (before.isEmpty() || m_sinceSwitch.elapsed() >= kDurationMs)
        return;
    for (const auto& [surface, picture] : std::as_const(before)) {
        if (surface)
            m_fades.append(new detail::ThemeFade(surface, picture));
    }
    // Sets the opacity for the time already spent, before the first tick: e.g. 60 ms gives 0.7.
    frame();
    m_frames.start();
}

QList<QWidget*> ThemeAnimator::surfaces() const {
    if (!m_forApplication)
        return m_root ? QList<QWidget*>{m_root.data()} : QList<QWidget*>{};
    QList<QWidget*> windows;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = top->windowType();
        if (top->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop &&
            !top->testAttribute(Qt::WA_DontShowOnScreen))
            windows.append(top);
    }
    return windows;
}

void ThemeAnimator::frame() {
    const qint64 elapsed = m_sinceSwitch.elapsed();
    if (elapsed >= kDurationMs) {
        endFade();
        return;
    }
    // Example: 50 ms after the switch gives 0.75.
    const qreal left = 1.0 - qreal(elapsed) / kDurationMs;
    for (const QPointer<detail::ThemeFade>& fade : std::as_const(m_fades)) {
        if (fade)
            fade->setOpacity(left);
    }
}

void ThemeAnimator::endFade() {
    m_frames.stop();
    for (const QPointer<detail::ThemeFade>& fade : std::as_const(m_fades))
        delete fade.data();
    m_fades.clear();
}

// m_shown changes and shownChanged is emitted even when nothing gets styled, with no QApplication
// or with the root gone.
void ThemeAnimator::apply(const OvrinPradelsoTheme& theme) {
    m_shown = theme;
    if (m_forApplication) {
        if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            ThemeStyle::apply(*application, theme);
        }
    } else if (m_root) {
        ThemeStyle::apply(m_root.data(), theme);
    }
    emit shownChanged();
}
