#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "models/suggestion_records.h"
#include "platform/app_error.h"
#include "screens/async_scope.h"
#include "screens/suggestions_screen/suggestion_draft.h"

class PradelsoApiClient;

// What the board's flows ask of the screen: the dialogs they wait for.
class SuggestionsBoardUi {
public:
    virtual ~SuggestionsBoardUi() = default;
    virtual QCoro::Task<void> showError(AppError error) = 0;
    // "Remover comentario": true only for "Remover".
    virtual QCoro::Task<bool> confirmCommentRemoval() = 0;
    // The editor, filled with `previous` when given; none when cancelled.
    virtual QCoro::Task<std::optional<SuggestionCreateRequest>> editSuggestion(
        std::optional<SuggestionCreateRequest> previous) = 0;
    virtual QCoro::Task<void> showPublished() = 0;
};

// The suggestions board's data and flows, made fresh for each opening. Every flow checks
// after each wait that the board is still open; once closed, answers change nothing and
// show nothing. A list or detail answer overtaken by a newer load of its kind is dropped.
// The client and the UI must outlive this object.
class SuggestionsBoardState : public QObject {
    Q_OBJECT
public:
    SuggestionsBoardState(PradelsoApiClient& client, std::optional<PradelsoCompany> company,
                          SuggestionsBoardUi& ui, QObject* parent = nullptr);

    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text) { m_searchText = text; }
    const QString& commentText() const { return m_commentText; }
    void setCommentText(const QString& text) { m_commentText = text; }

    const QList<PradelsoSuggestion>& items() const { return m_items; }
    const std::optional<PradelsoSuggestion>& selected() const { return m_selected; }
    const std::optional<PradelsoSuggestionDetail>& detail() const { return m_detail; }
    const QString& status() const { return m_status; }
    bool loading() const { return m_loading; }
    bool loadingDetail() const { return m_loadingDetail; }
    bool busy() const { return m_busy; }
    bool isOpen() const { return !m_generation.isClosed(); }
    // Grows each time `items` is replaced, so that views redo the list only then.
    quint64 itemsRevision() const { return m_itemsRevision; }

    QCoro::Task<void> load();
    // The filter for the next load; empty means "all". No request.
    void setStatus(const QString& status);
    QCoro::Task<void> openDetail(PradelsoSuggestion suggestion, bool quiet = false);
    QCoro::Task<void> likeSelected();
    QCoro::Task<void> commentSelected();
    QCoro::Task<void> deleteComment(PradelsoSuggestionEvent event);
    // A failed publication opens the editor again with what was typed and attached.
    QCoro::Task<void> createSuggestion();

    // The dialog closed: running requests end without effect.
    void close();

signals:
    void changed();

private:
    // After like, comment or comment removal: the error, or the detail reopened (when given)
    // and the list reloaded; then the board is no longer busy.
    QCoro::Task<void> finishChange(std::optional<PradelsoSuggestion> reopen, std::optional<AppError> error);
    AsyncScope openScope() const { return AsyncScope(this, m_generation, AsyncScope::Follow::Open); }

    PradelsoApiClient& m_client;
    std::optional<PradelsoCompany> m_company;
    SuggestionsBoardUi& m_ui;

    QString m_searchText;
    QString m_commentText;
    QList<PradelsoSuggestion> m_items;
    std::optional<PradelsoSuggestion> m_selected;
    std::optional<PradelsoSuggestionDetail> m_detail;
    QString m_status = QStringLiteral("all");
    bool m_loading = true;
    bool m_loadingDetail = false;
    bool m_busy = false;
    ScopeGeneration m_generation;
    quint64 m_itemsRevision = 0;
    quint64 m_listTicket = 0;
    quint64 m_detailTicket = 0;
};
