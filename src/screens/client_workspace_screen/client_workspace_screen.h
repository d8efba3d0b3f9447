#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

#include "models/account_records.h"
#include "screens/client_workspace_screen/client_workspace_state.h"
#include "screens/client_workspace_screen/workspace_module.h"
#include "theme/pradelso_theme_variant.h"

class LocalDatabase;
class ModulePage;
class PradelsoApiClient;
class PradelsoMonitorService;
class QButtonGroup;
class QLabel;
class QStackedWidget;
class QToolButton;
class WorkspaceDialogs;
class WorkspaceTopBar;

// The main screen after login: the top bar over one of three bodies. With a company
// selected, the pages of the module table (kept alive together, one shown); for a user
// without companies, the legacy module's page; otherwise a short text.
//
// The state starts at construction; the identity question (and then the automatic update
// check) runs once, after the screen is first shown. Destroying the screen stops the
// monitor and the clock.
class ClientWorkspaceScreen : public QWidget {
    Q_OBJECT

public:
    enum class Body { Empty, LegacyOnly, Modules };

    // The client, the monitor and the database outlive the screen. `modules` are the tabs, in
    // order, with the legacy module last.
    ClientWorkspaceScreen(PradelsoApiClient& client, PradelsoUser user, QList<PradelsoCompany> companies,
                          PradelsoMonitorService& monitorService, PradelsoThemeVariant themeVariant,
                          std::function<void(PradelsoThemeVariant)> onThemeVariantChanged,
                          std::function<void()> onLogout, LocalDatabase& database,
                          QList<WorkspaceModule> modules, QWidget* parent = nullptr);
    ~ClientWorkspaceScreen() override;

    ClientWorkspaceState& state() const { return *m_state; }
    // The shell tells the screen when the variant changed elsewhere.
    void setThemeVariant(PradelsoThemeVariant variant);

    WorkspaceTopBar* topBar() const { return m_topBar; }
    Body body() const;
    bool isCompact() const { return m_compact; }
    const QList<WorkspaceModule>& modules() const { return m_moduleTable; }
    // The module page of a tab, or null while no company is selected.
    ModulePage* modulePage(int index) const;
    QToolButton* moduleTab(int index) const;
    // The page of the user without companies, or null.
    ModulePage* legacyOnlyPage() const { return m_legacyOnlyPage; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    QToolButton* supportChatButton() const { return m_chatButton; }

signals:
    // The window crossed the compact size (1450 x 820) either way.
    void compactChanged(bool compact);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(PradelsoThemeVariant themeVariant,
               std::function<void(PradelsoThemeVariant)> onThemeVariantChanged,
               std::function<void()> onLogout, PradelsoMonitorService& monitorService);
    void showBody();
    void buildModules(const PradelsoCompany& company);
    void dropModules();
    void buildLegacyOnly();
    void dropLegacyOnly();
    void showSelectedModule(int index);
    void applyCompact();
    void placeChatButton();

    QList<WorkspaceModule> m_moduleTable;
    int m_legacyModule = -1;
    // Declared before the state, which uses it until it goes.
    std::unique_ptr<WorkspaceDialogs> m_dialogs;
    std::unique_ptr<ClientWorkspaceState> m_state;
    WorkspaceTopBar* m_topBar = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QWidget* m_legacyOnly = nullptr;
    ModulePage* m_legacyOnlyPage = nullptr;
    QWidget* m_modules = nullptr;
    QWidget* m_tabBar = nullptr;
    QButtonGroup* m_tabGroup = nullptr;
    QStackedWidget* m_moduleStack = nullptr;
    QList<ModulePage*> m_pages;
    QToolButton* m_chatButton = nullptr;
    bool m_compact = false;
    bool m_startupScheduled = false;
};
