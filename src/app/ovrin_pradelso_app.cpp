/*
 * Root widget that owns the application state and shows the state's home screen, replacing it on
 * each homeChanged. It applies the state's theme variant through a ThemeAnimator and sets the
 * application text scale on every resize. The state is created first because the theme and the
 * first home screen both read it. The stored theme is loaded last, after the first screen is
 * already showing the default look.
 */
#include "app/ovrin_pradelso_app.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/startup_window.h"
#include "platform/owned_flow.h"
#include "theme/ovrin_pradelso_theme.h"
#include "theme/theme_animator.h"
#include "theme/theme_style.h"

OvrinPradelsoApp::OvrinPradelsoApp(OvrinPradelsoAppState::Dependencies dependencies, HomeFactories homes,
                                   QWidget* parent)
    : QWidget(parent), m_homes(std::move(homes)) {
    // With no dialog parent given, remote messages open over this widget. The QPointer yields null
    // once the widget is gone.
    if (!dependencies.dialogParent)
        dependencies.dialogParent = [self = QPointer<QWidget>(this)] { return self.data(); };
    m_state = new OvrinPradelsoAppState(std::move(dependencies), this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);

    m_theme = new ThemeAnimator(nullptr, this);
    m_theme->setTheme(OvrinPradelsoTheme::byVariant(m_state->themeVariant()));
    connect(m_state, &OvrinPradelsoAppState::themeVariantChanged, this, [this](PradelsoThemeVariant variant) {
        m_theme->setTheme(OvrinPradelsoTheme::byVariant(variant));
    });
    connect(m_state, &OvrinPradelsoAppState::homeChanged, this, &OvrinPradelsoApp::showHome);

    showHome();
    startOwnedFlow(this, m_state->loadThemeVariant());
}

OvrinPradelsoApp::~OvrinPradelsoApp() = default;

void OvrinPradelsoApp::showHome() {
    // The previous screen and its state go; a later login makes a fresh workspace.
    if (m_home) {
        m_layout->removeWidget(m_home);
        m_home->hide();
        // deleteLater rather than delete: showHome can run synchronously from a callback of the
        // old screen itself (the login callback emits homeChanged), whose code may still be
        // running.
        m_home->deleteLater();
    }
    // Any set user selects the workspace factory. An empty factory leaves the layout with no home
    // screen instead of failing.
    const HomeFactory& factory = m_state->user() ? m_homes.workspace : m_homes.loginScreen;
    m_home = factory ? factory(*m_state, this) : nullptr;
    if (m_home) {
        m_layout->addWidget(m_home);
        m_home->show();
    }
}

void OvrinPradelsoApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyTextScale();
}

void OvrinPradelsoApp::applyTextScale() {
    // Uses the top-level window's size, so the scale follows the whole window even when this
    // widget is not the top level.
    ThemeStyle::setTextScale(textScaleFor(QSizeF(window()->size()), systemTextScaleFactor()));
}
