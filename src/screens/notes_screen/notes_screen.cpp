#include "screens/notes_screen/notes_screen.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "screens/notes_screen/document_grid.h"
#include "screens/notes_screen/document_grid_model.h"
#include "screens/notes_screen/filter_panel.h"
#include "screens/notes_screen/period_dialogs.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"

NotesScreen::NotesScreen(PradelsoApiClient& client, PradelsoCompany company, bool destined,
                         NotesScreenServices services, QWidget* parent)
    : ModulePage(parent), m_client(client), m_company(company) {
    m_state = new NotesScreenState(client, std::move(company), destined, *this, std::move(services), this);

    FilterPanelCallbacks callbacks;
    callbacks.onPeriodChanged = [this](QString key) { m_state->changePeriod(key); };
    callbacks.onModelChanged = [this](QString key) { m_state->setModelFilter(key); };
    callbacks.onEnvironmentChanged = [this](QString key) { m_state->setEnvironmentFilter(key); };
    callbacks.onTypeChanged = [this](QString key) { m_state->setTypeFilter(key); };
    callbacks.onOriginChanged = [this](QString key) { m_state->setOriginFilter(key); };
    callbacks.onStatusChanged = [this](QString key) { m_state->setStatusFilter(key); };
    callbacks.onTextEdited = [this](NotesTextFilter filter, QString text) { m_state->setText(filter, text); };
    callbacks.onPickDateFrom = [this] { run(m_state->pickDate(true)); };
    callbacks.onPickDateTo = [this] { run(m_state->pickDate(false)); };
    callbacks.onPickMonth = [this] { run(m_state->pickMonth()); };
    callbacks.onSubmit = [this] { run(m_state->submitFilters()); };
    m_filterPanel = new FilterPanel(std::move(callbacks), this);

    DocumentGridCallbacks gridCallbacks;
    gridCallbacks.onSort = [this](QString key) { m_state->cycleSort(key); };
    gridCallbacks.onPosition = [this](FiscalDocumentRow row) { m_state->positionDocument(row); };
    gridCallbacks.onToggle = [this](FiscalDocumentRow row) { m_state->toggle(row); };
    gridCallbacks.onAction = [this](DocumentAction action, FiscalDocumentRow row) {
        run(m_state->handleDocumentAction(action, std::move(row)));
    };
    gridCallbacks.isActionAvailable = [this](DocumentAction action) {
        return m_state->isDocumentActionAvailable(action);
    };
    m_grid = new DocumentGrid(std::move(gridCallbacks), this);

    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("notesStatusLine"));
    m_statusLine->setTextFormat(Qt::PlainText);
    m_statusLine->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(m_filterPanel);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_statusLine);

    connect(m_state, &NotesScreenState::changed, this, &NotesScreen::refresh);
    refresh();
}

NotesScreen::~NotesScreen() {
    m_state->close();
}

void NotesScreen::setCompany(std::optional<PradelsoCompany> company) {
    if (!company)
        return;
    m_company = company;
    m_state->setCompany(std::move(*company));
}

void NotesScreen::run(QCoro::Task<void> flow) {
    QCoro::connect(std::move(flow), m_state, [] {});
}

void NotesScreen::refresh() {
    const NotesScreenState& state = *m_state;
    FilterPanelValues values;
    values.period = state.period();
    values.model = state.modelFilter();
    values.environment = state.environmentFilter();
    values.type = state.typeFilter();
    values.origin = state.originFilter();
    values.status = state.statusFilter();
    values.dateFrom = state.dateFrom();
    values.dateTo = state.dateTo();
    for (size_t i = 0; i < values.texts.size(); ++i)
        values.texts[i] = state.text(static_cast<NotesTextFilter>(i));
    values.loading = state.loading();
    // The terminal choices change only with the answer or the chosen origin.
    if (state.documentsVersion() != m_shownDocumentsVersion || state.originFilter() != m_shownOriginFilter) {
        m_originOptions = state.originFilterOptions();
        m_shownOriginFilter = state.originFilter();
    }
    values.originOptions = m_originOptions;
    m_filterPanel->setValues(values);

    DocumentGridModel* model = m_grid->model();
    if (state.documentsVersion() != m_shownDocumentsVersion) {
        model->setDocuments(state.documents());
        m_shownDocumentsVersion = state.documentsVersion();
    }
    model->setSort(state.sortColumn(), state.sortDirection());
    model->setSelection(state.selectedUids(), state.focusedUid(), state.showOnlySelected());
    m_grid->setLoading(state.loading());
    m_grid->refresh();
    m_statusLine->setText(state.statusMessage());
}

// The dialogs below touch nothing of the screen after their wait: the screen may be gone.

QCoro::Task<void> NotesScreen::showNotice(NotesNoticeKind kind, QString message, QString title) {
    const AppMessageKind shown =
        kind == NotesNoticeKind::Success ? AppMessageKind::Success : AppMessageKind::Info;
    co_await showAppMessage(this, shown, std::move(message), std::move(title));
}

QCoro::Task<void> NotesScreen::showError(AppError error) {
    co_await showAppError(this, std::move(error));
}

QCoro::Task<bool> NotesScreen::askShowWholePeriod(QString message, QString title) {
    QList<AppMessageAction<QString>> actions;
    actions.append({QStringLiteral("Ver tudo"), QStringLiteral("all"), true, false});
    actions.append({QStringLiteral("OK"), QStringLiteral("ok"), false, true});
    const std::optional<QString> answer = co_await showAppMessage<QString>(
        this, AppMessageKind::Warning, std::move(message), std::move(title), actions);
    co_return answer&&* answer == QLatin1String("all");
}

QCoro::Task<std::optional<NotesMonth>> NotesScreen::pickMonth(NotesMonth initial, QList<int> years) {
    QPointer<MonthPickerDialog> dialog = new MonthPickerDialog(initial, std::move(years), this);
    const int result = co_await awaitDialog(dialog);
    if (!dialog)
        co_return std::nullopt;
    const NotesMonth chosen = dialog->selection();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return chosen;
}

QCoro::Task<std::optional<QDate>> NotesScreen::pickDate(QDate initial, QDate first, QDate last) {
    QPointer<DatePickerDialog> dialog = new DatePickerDialog(initial, first, last, this);
    const int result = co_await awaitDialog(dialog);
    if (!dialog)
        co_return std::nullopt;
    const QDate chosen = dialog->selectedDate();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return chosen;
}
