/*
 * Holds the board's list, selection and detail, and runs its server flows as coroutines,
 * announcing each change through `changed` and asking the UI for errors, confirmations and the
 * editor. load() and openDetail() number their calls with tickets, so when answers arrive out of
 * order only the latest one writes the data and clears its loading flag. Like, comment and delete
 * refuse to start while m_busy is set, then set it and end through finishChange; create sets it
 * around its own request. Every flow re-checks its scope after each await and stops when the check
 * fails.
 */
#include "screens/suggestions_screen/suggestions_board_state.h"

#include <QPointer>

#include "platform/text_rules.h"
#include "pradelso_api_client/pradelso_api_client.h"

SuggestionsBoardState::SuggestionsBoardState(PradelsoApiClient& client,
                                             std::optional<PradelsoCompany> company, SuggestionsBoardUi& ui,
                                             QObject* parent)
    : QObject(parent), m_client(client), m_company(std::move(company)), m_ui(ui) {}

// Closes the generation and drops the typed search and comment text. The dialog calls this from
// done() and its destructor.
void SuggestionsBoardState::close() {
    m_generation.close();
    m_searchText.clear();
    m_commentText.clear();
}

void SuggestionsBoardState::setStatus(const QString& status) {
    // An empty status stands for "all". Only the filter is recorded; the next load() sends it.
    m_status = status.isEmpty() ? QStringLiteral("all") : status;
    emit changed();
}

QCoro::Task<void> SuggestionsBoardState::load() {
    const AsyncScope scope = openScope();
    // Each call takes a newer ticket, which marks every earlier load as stale.
    const quint64 ticket = ++m_listTicket;
    m_loading = true;
    emit changed();

    auto answer = co_await m_client.suggestions(m_searchText, m_status);
    // A newer load owns the list and the flag; this answer is stale.
    if (!scope || ticket != m_listTicket)
        co_return;
    if (answer) {
        // The selection is kept by id. If id 7 is still in the new list, its fresh copy is
        // selected; otherwise the first item is selected. An empty list clears both the selection
        // and the detail.
        const std::optional<qint64> keptId =
            m_selected ? std::optional<qint64>(m_selected->id) : std::nullopt;
        m_items = std::move(*answer);
        ++m_itemsRevision;
        m_selected.reset();
        if (keptId) {
            for (const PradelsoSuggestion& item : m_items) {
                if (item.id == *keptId) {
                    m_selected = item;
                    break;
                }
            }
        }
        if (!m_selected && !m_items.isEmpty())
            m_selected = m_items.first();
        if (!m_selected)
            m_detail.reset();
        emit changed();
        if (m_selected)
            co_await openDetail(*m_selected, true);
    } else {
        co_await m_ui.showError(answer.error());
    }
    // Re-checked after the awaited detail or error, because a newer load may have started
    // meanwhile.
    if (!scope || ticket != m_listTicket)
        co_return;
    m_loading = false;
    emit changed();
}

QCoro::Task<void> SuggestionsBoardState::openDetail(PradelsoSuggestion suggestion, bool quiet) {
    const AsyncScope scope = openScope();
    const quint64 ticket = ++m_detailTicket;
    // The selection moves at once, so the list highlight follows the tap before the answer
    // arrives.
    m_selected = suggestion;
    m_loadingDetail = true;
    if (!quiet)
        m_detail.reset();
    emit changed();

    auto answer = co_await m_client.suggestionDetail(suggestion.id);
    if (!scope || ticket != m_detailTicket)
        co_return;
    if (answer) {
        // The server's copy replaces the selected one, so the list tile and the detail agree.
        m_selected = answer->suggestion;
        m_detail = std::move(*answer);
        emit changed();
    } else {
        co_await m_ui.showError(answer.error());
    }
    if (!scope || ticket != m_detailTicket)
        co_return;
    // The loading flag is cleared only by the latest detail request.
    m_loadingDetail = false;
    emit changed();
}

QCoro::Task<void> SuggestionsBoardState::likeSelected() {
    // Only one edit runs at a time.
    if (!m_selected || m_busy)
        co_return;
    const AsyncScope scope = openScope();
    m_busy = true;
    emit changed();
    auto answer = co_await m_client.likeSuggestion(m_selected->id);
    if (!scope)
        co_return;
    if (answer) {
        // No suggestion is reopened here; the reload that follows reopens the selected one
        // quietly.
        co_await finishChange(*answer, std::nullopt);
    } else {
        co_await finishChange(std::nullopt, answer.error());
    }
}

QCoro::Task<void> SuggestionsBoardState::finishChange(std::optional<PradelsoSuggestion> reopen,
                                                      std::optional<AppError> error) {
    const AsyncScope scope = openScope();
    if (error) {
        co_await m_ui.showError(*error);
    } else {
        // On success the detail is reopened first, then the list is reloaded. The busy flag drops
        // only after both, or after the error message closes.
        if (reopen)
            co_await openDetail(*reopen, true);
        if (!scope)
            co_return;
        co_await load();
    }
    if (!scope)
        co_return;
    m_busy = false;
    emit changed();
}

QCoro::Task<void> SuggestionsBoardState::commentSelected() {
    const QString text = trimText(m_commentText);
    // The comment is trimmed first, so a text of only blanks sends nothing.
    if (!m_selected || text.isEmpty() || m_busy)
        co_return;
    const AsyncScope scope = openScope();
    // The suggestion is copied before awaiting, because the selection can change while the request
    // runs.
    const PradelsoSuggestion suggestion = *m_selected;
    m_busy = true;
    emit changed();
    auto answer = co_await m_client.commentSuggestion(text, suggestion.id);
    if (!scope)
        co_return;
    if (!answer) {
        co_await finishChange(std::nullopt, answer.error());
        co_return;
    }
    // The typed comment is cleared only after the server accepted it; a failed send keeps it.
    m_commentText.clear();
    emit changed();
    co_await finishChange(suggestion, std::nullopt);
}

QCoro::Task<void> SuggestionsBoardState::deleteComment(PradelsoSuggestionEvent event) {
    if (!m_selected || m_busy || !event.canDelete)
        co_return;
    const AsyncScope scope = openScope();
    const PradelsoSuggestion suggestion = *m_selected;
    // The question comes before the busy flag, so cancelling leaves the state untouched.
    const bool confirmed = co_await m_ui.confirmCommentRemoval();
    if (!scope || !confirmed)
        co_return;
    m_busy = true;
    emit changed();
    auto answer = co_await m_client.deleteSuggestionComment(event.id);
    if (!scope)
        co_return;
    if (answer) {
        co_await finishChange(suggestion, std::nullopt);
    } else {
        co_await finishChange(std::nullopt, answer.error());
    }
}

QCoro::Task<void> SuggestionsBoardState::createSuggestion() {
    const AsyncScope scope = openScope();
    std::optional<SuggestionCreateRequest> previous;
    for (;;) {
        // On the first pass `previous` is empty; after a failure it carries the last request back
        // into the editor.
        std::optional<SuggestionCreateRequest> request = co_await m_ui.editSuggestion(previous);
        if (!scope || !request)
            co_return;
        m_busy = true;
        emit changed();
        NewSuggestion body =
            request->toNewSuggestion(m_company ? std::optional<qint64>(m_company->id) : std::nullopt);
        auto created = co_await m_client.createSuggestion(std::move(body));
        if (!scope)
            co_return;
        if (!created) {
            co_await m_ui.showError(created.error());
            if (!scope)
                co_return;
            m_busy = false;
            emit changed();
            // Nothing typed or attached is lost: the editor comes back with it.
            previous = std::move(request);
            continue;
        }
        co_await load();
        if (!scope)
            co_return;
        // The answer holds an optional suggestion. When it is present, it is opened with its
        // detail cleared.
        if (*created)
            co_await openDetail(**created, false);
        if (!scope)
            co_return;
        co_await m_ui.showPublished();
        if (!scope)
            co_return;
        // The busy flag is cleared only after the success message closes.
        m_busy = false;
        emit changed();
        co_return;
    }
}
