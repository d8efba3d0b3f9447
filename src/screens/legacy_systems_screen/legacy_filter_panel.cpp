/*
 * Builds the legacy page's filter row: labelled boxes and date buttons plus command buttons,
 * wrapped by a FlowLayout. Each control only forwards a user's choice to its callback. setValues()
 * refills the company list and sets the boxes with their signals blocked, then enables each button
 * from the account, company and busy flags together with whether its callback exists. setCompact()
 * switches the fixed widths, gaps and caption sizes through applySizes(). applySizes() reaches
 * controls by their index in m_controls, so it depends on the order in which the constructor
 * appends them.
 */
#include "screens/legacy_systems_screen/legacy_filter_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/calendar_dates.h"
#include "models/period_rules.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/flow_layout.h"
#include "widgets/period_selection/date_box.h"

namespace {

// Normal and compact widths of the fixed-width controls.
constexpr int kCompanyWidth[2] = {360, 290};
constexpr int kPeriodWidth[2] = {152, 136};
constexpr int kSourceWidth[2] = {132, 120};
constexpr int kDateWidth[2] = {138, 124};

void selectCode(QComboBox* box, const QString& code) {
    // The blocker stops index signals during the change. A code that is not in the menu gives
    // findData -1, which clears the current item.
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findData(code));
}

// (code, label) pairs in menu order.
using LegacyOptions = QList<std::pair<QString, QString>>;

// The legacy sources.
const LegacyOptions& sourceOptions() {
    // The options are built once, on first use, and then shared by every panel.
    static const LegacyOptions options = legacySourceTable().options();
    return options;
}

QComboBox* dropdown(const LegacyOptions& options, QWidget* parent) {
    auto* box = new QComboBox(parent);
    // Each item shows the label and carries the code as its data, which the handlers read back
    // with itemData.
    for (const auto& [code, label] : options)
        box->addItem(label, code);
    return box;
}

}  // namespace

LegacyFilterPanel::LegacyFilterPanel(LegacyFilterCallbacks callbacks, QWidget* parent)
    : QFrame(parent), m_callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("legacyFilterPanel"));
    // Made again at every theme change, as everything this panel colours.
    ThemeStyle::setThemedStyleSheet(this, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral(
                   "#legacyFilterPanel { border: 1px solid %1; border-radius: 8px; background: %2; }")
            .arg(palette.border.name(), palette.surface.name());
    });
    // applySizes() later resets the gaps to 8, or to 6 in compact mode, through setGaps.
    auto* flow = new FlowLayout(8, 8, this);
    flow->setContentsMargins(10, 10, 10, 10);

    // Long company labels end in an ellipsis rather than mid-letter.
    m_company = new ElidingComboBox(this);
    // The size hint only asks for room for ten characters, so it does not grow with the longest
    // company label.
    m_company->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_company->setMinimumContentsLength(10);
    // activated fires only on a user's choice, so refilling the box in setValues() never calls
    // onCompanyChosen. The id is the item data set there.
    connect(m_company, &QComboBox::activated, this, [this](int index) {
        const QString id = m_company->itemData(index).toString();
        if (m_callbacks.onCompanyChosen)
            m_callbacks.onCompanyChosen(id);
    });
    m_controls.append(labelled(QStringLiteral("Empresa do sistema antigo"), m_company));

    m_period = dropdown(PeriodRules::periodOptions(), this);
    connect(m_period, &QComboBox::activated, this, [this](int index) {
        // An unknown code gives no period, and then no callback is made.
        const std::optional<PeriodChoice> period =
            PeriodRules::periodFromCode(m_period->itemData(index).toString());
        if (m_callbacks.onPeriodChanged && period)
            m_callbacks.onPeriodChanged(*period);
    });
    m_controls.append(labelled(QStringLiteral("Periodo"), m_period));

    m_dateFrom = new QToolButton(this);
    m_dateFrom->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    styleDateBox(m_dateFrom);
    // The panel opens no picker itself; the click is only reported.
    connect(m_dateFrom, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onPickDateFrom)
            m_callbacks.onPickDateFrom();
    });
    m_controls.append(labelled(QStringLiteral("Inicial"), m_dateFrom));
    m_dateTo = new QToolButton(this);
    m_dateTo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    styleDateBox(m_dateTo);
    connect(m_dateTo, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onPickDateTo)
            m_callbacks.onPickDateTo();
    });
    m_controls.append(labelled(QStringLiteral("Final"), m_dateTo));

    // The month button is appended at index 4, and applySizes() leaves it at its natural width.
    m_month = addButton(QStringLiteral("Mes"), m_callbacks.onPickMonth);

    m_source = dropdown(sourceOptions(), this);
    connect(m_source, &QComboBox::activated, this, [this](int index) {
        if (m_callbacks.onSourceChanged)
            m_callbacks.onSourceChanged(m_source->itemData(index).toString());
    });
    m_controls.append(labelled(QStringLiteral("Tipo"), m_source));

    m_query = addButton(QStringLiteral("Consultar"), m_callbacks.onQuery);
    // Filled marks the main action; addButton makes every other button Outlined.
    ThemeStyle::setButtonVariant(m_query, ThemeStyle::ButtonVariant::Filled);
    m_users = addButton(QStringLiteral("Usuarios"), m_callbacks.onUsers);
    m_accessRequest = addButton(QStringLiteral("Pedir acesso"), m_callbacks.onAccessRequest);
    m_removeCompany = addButton(QStringLiteral("Remover empresa"), m_callbacks.onRemoveCompany);
    m_download = addButton(QStringLiteral("Baixar XMLs"), m_callbacks.onDownloadXmls);
    m_report = addButton(QStringLiteral("Relatorio"), m_callbacks.onReport);
    m_sped = addButton(QStringLiteral("SPED"), m_callbacks.onSped);
    m_sintegra = addButton(QStringLiteral("SINTEGRA"), m_callbacks.onSintegra);

    // Each control was appended as it was made, so the flow follows the creation order.
    for (QWidget* control : m_controls)
        flow->addWidget(control);
    // With the default values, no company is listed, so the company box is disabled and shows the
    // empty-list text. Query is disabled because there is no account, and any button without a
    // callback is disabled too.
    applySizes();
    // setValues() receives the default-constructed m_values.
    setValues(m_values);
}

QWidget* LegacyFilterPanel::labelled(const QString& label, QWidget* field) {
    auto* frame = new QWidget(this);
    auto* layout = new QVBoxLayout(frame);
    // With no margins or spacing, the caption sits directly above its field.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* caption = new QLabel(label, frame);
    // Captions are kept so applySizes() can restyle every one of them.
    m_labels.append(caption);
    // The field is moved into the frame. The frame, not the field, goes into m_controls and later
    // gets the fixed width.
    field->setParent(frame);
    layout->addWidget(caption);
    layout->addWidget(field);
    return frame;
}

QPushButton* LegacyFilterPanel::addButton(const QString& text, std::function<void()> action) {
    auto* button = new QPushButton(text, this);
    // Not autoDefault, so in a dialog the button does not become the default that Enter presses.
    button->setAutoDefault(false);
    ThemeStyle::setButtonVariant(button, ThemeStyle::ButtonVariant::Outlined);
    // The callback is moved into the lambda. An empty one makes a click do nothing, and
    // setValues() also keeps such a button disabled.
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    m_controls.append(button);
    return button;
}

void LegacyFilterPanel::setValues(const LegacyFilterValues& values) {
    m_values = values;
    {
        const QSignalBlocker blocker(m_company);
        // The list is rebuilt from scratch on each call, under the blocker.
        m_company->clear();
        for (const LegacyCompany& company : values.companies)
            m_company->addItem(company.label(), company.id);
        // With no selected id, or an id that is no longer listed, the index is -1. The box then
        // shows its placeholder text.
        m_company->setCurrentIndex(values.selectedCompanyId ? m_company->findData(*values.selectedCompanyId)
                                                            : -1);
        m_company->setPlaceholderText(values.companies.isEmpty()
                                          ? QStringLiteral("Nenhuma empresa do sistema antigo carregada")
                                          : QStringLiteral("Todas"));
    }
    // The box is disabled when there is nothing to pick or no callback listens for the choice.
    m_company->setEnabled(!values.companies.isEmpty() && m_callbacks.onCompanyChosen);
    selectCode(m_period, PeriodRules::periodCode(values.period));
    selectCode(m_source, values.source);
    // With PeriodChoice::All both date buttons are disabled and read "Sem filtro", whatever dates
    // are stored.
    const bool datesEnabled = values.period != PeriodChoice::All;
    showDate(m_dateFrom, values.dateFrom, datesEnabled);
    showDate(m_dateTo, values.dateTo, datesEnabled);
    m_month->setEnabled(!values.busy);

    const bool company = values.selectedCompanyId.has_value();
    // A button is enabled only when it is allowed and its callback is set, which keeps the rule
    // stated on LegacyFilterCallbacks.
    const auto enable = [](QPushButton* button, bool allowed, const std::function<void()>& action) {
        button->setEnabled(allowed && action);
    };
    // A new query cannot start while one runs, and the label changes to say so.
    enable(m_query, values.hasAccount && !values.busy, m_callbacks.onQuery);
    m_query->setText(values.busy ? QStringLiteral("Consultando...") : QStringLiteral("Consultar"));
    // Users needs no account, company or idle state, only its callback.
    enable(m_users, true, m_callbacks.onUsers);
    enable(m_accessRequest, values.hasAccount, m_callbacks.onAccessRequest);
    // Remove, SPED and SINTEGRA also need a selected company id; download and report need only an
    // account.
    enable(m_removeCompany, values.hasAccount && company, m_callbacks.onRemoveCompany);
    enable(m_download, values.hasAccount, m_callbacks.onDownloadXmls);
    enable(m_report, values.hasAccount, m_callbacks.onReport);
    enable(m_sped, values.hasAccount && company, m_callbacks.onSped);
    enable(m_sintegra, values.hasAccount && company, m_callbacks.onSintegra);
}

void LegacyFilterPanel::showDate(QToolButton* box, const QDate& date, bool enabled) {
    box->setEnabled(enabled);
    box->setText(enabled ? displayDate(date) : QStringLiteral("Sem filtro"));
}

void LegacyFilterPanel::setCompact(bool compact) {
    // An unchanged mode returns early and skips restyling every caption.
    if (compact == m_compact)
        return;
    m_compact = compact;
    applySizes();
}

void LegacyFilterPanel::applySizes() {
    // k picks entry 0 (normal) or 1 (compact) of each width pair.
    const int k = m_compact ? 1 : 0;
    // The indexes follow the constructor's append order: 0 company, 1 period, 2 and 3 the dates, 5
    // source. Index 4, the month button, and all later buttons keep their natural widths.
    m_controls[0]->setFixedWidth(kCompanyWidth[k]);
    m_controls[1]->setFixedWidth(kPeriodWidth[k]);
    m_controls[2]->setFixedWidth(kDateWidth[k]);
    m_controls[3]->setFixedWidth(kDateWidth[k]);
    m_controls[5]->setFixedWidth(kSourceWidth[k]);
    const int gap = m_compact ? 6 : 8;
    // The cast relies on the panel's layout being the FlowLayout made in the constructor.
    static_cast<FlowLayout*>(layout())->setGaps(gap, gap);
    for (QLabel* caption : m_labels) {
        // The mode is captured by value, so the styler keeps the size in force when it was
        // installed. Each mode change must install a new styler, as this loop does.
        ThemeStyle::setThemedStyleSheet(caption, [compact = m_compact](const OvrinPradelsoPalette& palette) {
            return QStringLiteral("QLabel { color: %1; font-size: %2px; }")
                .arg(palette.textMuted.name(), compact ? QStringLiteral("11") : QStringLiteral("12"));
        });
    }
}
