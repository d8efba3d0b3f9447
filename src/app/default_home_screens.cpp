/*
 * Builds the two factories the root widget switches between: the login screen and the workspace.
 * Each callback reaches the state through a QPointer, so a callback fired after the state is
 * destroyed does nothing. Theme changes and logout run as coroutine flows started with
 * startOwnedFlow, with the state passed as the owner.
 */
#include "app/ovrin_pradelso_app.h"
#include "app/workspace_features.h"
#include "app/workspace_modules.h"
#include "platform/owned_flow.h"
#include "screens/client_workspace_screen/client_workspace_screen.h"
#include "screens/login_screen/login_screen.h"

OvrinPradelsoApp::HomeFactories defaultHomeScreens() {
    OvrinPradelsoApp::HomeFactories homes;
    homes.loginScreen = [](OvrinPradelsoAppState& state, QWidget* parent) -> QWidget* {
        QPointer<OvrinPradelsoAppState> target(&state);
        return new LoginScreen(
            state.client(), state.sessionStore(),
            [target](LoginResult result) {
                if (target)
                    target->onLoggedIn(std::move(result));
            },
            parent);
    };
    homes.workspace = [](OvrinPradelsoAppState& state, QWidget* parent) -> QWidget* {
        QPointer<OvrinPradelsoAppState> target(&state);
        // `*state.user()` is dereferenced without a check because the root widget calls this
        // factory only while a user is set.
        auto* screen = new ClientWorkspaceScreen(
            state.client(), *state.user(), state.companies(), state.monitorService(), state.themeVariant(),
            [target](PradelsoThemeVariant variant) {
                if (target)
                    startOwnedFlow(target.data(), target->setThemeVariant(variant));
            },
            [target] {
                if (target)
                    startOwnedFlow(target.data(), target->logout());
            },
            state.database(), defaultWorkspaceModules(), parent);
        // Keeps an open workspace in step with later theme changes. Qt drops the connection when
        // the screen, its receiver, is destroyed.
        QObject::connect(&state, &OvrinPradelsoAppState::themeVariantChanged, screen,
                         &ClientWorkspaceScreen::setThemeVariant);
        connectWorkspaceFeatures(*screen);
        return screen;
    };
    return homes;
}
