/*
 * The notes page widget: it builds the filter panel, the document grid and the action bar, and for
 * issued documents also a summary row with two numbering buttons and two banners, wiring every
 * user event to NotesScreenState. The state keeps the filter and the page fields; each time it
 * emits changed, refresh() copies them into the panel, the grid, the summary strip, the banners
 * and the action bar, and reloads the grid only when documentsVersion moves on. Coroutine flows
 * are started through run(). applyCompact() rebuilds the vertical gaps when the window's size
 * class changes, and fitBannerGaps() shrinks the gap above a hidden banner to zero. The coroutine
 * helpers at the end open notices, warnings and pickers over this page.
 */
#include "screens/notes_screen/notes_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "platform/owned_flow.h"
#include "screens/notes_screen/diagnostics/ncm_attention_dialog.h"
#include "screens/notes_screen/document_operation_dialogs.h"
#include "screens/notes_screen/filter_panel.h"
#include "screens/notes_screen/grid/document_grid.h"
#include "screens/notes_screen/grid/document_grid_model.h"
#include "screens/notes_screen/notes_outside_problems.h"
#include "screens/notes_screen/notes_screen_frame.h"
#include "theme/compact_window.h"
#include "theme/theme_style.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"
#include "widgets/material_icons.h"
#include "widgets/period_selection/period_dialogs.h"

// m_company is copied from company in the initializer list before the body moves company into the
// state, so this order must be kept.
NotesScreen::NotesScreen(PradelsoApiClient& client, PradelsoCompany company, bool received,
                         NotesScreenServices services, QWidget* parent)
    : ModulePage(parent),
      m_client(client),
      m_company(company),
      m_exportsDialogs(this),
      m_numberingDialogs(this),
      m_diagnosisDialogs(this),
      m_bulkSaveDialogs(this),
      m_batchDialogs(this),
      m_documentDialogs(this) {
    // flowUis holds pointers to the dialog members, which the state receives; the state is created
    // as a child of this.
    NotesFlowUis flowUis;
    flowUis.exports = &m_exportsDialogs;
    flowUis.numbering = &m_numberingDialogs;
    flowUis.diagnosis = &m_diagnosisDialogs;
    flowUis.bulkSave = &m_bulkSaveDialogs;
    flowUis.batch = &m_batchDialogs;
    flowUis.documents = &m_documentDialogs;
    m_state =
        new NotesScreenState(client, std::move(company), received, *this, flowUis, std::move(services), this);

    FilterPanelCallbacks callbacks;
    // Plain edits go straight to the state; only the date and month pickers and the submit start
    // coroutines through run().
    callbacks.onPeriodChanged = [this](PeriodChoice period) { m_state->changePeriod(period); };
    callbacks.onModelChanged = [this](QString key) { m_state->setChoice(NotesChoiceFilter::Model, key); };
    callbacks.onEnvironmentChanged = [this](QString key) {
        m_state->setChoice(NotesChoiceFilter::Environment, key);
    };
    callbacks.onTypeChanged = [this](QString key) { m_state->setChoice(NotesChoiceFilter::Type, key); };
    callbacks.onOriginChanged = [this](QString key) { m_state->setChoice(NotesChoiceFilter::Origin, key); };
    callbacks.onStatusChanged = [this](QString key) { m_state->setChoice(NotesChoiceFilter::Status, key); };
    callbacks.onTextEdited = [this](NotesTextFilter filter, QString text) { m_state->setText(filter, text); };
    callbacks.onPickDateFrom = [this] { run(m_state->pickDate(PeriodEnd::From)); };
    callbacks.onPickDateTo = [this] { run(m_state->pickDate(PeriodEnd::To)); };
    callbacks.onPickMonth = [this] { run(m_state->pickMonth()); };
    callbacks.onSubmit = [this] { run(m_state->submitFilters()); };
    m_filterPanel = new FilterPanel(std::move(callbacks), this);

    DocumentGridCallbacks gridCallbacks;
    gridCallbacks.onSort = [this](DocumentColumn column) { m_state->cycleSort(column); };
    gridCallbacks.onPosition = [this](FiscalDocumentRow row) { m_state->positionDocument(row); };
    gridCallbacks.onToggle = [this](FiscalDocumentRow row) { m_state->toggle(row); };
    gridCallbacks.onAction = [this](DocumentAction action, FiscalDocumentRow row) {
        run(m_state->handleDocumentAction(action, std::move(row)));
    };
    gridCallbacks.isActionAvailable = [this](DocumentAction action) {
        return m_state->isDocumentActionAvailable(action);
    };
    m_grid = new DocumentGrid(std::move(gridCallbacks), this);

    m_actionBar = new detail::ActionBar([this] { run(m_state->loadMoreDocuments()); }, this);

    m_column = new QVBoxLayout(this);
    // Received documents belong to another issuer: no status chips and no banners.
    if (!received) {
        m_summaryRow = new QWidget(this);
        m_summaryRow->setObjectName(QStringLiteral("summaryRow"));
        auto* row = new QHBoxLayout(m_summaryRow);
        row->setContentsMargins(0, 0, 0, 0);
        m_summaryStrip = new detail::SummaryStrip(
            [this](QString key) { m_state->applyStatusQuickFilter(key); }, m_summaryRow);
        m_numberingBreaksButton = new QPushButton(QStringLiteral("Quebras"), m_summaryRow);
        m_numberingBreaksButton->setIcon(MaterialIcons::icon(MaterialIcon::FormatListNumbered));
        connect(m_numberingBreaksButton, &QPushButton::clicked, this,
                [this] { run(m_state->numbering().showNumberingBreaks()); });
        m_pdvConfigurationsButton = new QPushButton(QStringLiteral("PDVs/series"), m_summaryRow);
        m_pdvConfigurationsButton->setIcon(MaterialIcons::icon(MaterialIcon::PointOfSale));
        connect(m_pdvConfigurationsButton, &QPushButton::clicked, this,
                [this] { run(m_state->numbering().showPdvConfigurationsDialog()); });
        for (QPushButton* button : {m_numberingBreaksButton, m_pdvConfigurationsButton}) {
            ThemeStyle::setButtonVariant(button, ThemeStyle::ButtonVariant::Outlined);
            // Tahoma is set only when ensureTahoma() reports it is available; otherwise the
            // buttons keep their current font.
            if (ThemeStyle::ensureTahoma()) {
                QFont font = button->font();
                font.setFamily(QStringLiteral("Tahoma"));
                button->setFont(font);
            }
        }
        row->addWidget(m_summaryStrip, 1);
        row->addSpacing(10);
        row->addWidget(m_numberingBreaksButton);
        row->addWidget(m_pdvConfigurationsButton);
        // The banners are children of the page, not of the summary row, and sit directly in the
        // column below it.
        m_outsideBanner =
            new detail::OutsidePeriodBanner([this] { m_state->showFullPeriodProblems(); }, this);
        m_ncmBanner =
            new detail::NcmAttentionBanner([this] { run(m_state->showNcmAttentionDialog()); }, this);
        m_column->addWidget(m_summaryRow);
        m_column->addWidget(m_outsideBanner);
        m_column->addWidget(m_ncmBanner);
    }
    m_column->addWidget(m_filterPanel);
    m_column->addWidget(m_grid, 1);
    m_column->addWidget(m_actionBar);
    // This runs after every part is in the column, because applyCompact() places its spacers
    // through indexOf on those widgets.
    applyCompact(false);

    // The connection is made first, and the call that follows draws the state's initial values
    // right away.
    connect(m_state, &NotesScreenState::changed, this, &NotesScreen::refresh);
    refresh();
}

// m_state is a child of this page, so it still exists here; QObject deletes the children only
// after this body has run.
NotesScreen::~NotesScreen() {
    m_state->close();
}

// An empty optional is ignored; otherwise the page keeps a copy and the state takes the moved
// value.
void NotesScreen::setCompany(std::optional<PradelsoCompany> company) {
    if (!company)
        return;
    m_company = company;
    m_state->setCompany(std::move(*company));
}

// Every coroutine the page starts is passed to startOwnedFlow together with m_state.
void NotesScreen::run(QCoro::Task<void> flow) {
    startOwnedFlow(m_state, std::move(flow));
}

void NotesScreen::refresh() {
    const NotesScreenState& state = *m_state;
    const NotesFilter& filter = state.filter();
    const NotesPageFields& fields = state.fields();
    FilterPanelValues values;
    values.period = filter.period.choice;
    values.model = filter.model;
    values.environment = filter.environment;
    values.type = filter.type;
    values.origin = filter.origin;
    values.status = filter.status;
    values.dateFrom = filter.period.from;
    values.dateTo = filter.period.to;
    values.texts = filter.texts;
    values.loading = fields.loading;
    // The terminal choices change only with the answer or the chosen origin.
    if (fields.documentsVersion != m_shownDocumentsVersion || filter.origin != m_shownOriginFilter) {
        m_originOptions = state.originFilterOptions();
        m_shownOriginFilter = filter.origin;
    }
    values.originOptions = m_originOptions;
    m_filterPanel->setValues(values);

    DocumentGridModel* model = m_grid->model();
    // The model gets the same shared DocumentList the state holds, and the view jumps to the top
    // only for a new answer.
    if (fields.documentsVersion != m_shownDocumentsVersion) {
        model->setDocuments(fields.documentList);
        m_shownDocumentsVersion = fields.documentsVersion;
        // A new answer starts at its first row: the last one's offset would hide its newest rows.
        m_grid->view()->scrollToTop();
    }
    // The sort and the marks are pushed on every refresh, since they change without a new answer.
    model->setSort(fields.sortColumn, fields.sortDirection);
    model->setMarkedRows(fields.selectedMarks, fields.focusedUid, fields.showOnlySelected);
    m_grid->setLoading(fields.loading);
    m_grid->refresh();

    if (!state.received()) {
        m_summaryStrip->refresh(fields.summary, fields.numberingGroups, filter.statusView);
        // With the whole period chosen nothing can lie outside it, so the banner shows only for a
        // narrower period and a nonzero total.
        if (filter.period.choice != PeriodChoice::All &&
            NotesOutsideProblems::total(fields.outsideSummary) > 0) {
            m_outsideBanner->refresh(fields.outsideSummary, NotesOutsideProblems::scopeLabel(filter));
        } else {
            m_outsideBanner->hide();
        }
        // The NCM banner stays visible while its check is loading, and afterwards only when
        // products were found.
        if (fields.loadingNcmAttention || !fields.ncmAttentionProducts.isEmpty()) {
            m_ncmBanner->refresh(fields.loadingNcmAttention, fields.ncmAttentionProducts);
            m_ncmBanner->show();
        } else {
            m_ncmBanner->hide();
        }
        // Called after the show and hide calls above, so the gaps match the banners' new
        // visibility.
        fitBannerGaps();
    }
    refreshActionBar();
}

// The gap above a hidden banner is set to 0, so the banner leaves no empty band. The column is
// invalidated once, and only if some spacer changed, because changeSize does not lay the items out
// again by itself.
void NotesScreen::fitBannerGaps() {
    const int gap = m_compact ? 6 : 8;
    bool changed = false;
    // m_bannerGaps is empty in the received mode, so this loop does nothing there.
    for (const auto& [banner, spacer] : std::as_const(m_bannerGaps)) {
        const int height = banner->isHidden() ? 0 : gap;
        if (spacer->sizeHint().height() == height)
            continue;
        spacer->changeSize(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
        changed = true;
    }
    if (changed)
        m_column->invalidate();
}

void NotesScreen::refreshActionBar() {
    using B = NotesBarButton;
    const NotesScreenState& state = *m_state;
    // give() stores an action only for buttons that `can` marks available, leaving the others
    // without a function; ClearSelection and ToggleOnlySelected always get one.
    const NotesActionAvailability can = state.actionAvailability();
    detail::ActionBar::Values values;
    const NotesPageFields& fields = state.fields();
    values.selectedCount = static_cast<int>(fields.selectedUids.size());
    values.selectedItemCount = state.selectedItemCount();
    values.showOnlySelected = fields.showOnlySelected;
    values.statusMessage = fields.statusMessage;
    values.canLoadMore = fields.canLoadMore();
    auto give = [&values, &can](B button, std::function<void()> action) {
        if (can[button])
            values.actions[static_cast<size_t>(button)] = std::move(action);
    };
    give(B::SelectAll, [this] { m_state->selectAll(); });
    values.actions[static_cast<size_t>(B::ClearSelection)] = [this] { m_state->clearSelection(); };
    values.actions[static_cast<size_t>(B::ToggleOnlySelected)] = [this] {
        m_state->toggleShowOnlySelected();
    };
    // The document actions' buttons, as the action table places them.
    for (const DocumentRules::DocumentActionRow& action : DocumentRules::documentActions()) {
        if (action.bar)
            give(action.bar->button,
                 [this, chosen = action.action] { run(m_state->handleBarAction(chosen)); });
    }
    give(B::Sped, [this] { run(m_state->exports().exportSpedOutOnly()); });
    give(B::Sintegra, [this] { run(m_state->exports().exportSintegra()); });
    give(B::InvalidateRange, [this] { run(m_state->numbering().invalidateRange()); });
    give(B::NumberingBreaks, [this] { run(m_state->numbering().showNumberingBreaks()); });
    give(B::SaveXmls, [this] { run(m_state->bulkSave().saveSelectedXmls()); });
    m_actionBar->refresh(std::move(values));
}

void NotesScreen::resizeEvent(QResizeEvent* event) {
    ModulePage::resizeEvent(event);
    // The size class is judged from the top-level window's size, not this widget's, and the layout
    // is rebuilt only when the class flips.
    const bool compact = ThemeStyle::isCompactWindow(window()->size());
    if (compact != m_compact)
        applyCompact(compact);
}

void NotesScreen::applyCompact(bool compact) {
    m_compact = compact;
    const int outer = contentMargin(compact);
    m_column->setContentsMargins(outer, outer, outer, outer);
    // The action bar ends before the support chat's bubble.
    m_actionBar->layout()->setContentsMargins(0, 0, kSupportBubbleRoom - outer, 0);
    m_column->setSpacing(0);
    // Gaps before each part: banners 8 (6), the panel, the grid and the bar 10 (6).
    const int bannerGap = compact ? 6 : 8;
    const int partGap = compact ? 6 : 10;
    // Every spacer is removed before new ones are inserted; --i is needed because a removal shifts
    // the next item into index i.
    for (int i = 0; i < m_column->count(); ++i) {
        if (QSpacerItem* spacer = m_column->itemAt(i)->spacerItem()) {
            m_column->removeItem(spacer);
            delete spacer;
            --i;
        }
    }
    QList<std::pair<QWidget*, int>> gaps;
    // m_ncmBanner is created together with m_outsideBanner, so checking one covers both.
    if (m_outsideBanner) {
        gaps.append({m_outsideBanner, bannerGap});
        gaps.append({m_ncmBanner, bannerGap});
    }
    // Without a summary row the panel is the column's first item and gets no gap; a gap of 0 is
    // skipped below.
    gaps.append({m_filterPanel, m_summaryRow ? partGap : 0});
    gaps.append({m_grid, partGap});
    gaps.append({m_actionBar, partGap});
    m_bannerGaps.clear();
    for (const auto& [widget, gap] : gaps) {
        if (gap <= 0)
            continue;
        // insertSpacing at the widget's index puts the spacer just before it, so itemAt(at) is
        // that new spacer; only the banners' spacers are kept, for fitBannerGaps().
        const int at = m_column->indexOf(widget);
        m_column->insertSpacing(at, gap);
        if (widget == m_outsideBanner || widget == m_ncmBanner)
            m_bannerGaps.append({widget, m_column->itemAt(at)->spacerItem()});
    }
    fitBannerGaps();
    if (m_summaryRow) {
        m_summaryStrip->setCompact(compact);
        auto* row = static_cast<QHBoxLayout*>(m_summaryRow->layout());
        row->setSpacing(0);
        // The spacer inserted last time before the PDV button is removed first; on the first call
        // the item there is the breaks button, which has no spacerItem, so nothing is removed.
        const int between = row->indexOf(m_pdvConfigurationsButton);
        if (QSpacerItem* old = row->itemAt(between - 1)->spacerItem()) {
            row->removeItem(old);
            delete old;
        }
        row->insertSpacing(row->indexOf(m_pdvConfigurationsButton), compact ? 6 : 8);
        for (QPushButton* button : {m_numberingBreaksButton, m_pdvConfigurationsButton}) {
            // In pixels, over the buttons' size of the application's style sheet.
            button->setStyleSheet(QStringLiteral("QPushButton { font-size: %1px; }").arg(compact ? 12 : 13));
            button->setMinimumHeight(compact ? 34 : 40);
            button->setIconSize(QSize(compact ? 16 : 18, compact ? 16 : 18));
        }
    }
}

// The dialogs below touch nothing of the screen after their wait: the screen may be gone.

QCoro::Task<void> NotesScreen::showNotice(NotesNoticeKind kind, QString message, QString title) {
    return showNotesNotice(this, kind, std::move(message), std::move(title));
}

QCoro::Task<void> NotesScreen::showError(AppError error) {
    co_await showAppError(this, std::move(error));
}

// Gives true only when "Ver tudo" is chosen; closing the dialog without an answer or choosing OK
// both give false.
QCoro::Task<bool> NotesScreen::askShowWholePeriod(QString message, QString title) {
    QList<AppMessageAction<QString>> actions;
    actions.append({QStringLiteral("Ver tudo"), QStringLiteral("all"), true, false});
    // Enter closes the warning: it never starts the query of the whole period.
    actions.append({QStringLiteral("OK"), QStringLiteral("ok"), false, true, true});
    const std::optional<QString> answer = co_await showAppMessage<QString>(
        this, AppMessageKind::Warning, std::move(message), std::move(title), actions);
    co_return answer&&* answer == QLatin1String("all");
}

QCoro::Task<std::optional<PeriodMonth>> NotesScreen::pickMonth(PeriodMonth initial, QList<int> years) {
    return pickMonthOver(this, initial, std::move(years));
}

QCoro::Task<void> NotesScreen::showNcmAttention(QList<TaxReviewProduct> products) {
    // A QPointer because the dialog may be destroyed together with its parent during the wait; it
    // is deleted later only if it still exists.
    QPointer<detail::NcmAttentionDialog> dialog = new detail::NcmAttentionDialog(std::move(products), this);
    co_await awaitDialog(dialog);
    if (dialog)
        dialog->deleteLater();
}

QCoro::Task<std::optional<QDate>> NotesScreen::pickDate(QDate initial, QDate first, QDate last) {
    return pickDateOver(this, initial, first, last);
}
