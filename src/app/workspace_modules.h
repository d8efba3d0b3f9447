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

// One tab of the workspace.
struct WorkspaceModule {
    QString label;             // the tab's text
    MaterialIcon icon;         // drawn before the label
    bool highlighted = false;  // drawn in the warning colour (the legacy module)
    ModulePageFactory makePage;
};

// The workspace's tabs, in order. The legacy module is the last entry; its factory also makes
// the page of a user without companies (with no company).
//
// Registering a module screen: write a ModulePage subclass (company/setCompany/isActive/
// setActive), give its state class what it needs from the context (the client, the database,
// a company scope from the workspace state), and replace the factory of its entry in
// workspace_modules.cpp, for example
//     {QStringLiteral("Notas"), MaterialIcon::ReceiptLong, false,
//      [](const ModulePageContext& c) { return new NotesScreen(c.workspace.client(), *c.company, c.parent);
//      }},
// Nothing else in the workspace changes.
QList<WorkspaceModule> defaultWorkspaceModules();

// The index of the legacy module in `modules` (the last one), or -1 for an empty table.
int legacyModuleIndex(const QList<WorkspaceModule>& modules);
