#include <QLabel>

#include "app/ovrin_pradelso_app.h"

OvrinPradelsoApp::HomeFactories defaultHomeScreens() {
    // Replaced by the login screen and the workspace as they land.
    OvrinPradelsoApp::HomeFactories homes;
    homes.loginScreen = [](OvrinPradelsoAppState&, QWidget* parent) {
        return new QLabel(QStringLiteral("Ovrin Pradelso"), parent);
    };
    homes.workspace = homes.loginScreen;
    return homes;
}
