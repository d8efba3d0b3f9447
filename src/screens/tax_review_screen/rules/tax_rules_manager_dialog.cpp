/*
 * Lists the company's tax rules in a table and opens the rule dialog to include a normal or
 * Reforma rule or to edit one. The rows, the selection, the count label and the opening of rules
 * live in TaxRulesManagerState, which also receives the dialog itself. The table model reads that
 * state by reference, and on each selection change only the background role is refreshed. Button
 * clicks and double clicks become coroutine flows started through startOwnedFlow. finish stores a
 * rule map and accepts, so that the static ask returns it; the state is closed in done and again
 * in the destructor.
 */
#include "screens/tax_review_screen/rules/tax_rules_manager_dialog.h"

#include <QAbstractTableModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/owned_flow.h"
#include "screens/tax_review_screen/rules/tax_rule_dialog.h"
#include "screens/tax_review_screen/rules/tax_rules_manager_labels.h"
#include "theme/ovrin_pradelso_palette.h"
#include "widgets/dialog_await.h"
#include "widgets/grid_cells/grid_cells.h"

namespace tax_review {

namespace {

// Rows keep this height because the vertical header below is set to Fixed resize mode.
constexpr int kRowHeight = 34;
constexpr int kHeaderHeight = 32;
const QColor kOddTint(0xF6, 0xF8, 0xFA);
const QColor kSelectedTint(0xFD, 0xE8, 0xE9);

// The light theme's tints; the gray theme takes its own surfaces, under its light text.
QColor ruleRowTint(const OvrinPradelsoPalette& palette, int row, bool selected) {
    // Selection wins over striping: row 3 selected takes the selected tint, row 3 unselected the
    // odd tint, and row 4 the plain surface.
    const bool dark = isDark(palette);
    if (selected)
        return dark ? palette.accentSoft : kSelectedTint;
    if (row % 2)
        return dark ? palette.surfaceMuted : kOddTint;
    return palette.surface;
}

// A column's header title and the weight handed to the header view.
struct Column {
    const char* title;
    int weight;
};

// The indexes used by data and text follow this order: 0 name, 3 ICMS, 5 CFOPs, 6 Reforma, 7
// Status.
constexpr Column kColumns[] = {
    {"Nome", 22},           {"Tipo", 8},   {"Regime", 12},  {"ICMS", 13},
    {"PIS/COFINS/IPI", 16}, {"CFOPs", 19}, {"Reforma", 16}, {"Status", 7},
};
constexpr int kColumnCount = int(std::size(kColumns));

}  // namespace

// The manager's rows as the state holds them; the selected rule is tinted here, so the
// view itself selects nothing.
class TaxRulesTableModel : public QAbstractTableModel {
public:
    TaxRulesTableModel(const TaxRulesManagerState& state, QObject* parent)
        : QAbstractTableModel(parent), m_state(state) {}

    // The table is flat: a valid parent never has children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_state.rows().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kColumnCount;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < kColumnCount)
            return QString::fromLatin1(kColumns[section].title);
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // Rejects rows past the state's current list, so a view still asking for older indexes
        // gets nothing.
        if (!index.isValid() || index.row() >= m_state.rows().size())
            return {};
        const TaxReviewProfile& rule = m_state.rows()[index.row()];
        // The background is answered before the role switch, so every column of a row shares the
        // tint.
        if (role == Qt::BackgroundRole) {
            return ruleRowTint(OvrinPradelsoPalette::of(this), index.row(), m_state.isSelected(index.row()));
        }
        const int column = index.column();
        switch (role) {
            case Qt::DisplayRole:
                return text(rule, column);
            case Qt::ToolTipRole:
                // Only the ICMS, CFOPs and Reforma columns carry tooltips.
                if (column == 3)
                    return profileIcmsTooltip(rule);
                if (column == 5)
                    return profileCfopTooltip(rule);
                if (column == 6)
                    return profileReformTooltip(rule);
                return {};
            // The name column is bold and shows the rule's notes as its second line; every other
            // column returns an empty second line.
            case GridCellRole::Bold:
                return column == 0;
            case GridCellRole::SecondLine:
                return column == 0 ? rule.notes : QString();
            default:
                return {};
        }
    }

    // Only backgrounds depend on the selection, so only BackgroundRole is announced. With no rows
    // it returns early, since index(-1, ...) would be invalid.
    void refresh() {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1), {Qt::BackgroundRole});
    }

private:
    static QString text(const TaxReviewProfile& rule, int column) {
        switch (column) {
            case 0:
                return rule.shortLabel();
            case 1:
                return taxRuleTypes().label(rule.type);
            case 2:
                return fiscalRegimeLabel(rule.fiscalRegime);
            case 3:
                return profileIcmsLabel(rule);
            case 4:
                return profilePisCofinsIpiLabel(rule);
            case 5:
                return profileCfopLabel(rule);
            case 6:
                return profileReformLabel(rule);
            default:
                // Column 7, and any index past the known ones, shows the status.
                return rule.isActive ? QStringLiteral("Ativa") : QStringLiteral("Inativa");
        }
    }

    // The state must outlive this model; the dialog's destructor deletes the model first for that
    // reason.
    const TaxRulesManagerState& m_state;
};

TaxRulesManagerDialog::TaxRulesManagerDialog(const QList<TaxReviewProfile>& normalRules,
                                             const QList<TaxReviewProfile>& reformRules,
                                             TaxReviewCatalogs catalogs, QWidget* parent)
    : QDialog(parent), m_catalogs(std::move(catalogs)), m_state(normalRules, reformRules, *this) {
    setWindowTitle(QStringLiteral("Tributacoes do retaguarda"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(22, 22));
    auto* title = new QLabel(QStringLiteral("Tributacoes do retaguarda"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(15);
    titleFont.setBold(true);
    title->setFont(titleFont);
    m_count = new QLabel(m_state.countLabel(), this);
    titleRow->addWidget(icon);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->addWidget(m_count);
    layout->addLayout(titleRow);

    m_model = new TaxRulesTableModel(m_state, this);
    m_table = new QTableView(this);
    auto* header = new HeaderCellView(m_table);
    m_table->setHorizontalHeader(header);
    m_table->setModel(m_model);
    QList<int> weights;
    for (const Column& column : kColumns)
        weights << column.weight;
    header->setWeights(weights);
    header->setFixedHeight(kHeaderHeight);
    // The delegate is parented to the table and no pointer to it is kept.
    new GridCellDelegate(m_table);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The view highlights nothing itself; the selection lives in the state and appears only
    // through BackgroundRole.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    layout->addWidget(m_table, 1);

    m_empty = new QLabel(QStringLiteral("Nenhuma tributacao cadastrada para esta empresa."), this);
    m_empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_empty, 1);
    // With no rules the table is hidden and the centered message takes its place.
    const bool empty = m_state.rows().isEmpty();
    m_table->setVisible(!empty);
    m_empty->setVisible(empty);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const QIcon add = style()->standardIcon(QStyle::SP_FileDialogNewFolder);
    m_includeNormal = new QPushButton(add, QStringLiteral("Incluir normal"), this);
    m_includeReform = new QPushButton(add, QStringLiteral("Incluir Reforma"), this);
    m_edit = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                             QStringLiteral("Editar"), this);
    m_close = new QPushButton(QStringLiteral("Fechar"), this);
    // With auto-default off, Enter in the dialog does not press the first button.
    for (QPushButton* button : {m_includeNormal, m_includeReform, m_edit, m_close}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    // Edit stays disabled until the state reports canEdit after a selection change.
    m_edit->setEnabled(false);
    // A list that takes the first focus makes its first row current, which would choose a
    // rule the user never picked.
    m_close->setFocus();

    // Keyboard moves arrive through currentChanged and mouse presses through pressed; both select
    // the same way.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { m_state.select(current.row()); });
    connect(m_table, &QTableView::pressed, this,
            [this](const QModelIndex& index) { m_state.select(index.row()); });
    // A double click opens that row's rule whether or not it was selected first.
    connect(m_table, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { start(m_state.openRow(index.row())); });
    // Each selection change updates the Edit button and repaints the row tints.
    connect(&m_state, &TaxRulesManagerState::selectionChanged, this, [this] {
        m_edit->setEnabled(m_state.canEdit());
        m_model->refresh();
    });
    connect(m_includeNormal, &QPushButton::clicked, this,
            [this] { start(m_state.openRule(std::nullopt, TaxRuleType::Normal)); });
    connect(m_includeReform, &QPushButton::clicked, this,
            [this] { start(m_state.openRule(std::nullopt, TaxRuleType::Reform)); });
    connect(m_edit, &QPushButton::clicked, this, [this] { start(m_state.editSelected()); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    // The content takes 94 % of the window's width (at most 1180) and 82 % of its height
    // (at most 690).
    QRect area;
    // The parent's window bounds the size; without a parent the primary screen's free area is
    // used.
    if (parent)
        area = parent->window()->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // An invalid area (no parent and no screen) keeps the default size. For a 1920x1080 window:
    // min(1804, 1180)+24 = 1204 by min(885, 690)+24 = 714.
    if (area.isValid())
        resize(std::min(int(area.width() * 0.94), 1180) + 24, std::min(int(area.height() * 0.82), 690) + 24);
}

TaxRulesManagerDialog::~TaxRulesManagerDialog() {
    // close runs here as well, since the dialog can be destroyed without passing through done.
    m_state.close();
    // The model reads the state, a member that dies before the child widgets: take the
    // view and the model down while the state is still there.
    delete m_table;
    delete m_model;
}

// Every way of closing (Fechar, Escape, accept in finish) goes through done, so the state is
// closed before the result is set.
void TaxRulesManagerDialog::done(int result) {
    m_state.close();
    QDialog::done(result);
}

// Hands each flow to startOwnedFlow with this dialog as its owner.
void TaxRulesManagerDialog::start(QCoro::Task<void> task) {
    startOwnedFlow(this, std::move(task));
}

QCoro::Task<std::optional<JsonNode>> TaxRulesManagerDialog::editRule(std::optional<TaxReviewProfile> profile,
                                                                     TaxRuleType type) {
    // Each rule dialog gets its own copy, so the manager keeps its catalogs for the next rule.
    TaxReviewCatalogs catalogs = m_catalogs;
    std::optional<JsonNode> ruleMap =
        co_await TaxRuleDialog::ask(this, std::move(catalogs), std::move(profile), type);
    co_return ruleMap;
}

// The rule map is stored before accept, so ask can read it once the await resumes.
void TaxRulesManagerDialog::finish(JsonNode ruleMap) {
    m_ruleMap = std::move(ruleMap);
    accept();
}

QCoro::Task<std::optional<JsonNode>> TaxRulesManagerDialog::ask(QWidget* parent,
                                                                QList<TaxReviewProfile> normalRules,
                                                                QList<TaxReviewProfile> reformRules,
                                                                TaxReviewCatalogs catalogs) {
    // The QPointer turns null if the dialog is deleted during the await, for instance along with
    // its parent.
    QPointer<TaxRulesManagerDialog> dialog =
        new TaxRulesManagerDialog(normalRules, reformRules, std::move(catalogs), parent);
    const int code = co_await awaitDialog(dialog.data());
    std::optional<JsonNode> result;
    // A deleted dialog yields no result; otherwise only an accepted dialog yields its rule map.
    if (dialog) {
        if (code == QDialog::Accepted)
            result = dialog->ruleMap();
        // deleteLater instead of delete, because the dialog may still be finishing its own event
        // handling.
        dialog->deleteLater();
    }
    co_return result;
}

}  // namespace tax_review
