#include "screens/legacy_systems_screen/legacy_systems_screen.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "screens/client_workspace_screen/company_texts.h"
#include "screens/legacy_systems_screen/legacy_filter_panel.h"
#include "screens/legacy_systems_screen/legacy_users_dialog.h"
#include "screens/notes_screen/period_dialogs.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"

LegacySystemsScreen::LegacySystemsScreen(PradelsoApiClient& client, std::optional<PradelsoCompany> company,
                                         bool active, LegacySystemsServices services, QWidget* parent)
    : ModulePage(parent) {
    m_state =
        new LegacySystemsScreenState(client, std::move(company), active, *this, std::move(services), this);

    LegacyFilterCallbacks callbacks;
    callbacks.onCompanyChosen = [this](QString id) { m_state->selectCompany(id); };
    callbacks.onPeriodChanged = [this](QString code) { m_state->changePeriod(code); };
    callbacks.onPickDateFrom = [this] { run(m_state->pickDate(true)); };
    callbacks.onPickDateTo = [this] { run(m_state->pickDate(false)); };
    callbacks.onPickMonth = [this] { run(m_state->pickMonth()); };
    callbacks.onSourceChanged = [this](QString code) { m_state->changeSource(code); };
    callbacks.onUsers = [this] { run(m_state->openLegacyUsersDialog()); };
    m_panel = new LegacyFilterPanel(std::move(callbacks), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(m_panel);
    layout->addStretch(1);

    connect(m_state, &LegacySystemsScreenState::changed, this, &LegacySystemsScreen::refresh);
    refresh();
    m_state->start();
}

LegacySystemsScreen::~LegacySystemsScreen() {
    m_state->close();
}

void LegacySystemsScreen::setCompany(std::optional<PradelsoCompany> company) {
    m_state->setCompany(std::move(company));
}

void LegacySystemsScreen::setActive(bool active) {
    m_state->setActive(active);
}

void LegacySystemsScreen::run(QCoro::Task<void> flow) {
    QCoro::connect(std::move(flow), m_state, [] {});
}

void LegacySystemsScreen::refresh() {
    const LegacySystemsScreenState& state = *m_state;
    LegacyFilterValues values;
    values.source = state.source();
    values.period = state.period();
    values.dateFrom = state.dateFrom();
    values.dateTo = state.dateTo();
    values.companies = state.companies();
    values.selectedCompanyId = state.selectedCompanyId();
    values.busy = state.busy();
    values.hasAccount = state.selectedAccount().has_value();
    m_panel->setValues(values);
}

void LegacySystemsScreen::showEvent(QShowEvent* event) {
    ModulePage::showEvent(event);
    QWidget* top = window();
    if (top != this && top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    updateCompact();
}

bool LegacySystemsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        updateCompact();
    return ModulePage::eventFilter(watched, event);
}

void LegacySystemsScreen::updateCompact() {
    m_panel->setCompact(CompanyTexts::isCompactSize(window()->size()));
}

// The dialogs below touch nothing of the page after their wait: it may be gone.

QCoro::Task<void> LegacySystemsScreen::showMessage(LegacyMessageKind kind, QString message, QString title) {
    if (kind == LegacyMessageKind::Success)
        co_await showAppSuccess(this, std::move(message), std::move(title));
    else
        co_await showAppMessage(this, AppMessageKind::Warning, std::move(message), std::move(title));
}

QCoro::Task<void> LegacySystemsScreen::showError(AppError error) {
    co_await showAppError(this, std::move(error));
}

QCoro::Task<bool> LegacySystemsScreen::confirm(QString message, QString title, QString confirmLabel) {
    QList<AppMessageAction<bool>> actions;
    actions.append({QStringLiteral("Cancelar"), false, false, true});
    actions.append({std::move(confirmLabel), true, true, false});
    const std::optional<bool> answer = co_await showAppMessage<bool>(
        this, AppMessageKind::Question, std::move(message), std::move(title), actions);
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<QDate>> LegacySystemsScreen::pickDate(QDate initial, QDate first, QDate last,
                                                                QString helpText) {
    QPointer<DatePickerDialog> dialog = new DatePickerDialog(initial, first, last, this);
    if (!helpText.isEmpty())
        dialog->setWindowTitle(helpText);
    const DialogAnswer<QDate> answer =
        co_await runDialog<QDate>(dialog.data(), &DatePickerDialog::selectedDate);
    if (answer.code != QDialog::Accepted || !answer.value)
        co_return std::nullopt;
    const QDate chosen = *answer.value;
    co_return chosen;
}

QCoro::Task<void> LegacySystemsScreen::runUsersDialog(LegacyUsersDialogState* dialog) {
    QPointer<LegacyUsersDialog> shown = new LegacyUsersDialog(dialog, this);
    shown->setAttribute(Qt::WA_DeleteOnClose, false);
    co_await awaitDialog(shown.data());
    if (shown)
        shown->deleteLater();
}
