/*
 * Builds the tax rule editor as a title, a header of selects, four scrolling tabs laid out with
 * FlowLayout, an error line and the Cancelar/Salvar buttons, all over one TaxRuleDialogState. Each
 * widget reports its edits to the state. Select choices then call refresh, which rewrites the
 * selects, fields, checks and visibility from the state, because one choice can change other
 * fields and their option lists. Typed text goes to the state without a refresh. Salvar asks the
 * state to submit: a failure shows the state's error, and a pass keeps the map and accepts the
 * dialog. ask() runs the dialog as a coroutine and returns that map.
 */
#include "screens/tax_review_screen/rules/tax_rule_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "screens/tax_review_screen/tax_review_controls.h"
#include "theme/theme_style.h"
#include "widgets/dialog_await.h"
#include "widgets/flow_layout.h"

namespace tax_review {

namespace {

// Starting widths: code selects, decimal fields, and the cClassTrib selects. Twice kWideWidth is
// the first width of headings and the notes field, before PageWidth fits them to the page.
constexpr int kSelectWidth = 250;
constexpr int kDecimalWidth = 150;
constexpr int kWideWidth = 520;

// Gives no blank entry, so the rule type, regime, context and ICMS mode selects list only their
// table's keys.
QList<SelectEntry> tableEntries(const TextMap& table) {
    QList<SelectEntry> entries;
    for (const auto& [key, label] : table)
        entries.append({key, label});
    return entries;
}

// The first entry has an empty key, and it is what a select shows when the state's selectValue
// returns blank because the stored code is not in the current options.
QList<SelectEntry> codeEntries(const QString& emptyLabel, const TextMap& options) {
    QList<SelectEntry> entries{{QString(), emptyLabel}};
    for (const auto& [code, label] : options)
        entries.append({code, label});
    return entries;
}

// Plain text keeps the note's text from being read as rich text. The expanding policy lets
// PageWidth set its width.
QLabel* infoNote(const QString& text, QWidget* parent) {
    auto* note = new QLabel(text, parent);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFrameShape(QFrame::StyledPanel);
    note->setMargin(10);
    note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return note;
}

// Used both as the page's content margins and in PageWidth::fit, which subtracts it once for each
// side.
constexpr int kPageMargin = 12;

// Keeps a page's full-width items (headings, the notes field) as wide as the page's flow:
// a fixed width past it gave the page a horizontal scroll bar with nothing to scroll.
class PageWidth : public QObject {
public:
    // The filter goes on the viewport because that widget's size is the page width. The helper is
    // parented to the scroll area and is deleted with it.
    explicit PageWidth(QScrollArea* scroll) : QObject(scroll), m_viewport(scroll->viewport()) {
        m_viewport->installEventFilter(this);
    }
    // `narrower`: how much narrower than the flow the widget stays.
    void follow(QWidget* widget, int narrower = 0) {
        // Fits at once, so the widget has a page width before the first resize event arrives.
        m_widgets.append({widget, narrower});
        fit(widget, narrower);
    }

protected:
    // On each viewport resize it refits every followed widget still alive, and QPointer skips
    // widgets already deleted. It returns false so the viewport still handles the resize itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_viewport && event->type() == QEvent::Resize) {
            for (const auto& [widget, narrower] : m_widgets) {
                if (widget)
                    fit(widget, narrower);
            }
        }
        return false;
    }

private:
    void fit(QWidget* widget, int narrower) const {
        // Example: a 700-wide viewport gives a heading 700 - 24 - 24 = 652. A 220-wide viewport
        // would give 172, which is raised to 200.
        constexpr int kLeast = 200;
        widget->setFixedWidth(std::max(kLeast, m_viewport->width() - 2 * kPageMargin - narrower));
    }

    QWidget* m_viewport;
    QList<std::pair<QPointer<QWidget>, int>> m_widgets;
};

// A tab's scrolling page: a flow of controls for a "normal" rule, and the note a "reform"
// rule shows instead (when given).
struct TabPage {
    QScrollArea* scroll;
    QWidget* flowHost;
    // Null when the page was made without a note text.
    QLabel* note;
    PageWidth* width;
};

// The content is resizable so it follows the viewport's width and FlowLayout wraps within it. The
// scroll area takes the content through setWidget, and the returned PageWidth is parented to it.
TabPage makeTabPage(const QString& reformNote) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Everything wraps to the page's width; only the height scrolls.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    // The Reforma and Observacoes tabs pass an empty text and get no note. The dialog keeps only
    // the notes of the Operacao and ICMS/FCP tabs, which refresh shows for a "reform" rule.
    QLabel* note = reformNote.isEmpty() ? nullptr : infoNote(reformNote, content);
    if (note)
        column->addWidget(note);
    auto* flowHost = new QWidget(content);
    new FlowLayout(12, 10, flowHost);
    column->addWidget(flowHost);
    // The stretch keeps the flow at the top when the page is taller than its controls.
    column->addStretch(1);
    scroll->setWidget(content);
    return {scroll, flowHost, note, new PageWidth(scroll)};
}

// Relies on the host already having a layout, which makeTabPage and buildHeader set with
// FlowLayout.
void addToFlow(QWidget* host, QWidget* widget) {
    host->layout()->addWidget(widget);
}

// A heading on a line of its own across the page (24 narrower than the flow).
void addSectionBreak(const TabPage& page, const QString& title) {
    // Starts at 1040 wide, and follow() then sets the width from the page at once.
    auto* heading = new SectionBreak(kWideWidth * 2, title, page.flowHost);
    page.width->follow(heading, 24);
    addToFlow(page.flowHost, heading);
}

}  // namespace

// m_state is built first, from the catalogs and the optional profile. The window title and title
// label come from it, so an edit shows its own title. The widgets start empty until the refresh at
// the end.
TaxRuleDialog::TaxRuleDialog(TaxReviewCatalogs catalogs, std::optional<TaxReviewProfile> profile,
                             TaxRuleType type, QWidget* parent)
    : QDialog(parent), m_state(std::move(catalogs), std::move(profile), type) {
    setWindowTitle(m_state.title());
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(m_state.title(), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(15);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addWidget(buildHeader());

    m_tabs = new QTabWidget(this);
    m_tabs->setUsesScrollButtons(true);
    // The tab order here is the order the tabs are shown in. Index 0 (Operacao) is the tab open at
    // start.
    m_tabs->addTab(buildOperationTab(), QStringLiteral("Operacao"));
    m_tabs->addTab(buildIcmsTab(), QStringLiteral("ICMS/FCP"));
    m_tabs->addTab(buildReformTab(), QStringLiteral("Reforma"));
    m_tabs->addTab(buildNotesTab(), QStringLiteral("Observacoes"));
    m_tabs->setCurrentIndex(0);
    layout->addWidget(m_tabs, 1);

    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    // The colour comes from the theme palette through ThemeStyle, so it follows the active theme.
    // refresh hides the label while the state has no error.
    ThemeStyle::setThemedStyleSheet(m_error, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("color: %1;").arg(errorTextColour(palette).name());
    });
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_save =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Salvar"), this);
    // Enter in a field must not save a half-typed rule.
    m_cancel->setAutoDefault(false);
    m_save->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    // Escape and Cancelar reject without touching the state. Salvar goes through submit, which
    // accepts only when the state's checks pass.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &TaxRuleDialog::submit);

    // The content takes 94 % of the window's width (at most 1040) and 78 % of its height
    // (at most 680).
    QRect area;
    if (parent)
        area = parent->window()->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // Example: a 1000x800 parent window gives min(940, 1040) + 24 = 964 by min(624, 680) + 24 =
    // 648, and a 1400x1000 window is capped at 1064 by 704. With no valid area the dialog keeps
    // its default size.
    if (area.isValid())
        resize(std::min(int(area.width() * 0.94), 1040) + 24, std::min(int(area.height() * 0.78), 680) + 24);
    // Loads the state into the widgets, which are all built by now.
    refresh();
}

QWidget* TaxRuleDialog::buildHeader() {
    auto* header = new QWidget(this);
    new FlowLayout(12, 8, header);

    // refresh disables this select while editing, so a stored rule keeps its type.
    m_ruleType = new DialogSelect(200, QStringLiteral("Tipo de regra"), 1, header);
    m_ruleType->setEntries(tableEntries(ruleTypeOptions()));
    connect(m_ruleType, &DialogSelect::valueChosen, this, [this](const QVariant& value) {
        m_state.chooseRuleType(value.toString());
        refresh();
    });
    addToFlow(header, m_ruleType);

    auto* name = new DialogField(320, QStringLiteral("Nome da regra"), 1, true, false, nullptr, header);
    m_fields.insert(RuleText::Name, name);
    // The state takes each edit without a refresh, so the field is not rewritten while the user
    // types.
    connect(name, &DialogField::textEdited, this,
            [this](const QString& text) { m_state.setText(RuleText::Name, text); });
    addToFlow(header, name);

    m_regime = new DialogSelect(200, QStringLiteral("Regime"), 1, header);
    m_regime->setEntries(tableEntries(fiscalRegimeOptions()));
    // An unknown code leaves the state's regime as it is. The refresh still runs and sets the
    // select back to the state's regime.
    connect(m_regime, &DialogSelect::valueChosen, this, [this](const QVariant& value) {
        if (const std::optional<FiscalRegime> regime = fiscalRegimeFromCode(value.toString()))
            m_state.chooseFiscalRegime(*regime);
        refresh();
    });
    m_context = new DialogSelect(220, QStringLiteral("Contexto"), 1, header);
    m_context->setEntries(tableEntries(taxContextOptions()));
    connect(m_context, &DialogSelect::valueChosen, this, [this](const QVariant& value) {
        m_state.chooseTaxContext(value.toString());
        refresh();
    });
    m_icmsMode = new DialogSelect(120, QStringLiteral("ICMS"), 1, header);
    m_icmsMode->setEntries(tableEntries(icmsModeOptions()));
    connect(m_icmsMode, &DialogSelect::valueChosen, this, [this](const QVariant& value) {
        m_state.chooseIcmsMode(value.toString());
        refresh();
    });
    // These selects and the ICMS code select go into m_normalOnly, which refresh hides for a
    // "reform" rule. The Ativa check stays visible for both types.
    for (QWidget* select : {static_cast<QWidget*>(m_regime), static_cast<QWidget*>(m_context),
                            static_cast<QWidget*>(m_icmsMode)}) {
        addToFlow(header, select);
        m_normalOnly.append(select);
    }
    m_normalOnly.append(addCodeSelect(header, RuleText::IcmsCode, QStringLiteral("CST/CSOSN ICMS"), 280));
    addCheck(header, RuleFlag::Active, QStringLiteral("Ativa"));
    return header;
}

// For a "reform" rule refresh hides the whole flow of this tab and shows its note in its place.
QWidget* TaxRuleDialog::buildOperationTab() {
    const TabPage page = makeTabPage(
        QStringLiteral("Esta regra salva somente o perfil da Reforma Tributaria. Use a aba Reforma."));
    m_operationNote = page.note;
    QWidget* host = page.flowHost;
    m_normalOnly.append(host);
    addCodeSelect(host, RuleText::PisCst, QStringLiteral("PIS CST"), kSelectWidth);
    addCodeSelect(host, RuleText::CofinsCst, QStringLiteral("COFINS CST"), kSelectWidth);
    addCodeSelect(host, RuleText::IpiCst, QStringLiteral("IPI CST"), kSelectWidth);
    addSectionBreak(page, QStringLiteral("CFOP de venda, remessa e exportacao"));
    addCodeSelect(host, RuleText::CfopInsideState, QStringLiteral("CFOP dentro da UF"), kSelectWidth);
    addCodeSelect(host, RuleText::CfopOutsideState, QStringLiteral("CFOP fora da UF"), kSelectWidth);
    addCodeSelect(host, RuleText::CfopConsumerFinal, QStringLiteral("CFOP consumidor"), kSelectWidth);
    addCodeSelect(host, RuleText::CfopExport, QStringLiteral("CFOP exportacao"), kSelectWidth);
    addSectionBreak(page, QStringLiteral("Transferencia entre lojas/empresas"));
    addCodeSelect(host, RuleText::TransferIcmsCode, QStringLiteral("CST/CSOSN transferencia"), kSelectWidth);
    addCodeSelect(host, RuleText::TransferCfopInsideState, QStringLiteral("CFOP transf. UF"), kSelectWidth);
    addCodeSelect(host, RuleText::TransferCfopOutsideState, QStringLiteral("CFOP transf. fora"),
                  kSelectWidth);
    return page.scroll;
}

QWidget* TaxRuleDialog::buildIcmsTab() {
    const TabPage page =
        makeTabPage(QStringLiteral("ICMS, CFOP, PIS/COFINS e IPI ficam no perfil normal do retaguarda."));
    m_icmsNote = page.note;
    QWidget* host = page.flowHost;
    m_normalOnly.append(host);
    // Only the field labels are given here. Limits and decimals live in the state's
    // ruleDecimalFields.
    const std::pair<RuleText, const char*> decimals[] = {
        {RuleText::IcmsRate, "ICMS %"},
        {RuleText::IcmsBaseReductionRate, "Reducao base %"},
        {RuleText::IcmsStRate, "ICMS ST %"},
        {RuleText::FcpRate, "FCP %"},
        {RuleText::FcpStRate, "FCP ST %"},
        {RuleText::FcpStRetBase, "FCP ST ret. base"},
        {RuleText::FcpStRetRate, "FCP ST ret. %"},
        {RuleText::FcpStRetAmount, "FCP ST ret. valor"},
        {RuleText::AdRemIcmsRate, "Ad rem ICMS"},
        {RuleText::AdRemIcmsRetenRate, "Ad rem retencao"},
        {RuleText::AdRemIcmsRetRate, "Ad rem retido"},
        {RuleText::PisRate, "PIS %"},
        {RuleText::CofinsRate, "COFINS %"},
        {RuleText::IpiRate, "IPI %"},
    };
    for (const auto& [text, label] : decimals)
        addDecimalField(host, text, QString::fromLatin1(label));
    addCheck(host, RuleFlag::HasIcmsSt, QStringLiteral("Tem ICMS ST"));
    addCheck(host, RuleFlag::AllowsIcmsCredit, QStringLiteral("Gera credito ICMS"));
    addCheck(host, RuleFlag::RequiresBenefitCode, QStringLiteral("Exige beneficio fiscal"));
    return page.scroll;
}

// This tab has no note and is shown for both rule types. The cClassTrib selects wrap their labels
// over up to three lines.
QWidget* TaxRuleDialog::buildReformTab() {
    const TabPage page = makeTabPage(QString());
    QWidget* host = page.flowHost;
    addCodeSelect(host, RuleText::IbsCbsCst, QStringLiteral("CST IBS/CBS"), kSelectWidth);
    addCodeSelect(host, RuleText::IbsCbsClassTrib, QStringLiteral("cClassTrib IBS/CBS"), kWideWidth, 3);
    addDecimalField(host, RuleText::IbsUfRate, QStringLiteral("IBS UF %"));
    addDecimalField(host, RuleText::IbsMunRate, QStringLiteral("IBS Mun. %"));
    addDecimalField(host, RuleText::CbsRate, QStringLiteral("CBS %"));
    // Read only because choosing a cClassTrib fills both reductions from the class catalog
    // (syncIbsCbsReductionFromClass).
    addDecimalField(host, RuleText::IbsReductionRate, QStringLiteral("Red. IBS"), true);
    addDecimalField(host, RuleText::CbsReductionRate, QStringLiteral("Red. CBS"), true);
    addSectionBreak(page, QStringLiteral("Imposto Seletivo"));
    addCodeSelect(host, RuleText::IsCst, QStringLiteral("CST IS"), kSelectWidth);
    addCodeSelect(host, RuleText::IsClassTrib, QStringLiteral("cClassTrib IS"), kWideWidth, 3);
    addDecimalField(host, RuleText::IsRate, QStringLiteral("IS %"));
    addCheck(host, RuleFlag::Monophase, QStringLiteral("Monofasico"));
    return page.scroll;
}

QWidget* TaxRuleDialog::buildNotesTab() {
    const TabPage page = makeTabPage(QString());
    QWidget* host = page.flowHost;
    // Seven lines tall, and it tracks the page width with no extra margin.
    auto* notes =
        new DialogField(kWideWidth * 2, QStringLiteral("Observacoes"), 7, false, false, nullptr, host);
    page.width->follow(notes);
    m_fields.insert(RuleText::Notes, notes);
    connect(notes, &DialogField::textEdited, this,
            [this](const QString& text) { m_state.setText(RuleText::Notes, text); });
    addToFlow(host, notes);
    auto* note =
        infoNote(QStringLiteral("Campos gravados seguem o contrato do retaguarda: CST/CSOSN, PIS/COFINS/IPI, "
                                "CFOPs, transferencia, ST, FCP, ad rem, beneficio e Reforma."),
                 host);
    page.width->follow(note);
    addToFlow(host, note);
    return page.scroll;
}

// Each choice calls chooseCode and then refresh, because some codes clear or reshape others. For
// example, a new ICMS code clears the sale CFOPs and changes the CFOP lists. The select's entries
// are rebuilt in each refresh.
DialogSelect* TaxRuleDialog::addCodeSelect(QWidget* parent, RuleText text, const QString& label, int width,
                                           int maxLines) {
    auto* select = new DialogSelect(width, label, maxLines, parent);
    m_selects.insert(text, select);
    connect(select, &DialogSelect::valueChosen, this, [this, text](const QVariant& value) {
        m_state.chooseCode(text, value.toString());
        refresh();
    });
    addToFlow(parent, select);
    return select;
}

DialogField* TaxRuleDialog::addDecimalField(QWidget* parent, RuleText text, const QString& label,
                                            bool readOnly) {
    // The shared decimal validator limits what can be typed. Ranges are checked by the state only
    // at submit.
    auto* field = new DialogField(kDecimalWidth, label, 1, false, readOnly, decimalInputValidator(), parent);
    m_fields.insert(text, field);
    connect(field, &DialogField::textEdited, this,
            [this, text](const QString& value) { m_state.setText(text, value); });
    addToFlow(parent, field);
    return field;
}

QCheckBox* TaxRuleDialog::addCheck(QWidget* parent, RuleFlag flag, const QString& label) {
    auto* check = new DialogCheck(label, parent);
    m_checks.insert(flag, check);
    // refresh sets the checks under a QSignalBlocker, so its own updates are not sent back here.
    connect(check, &QCheckBox::toggled, this, [this, flag](bool on) { m_state.setFlag(flag, on); });
    addToFlow(parent, check);
    return check;
}

// The entries of each code select are rebuilt each time, because the options depend on the ICMS
// mode, the ICMS code and the chosen CSTs. The ICMS code gets "Escolha" as its empty entry because
// a normal rule cannot be saved without it. The others get "Nao informar".
void TaxRuleDialog::refresh() {
    m_ruleType->setCurrentValue(taxRuleTypeCode(m_state.ruleType()));
    m_ruleType->comboBox()->setEnabled(!m_state.isEditing());
    m_regime->setCurrentValue(fiscalRegimeCode(m_state.fiscalRegime()));
    m_context->setCurrentValue(m_state.taxContext());
    m_icmsMode->setCurrentValue(m_state.icmsMode());
    for (auto it = m_selects.cbegin(); it != m_selects.cend(); ++it) {
        const QString empty =
            it.key() == RuleText::IcmsCode ? QStringLiteral("Escolha") : QStringLiteral("Nao informar");
        it.value()->setEntries(codeEntries(empty, m_state.codeOptions(it.key())));
        // When the kept code is not among the new options, selectValue is blank and the empty
        // entry shows.
        it.value()->setCurrentValue(m_state.selectValue(it.key()));
    }
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        it.value()->setText(m_state.text(it.key()));
    for (auto it = m_checks.cbegin(); it != m_checks.cend(); ++it) {
        const QSignalBlocker blocker(it.value());
        it.value()->setChecked(m_state.flag(it.key()));
    }
    // Visibility is reapplied on each refresh, so switching the rule type swaps the normal-only
    // controls for the two notes.
    const bool normal = m_state.isNormal();
    for (QWidget* widget : m_normalOnly)
        widget->setVisible(normal);
    m_operationNote->setVisible(!normal);
    m_icmsNote->setVisible(!normal);
    // The label is hidden while the state's error is empty.
    m_error->setText(m_state.error());
    m_error->setVisible(!m_state.error().isEmpty());
}

// A failed submit leaves the dialog open and refreshes it so that the state's error message
// appears.
void TaxRuleDialog::submit() {
    std::optional<JsonNode> map = m_state.submit();
    if (!map) {
        refresh();
        return;
    }
    m_ruleMap = std::move(map);
    accept();
}

QCoro::Task<std::optional<JsonNode>> TaxRuleDialog::ask(QWidget* parent, TaxReviewCatalogs catalogs,
                                                        std::optional<TaxReviewProfile> profile,
                                                        TaxRuleType type) {
    // QPointer because the dialog is a child of `parent` and can be deleted with it while the
    // await is suspended. In that case the result stays empty.
    QPointer<TaxRuleDialog> dialog = new TaxRuleDialog(std::move(catalogs), std::move(profile), type, parent);
    const int code = co_await awaitDialog(dialog.data());
    std::optional<JsonNode> result;
    if (dialog) {
        if (code == QDialog::Accepted)
            result = dialog->ruleMap();
        // Deleted later, after its map is copied out, so the awaited dialog is not destroyed while
        // it is still finishing.
        dialog->deleteLater();
    }
    co_return result;
}

}  // namespace tax_review
