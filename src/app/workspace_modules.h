#pragma once

#include <QList>

#include "screens/client_workspace_screen/workspace_module.h"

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
