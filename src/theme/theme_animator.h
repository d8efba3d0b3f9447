#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

#include "theme/ovrin_pradelso_theme.h"

class QWidget;

// Shows a theme and moves between looks over 200 ms: each step applies the blend of
// OvrinPradelsoTheme::lerp. Lives on the user-interface thread.
class ThemeAnimator : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    // root: the subtree to style, or nullptr for the whole application.
    explicit ThemeAnimator(QWidget* root = nullptr, QObject* parent = nullptr);

    // The first theme is applied at once; later ones are reached over 200 ms, starting from
    // what is shown at that moment (also halfway through another change).
    void setTheme(const OvrinPradelsoTheme& theme);

    const OvrinPradelsoTheme& target() const { return m_target; }
    const OvrinPradelsoTheme& shown() const { return m_shown; }
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }

signals:
    void shownChanged();

private:
    void show(const OvrinPradelsoTheme& theme);

    QPointer<QWidget> m_root;
    bool m_forApplication;
    bool m_started = false;
    QVariantAnimation m_animation;
    OvrinPradelsoTheme m_from;
    OvrinPradelsoTheme m_target;
    OvrinPradelsoTheme m_shown;
};
