#pragma once

#include <QDate>
#include <QFrame>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <utility>

#include "screens/notes_screen/notes_screen_state.h"
#include "theme/compact_window.h"
#include "widgets/window_resize_watch.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// (key, shown text) pairs of a drop-down, in menu order.
using FilterOptions = QList<std::pair<QString, QString>>;

// What the panel shows; the screen fills it from its state.
struct FilterPanelValues {
    PeriodChoice period = PeriodChoice::CurrentMonth;
    QString model;
    QString environment;
    QString type;
    QString origin;
    // (label, value) of each terminal, values beginning with "pdv:", in menu order.
    QList<std::pair<QString, QString>> originOptions;
    QString status;
    QDate dateFrom;
    QDate dateTo;
    std::array<QString, 6> texts;  // by NotesTextFilter
    bool loading = false;
};

// What the panel reports. A drop-down hands over the chosen key ("" for "Todos").
struct FilterPanelCallbacks {
    std::function<void(PeriodChoice)> onPeriodChanged;
    std::function<void(QString)> onModelChanged;
    std::function<void(QString)> onEnvironmentChanged;
    std::function<void(QString)> onTypeChanged;
    std::function<void(QString)> onOriginChanged;
    std::function<void(QString)> onStatusChanged;
    std::function<void(NotesTextFilter, QString)> onTextEdited;
    std::function<void()> onPickDateFrom;
    std::function<void()> onPickDateTo;
    std::function<void()> onPickMonth;
    std::function<void()> onSubmit;
};

// The sixteen filter controls of the fiscal documents screen in one wrapping row. It keeps
// nothing of its own: setValues() shows the state, and every choice goes to a callback.
// Compact below 1100 px of its own width or 820 px of window height.
class FilterPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kCompactWidth = 1100;
    static constexpr int kCompactWindowHeight = ThemeStyle::kCompactWindowHeight;

    static const FilterOptions& periodOptions();
    static const FilterOptions& modelOptions();
    static const FilterOptions& environmentOptions();
    static const FilterOptions& typeOptions();
    static const FilterOptions& statusOptions();

    explicit FilterPanel(FilterPanelCallbacks callbacks, QWidget* parent = nullptr);

    void setValues(const FilterPanelValues& values);
    bool isCompact() const { return m_compact; }

    QComboBox* periodBox() const { return m_period; }
    QComboBox* modelBox() const { return m_model; }
    QComboBox* environmentBox() const { return m_environment; }
    QComboBox* typeBox() const { return m_type; }
    QComboBox* originBox() const { return m_origin; }
    QComboBox* statusBox() const { return m_status; }
    QToolButton* dateFromBox() const { return m_dateFrom; }
    QToolButton* dateToBox() const { return m_dateTo; }
    QPushButton* monthButton() const { return m_month; }
    QPushButton* submitButton() const { return m_submit; }
    QLineEdit* textField(NotesTextFilter filter) const { return m_texts[static_cast<size_t>(filter)]; }
    // The sixteen controls in panel order (each framed with its label where it has one).
    const QList<QWidget*>& controls() const { return m_controls; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* addDropdown(const QString& label, const FilterOptions& options,
                           std::function<void(QString)> changed);
    QToolButton* addDateBox(const QString& label, std::function<void()> tapped);
    QLineEdit* addTextFilter(const QString& label, NotesTextFilter filter, bool numbers);
    void showDate(QToolButton* box, const QDate& date, bool enabled);
    void applyCompact();

    FilterPanelCallbacks m_callbacks;
    FilterPanelValues m_values;
    bool m_compact = false;
    bool m_compactApplied = false;
    // The window's height decides too, so its resizes are watched.
    WindowResizeWatch* m_windowWatch = nullptr;
    QList<QWidget*> m_controls;
    QList<QLabel*> m_labels;
    QComboBox* m_period = nullptr;
    QComboBox* m_model = nullptr;
    QComboBox* m_environment = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_origin = nullptr;
    QComboBox* m_status = nullptr;
    QToolButton* m_dateFrom = nullptr;
    QToolButton* m_dateTo = nullptr;
    QPushButton* m_month = nullptr;
    QPushButton* m_submit = nullptr;
    std::array<QLineEdit*, 6> m_texts{};
};
