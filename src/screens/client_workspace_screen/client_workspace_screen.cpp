/*
 * Hosts the client workspace: a top bar over a stacked body whose view the workspace state
 * decides. The body shows the module tabs and pages for the selected company, a legacy-only view
 * when refreshing has ended with no companies, or a label otherwise. The state owns the data. This
 * widget listens to its selection, companies, refreshing, module and feature signals, and builds
 * or deletes the body views in response. Compact mode follows the window size and is passed to the
 * top bar and the tabs. A round chat button floats in the bottom-right corner, and the startup
 * dialogs run once, after the first show.
 */
#include "screens/client_workspace_screen/client_workspace_screen.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/owned_flow.h"
#include "screens/client_workspace_screen/company_texts.h"
#include "screens/client_workspace_screen/workspace_dialogs.h"
#include "screens/client_workspace_screen/workspace_top_bar.h"
#include "theme/compact_window.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/ovrin_pradelso_theme.h"
#include "theme/theme_style.h"
#include "widgets/material_icons.h"
#include "widgets/module_page/module_page.h"

ClientWorkspaceScreen::ClientWorkspaceScreen(PradelsoApiClient& client, PradelsoUser user,
                                             QList<PradelsoCompany> companies,
                                             PradelsoMonitorService& monitorService,
                                             PradelsoThemeVariant themeVariant,
                                             std::function<void(PradelsoThemeVariant)> onThemeVariantChanged,
                                             std::function<void()> onLogout, LocalDatabase& database,
                                             QList<WorkspaceModule> modules, QWidget* parent)
    : QWidget(parent),
      m_moduleTable(std::move(modules)),
      m_legacyModule(legacyModuleIndex(m_moduleTable)),
      m_dialogs(std::make_unique<WorkspaceDialogs>(this)),
      m_state(std::make_unique<ClientWorkspaceState>(client, std::move(user), std::move(companies),
                                                     monitorService, database, *m_dialogs)) {
    // The count is set before build and start, which use the state's selected module to pick the
    // active tab and page.
    m_state->setModuleCount(static_cast<int>(m_moduleTable.size()));
    build(themeVariant, std::move(onThemeVariantChanged), std::move(onLogout), monitorService);
    m_state->start();
    // The first body is chosen after start, so it matches the state as started.
    showBody();
}

ClientWorkspaceScreen::~ClientWorkspaceScreen() {
    // The state is disposed before the widgets that listen to it are deleted.
    m_state->dispose();
    // The widgets below listen to the state; they go first.
    delete m_topBar;
    m_topBar = nullptr;
    dropModules();
    dropLegacyOnly();
}

void ClientWorkspaceScreen::build(PradelsoThemeVariant themeVariant,
                                  std::function<void(PradelsoThemeVariant)> onThemeVariantChanged,
                                  std::function<void()> onLogout, PradelsoMonitorService& monitorService) {
    setObjectName(QStringLiteral("clientWorkspace"));
    // The window colour of the theme's palette is its background: a sheet of its own would
    // have every widget of the workspace polished again at each change of theme.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    m_topBar = new WorkspaceTopBar(*m_state, monitorService, themeVariant, std::move(onThemeVariantChanged),
                                   std::move(onLogout), this);
    m_body = new QStackedWidget(this);
    m_emptyLabel = new QLabel(QStringLiteral("Nenhum cliente vinculado ao usuario."), m_body);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_emptyLabel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_topBar);
    layout->addWidget(m_body, 1);

    m_chatButton = new QToolButton(this);
    m_chatButton->setIcon(MaterialIcons::icon(MaterialIcon::SupportAgent, QColor(Qt::white)));
    m_chatButton->setIconSize(QSize(26, 26));
    m_chatButton->setToolTip(QStringLiteral("Atendimento Ovrin"));
    m_chatButton->setFixedSize(48, 48);
    m_chatButton->setStyleSheet(QStringLiteral(
        "QToolButton { background-color: #0d7c66; color: white; border-radius: 24px; font-size: 20px; }"
        "QToolButton:disabled { background-color: #98A2B3; }"));
    // The button stays disabled until featuresChanged reports a handler for the support chat.
    m_chatButton->setEnabled(false);
    // The state is the context object, so the click connection ends when the state is destroyed.
    connect(m_chatButton, &QToolButton::clicked, m_state.get(),
            [this] { m_state->runFeature(WorkspaceFeature::SupportChat); });

    connect(m_state.get(), &ClientWorkspaceState::selectionChanged, this, &ClientWorkspaceScreen::showBody);
    connect(m_state.get(), &ClientWorkspaceState::companiesChanged, this, &ClientWorkspaceScreen::showBody);
    connect(m_state.get(), &ClientWorkspaceState::refreshingChanged, this, &ClientWorkspaceScreen::showBody);
    connect(m_state.get(), &ClientWorkspaceState::selectedModuleChanged, this,
            &ClientWorkspaceScreen::showSelectedModule);
    connect(m_state.get(), &ClientWorkspaceState::featuresChanged, this,
            [this] { m_chatButton->setEnabled(m_state->hasFeatureHandler(WorkspaceFeature::SupportChat)); });
    applyCompact();
}

void ClientWorkspaceScreen::setThemeVariant(PradelsoThemeVariant variant) {
    m_topBar->setThemeVariant(variant);
}

// The view is told by comparing the stack's current widget with each built view; neither built nor
// current means Empty.
ClientWorkspaceScreen::Body ClientWorkspaceScreen::body() const {
    if (m_modules && m_body->currentWidget() == m_modules)
        return Body::Modules;
    if (m_legacyOnly && m_body->currentWidget() == m_legacyOnly)
        return Body::LegacyOnly;
    return Body::Empty;
}

ModulePage* ClientWorkspaceScreen::modulePage(int index) const {
    // Null while the module view is not built or for an out-of-range index.
    if (!m_modules || index < 0 || index >= m_pages.size())
        return nullptr;
    return m_pages.at(index);
}

QToolButton* ClientWorkspaceScreen::moduleTab(int index) const {
    if (!m_tabGroup)
        return nullptr;
    return qobject_cast<QToolButton*>(m_tabGroup->button(index));
}

void ClientWorkspaceScreen::showBody() {
    const auto& selected = m_state->selectedCompany();
    if (selected) {
        dropLegacyOnly();
        // Pages are built once per module view; later selections pass the new company to the
        // existing pages.
        if (!m_modules) {
            buildModules(*selected);
        } else {
            // Each page decides by the id whether the company changed.
            for (ModulePage* page : std::as_const(m_pages))
                page->setCompany(*selected);
        }
        m_body->setCurrentWidget(m_modules);
        return;
    }
    dropModules();
    // The legacy view appears only after refreshing has ended with no companies. During a refresh,
    // or with companies but none selected, the label shows.
    if (!m_state->refreshingCompanies() && m_state->companies().isEmpty()) {
        if (!m_legacyOnly)
            buildLegacyOnly();
        m_body->setCurrentWidget(m_legacyOnly);
        return;
    }
    dropLegacyOnly();
    m_body->setCurrentWidget(m_emptyLabel);
}

void ClientWorkspaceScreen::buildModules(const PradelsoCompany& company) {
    m_modules = new QWidget(m_body);
    m_tabBar = new QWidget(m_modules);
    m_tabBar->setObjectName(QStringLiteral("moduleTabs"));
    m_tabBar->setAttribute(Qt::WA_StyledBackground);
    ThemeStyle::setThemedStyleSheet(m_tabBar, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral("#moduleTabs { background-color: %1; }").arg(p.surface.name());
    });
    m_tabGroup = new QButtonGroup(m_tabBar);
    m_tabGroup->setExclusive(true);
    auto* tabs = new QHBoxLayout(m_tabBar);
    tabs->setSpacing(0);
    tabs->addStretch();
    for (int i = 0; i < m_moduleTable.size(); ++i) {
        const WorkspaceModule& module = m_moduleTable.at(i);
        auto* tab = new QToolButton(m_tabBar);
        tab->setText(module.label);
        tab->setIcon(MaterialIcons::icon(
            module.icon, module.highlighted ? std::optional<QColor>(QColor(0x9A6700)) : std::nullopt));
        tab->setIconSize(QSize(18, 18));
        tab->setCheckable(true);
        tab->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        ThemeStyle::markSegmented(tab);
        if (module.highlighted)
            ThemeStyle::setThemedStyleSheet(tab, [](const OvrinPradelsoPalette& p) {
                return QStringLiteral("QToolButton { color: %1; }").arg(warningTextColour(p).name());
            });
        // Each tab's id is its module index, so idClicked hands the index straight to
        // setSelectedModule.
        m_tabGroup->addButton(tab, i);
        tabs->addWidget(tab);
    }
    tabs->addStretch();
    connect(m_tabGroup, &QButtonGroup::idClicked, m_state.get(),
            [this](int id) { m_state->setSelectedModule(id); });

    m_moduleStack = new QStackedWidget(m_modules);
    for (int i = 0; i < m_moduleTable.size(); ++i) {
        // Only the page of the currently selected module is created active.
        const ModulePageContext context{*m_state, company, m_state->selectedModule() == i, m_moduleStack};
        ModulePage* page = m_moduleTable.at(i).makePage(context);
        m_pages.append(page);
        m_moduleStack->addWidget(page);
    }

    auto* layout = new QVBoxLayout(m_modules);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabBar);
    layout->addWidget(m_moduleStack, 1);
    m_body->addWidget(m_modules);
    // Checks the tab of the selected module and activates its page.
    showSelectedModule(m_state->selectedModule());
    applyCompact();
}

void ClientWorkspaceScreen::dropModules() {
    if (!m_modules)
        return;
    // Deleting the container also deletes the tab bar, group, stack and pages, which are its
    // children. The raw pointers are then cleared so body, modulePage and applyCompact see them as
    // gone.
    delete m_modules;
    m_modules = nullptr;
    m_tabBar = nullptr;
    m_tabGroup = nullptr;
    m_moduleStack = nullptr;
    m_pages.clear();
}

void ClientWorkspaceScreen::buildLegacyOnly() {
    m_legacyOnly = new QWidget(m_body);
    auto* banner =
        new QLabel(QStringLiteral("Sem cliente vinculado no Ovrin. Para recuperar XMLs antigos, use Modulo "
                                  "antigo Tolvar e clique em Usuarios para validar o acesso antigo."),
                   m_legacyOnly);
    banner->setObjectName(QStringLiteral("legacyBanner"));
    banner->setWordWrap(true);
    ThemeStyle::setThemedStyleSheet(banner, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral(
                   "#legacyBanner { background-color: %1; font-weight: bold; padding: 10px 16px; }")
            .arg(p.accentSoft.name());
    });
    // A legacy page is only made when the module table has a legacy module; otherwise the banner
    // stands alone.
    if (m_legacyModule >= 0) {
        // The legacy page gets no company and starts active.
        const ModulePageContext context{*m_state, std::nullopt, true, m_legacyOnly};
        m_legacyOnlyPage = m_moduleTable.at(m_legacyModule).makePage(context);
    }
    auto* layout = new QVBoxLayout(m_legacyOnly);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(banner);
    if (m_legacyOnlyPage)
        layout->addWidget(m_legacyOnlyPage, 1);
    m_body->addWidget(m_legacyOnly);
}

void ClientWorkspaceScreen::dropLegacyOnly() {
    if (!m_legacyOnly)
        return;
    delete m_legacyOnly;
    m_legacyOnly = nullptr;
    m_legacyOnlyPage = nullptr;
}

void ClientWorkspaceScreen::showSelectedModule(int index) {
    if (!m_modules)
        return;
    m_moduleStack->setCurrentIndex(index);
    // An index with no tab leaves the tab check unchanged; the pages are still deactivated except
    // the one matching the index.
    if (QAbstractButton* tab = m_tabGroup->button(index))
        tab->setChecked(true);
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages.at(i)->setActive(i == index);
}

void ClientWorkspaceScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show schedules the startup dialogs.
    if (m_startupScheduled)
        return;
    m_startupScheduled = true;
    // After the first frame, so the identity question opens over a drawn workspace.
    QTimer::singleShot(0, m_state.get(),
                       [this] { startOwnedFlow(m_state.get(), m_state->runStartupDialogs()); });
}

void ClientWorkspaceScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyCompact();
    placeChatButton();
}

void ClientWorkspaceScreen::applyCompact() {
    const bool wasCompact = m_compact;
    // Compactness is judged on the whole window's size, not on this widget's.
    m_compact = ThemeStyle::isCompactWindow(window()->size());
    m_topBar->setCompact(m_compact);
    if (m_tabBar) {
        m_tabBar->setFixedHeight(m_compact ? 48 : 54);
        for (QAbstractButton* tab : m_tabGroup->buttons()) {
            tab->setFont(OvrinPradelsoTheme::font(m_compact ? 12 : 13));
        }
    }
    placeChatButton();
    // compactChanged is emitted only when the mode actually flips.
    if (m_compact != wasCompact)
        emit compactChanged(m_compact);
}

void ClientWorkspaceScreen::placeChatButton() {
    const int margin = m_compact ? 10 : 16;
    // The button sits in the bottom-right corner, 10 px in from each edge in compact mode and 16
    // px otherwise. Example: a 1000 px wide widget with the 48 px button and margin 16 gives x =
    // 936.
    m_chatButton->move(width() - m_chatButton->width() - margin, height() - m_chatButton->height() - margin);
    m_chatButton->raise();
}
