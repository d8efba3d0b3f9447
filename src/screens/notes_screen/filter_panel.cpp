/*
 * Builds the notes screen's filter row and keeps its widgets in step with the screen's state.
 * Three helpers each make one captioned control, append it to m_controls in panel order, and wire
 * it to a callback; the constructor then hands the controls to a wrapping FlowLayout. setValues()
 * writes a state back into the widgets, so showing a state reports no choice. applyCompact()
 * switches widths, gaps and fonts between two sizes, rerun on the panel's own resizes and shows
 * and on window resizes through the watch. kWidths is read by position in m_controls, so adding or
 * moving a control needs a matching entry there.
 */
#include "screens/notes_screen/filter_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/calendar_dates.h"
#include "models/fiscal_codes.h"
#include "models/period_rules.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icons.h"
#include "widgets/period_selection/date_box.h"

namespace {

// Normal and compact widths of each control in panel order; 0 sizes the control by its text.
constexpr std::array<std::pair<int, int>, 16> kWidths{{
    {152, 136},
    {142, 128},
    {142, 128},
    {0, 0},
    {118, 102},
    {142, 132},
    {170, 142},
    {126, 112},
    {178, 152},
    {82, 74},
    {112, 96},
    {112, 96},
    {170, 138},
    {240, 200},
    {260, 210},
    {0, 0},
}};

void selectKey(QComboBox* box, const QString& key) {
    const QSignalBlocker blocker(box);
    const int index = box->findData(key);
    box->setCurrentIndex(index >= 0 ? index : box->findData(QString()));
}

}  // namespace

// Shared with the rest of the screen through PeriodRules, so the panel's period menu and the
// period codes stay the same list.
const FilterOptions& FilterPanel::periodOptions() {
    return PeriodRules::periodOptions();
}

const FilterOptions& FilterPanel::modelOptions() {
    // A function-local static: built on the first call and then shared by every panel.
    static const FilterOptions options = documentModels().options(QStringLiteral("Todos"));
    return options;
}

const FilterOptions& FilterPanel::environmentOptions() {
    static const FilterOptions options = fiscalEnvironments().options(QStringLiteral("Todos"));
    return options;
}

const FilterOptions& FilterPanel::typeOptions() {
    static const FilterOptions options{
        {QString(), QStringLiteral("Todos")},
        {QStringLiteral("sale"), QStringLiteral("Venda")},
        {QStringLiteral("return_xml"), QStringLiteral("Devolucao")},
        {QStringLiteral("remittance"), QStringLiteral("Remessa")},
        {QStringLiteral("purchase_inbound"), QStringLiteral("Compra sem nota")},
        {QStringLiteral("complementary"), QStringLiteral("Complementar")},
        {QStringLiteral("entry"), QStringLiteral("Entrada XML")},
        {QStringLiteral("numbering"), QStringLiteral("Numeracao")},
    };
    return options;
}

const FilterOptions& FilterPanel::statusOptions() {
    using Status = DocumentStatus;
    // Only these nine statuses are offered, in this menu order.
    static const FilterOptions options = documentStatuses().options(
        {Status::Authorized, Status::Error, Status::Contingency, Status::Cancelled, Status::Open,
         Status::Invalidated, Status::Excluded, Status::PendingInvalidation, Status::Reserved},
        QStringLiteral("Todos"));
    return options;
}

// Controls must be created in exactly the order kWidths lists them: period, two dates, month, five
// drop-downs, six text fields, submit.
FilterPanel::FilterPanel(FilterPanelCallbacks callbacks, QWidget* parent)
    : QFrame(parent), m_callbacks(std::move(callbacks)) {
    // Window-height resizes do not reach this widget's resizeEvent, so the watch reruns the
    // compact check for them.
    m_windowWatch = new WindowResizeWatch(this, [this] { applyCompact(); });
    setObjectName(QStringLiteral("notesFilterPanel"));
    // Made again at every theme change, as everything this panel colours.
    ThemeStyle::setThemedStyleSheet(this, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral(
                   "#notesFilterPanel { border: 1px solid %1; border-radius: 8px; background: %2; }")
            .arg(palette.border.name(), palette.surface.name());
    });
    auto* flow = new FlowLayout(8, 8, this);
    flow->setContentsMargins(10, 10, 10, 10);

    // Unlike the other drop-downs, the period key is turned into a PeriodChoice here;
    // m_values.period is the last period setValues showed.
    m_period = addDropdown(QStringLiteral("Periodo"), periodOptions(), [this](QString key) {
        // A choice without a key keeps the current period.
        if (m_callbacks.onPeriodChanged)
            m_callbacks.onPeriodChanged(PeriodRules::periodFromCode(key).value_or(m_values.period));
    });
    m_dateFrom = addDateBox(QStringLiteral("Data inicial"), [this] {
        if (m_callbacks.onPickDateFrom)
            m_callbacks.onPickDateFrom();
    });
    m_dateTo = addDateBox(QStringLiteral("Data final"), [this] {
        if (m_callbacks.onPickDateTo)
            m_callbacks.onPickDateTo();
    });
    // The month button has no caption frame, so it goes into m_controls as it is; its kWidths
    // entry is {0, 0}, leaving it sized by its text.
    m_month = new QPushButton(QStringLiteral("Mes"), this);
    m_month->setIcon(MaterialIcons::icon(MaterialIcon::CalendarToday));
    ThemeStyle::setButtonVariant(m_month, ThemeStyle::ButtonVariant::Outlined);
    connect(m_month, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onPickMonth)
            m_callbacks.onPickMonth();
    });
    m_controls.append(m_month);
    // The callbacks are copied into the drop-downs here, so they must be set in the
    // FilterPanelCallbacks passed to the constructor.
    m_model = addDropdown(QStringLiteral("Modelo"), modelOptions(), m_callbacks.onModelChanged);
    m_environment =
        addDropdown(QStringLiteral("Ambiente"), environmentOptions(), m_callbacks.onEnvironmentChanged);
    m_type = addDropdown(QStringLiteral("Tipo"), typeOptions(), m_callbacks.onTypeChanged);
    // Starts with no items; setValues fills it, since a zero count always counts as new origins.
    m_origin = addDropdown(QStringLiteral("Origem"), {}, m_callbacks.onOriginChanged);
    m_status = addDropdown(QStringLiteral("Estado"), statusOptions(), m_callbacks.onStatusChanged);
    // The array index must equal the NotesTextFilter value: textField() and setValues() index
    // m_texts by it, and addTextFilter stores into m_values.texts by the filter.
    m_texts[0] = addTextFilter(QStringLiteral("Serie"), NotesTextFilter::Series, false);
    m_texts[1] = addTextFilter(QStringLiteral("Numero de"), NotesTextFilter::NumberFrom, true);
    m_texts[2] = addTextFilter(QStringLiteral("Numero ate"), NotesTextFilter::NumberTo, true);
    m_texts[3] = addTextFilter(QStringLiteral("Protocolo"), NotesTextFilter::Protocol, false);
    m_texts[4] = addTextFilter(QStringLiteral("Chave de acesso"), NotesTextFilter::AccessKey, false);
    m_texts[5] = addTextFilter(QStringLiteral("Busca livre"), NotesTextFilter::Search, false);
    m_submit = new QPushButton(QStringLiteral("Consultar"), this);
    m_submit->setIcon(MaterialIcons::icon(MaterialIcon::Search, QColor(Qt::white)));
    ThemeStyle::setButtonVariant(m_submit, ThemeStyle::ButtonVariant::Filled);
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onSubmit)
            m_callbacks.onSubmit();
    });
    m_controls.append(m_submit);

    for (QWidget* control : m_controls)
        flow->addWidget(control);
    // Shows the default values, which also fills the origin list and the date texts before the
    // first real state arrives.
    setValues(m_values);
    // m_compactApplied is still false, so this first call always applies a size even when it finds
    // the normal one.
    applyCompact();
}

// QComboBox::activated fires only for a user's choice, so the key handed on is always one the user
// picked, never a setValues change.
QComboBox* FilterPanel::addDropdown(const QString& label, const FilterOptions& options,
                                    std::function<void(QString)> changed) {
    auto* frame = new QWidget(this);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* caption = new QLabel(label, frame);
    m_labels.append(caption);
    auto* box = new QComboBox(frame);
    for (const auto& [key, text] : options)
        box->addItem(text, key);
    layout->addWidget(caption);
    layout->addWidget(box);
    // `this` serves only as the connection's context, ending it with the panel; the lambda itself
    // uses only the box and the moved callback.
    connect(box, &QComboBox::activated, this, [box, changed = std::move(changed)](int index) {
        if (changed)
            changed(box->itemData(index).toString());
    });
    m_controls.append(frame);
    return box;
}

QToolButton* FilterPanel::addDateBox(const QString& label, std::function<void()> tapped) {
    auto* frame = new QWidget(this);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* caption = new QLabel(label, frame);
    m_labels.append(caption);
    auto* box = new QToolButton(frame);
    box->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    box->setLayoutDirection(Qt::RightToLeft);  // the calendar icon at the end
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->setIcon(MaterialIcons::icon(MaterialIcon::CalendarToday));
    styleDateBox(box);
    layout->addWidget(caption);
    layout->addWidget(box);
    connect(box, &QToolButton::clicked, this, [tapped = std::move(tapped)] {
        if (tapped)
            tapped();
    });
    m_controls.append(frame);
    return box;
}

// textEdited fires for typing but not for setText, so setValues() writing a text back does not
// call onTextEdited again.
QLineEdit* FilterPanel::addTextFilter(const QString& label, NotesTextFilter filter, bool numbers) {
    auto* frame = new QWidget(this);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* caption = new QLabel(label, frame);
    m_labels.append(caption);
    auto* field = new QLineEdit(frame);
    // Only a hint for input methods such as on-screen keyboards; it does not limit what can be
    // typed.
    field->setInputMethodHints(numbers ? Qt::ImhFormattedNumbersOnly : Qt::ImhNone);
    layout->addWidget(caption);
    layout->addWidget(field);
    connect(field, &QLineEdit::textEdited, this, [this, filter](const QString& text) {
        // Keeps m_values matching what the user typed, since there is no setValues round trip for
        // each keystroke.
        m_values.texts[static_cast<size_t>(filter)] = text;
        if (m_callbacks.onTextEdited)
            m_callbacks.onTextEdited(filter, text);
    });
    // Enter queries also while a query runs.
    connect(field, &QLineEdit::returnPressed, this, [this] {
        if (m_callbacks.onSubmit)
            m_callbacks.onSubmit();
    });
    m_controls.append(frame);
    return field;
}

void FilterPanel::setValues(const FilterPanelValues& values) {
    // Refilled only when its choices change: an answer that arrives while its list is open
    // must not change the list under the user.
    const bool newOrigins = m_origin->count() == 0 || values.originOptions != m_values.originOptions;
    // Overwritten only after the comparison above, which needs the previous options.
    m_values = values;
    selectKey(m_period, PeriodRules::periodCode(values.period));
    selectKey(m_model, values.model);
    selectKey(m_environment, values.environment);
    selectKey(m_type, values.type);
    if (newOrigins) {
        const QSignalBlocker blocker(m_origin);
        m_origin->clear();
        m_origin->addItem(QStringLiteral("Todos"), QString());
        m_origin->addItem(QStringLiteral("PDV"), QStringLiteral("pdv"));
        m_origin->addItem(QStringLiteral("Interna"), QStringLiteral("internal"));
        for (const auto& [label, value] : values.originOptions)
            m_origin->addItem(label, value);
    }
    // An origin no option holds shows "Todos"; the state keeps its key.
    selectKey(m_origin, values.origin);
    selectKey(m_status, values.status);
    // The "All" period disables both date buttons and shows "Sem filtro" in place of a date.
    const bool datesEnabled = values.period != PeriodChoice::All;
    showDate(m_dateFrom, values.dateFrom, datesEnabled);
    showDate(m_dateTo, values.dateTo, datesEnabled);
    for (size_t i = 0; i < m_texts.size(); ++i) {
        // setText would also move the cursor to the end and clear undo history, so an unchanged
        // text is left alone while the user types.
        if (m_texts[i]->text() != values.texts[i])
            m_texts[i]->setText(values.texts[i]);
    }
    // While a query runs, the month and submit buttons are disabled, but Enter in a text field
    // still reaches onSubmit.
    m_month->setEnabled(!values.loading);
    m_submit->setEnabled(!values.loading);
    m_submit->setText(values.loading ? QStringLiteral("Consultando...") : QStringLiteral("Consultar"));
}

void FilterPanel::showDate(QToolButton* box, const QDate& date, bool enabled) {
    box->setEnabled(enabled);
    // The calendar icon is dropped along with the date, so a disabled box shows text only.
    box->setText(enabled ? displayDate(date) : QStringLiteral("Sem filtro"));
    box->setToolButtonStyle(enabled ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
}

void FilterPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Each resize reruns the check; the early return in applyCompact makes unchanged sizes cheap.
    applyCompact();
}

void FilterPanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // The watch is told to follow on each show, then the check reruns with the window the panel is
    // shown in.
    m_windowWatch->follow();
    applyCompact();
}

// Compact when the panel is under 1100 px wide, or when it sits in a separate window lower than
// kCompactWindowHeight; a panel that is its own window goes by its width alone. Example: 1200 px
// wide in an 800 px window (limit 820) is compact, so the period box becomes 136 px and the gaps 6
// px.
void FilterPanel::applyCompact() {
    const QWidget* top = window();
    const bool compact =
        width() < kCompactWidth || (top && top != this && top->height() < kCompactWindowHeight);
    // Nothing is restyled unless the mode changed, except on the first call.
    if (m_compactApplied && compact == m_compact)
        return;
    m_compact = compact;
    m_compactApplied = true;
    for (int i = 0; i < m_controls.size(); ++i) {
        const auto [normal, small] = kWidths[static_cast<size_t>(i)];
        // Zero entries keep their natural width, so only the month and submit buttons are never
        // fixed.
        if (normal > 0)
            m_controls[i]->setFixedWidth(compact ? small : normal);
    }
    const int gap = compact ? 6 : 8;
    // Assumes the layout is the FlowLayout set up in the constructor.
    static_cast<FlowLayout*>(layout())->setGaps(gap, gap);
    for (QLabel* caption : m_labels) {
        // Registered again at each switch, with `compact` captured, so later theme changes keep
        // the caption size chosen here.
        ThemeStyle::setThemedStyleSheet(caption, [compact](const OvrinPradelsoPalette& palette) {
            return QStringLiteral("QLabel { color: %1; font-size: %2px; }")
                .arg(palette.textMuted.name(), compact ? QStringLiteral("11") : QStringLiteral("11.5"));
        });
    }
    const QString valueFont = QStringLiteral("font-family: Tahoma; font-size: %1px;")
                                  .arg(compact ? QStringLiteral("12") : QStringLiteral("12.5"));
    // Plain style sheets: these set only fonts, with no theme colours to redo.
    for (QComboBox* box : {m_period, m_model, m_environment, m_type, m_origin, m_status})
        box->setStyleSheet(QStringLiteral("QComboBox { %1 }").arg(valueFont));
    for (QLineEdit* field : m_texts)
        field->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(valueFont));
    // A minimum, so the buttons can still grow with their content.
    const int buttonHeight = compact ? 34 : 40;
    const QString buttonFont = QStringLiteral("font-family: Tahoma; font-size: %1px;")
                                   .arg(compact ? QStringLiteral("12") : QStringLiteral("13"));
    for (QPushButton* button : {m_month, m_submit}) {
        button->setMinimumHeight(buttonHeight);
        button->setStyleSheet(QStringLiteral("QPushButton { %1 }").arg(buttonFont));
    }
}
