/*
 * Declares the workspace's top bar, a QFrame built around one ClientWorkspaceState and one
 * PradelsoMonitorService. The theme switch and logout are handed to the owner through the two
 * callbacks. Every child widget is exposed by a getter, so the owner can wire and test them
 * directly. The private show methods each refresh one part of the bar from the state or from a
 * monitor status.
 */
#pragma once

#include <QFrame>
#include <functional>

#include "theme/pradelso_theme_variant.h"

class CertificatePill;
class ClientSelector;
class ClientWorkspaceState;
class MetricChip;
class PradelsoMonitorService;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class StatusPill;
struct PradelsoMonitorStatus;

// The workspace's top band: brand, client selector and the buttons on the first row; the
// counts, the selected company's pills, the API pill and the clock on the second. It holds
// no state: it shows the workspace state and the monitor's status and calls back into them.
class WorkspaceTopBar : public QFrame {
    Q_OBJECT

public:
    // The state is kept as a reference, so it must outlive the bar. The monitor has no member of
    // its own. The variant is the one shown at start, and the callbacks are stored to be called
    // later.
    WorkspaceTopBar(ClientWorkspaceState& state, PradelsoMonitorService& monitor,
                    PradelsoThemeVariant themeVariant,
                    std::function<void(PradelsoThemeVariant)> onThemeVariantChanged,
                    std::function<void()> onLogout, QWidget* parent = nullptr);

    void setThemeVariant(PradelsoThemeVariant variant);
    void setCompact(bool compact);

    // Raw pointers to child widgets, which are owned by the bar through Qt parenting. Each field
    // starts as nullptr, so a getter returns null for any widget the constructor has not created.
    ClientSelector* selector() const { return m_selector; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* accessButton() const { return m_access; }
    QToolButton* createButton() const { return m_create; }
    QToolButton* suggestionsButton() const { return m_suggestions; }
    QPushButton* updateButton() const { return m_update; }
    // Typed as a plain QWidget, so callers can only show, hide or position it.
    QWidget* updateSpinner() const { return m_updateSpinner; }
    QToolButton* themeButton() const { return m_theme; }
    QToolButton* logoutButton() const { return m_logout; }
    QLabel* operatorLabel() const { return m_operator; }
    MetricChip* totalMetric() const { return m_total; }
    MetricChip* matchingMetric() const { return m_matching; }
    // The hint shown while nothing is selected.
    QLabel* noSelectionLabel() const { return m_noSelection; }
    QLabel* companyNameLabel() const { return m_companyName; }
    StatusPill* documentPill() const { return m_documentPill; }
    StatusPill* placePill() const { return m_placePill; }
    StatusPill* accessPill() const { return m_accessPill; }
    CertificatePill* certificatePill() const { return m_certificate; }
    StatusPill* apiPill() const { return m_api; }
    StatusPill* clockPill() const { return m_clock; }
    QProgressBar* progressLine() const { return m_progress; }

private:
    QWidget* buildBrand();
    void showCounts();
    void showSelection();
    void showRefreshing();
    void showFeatures();
    void showUpdate();
    void showClock();
    // Takes the status as a parameter instead of reading a stored one, because the bar keeps no
    // monitor member.
    void showApiStatus(const PradelsoMonitorStatus& status);

    ClientWorkspaceState& m_state;
    PradelsoThemeVariant m_themeVariant;
    // Called with the newly chosen variant; m_themeVariant holds the variant the bar currently
    // shows.
    std::function<void(PradelsoThemeVariant)> m_onThemeVariantChanged;
    std::function<void()> m_onLogout;

    QWidget* m_brand = nullptr;
    QLabel* m_brandMark = nullptr;
    QLabel* m_operator = nullptr;
    ClientSelector* m_selector = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_access = nullptr;
    QToolButton* m_create = nullptr;
    QToolButton* m_suggestions = nullptr;
    // Neither stack (this one or m_selectionArea) has a getter; only the widgets placed in them
    // are exposed.
    QStackedWidget* m_updateArea = nullptr;
    QPushButton* m_update = nullptr;
    QWidget* m_updateSpinner = nullptr;
    QToolButton* m_theme = nullptr;
    QToolButton* m_logout = nullptr;
    MetricChip* m_total = nullptr;
    MetricChip* m_matching = nullptr;
    QStackedWidget* m_selectionArea = nullptr;
    QLabel* m_noSelection = nullptr;
    QLabel* m_companyName = nullptr;
    StatusPill* m_documentPill = nullptr;
    StatusPill* m_placePill = nullptr;
    StatusPill* m_accessPill = nullptr;
    CertificatePill* m_certificate = nullptr;
    StatusPill* m_api = nullptr;
    StatusPill* m_clock = nullptr;
    QProgressBar* m_progress = nullptr;
};
