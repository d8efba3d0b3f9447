#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/account_records.h"
#include "widgets/material_icons.h"

class ClientWorkspaceState;
class ModulePage;
class QWidget;

// What a module page is made from.
struct ModulePageContext {
    ClientWorkspaceState& workspace;  // client(), database(), user(), companyScope(); outlives the page
    std::optional<PradelsoCompany> company;
    bool active = false;
    QWidget* parent = nullptr;
};

// Makes the page of one module; the page is owned by `context.parent`.
using ModulePageFactory = std::function<ModulePage*(const ModulePageContext& context)>;

// One tab of the workspace. The application gives the workspace its table of them
// (app/workspace_modules.h); the workspace knows no module screen itself.
struct WorkspaceModule {
    QString label;             // the tab's text
    MaterialIcon icon;         // drawn before the label
    bool highlighted = false;  // drawn in the warning colour (the legacy module)
    ModulePageFactory makePage;
};

// The index of the legacy module in `modules` (the last one), or -1 for an empty table.
inline int legacyModuleIndex(const QList<WorkspaceModule>& modules) {
    return static_cast<int>(modules.size()) - 1;
}
