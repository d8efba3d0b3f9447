/*
 * Builds the tax review's filter panel, summary strip and bottom bar, plus helpers that turn
 * profiles, sessions and catalog codes into select entries. TaxFilterPanel writes each edit
 * straight into the shared TaxReviewScreenState through its setters. refresh() pushes the state's
 * values back into the selects. refreshLists() rebuilds the option lists from the state's
 * profiles, sessions and catalogs, runs again each time productsReplaced fires, and ends by
 * calling refresh(). SummaryStrip keeps one label per entry of summaryChipSpecs, by index:
 * setSummary fills in the text and paintChips the colours. TaxBottomBar emits clicked with a
 * button's index and sets which buttons are enabled from the state.
 */
#include "screens/tax_review_screen/tax_review_panels.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "screens/tax_review_screen/tax_review_control_rules.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/flow_layout.h"

namespace tax_review {

namespace {

// Control height in normal mode; applySizes switches to kCompactHeight when the panel is compact.
constexpr int kNormalHeight = 46;
constexpr int kCompactHeight = 42;

const QValidator* digitsOnly() {
    // A function-local static, built on the first call and shared by every digits-only field.
    // Because of the "*", an empty field is accepted.
    static const QRegularExpressionValidator validator(QRegularExpression(QStringLiteral("[0-9]*")));
    return &validator;
}

// Keys become QString values, so setCurrentValue can match them against the string filters the
// state returns.
QList<SelectEntry> textEntries(std::initializer_list<std::pair<const char*, const char*>> items) {
    QList<SelectEntry> entries;
    for (const auto& [key, label] : items)
        entries.append({QString::fromLatin1(key), QString::fromLatin1(label)});
    return entries;
}

QList<SelectEntry> profileEntries(const QList<TaxReviewProfile>& profiles) {
    QList<std::pair<qint64, QString>> items;
    for (const TaxReviewProfile& profile : profiles)
        items.append({profile.id, profile.shortLabel()});
    return idEntries(QStringLiteral("Todos"), items);
}

// The row of a strip that scrolls sideways when it does not fit.
QWidget* sidewaysRow(SidewaysStrip* strip, QHBoxLayout*& row) {
    // The row layout goes back through the reference parameter: it has no margins and 8 px
    // spacing, so the caller can add widgets to it.
    auto* content = new QWidget(strip);
    row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    strip->setContent(content);
    return content;
}

}  // namespace

// Collects every non-empty code across all modes, slots and ICMS codes. Duplicates are dropped,
// keeping the first copy, and the rest are sorted as plain strings, so "5102" comes before "6102".
QStringList allCfopCodes(const TaxReviewCatalogs& catalogs) {
    QStringList codes;
    for (const auto& [mode, bySlot] : catalogs.cfopCatalog) {
        for (const auto& [slot, byCode] : bySlot) {
            for (const auto& [icms, options] : byCode) {
                for (const TaxReviewCodeOption& option : options) {
                    if (!option.code.isEmpty())
                        codes.append(option.code);
                }
            }
        }
    }
    codes.removeDuplicates();
    std::sort(codes.begin(), codes.end());
    return codes;
}

// Entry 0 always comes first. A later item with an id already present overwrites that entry's
// label in place instead of adding a row. For example, items (5,"A"), (5,"B") give [0:zeroLabel,
// 5:"B"], and an item with id 0 replaces zeroLabel.
QList<SelectEntry> idEntries(const QString& zeroLabel, const QList<std::pair<qint64, QString>>& items) {
    QList<SelectEntry> entries{{qlonglong(0), zeroLabel}};
    for (const auto& [id, label] : items) {
        // Values are stored as qlonglong, matching the qlonglong that refresh passes to
        // setCurrentValue, so both sides of the comparison have the same type.
        const QVariant value = qlonglong(id);
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const SelectEntry& entry) { return entry.value == value; });
        if (found != entries.end())
            found->label = label;
        else
            entries.append({value, label});
    }
    return entries;
}

QString sessionLabel(const TaxReviewSession& session) {
    // A non-positive id means no session is chosen.
    if (session.id <= 0)
        return QStringLiteral("Sem conferencia");
    // The two-string arg fills %1 and %2, then the second arg fills %3. For example, name "Jan",
    // status "Aberta" and 12 give "Jan - Aberta (12)".
    return QStringLiteral("%1 - %2 (%3)").arg(session.name, session.statusLabel).arg(session.checkedTotal);
}

// --- Filter panel ----------------------------------------------------------------------------

TaxFilterPanel::TaxFilterPanel(TaxReviewScreenState& state, QWidget* parent)
    : QFrame(parent), m_state(state) {
    setObjectName(QStringLiteral("taxFilterPanel"));
    setFrameShape(QFrame::StyledPanel);
    auto* flow = new FlowLayout(8, 8, this);
    flow->setContentsMargins(10, 10, 10, 10);

    m_search =
        new SmallTextField(360, kNormalHeight, QStringLiteral("Produto, codigo, barra ou descricao do NCM"),
                           style()->standardIcon(QStyle::SP_FileDialogContentsView), this);
    m_controls << m_search;
    // Every keystroke goes into the state at once; loading is only requested on Enter or with
    // "Consultar".
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state.setText(TaxTextFilter::Search, text); });
    connect(m_search, &SmallTextField::submitted, this, &TaxFilterPanel::loadRequested);

    // NCM, CEST and CFOP take digits only; CST/CSOSN, added below, gets no validator.
    addCode(TaxTextFilter::Ncm, 126, QStringLiteral("NCM"), true);
    addCode(TaxTextFilter::Cest, 116, QStringLiteral("CEST"), true);
    m_ncmStatus = addSelect(176, QStringLiteral("Status NCM"),
                            textEntries({{"all", "Todos"},
                                         {"attention", "Invalidos/vencidos"},
                                         {"empty", "Sem NCM"},
                                         {"invalid", "Invalidos"},
                                         {"expired", "Vencidos"},
                                         {"replaced", "Substituidos"},
                                         {"valid", "Validos"}}));
    connect(m_ncmStatus, &SmallSelect::valueChosen, this,
            [this](const QVariant& v) { m_state.setNcmStatusFilter(v.toString()); });
    // Starts with no entries, since addSelect skips setEntries for an empty list; refreshLists
    // fills it.
    m_taxProfile = addSelect(280, QStringLiteral("Perfil tributario"), {});
    connect(m_taxProfile, &SmallSelect::valueChosen, this,
            [this](const QVariant& v) { m_state.setTaxProfileFilter(v.toLongLong()); });
    m_reformProfile = addSelect(260, QStringLiteral("Perfil Reforma"), {});
    connect(m_reformProfile, &SmallSelect::valueChosen, this,
            [this](const QVariant& v) { m_state.setReformProfileFilter(v.toLongLong()); });
    m_benefit = addSelect(160, QStringLiteral("Beneficio"),
                          textEntries({{"all", "Todos"},
                                       {"missing", "Sem codigo"},
                                       {"filled", "Com codigo"},
                                       {"required_missing", "Obrigatorio pendente"}}));
    connect(m_benefit, &SmallSelect::valueChosen, this,
            [this](const QVariant& v) { m_state.setBenefitFilter(v.toString()); });
    m_reform = addSelect(170, QStringLiteral("Reforma"),
                         textEntries({{"all", "Todos"},
                                      {"missing", "Sem IBS/CBS"},
                                      {"configured", "Configurada"},
                                      {"test_rate_missing", "Aliquota teste pendente"}}));
    connect(m_reform, &SmallSelect::valueChosen, this,
            [this](const QVariant& v) { m_state.setReformFilter(v.toString()); });
    m_registration =
        addSelect(130, QStringLiteral("Cadastro"),
                  textEntries({{"active", "Ativos"}, {"inactive", "Inativos/apagados"}, {"all", "Todos"}}));
    connect(m_registration, &SmallSelect::valueChosen, this,
            [this](const QVariant& v) { m_state.setRegistrationFilter(v.toString()); });
    m_session = addSelect(260, QStringLiteral("Conferencia"), {});
    connect(m_session, &SmallSelect::valueChosen, this,
            [this](const QVariant& v) { m_state.setCurrentSessionId(v.toLongLong()); });
    m_sessionItems =
        addSelect(145, QStringLiteral("Itens conf."),
                  textEntries({{"all", "Todos"}, {"pending", "Pendentes"}, {"checked", "Conferidos"}}));
    connect(m_sessionItems, &SmallSelect::valueChosen, this,
            [this](const QVariant& v) { m_state.setSessionItemsFilter(v.toString()); });
    m_accounting =
        addSelect(160, QStringLiteral("Revisao contab."),
                  textEntries({{"all", "Todos"}, {"pending", "Pendentes"}, {"reviewed", "Revisados"}}));
    connect(m_accounting, &SmallSelect::valueChosen, this,
            [this](const QVariant& v) { m_state.setAccountingFilter(v.toString()); });
    addCode(TaxTextFilter::IcmsCode, 105, QStringLiteral("CST/CSOSN"), false);
    addCode(TaxTextFilter::Cfop, 96, QStringLiteral("CFOP"), true);

    m_startReview = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                    QStringLiteral("Iniciar conf."), this);
    m_startReview->setProperty("variant", QStringLiteral("outlined"));
    m_query = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                              QStringLiteral("Consultar"), this);
    m_query->setProperty("variant", QStringLiteral("filled"));
    // Both buttons join m_controls, so applySizes sets their height and they take their place in
    // the flow after the fields.
    for (QPushButton* button : {m_startReview, m_query}) {
        button->setAutoDefault(false);
        m_controls << button;
    }
    connect(m_startReview, &QPushButton::clicked, this, &TaxFilterPanel::startReviewRequested);
    connect(m_query, &QPushButton::clicked, this, &TaxFilterPanel::loadRequested);
    // Reading order is the order the controls were made in.
    for (QWidget* control : std::as_const(m_controls))
        flow->addWidget(control);
    // Sizes are set before the lists are filled; refreshLists ends with refresh, so the selects
    // show the state's current values from the start.
    applySizes();
    refreshLists();
    // Profiles, sessions and code suggestions are rebuilt each time the state replaces its
    // products.
    connect(&state, &TaxReviewScreenState::productsReplaced, this, &TaxFilterPanel::refreshLists);
}

SmallSelect* TaxFilterPanel::addSelect(int width, const QString& label, const QList<SelectEntry>& entries) {
    auto* select = new SmallSelect(width, kNormalHeight, label, this);
    if (!entries.isEmpty())
        select->setEntries(entries);
    m_controls << select;
    return select;
}

ComboTextField* TaxFilterPanel::addCode(TaxTextFilter filter, int width, const QString& label, bool digits) {
    auto* field = new ComboTextField(width, kNormalHeight, label, this);
    if (digits)
        field->setValidator(digitsOnly());
    // refreshLists reads the fields back through m_codes.value for exactly the four filters added
    // in the constructor, so adding or removing an addCode call needs the matching change there.
    m_codes.insert(int(filter), field);
    m_controls << field;
    connect(field, &QLineEdit::textChanged, this,
            [this, filter](const QString& text) { m_state.setText(filter, text); });
    connect(field, &ComboTextField::submitted, this, &TaxFilterPanel::loadRequested);
    return field;
}

void TaxFilterPanel::setCompact(bool compact) {
    // Does nothing when the mode is unchanged, so repeated calls never re-lay out the panel.
    if (m_compact == compact)
        return;
    m_compact = compact;
    applySizes();
}

void TaxFilterPanel::applySizes() {
    const int height = m_compact ? kCompactHeight : kNormalHeight;
    // Only these four controls have a compact width; every other control keeps its present width,
    // so compact mode changes just their height.
    const auto widthOf = [this](QWidget* control) {
        if (control == m_search)
            return m_compact ? 260 : 360;
        if (control == m_taxProfile)
            return m_compact ? 220 : 280;
        if (control == m_reformProfile)
            return m_compact ? 210 : 260;
        if (control == m_session)
            return m_compact ? 210 : 260;
        return control->width();
    };
    for (QWidget* control : std::as_const(m_controls)) {
        // Buttons keep their own width; only their height follows the mode.
        if (qobject_cast<QPushButton*>(control)) {
            control->setFixedHeight(height);
            continue;
        }
        control->setFixedSize(widthOf(control), height);
    }
    // Invalidated so the layout places the resized controls again.
    if (layout())
        layout()->invalidate();
}

void TaxFilterPanel::refresh() {
    // Pushes the state into the selects. Per SmallSelect's contract, valueChosen reports only the
    // user's choice, so these calls do not write back into the state.
    const TaxReviewScreenState& state = m_state;
    m_ncmStatus->setCurrentValue(state.ncmStatusFilter());
    m_benefit->setCurrentValue(state.benefitFilter());
    m_reform->setCurrentValue(state.reformFilter());
    m_registration->setCurrentValue(state.registrationFilter());
    m_sessionItems->setCurrentValue(state.sessionItemsFilter());
    m_accounting->setCurrentValue(state.accountingFilter());
    // Cast to qlonglong to match the values idEntries stores.
    m_taxProfile->setCurrentValue(qlonglong(state.taxProfileFilter()));
    m_reformProfile->setCurrentValue(qlonglong(state.reformProfileFilter()));
    m_session->setCurrentValue(qlonglong(state.currentSessionId()));
    // Both buttons are off while the state is busy.
    m_startReview->setEnabled(!state.busy());
    m_query->setEnabled(!state.busy());
}

void TaxFilterPanel::refreshLists() {
    const TaxReviewScreenState& state = m_state;
    m_taxProfile->setEntries(profileEntries(state.taxProfiles()));
    m_reformProfile->setEntries(profileEntries(state.reformProfiles()));
    QList<std::pair<qint64, QString>> sessions;
    for (const TaxReviewSession& session : state.sessions())
        sessions.append({session.id, sessionLabel(session)});
    m_session->setEntries(idEntries(QStringLiteral("Sem conferencia"), sessions));

    const TaxReviewCatalogs& catalogs = state.catalogs();
    m_codes.value(int(TaxTextFilter::Ncm))->setOptions(catalogs.usedNcm);
    m_codes.value(int(TaxTextFilter::Cest))->setOptions(catalogs.usedCest);
    QStringList icms;
    // Only the "current" ICMS mode supplies suggestions for the CST/CSOSN field.
    for (const auto& [code, label] : catalogs.icmsForMode(QStringLiteral("current")))
        icms.append(code);
    m_codes.value(int(TaxTextFilter::IcmsCode))->setOptions(icms);
    m_codes.value(int(TaxTextFilter::Cfop))->setOptions(allCfopCodes(catalogs));
    refresh();
}

// --- Summary strip ---------------------------------------------------------------------------

const QList<SummaryChipSpec>& summaryChipSpecs() {
    // Built once on the first call. The order sets the chips' order and the index shared by
    // m_chips, setSummary and paintChips; each key is looked up in the summary map.
    static const QList<SummaryChipSpec> specs{
        {"total", "Produtos", 0xFFF5F7FA},
        {"alertas", "Alertas", 0xFFFFE4E6},
        {"ncm_atencao", "NCM atencao", 0xFFFFF0C2},
        {"ncm_validos", "NCM validos", 0xFFE4F8EC},
        {"sem_perfil", "Sem perfil", 0xFFEAF0FF},
        {"sem_reforma", "Sem Reforma", 0xFFFFEFD8},
        {"beneficio_pendente", "Beneficio pend.", 0xFFFFE4E6},
        {"icms_desonerado", "ICMS deson.", 0xFFEDE7FF},
    };
    return specs;
}

SummaryStrip::SummaryStrip(QWidget* parent) : SidewaysStrip(parent) {
    setObjectName(QStringLiteral("taxSummaryStrip"));
    QHBoxLayout* row = nullptr;
    QWidget* content = sidewaysRow(this, row);
    // One label per spec, at the same index as in summaryChipSpecs.
    for (int i = 0; i < summaryChipSpecs().size(); ++i) {
        auto* chip = new QLabel(content);
        chip->setTextFormat(Qt::PlainText);
        QFont font = chip->font();
        font.setPointSize(12);
        font.setWeight(QFont::DemiBold);
        chip->setFont(font);
        row->addWidget(chip);
        m_chips.append(chip);
    }
    row->addStretch(1);
    // An empty summary shows every count as 0, through the default value in setSummary.
    setSummary({});
    paintChips();
}

void SummaryStrip::setSummary(const OrderedMap<qint64>& summary) {
    const QList<SummaryChipSpec>& specs = summaryChipSpecs();
    for (int i = 0; i < specs.size(); ++i) {
        const QString key = QString::fromLatin1(specs[i].key);
        // A key missing from the summary counts as 0. For example, "total" at 150 reads "150
        // Produtos".
        m_chips[i]->setText(
            QStringLiteral("%1 %2").arg(summary.value(key, 0)).arg(QString::fromLatin1(specs[i].label)));
    }
}

void SummaryStrip::changeEvent(QEvent* event) {
    SidewaysStrip::changeEvent(event);
    // Tints and colours are baked into each style sheet string, so they must be rebuilt whenever
    // the palette or style changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        paintChips();
}

void SummaryStrip::paintChips() {
    const OvrinPradelsoPalette palette = OvrinPradelsoPalette::of(this);
    // The surface counts as dark when its lightness is below 128, the middle of the 0–255 range;
    // the tints are then passed through darkTint.
    const bool dark = palette.surface.lightness() < 128;
    const QList<SummaryChipSpec>& specs = summaryChipSpecs();
    for (int i = 0; i < specs.size(); ++i) {
        const QColor tint =
            dark ? darkTint(QColor::fromRgba(specs[i].tint)) : QColor::fromRgba(specs[i].tint);
        m_chips[i]->setProperty("tint", tint);
        m_chips[i]->setStyleSheet(
            QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 8px;"
                           " padding: 3px 10px; color: %3; }")
                .arg(tint.name(), palette.border.name(), palette.text.name()));
    }
}

// --- Bottom bar ------------------------------------------------------------------------------

TaxBottomBar::TaxBottomBar(QWidget* parent) : SidewaysStrip(parent) {
    setObjectName(QStringLiteral("taxBottomBar"));
    QHBoxLayout* row = nullptr;
    QWidget* content = sidewaysRow(this, row);
    struct Spec {
        const char* text;
        QStyle::StandardPixmap icon;
        bool filled;
    };
    // The index i is both the slot in m_buttons and the value clicked emits. refresh reaches the
    // slots through the Button names, so this order ties each label to its name.
    const Spec specs[kButtonCount] = {
        {"Selecionar tela", QStyle::SP_DialogYesToAllButton, false},
        {"Desmarcar", QStyle::SP_DialogResetButton, false},
        {"Alterar em lote", QStyle::SP_FileDialogDetailedView, true},
        {"Conferido", QStyle::SP_DialogApplyButton, false},
        {"Pendente", QStyle::SP_ArrowBack, false},
        {"Revisado pradelso", QStyle::SP_DialogOkButton, false},
        {"Nova regra", QStyle::SP_FileDialogListView, false},
        {"Auditoria", QStyle::SP_FileDialogInfoView, false},
        {"Relatorio", QStyle::SP_FileIcon, false},
    };
    for (int i = 0; i < kButtonCount; ++i) {
        auto* button = new QPushButton(style()->standardIcon(specs[i].icon),
                                       QString::fromLatin1(specs[i].text), content);
        button->setProperty("variant",
                            specs[i].filled ? QStringLiteral("filled") : QStringLiteral("outlined"));
        button->setAutoDefault(false);
        // i is captured by value, so each button emits its own index.
        connect(button, &QPushButton::clicked, this, [this, i] { emit clicked(i); });
        row->addWidget(button);
        m_buttons[i] = button;
    }
    m_status = new QLabel(content);
    m_status->setObjectName(QStringLiteral("taxStatusText"));
    m_status->setTextFormat(Qt::PlainText);
    QFont font = m_status->font();
    font.setPointSize(12);
    m_status->setFont(font);
    // The status text colour follows the palette's muted text colour.
    ThemeStyle::setThemedStyleSheet(m_status, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("color: %1;").arg(palette.textMuted.name());
    });
    row->addWidget(m_status);
    row->addStretch(1);
    m_refresh = new QToolButton(content);
    m_refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_refresh->setToolTip(QStringLiteral("Atualizar"));
    m_refresh->setAutoRaise(false);
    connect(m_refresh, &QToolButton::clicked, this, &TaxBottomBar::refreshRequested);
    row->addWidget(m_refresh);
}

// Every button needs the state to be idle. Select-all and report also need listed products; the
// five selection actions need at least one selected id; new rule, audit and refresh need nothing
// more. While busy, all of them are disabled.
void TaxBottomBar::refresh(const TaxReviewScreenState& state) {
    const bool idle = !state.busy();
    const bool listed = !state.products().isEmpty();
    const bool selected = !state.selectedIds().isEmpty();
    m_buttons[SelectAll]->setEnabled(idle && listed);
    for (Button which : {Clear, Bulk, Checked, Pending, Reviewed})
        m_buttons[which]->setEnabled(idle && selected);
    m_buttons[NewRule]->setEnabled(idle);
    m_buttons[Audit]->setEnabled(idle);
    m_buttons[Report]->setEnabled(idle && listed);
    m_refresh->setEnabled(idle);
    m_status->setText(state.statusText());
}

}  // namespace tax_review
