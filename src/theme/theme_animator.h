#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "theme/ovrin_pradelso_theme.h"

class QWidget;

namespace detail {
class ThemeFade;
}

// Shows a theme and moves between looks over 200 ms. Restyling every widget costs far more
// than a frame, so the new theme is applied once, at the switch, and what the windows showed
// before fades out over them (a picture of each window, drawn less opaque each frame). The
// fade ends 200 ms after the switch, whatever the restyle took: a frame that cannot be drawn
// in time is skipped, and where a restyle takes longer than 200 ms the final look shows at
// once. Lives on the user-interface thread.
class ThemeAnimator : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    // root: the subtree to style, or nullptr for the whole application.
    explicit ThemeAnimator(QWidget* root = nullptr, QObject* parent = nullptr);
    ~ThemeAnimator() override;

    // The first theme is applied at once; later ones are reached over 200 ms, starting from
    // what is shown at that moment (also halfway through another change).
    void setTheme(const OvrinPradelsoTheme& theme);

    const OvrinPradelsoTheme& target() const { return m_target; }
    // The theme the widgets have; the fade's picture may still lie over them.
    const OvrinPradelsoTheme& shown() const { return m_shown; }
    bool isAnimating() const { return m_frames.isActive(); }

signals:
    void shownChanged();

private:
    void apply(const OvrinPradelsoTheme& theme);
    QList<QWidget*> surfaces() const;
    void frame();
    void endFade();

    QPointer<QWidget> m_root;
    bool m_forApplication;
    bool m_started = false;
    OvrinPradelsoTheme m_target;
    OvrinPradelsoTheme m_shown;
    QElapsedTimer m_sinceSwitch;
    // What the last restyle took: when it leaves no time for a fade, the next switch shows
    // the final look at once rather than first taking a picture to fade from.
    qint64 m_lastApplyMs = 0;
    QTimer m_frames;
    QList<QPointer<detail::ThemeFade>> m_fades;
};
