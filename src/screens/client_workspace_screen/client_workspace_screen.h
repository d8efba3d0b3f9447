#pragma once

#include <QList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "models/account_records.h"
#include "screens/client_workspace_screen/client_workspace_state.h"
#include "theme/pradelso_theme_variant.h"

class LegacySystemsPlaceholder;
class LocalDatabase;
class ModulePlaceholder;
class PradelsoApiClient;
class PradelsoMonitorService;
class QButtonGroup;
class QLabel;
class QStackedWidget;
class QToolButton;
class WorkspaceTopBar;

// The main screen after login: the top bar over one of three bodies. With a company
// selected, the five module pages (kept alive together, one shown); for a user without
// companies, the legacy-system page; otherwise a short text.
//
// The state starts at construction; the identity question (and then the automatic update
// check) runs once, after the screen is first shown. Destroying the screen stops the
// monitor and the clock.
class ClientWorkspaceScreen : public QWidget {
    Q_OBJECT

public:
    enum class Body { Empty, LegacyOnly, Modules };

    ClientWorkspaceScreen(PradelsoApiClient& client, PradelsoUser user, QList<PradelsoCompany> companies,
                          PradelsoMonitorService& monitorService, PradelsoThemeVariant themeVariant,
                          std::function<void(PradelsoThemeVariant)> onThemeVariantChanged,
                          std::function<void()> onLogout, QWidget* parent = nullptr);
    // The same with a database of the caller's choosing (tools, tests).
    ClientWorkspaceScreen(PradelsoApiClient& client, PradelsoUser user, QList<PradelsoCompany> companies,
                          PradelsoMonitorService& monitorService, PradelsoThemeVariant themeVariant,
                          std::function<void(PradelsoThemeVariant)> onThemeVariantChanged,
                          std::function<void()> onLogout, LocalDatabase& database, QWidget* parent = nullptr);
    ~ClientWorkspaceScreen() override;

    ClientWorkspaceState& state() const { return *m_state; }
    // The shell tells the screen when the variant changed elsewhere.
    void setThemeVariant(PradelsoThemeVariant variant);

    WorkspaceTopBar* topBar() const { return m_topBar; }
    Body body() const;
    bool isCompact() const { return m_compact; }
    // The module page of a tab, or null while no company is selected: a NotesScreen on the
    // first two tabs, a ModulePlaceholder on the others.
    QWidget* modulePage(int index) const;
    QToolButton* moduleTab(int index) const;
    // The page of the user without companies, or null.
    LegacySystemsPlaceholder* legacyOnlyPage() const { return m_legacyOnlyPage; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    QToolButton* supportChatButton() const { return m_chatButton; }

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

    std::unique_ptr<ClientWorkspaceState> m_state;
    WorkspaceTopBar* m_topBar = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QWidget* m_legacyOnly = nullptr;
    LegacySystemsPlaceholder* m_legacyOnlyPage = nullptr;
    QWidget* m_modules = nullptr;
    QWidget* m_tabBar = nullptr;
    QButtonGroup* m_tabGroup = nullptr;
    QStackedWidget* m_moduleStack = nullptr;
    std::array<QWidget*, ClientWorkspaceState::kModuleCount> m_pages{};
    QToolButton* m_chatButton = nullptr;
    bool m_compact = false;
    bool m_startupScheduled = false;
};
