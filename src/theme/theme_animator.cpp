#include "theme/theme_animator.h"

#include <QApplication>
#include <QWidget>

#include "theme/theme_style.h"

ThemeAnimator::ThemeAnimator(QWidget* root, QObject* parent)
    : QObject(parent), m_root(root), m_forApplication(root == nullptr) {
    m_animation.setDuration(kDurationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        show(OvrinPradelsoTheme::lerp(m_from, m_target, value.toDouble()));
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] { show(m_target); });
}

void ThemeAnimator::setTheme(const OvrinPradelsoTheme& theme) {
    m_animation.stop();
    m_target = theme;
    if (!m_started) {
        m_started = true;
        show(theme);
        return;
    }
    if (m_shown == theme)
        return;
    m_from = m_shown;
    m_animation.start();
}

void ThemeAnimator::show(const OvrinPradelsoTheme& theme) {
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
