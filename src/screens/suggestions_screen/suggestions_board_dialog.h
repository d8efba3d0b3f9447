#pragma once

#include <QDialog>
#include <optional>

#include <QCoroTask>

#include "models/account_records.h"
#include "monitor/accounting_identity/accounting_identity.h"
#include "screens/suggestions_screen/suggestions_board_state.h"

class PradelsoApiClient;
class QBoxLayout;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SuggestionDetailPanel;
class SuggestionImageLoader;
class SuggestionListView;

// Shows the suggestions board over `parent` and completes when it is closed. The client
// must outlive the board; the company's id goes into a new suggestion, the user and the
// identity only fill the editor. The workspace's suggestions button calls this with its
// client and user, the selected company and the station's accounting identity, if any.
QCoro::Task<void> showPradelsoSuggestionsDialog(QWidget* parent, PradelsoApiClient& client, PradelsoUser user,
                                                std::optional<PradelsoCompany> company,
                                                std::optional<AccountingIdentity> identity);

// The suggestions board: header, filters, the list beside (or above) the detail panel, and
// the queue count. Its state lives and dies with it. Starts its first load when first shown.
class SuggestionsBoardDialog : public QDialog, public SuggestionsBoardUi {
    Q_OBJECT
public:
    SuggestionsBoardDialog(PradelsoApiClient& client, PradelsoUser user,
                           std::optional<PradelsoCompany> company, std::optional<AccountingIdentity> identity,
                           QWidget* parent = nullptr);
    ~SuggestionsBoardDialog() override;

    SuggestionsBoardState& state() const { return *m_state; }
    SuggestionImageLoader& images() const { return *m_images; }

    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* closeButton() const { return m_close; }
    QLineEdit* searchField() const { return m_search; }
    QComboBox* statusBox() const { return m_statusBox; }
    QPushButton* searchButton() const { return m_searchButton; }
    QProgressBar* progressBar() const { return m_progress; }
    SuggestionListView* listView() const { return m_list; }
    QLabel* emptyListLabel() const { return m_emptyList; }
    QLabel* footerLabel() const { return m_footer; }
    SuggestionDetailPanel* detailPanel() const { return m_panel; }
    bool sideBySide() const { return m_sideBySide; }

    void done(int result) override;

    QCoro::Task<void> showError(AppError error) override;
    QCoro::Task<bool> confirmCommentRemoval() override;
    QCoro::Task<std::optional<SuggestionCreateRequest>> editSuggestion(
        std::optional<SuggestionCreateRequest> previous) override;
    QCoro::Task<void> showPublished() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void applyGeometry();

    PradelsoUser m_user;
    std::optional<PradelsoCompany> m_company;
    std::optional<AccountingIdentity> m_identity;
    SuggestionImageLoader* m_images = nullptr;
    SuggestionsBoardState* m_state = nullptr;
    bool m_started = false;
    bool m_sideBySide = true;
    quint64 m_shownRevision = 0;

    QToolButton* m_refresh = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_close = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_statusBox = nullptr;
    QPushButton* m_searchButton = nullptr;
    QWidget* m_filters = nullptr;
    QProgressBar* m_progress = nullptr;
    QBoxLayout* m_body = nullptr;
    QFrame* m_listBox = nullptr;
    QStackedWidget* m_listStack = nullptr;
    SuggestionListView* m_list = nullptr;
    QLabel* m_emptyList = nullptr;
    SuggestionDetailPanel* m_panel = nullptr;
    QLabel* m_footer = nullptr;
};
