/*
 * Lists the workspace's five module tabs, each with a title, an icon, a flag set only on the last
 * entry, and a page factory. The first four factories dereference c.company and call setActive
 * after building the page. The last passes the company pointer and the active flag straight to its
 * constructor, so it can be built with no company. Every page takes the client, and all but the
 * tax review take database services, from the workspace state in the context. Each page is
 * parented to c.parent.
 */
#include "app/workspace_modules.h"

#include "screens/client_workspace_screen/client_workspace_state.h"
#include "screens/fiscal_report_screen/fiscal_report_screen.h"
#include "screens/legacy_systems_screen/legacy_systems_screen.h"
#include "screens/notes_screen/notes_screen.h"
#include "screens/tax_review_screen/tax_review_screen.h"

QList<WorkspaceModule> defaultWorkspaceModules() {
    return {
        {QStringLiteral("Notas"), MaterialIcon::ReceiptLong, false,
         [](const ModulePageContext& c) -> ModulePage* {
             auto* page =
                 new NotesScreen(c.workspace.client(), *c.company, false,
                                 NotesScreenServices::withDatabase(c.workspace.database()), c.parent);
             page->setActive(c.active);
             return page;
         }},
        {QStringLiteral("Notas destinadas (DF-e)"), MaterialIcon::MoveToInbox, false,
         [](const ModulePageContext& c) -> ModulePage* {
             auto* page =
                 new NotesScreen(c.workspace.client(), *c.company, true,
                                 NotesScreenServices::withDatabase(c.workspace.database()), c.parent);
             page->setActive(c.active);
             return page;
         }},
        {QStringLiteral("Relatorio"), MaterialIcon::Description, false,
         [](const ModulePageContext& c) -> ModulePage* {
             auto* page =
                 new FiscalReportScreen(c.workspace.client(), *c.company,
                                        FiscalReportServices::withDatabase(c.workspace.database()), c.parent);
             page->setActive(c.active);
             return page;
         }},
        {QStringLiteral("Tributacao"), MaterialIcon::FactCheck, false,
         [](const ModulePageContext& c) -> ModulePage* {
             // Tax review gets only the client and the company, with no database services.
             auto* page = new tax_review::TaxReviewScreen(c.workspace.client(), *c.company, c.parent);
             page->setActive(c.active);
             return page;
         }},
        {QStringLiteral("Modulo antigo"), MaterialIcon::History, true,
         [](const ModulePageContext& c) -> ModulePage* {
             // c.company goes in as the pointer, not dereferenced, so a null company reaches this
             // page unchanged.
             return new LegacySystemsScreen(c.workspace.client(), c.company, c.active,
                                            LegacySystemsServices::withDatabase(c.workspace.database()),
                                            c.parent);
         }},
    };
}
