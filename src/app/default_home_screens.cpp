#include "app/ovrin_pradelso_app.h"
#include "screens/login_screen/login_screen.h"

OvrinPradelsoApp::HomeFactories defaultHomeScreens() {
    OvrinPradelsoApp::HomeFactories homes;
    homes.loginScreen = [](OvrinPradelsoAppState& state, QWidget* parent) -> QWidget* {
        QPointer<OvrinPradelsoAppState> target(&state);
        return new LoginScreen(
            state.client(), state.sessionStore(),
            [target](LoginResult result) {
                if (target) target->onLoggedIn(std::move(result));
            },
            parent);
    };
    // The workspace comes with its own screen; until then the login screen stays the home.
    homes.workspace = homes.loginScreen;
    return homes;
}
