#pragma once

#include <QWidget>

#include "models/account_records.h"
#include "screens/notes_screen/notes_screen_state.h"

class FilterPanel;
class PradelsoApiClient;
class QLabel;

// The fiscal documents screen of one client company: issued documents (NF-e, NFC-e) or,
// with `destined`, the documents it received (DF-e). The workspace keeps one of each alive
// and hands them a new company through setCompany(). Its state lives as long as it does.
class NotesScreen : public QWidget, public NotesScreenUi {
    Q_OBJECT
public:
    // The saved filter goes to the process-wide database; today is the system's.
    NotesScreen(PradelsoApiClient& client, PradelsoCompany company, bool destined, QWidget* parent = nullptr);
    NotesScreen(PradelsoApiClient& client, PradelsoCompany company, bool destined,
                NotesScreenServices services, QWidget* parent = nullptr);
    ~NotesScreen() override;

    PradelsoApiClient& client() const { return m_client; }
    const PradelsoCompany& company() const { return m_state->company(); }
    bool destined() const { return m_state->destined(); }
    // Another id clears the screen to its first look; the same id keeps everything.
    void setCompany(PradelsoCompany company);

    NotesScreenState& state() const { return *m_state; }
    FilterPanel* filterPanel() const { return m_filterPanel; }
    QLabel* statusLine() const { return m_statusLine; }

    QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) override;
    QCoro::Task<void> showError(AppError error) override;
    QCoro::Task<bool> askShowWholePeriod(QString message, QString title) override;
    QCoro::Task<std::optional<NotesMonth>> pickMonth(NotesMonth initial, QList<int> years) override;
    QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last) override;

private:
    void refresh();
    // Starts a flow of the state; it ends on its own, or with the state.
    void run(QCoro::Task<void> flow);

    PradelsoApiClient& m_client;
    NotesScreenState* m_state = nullptr;
    FilterPanel* m_filterPanel = nullptr;
    QLabel* m_statusLine = nullptr;
};
