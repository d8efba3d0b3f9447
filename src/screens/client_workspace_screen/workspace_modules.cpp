/*
 * Builds the workspace's default table of module tabs, in tab order. Each entry pairs a label, an
 * icon and a highlight flag with a factory that creates the page from a ModulePageContext. The
 * legacy module is last and the only highlighted one, which is what legacyModuleIndex's
 * size-minus-one relies on.
 */
#include "screens/client_workspace_screen/workspace_modules.h"

#include "screens/client_workspace_screen/client_workspace_state.h"
#include "screens/client_workspace_screen/module_placeholders.h"
#include "screens/notes_screen/notes_screen.h"
#include "screens/tax_review_screen/tax_review_screen.h"

QList<WorkspaceModule> defaultWorkspaceModules() {
    return {
        {QStringLiteral("Notas"), QStringLiteral("\U0001F9FE"), false,
         [](const ModulePageContext& c) -> ModulePage* {
             // This factory dereferences c.company, as do the next three. Only the legacy factory
             // accepts a context without a company.
             auto* page =
                 new NotesScreen(c.workspace.client(), *c.company, false,
                                 NotesScreenServices::withDatabase(c.workspace.database()), c.parent);
             page->setActive(c.active);
             return page;
         }},
        {QStringLiteral("Notas destinadas (DF-e)"), QStringLiteral("\U0001F4E5"), false,
         [](const ModulePageContext& c) -> ModulePage* {
             // The same NotesScreen as the first tab, with its third argument set to true.
             auto* page =
                 new NotesScreen(c.workspace.client(), *c.company, true,
                                 NotesScreenServices::withDatabase(c.workspace.database()), c.parent);
             page->setActive(c.active);
             return page;
         }},
        {QStringLiteral("Relatorio"), QStringLiteral("\U0001F4C4"), false,
         [](const ModulePageContext& c) -> ModulePage* {
             return new FiscalReportPlaceholder(c.workspace.client(), *c.company, c.parent);
         }},
        {QStringLiteral("Tributacao"), QStringLiteral("\u2611"), false,
         [](const ModulePageContext& c) -> ModulePage* {
             auto* page = new tax_review::TaxReviewScreen(c.workspace.client(), *c.company, c.parent);
             page->setActive(c.active);
             return page;
         }},
        {QStringLiteral("Modulo antigo"), QStringLiteral("\u23F2"), true,
         [](const ModulePageContext& c) -> ModulePage* {
             // The optional company is passed through unchanged, so this page can be built for a
             // user with no companies.
             return new LegacySystemsPlaceholder(c.workspace.client(), c.company, c.active, c.parent);
         }},
    };
}

int legacyModuleIndex(const QList<WorkspaceModule>& modules) {
    return static_cast<int>(modules.size()) - 1;
}
