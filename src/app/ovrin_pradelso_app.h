#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/ovrin_pradelso_app_state.h"

class ThemeAnimator;
class QVBoxLayout;

// The root widget: the home screen of the state (login or workspace), the look, and the
// text scale that follows the window's size.
class OvrinPradelsoApp : public QWidget {
    Q_OBJECT

public:
    // Builds a home screen for the state; the widget is owned by the app.
    using HomeFactory = std::function<QWidget*(OvrinPradelsoAppState& state, QWidget* parent)>;
    struct HomeFactories {
        HomeFactory loginScreen;
        HomeFactory workspace;
    };

    OvrinPradelsoApp(OvrinPradelsoAppState::Dependencies dependencies, HomeFactories homes,
                     QWidget* parent = nullptr);
    ~OvrinPradelsoApp() override;

    OvrinPradelsoAppState& state() { return *m_state; }
    QWidget* currentHome() const { return m_home; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showHome();
    void applyTextScale();

    OvrinPradelsoAppState* m_state = nullptr;
    HomeFactories m_homes;
    ThemeAnimator* m_theme = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_home;
};

// The real login screen and workspace.
OvrinPradelsoApp::HomeFactories defaultHomeScreens();
