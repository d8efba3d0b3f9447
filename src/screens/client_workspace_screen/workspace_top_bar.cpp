/*
 * Builds the workspace's top bar and keeps it in step with ClientWorkspaceState. The first row
 * holds the brand, the client selector and the action buttons. The second row holds the count
 * chips, a summary of the selected company, the API pill and the clock, and a thin busy bar sits
 * under both. The buttons call the state's refresh or runFeature. Each state signal calls a show*
 * method that reads the state again and redraws its part. The constructor calls every show* once
 * at the end, so the bar matches the state before the first signal arrives.
 */
#include "screens/client_workspace_screen/workspace_top_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "monitor/pradelso_monitor_service/pradelso_monitor_service.h"
#include "platform/owned_flow.h"
#include "platform/text_rules.h"
#include "screens/client_workspace_screen/client_selector.h"
#include "screens/client_workspace_screen/client_workspace_state.h"
#include "screens/client_workspace_screen/company_texts.h"
#include "screens/client_workspace_screen/status_pills.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/material_icons.h"
#include "widgets/sideways_strip.h"

namespace {

QToolButton* outlinedIconButton(QWidget* parent, MaterialIcon icon, const QString& toolTip) {
    auto* button = new QToolButton(parent);
    button->setIcon(MaterialIcons::icon(icon));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(toolTip);
    // Without auto-raise the button frame is always drawn, unlike the suggestions button, which
    // shows a frame only on hover.
    button->setAutoRaise(false);
    return button;
}

QString joinedPlace(const PradelsoCompany& company) {
    QStringList parts;
    if (!company.city.isEmpty())
        parts.append(company.city);
    if (!company.state.isEmpty())
        parts.append(company.state);
    return parts.join(u'/');
}

StatusPill* infoPill(QWidget* parent, MaterialIcon mark) {
    auto* pill = new StatusPill(parent);
    pill->setMark(mark);
    const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(parent);
    // Only the border is fixed, taken from the parent's palette when the pill is built. Because it
    // is explicit, paintEvent draws it without fading it, while the text and fill follow the
    // palette at paint time.
    pill->setColours(std::nullopt, std::nullopt, palette.border);
    return pill;
}

// The update check's busy mark: a turning arc in the brand red. (A busy progress bar made
// square is drawn as a pale empty box.)
class BusyRing : public QWidget {
public:
    explicit BusyRing(QWidget* parent) : QWidget(parent) {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Each 50 ms tick turns the arc 24 degrees, so one full turn takes 15 ticks, or 750
            // ms.
            m_angle = (m_angle + 24) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the ring is shown, so the hidden page of the update area does not
    // keep repainting.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // For the 26x26 ring, side is 20, placed at (3, 3), which leaves room for the 2.5-pixel
        // pen.
        const qreal side = std::min(width(), height()) - 6;
        const QRectF ring((width() - side) / 2, (height() - side) / 2, side, side);
        painter.setPen(QPen(QColor::fromRgba(kBrandRed), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt's arc angles are in sixteenths of a degree. A growing m_angle makes the start more
        // negative, so the arc turns clockwise, and the 270-degree span leaves a 90-degree gap.
        painter.drawArc(ring, -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

void setInfoText(StatusPill* pill, const QString& text) {
    pill->setLabel(orDash(text));
}

}  // namespace

WorkspaceTopBar::WorkspaceTopBar(ClientWorkspaceState& state, PradelsoMonitorService& monitor,
                                 PradelsoThemeVariant themeVariant,
                                 std::function<void(PradelsoThemeVariant)> onThemeVariantChanged,
                                 std::function<void()> onLogout, QWidget* parent)
    : QFrame(parent),
      m_state(state),
      m_themeVariant(themeVariant),
      m_onThemeVariantChanged(std::move(onThemeVariantChanged)),
      m_onLogout(std::move(onLogout)) {
    setObjectName(QStringLiteral("workspaceTopBar"));
    setAttribute(Qt::WA_StyledBackground);
    // The object-name selector limits the fill and bottom border to the bar itself instead of
    // every child widget.
    ThemeStyle::setThemedStyleSheet(this, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral("#workspaceTopBar { background-color: %1; border-bottom: 1px solid %2; }")
            .arg(p.surface.name(), p.border.name());
    });

    // First row.
    m_brand = buildBrand();
    m_selector = new ClientSelector(state, this);
    m_refresh = outlinedIconButton(this, MaterialIcon::Sync, QStringLiteral("Atualizar clientes"));
    m_access = outlinedIconButton(this, MaterialIcon::PersonAdd, QStringLiteral("Pedir acesso"));
    m_create = outlinedIconButton(this, MaterialIcon::AddBusiness, QStringLiteral("Cadastrar empresa"));
    m_suggestions = new QToolButton(this);
    m_suggestions->setIcon(MaterialIcons::icon(MaterialIcon::Lightbulb, QColor(0xFFB020)));
    m_suggestions->setIconSize(QSize(22, 22));
    m_suggestions->setAutoRaise(true);
    m_suggestions->setToolTip(QStringLiteral(
        "Sugestoes de melhoria\nEnvie ideias, prints e detalhes para evoluir o Ovrin Pradelso."));
    m_suggestions->setStyleSheet(
        QStringLiteral("QToolButton:hover, QToolButton:focus { background: #33FFB020; }"));

    // The button is page 0 and the spinner page 1. showUpdate switches between them by widget, not
    // by index.
    m_updateArea = new QStackedWidget(this);
    m_update = new QPushButton(this);
    m_update->setMaximumSize(176, 30);
    m_updateSpinner = new BusyRing(this);
    m_updateSpinner->setFixedSize(26, 26);
    m_updateArea->addWidget(m_update);
    m_updateArea->addWidget(m_updateSpinner);
    m_updateArea->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    m_theme = new QToolButton(this);
    m_logout = outlinedIconButton(this, MaterialIcon::Logout, QStringLiteral("Sair"));

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(m_brand);
    // Only the selector stretches, so it takes the width left over by the fixed-width brand and
    // the buttons.
    first->addWidget(m_selector, 1);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_refresh, m_access, m_create, m_suggestions,
                                                           m_updateArea, m_theme, m_logout}) {
        first->addWidget(widget);
    }

    // Second row.
    m_total = new MetricChip(QStringLiteral("clientes"), QColor(0xFFE4E6), this);
    m_matching = new MetricChip(QStringLiteral("na busca"), QColor(0xEAF0FF), this);
    m_selectionArea = new QStackedWidget(this);
    m_noSelection = new QLabel(
        QStringLiteral(
            "Selecione um cliente para consultar notas, relatorios, tributacao e sistemas legados."),
        this);
    m_noSelection->setTextFormat(Qt::PlainText);
    ThemeStyle::setThemedStyleSheet(m_noSelection, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral("color: %1;").arg(p.textMuted.name());
    });
    m_noSelection->setMinimumWidth(40);

    // Created without a parent and handed to the strip below as its content.
    auto* inline_ = new QWidget;
    m_companyName = new QLabel(inline_);
    m_companyName->setTextFormat(Qt::PlainText);
    QFont semiBold = m_companyName->font();
    semiBold.setWeight(QFont::DemiBold);
    m_companyName->setFont(semiBold);
    m_documentPill = infoPill(inline_, MaterialIcon::Badge);
    m_placePill = infoPill(inline_, MaterialIcon::LocationOn);
    m_accessPill = infoPill(inline_, MaterialIcon::Shield);
    m_certificate = new CertificatePill(inline_);
    auto* inlineLayout = new QHBoxLayout(inline_);
    inlineLayout->setContentsMargins(0, 0, 0, 0);
    inlineLayout->setSpacing(6);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_companyName, m_documentPill, m_placePill,
                                                           m_accessPill, m_certificate}) {
        inlineLayout->addWidget(widget);
    }
    // The trailing stretch keeps the pills packed to the left when the strip is wider than they
    // are.
    inlineLayout->addStretch();
    // The summary scrolls sideways when it does not fit, its bar under the pills.
    inline_->setMinimumHeight(30);
    auto* scroller = new SidewaysStrip(this);
    scroller->setContent(inline_);
    scroller->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The order matters: showSelection shows page 0 for no selection and page 1 for the summary.
    m_selectionArea->addWidget(m_noSelection);
    m_selectionArea->addWidget(scroller);
    m_selectionArea->setMinimumHeight(30);
    m_selectionArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_api = new StatusPill(this);
    m_api->setSemiBold(true);
    m_clock = new StatusPill(this);
    m_clock->setMark(MaterialIcon::Schedule);
    // A fixed dark text with no background. foreground() swaps it for the palette text in the gray
    // theme.
    m_clock->setColours(QColor(0x344054), std::nullopt);

    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    second->addWidget(m_total);
    second->addWidget(m_matching);
    second->addWidget(m_selectionArea, 1);
    second->addWidget(m_api);
    second->addWidget(m_clock);

    m_progress = new QProgressBar(this);
    // A range of 0 to 0 makes the bar busy with no value. showRefreshing shows it only while
    // companies are refreshing.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 0);
    layout->setSpacing(8);
    layout->addLayout(first);
    layout->addLayout(second);
    layout->addWidget(m_progress);

    // With the state as context, these connections end when the state is destroyed, so a click
    // never reaches a state that is gone.
    connect(m_refresh, &QToolButton::clicked, &state,
            [this] { startOwnedFlow(&m_state, m_state.refreshCompanies()); });
    connect(m_access, &QToolButton::clicked, &state,
            [this] { m_state.runFeature(WorkspaceFeature::AccessRequest); });
    connect(m_create, &QToolButton::clicked, &state,
            [this] { m_state.runFeature(WorkspaceFeature::CompanyRegistration); });
    connect(m_suggestions, &QToolButton::clicked, &state,
            [this] { m_state.runFeature(WorkspaceFeature::Suggestions); });
    connect(m_update, &QPushButton::clicked, &state,
            [this] { m_state.runFeature(WorkspaceFeature::Update); });
    // A click needs both a selected company and a clickable pill, and showFeatures makes the pill
    // clickable only when a certificate handler exists.
    connect(m_certificate, &CertificatePill::clicked, &state, [this] {
        if (m_state.selectedCompany())
            m_state.runFeature(WorkspaceFeature::Certificate);
    });
    connect(m_theme, &QToolButton::clicked, this, [this] {
        // Any variant other than Claro switches to Claro. The bar updates its own button before it
        // tells the owner through the callback.
        const PradelsoThemeVariant next = m_themeVariant == PradelsoThemeVariant::Claro
                                              ? PradelsoThemeVariant::Cinza
                                              : PradelsoThemeVariant::Claro;
        setThemeVariant(next);
        if (m_onThemeVariantChanged)
            m_onThemeVariantChanged(next);
    });
    connect(m_logout, &QToolButton::clicked, this, [this] {
        if (m_onLogout)
            m_onLogout();
    });

    // Both the counts and the selected-company summary read the company list, so both are redrawn
    // when it changes.
    connect(&state, &ClientWorkspaceState::companiesChanged, this, [this] {
        showCounts();
        showSelection();
    });
    connect(&state, &ClientWorkspaceState::companyFilterChanged, this, &WorkspaceTopBar::showCounts);
    connect(&state, &ClientWorkspaceState::selectionChanged, this, &WorkspaceTopBar::showSelection);
    connect(&state, &ClientWorkspaceState::refreshingChanged, this, &WorkspaceTopBar::showRefreshing);
    connect(&state, &ClientWorkspaceState::featuresChanged, this, &WorkspaceTopBar::showFeatures);
    connect(&state, &ClientWorkspaceState::updateStateChanged, this, &WorkspaceTopBar::showUpdate);
    connect(&state, &ClientWorkspaceState::nowChanged, this, &WorkspaceTopBar::showClock);
    // The API pill follows the monitor between redraws.
    connect(&monitor, &PradelsoMonitorService::statusChanged, this, &WorkspaceTopBar::showApiStatus);

    // These run after all widgets exist. showRefreshing also calls showFeatures, so the enabled
    // states are set here too.
    setThemeVariant(themeVariant);
    showCounts();
    showSelection();
    showRefreshing();
    showUpdate();
    showClock();
    showApiStatus(monitor.status());
    // Starts in the wide layout: a 270-pixel brand with a 42-pixel mark.
    setCompact(false);
}

QWidget* WorkspaceTopBar::buildBrand() {
    auto* brand = new QWidget(this);
    m_brandMark = new QLabel(QStringLiteral("Ovrin"), brand);
    m_brandMark->setAlignment(Qt::AlignCenter);
    m_brandMark->setStyleSheet(
        QStringLiteral(
            "background-color: %1; color: white; font-weight: bold; font-size: 12px; border-radius: 8px;")
            .arg(QColor(kBrandRed).name()));
    auto* title = new QLabel(QStringLiteral("Ovrin Pradelso"), brand);
    ThemeStyle::setThemedStyleSheet(title, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral("color: %1; font-weight: 600;").arg(p.text.name());
    });
    m_operator = new QLabel(brand);
    m_operator->setTextFormat(Qt::PlainText);
    ThemeStyle::setThemedStyleSheet(m_operator, [](const OvrinPradelsoPalette& p) {
        return QStringLiteral("color: %1; font-size: 12px;").arg(p.textMuted.name());
    });
    // The operator's name is read only once, when the brand is built.
    m_operator->setText(QStringLiteral("Operador: ") + m_state.user().name);
    // A small minimum width lets a long operator name shrink inside the fixed-width brand.
    m_operator->setMinimumWidth(20);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    lines->addWidget(title);
    lines->addWidget(m_operator);
    auto* layout = new QHBoxLayout(brand);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_brandMark);
    layout->addLayout(lines, 1);
    return brand;
}

void WorkspaceTopBar::setThemeVariant(PradelsoThemeVariant variant) {
    m_themeVariant = variant;
    if (variant == PradelsoThemeVariant::Cinza) {
        m_theme->setIcon(MaterialIcons::icon(MaterialIcon::LightMode));
        m_theme->setToolTip(QStringLiteral("Usar tema claro"));
    } else {
        m_theme->setIcon(MaterialIcons::icon(MaterialIcon::DarkMode));
        m_theme->setToolTip(QStringLiteral("Usar tema cinza"));
    }
}

void WorkspaceTopBar::setCompact(bool compact) {
    // The brand width is fixed, so in compact mode the selector gains the 40 pixels the brand
    // gives up.
    m_brand->setFixedWidth(compact ? 230 : 270);
    const int mark = compact ? 38 : 42;
    m_brandMark->setFixedSize(mark, mark);
    m_selector->setCompact(compact);
    m_certificate->setCompact(compact);
}

void WorkspaceTopBar::showCounts() {
    m_total->setValue(m_state.companies().size());
    m_matching->setValue(m_state.matchingCompanyCount());
}

void WorkspaceTopBar::showSelection() {
    const auto& selected = m_state.selectedCompany();
    // With no selection the summary page is only hidden. Its pills keep their last texts until a
    // company is selected again.
    if (!selected) {
        m_selectionArea->setCurrentIndex(0);
        return;
    }
    m_selectionArea->setCurrentIndex(1);
    m_companyName->setText(selected->name.isEmpty() ? QStringLiteral("Cliente sem nome") : selected->name);
    setInfoText(m_documentPill, selected->document);
    setInfoText(m_placePill, joinedPlace(*selected));
    // Only the exact value "gestor" shows manager access. Any other level, including an empty one,
    // shows fiscal access.
    setInfoText(m_accessPill, selected->accessLevel == u"gestor" ? QStringLiteral("Acesso gestor")
                                                                 : QStringLiteral("Acesso fiscal"));
    m_certificate->showStatus(*selected, m_state.now());
}

void WorkspaceTopBar::showRefreshing() {
    m_progress->setVisible(m_state.refreshingCompanies());
    showFeatures();
}

void WorkspaceTopBar::showFeatures() {
    const bool idle = !m_state.refreshingCompanies();
    // The refresh, access, create and suggestions buttons are disabled while refreshing. The
    // update button and the certificate pill depend only on their handlers.
    m_refresh->setEnabled(idle);
    m_access->setEnabled(idle && m_state.hasFeatureHandler(WorkspaceFeature::AccessRequest));
    m_create->setEnabled(idle && m_state.hasFeatureHandler(WorkspaceFeature::CompanyRegistration));
    m_suggestions->setEnabled(idle && m_state.hasFeatureHandler(WorkspaceFeature::Suggestions));
    m_update->setEnabled(m_state.hasFeatureHandler(WorkspaceFeature::Update));
    m_certificate->setClickable(m_state.hasFeatureHandler(WorkspaceFeature::Certificate));
}

void WorkspaceTopBar::showUpdate() {
    // While checking for updates the spinner replaces the button, and the button's text and style
    // are left as they were.
    if (m_state.checkingUpdates()) {
        m_updateArea->setCurrentWidget(m_updateSpinner);
        return;
    }
    m_updateArea->setCurrentWidget(m_update);
    const auto& update = m_state.availableUpdate();
    QFont f = m_update->font();
    f.setBold(update.has_value());
    m_update->setFont(f);
    if (!update) {
        m_update->setText(QStringLiteral("Verificar atualizacao"));
        m_update->setToolTip(QStringLiteral("Verificar atualizacao"));
        // The coloured style sheet of an earlier update is cleared before the outlined variant is
        // applied, so the old red or amber fill does not stay.
        m_update->setStyleSheet(QString());
        ThemeStyle::setButtonVariant(m_update, ThemeStyle::ButtonVariant::Outlined);
        return;
    }
    ThemeStyle::setButtonVariant(m_update, ThemeStyle::ButtonVariant::Filled);
    const QString label = update->mandatory ? QStringLiteral("Atualizacao obrigatoria")
                                            : QStringLiteral("Atualizacao disponivel");
    m_update->setText(label);
    m_update->setToolTip(plainToolTip(label + u' ' + update->versionLabel));
    m_update->setStyleSheet(
        update->mandatory
            ? QStringLiteral(
                  "QPushButton { background-color: #D92D20; color: white; border: 1px solid #B42318; }")
            : QStringLiteral(
                  "QPushButton { background-color: #FFB020; color: #211400; border: 1px solid #E07B00; }"));
}

void WorkspaceTopBar::showClock() {
    m_clock->setLabel(CompanyTexts::timeLabel(m_state.now()));
    // The certificate status is recomputed on every clock tick, so it can change as time passes
    // without any new company data.
    if (const auto& selected = m_state.selectedCompany())
        m_certificate->showStatus(*selected, m_state.now());
}

void WorkspaceTopBar::showApiStatus(const PradelsoMonitorStatus& status) {
    // With no check time yet the pill shows "Verificando", whatever the online flag says.
    if (!status.checkedAt) {
        m_api->setMark(MaterialIcon::Cloud);
        m_api->setLabel(QStringLiteral("Verificando"));
        m_api->setColours(QColor(0x637381), std::nullopt);
    } else if (status.online) {
        m_api->setMark(MaterialIcon::CloudDone);
        m_api->setLabel(QStringLiteral("API online"));
        m_api->setColours(QColor(0x0F766E), QColor(0xE2F2EF));
    } else {
        m_api->setMark(MaterialIcon::CloudOff);
        m_api->setLabel(QStringLiteral("API offline"));
        m_api->setColours(QColor(0xB42318), QColor(0xFFE4DE));
    }
    QString tip = status.message;
    // The time of the check is added to the tooltip only once a check has been made.
    if (status.checkedAt)
        tip += QStringLiteral(" - ") + CompanyTexts::timeLabel(*status.checkedAt);
    m_api->setToolTip(plainToolTip(tip));
}
