#pragma once

#include <QDate>
#include <QFrame>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "screens/legacy_systems_screen/legacy_systems_state.h"
#include "widgets/eliding_combo_box.h"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

// What the legacy panel shows; the page fills it from its state.
struct LegacyFilterValues {
    QString source;
    PeriodChoice period = PeriodChoice::CurrentMonth;
    QDate dateFrom;
    QDate dateTo;
    QList<LegacyCompany> companies;
    std::optional<QString> selectedCompanyId;
    bool busy = false;
    bool hasAccount = false;
};

// What the panel reports. A button without a callback stays disabled (its action is not
// available yet).
struct LegacyFilterCallbacks {
    std::function<void(QString)> onCompanyChosen;
    std::function<void(PeriodChoice)> onPeriodChanged;
    std::function<void()> onPickDateFrom;
    std::function<void()> onPickDateTo;
    std::function<void()> onPickMonth;
    std::function<void(QString)> onSourceChanged;
    std::function<void()> onQuery;
    std::function<void()> onUsers;
    std::function<void()> onAccessRequest;
    std::function<void()> onRemoveCompany;
    std::function<void()> onDownloadXmls;
    std::function<void()> onReport;
    std::function<void()> onSped;
    std::function<void()> onSintegra;
};

// The fourteen filter and command controls of the legacy page in one wrapping row. It keeps
// nothing of its own: setValues() shows the state and every choice goes to a callback.
class LegacyFilterPanel : public QFrame {
    Q_OBJECT
public:
    explicit LegacyFilterPanel(LegacyFilterCallbacks callbacks, QWidget* parent = nullptr);

    void setValues(const LegacyFilterValues& values);
    // Smaller widths, gaps and captions.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    ElidingComboBox* companyBox() const { return m_company; }
    QComboBox* periodBox() const { return m_period; }
    QToolButton* dateFromBox() const { return m_dateFrom; }
    QToolButton* dateToBox() const { return m_dateTo; }
    QPushButton* monthButton() const { return m_month; }
    QComboBox* sourceBox() const { return m_source; }
    QPushButton* queryButton() const { return m_query; }
    QPushButton* usersButton() const { return m_users; }
    QPushButton* accessRequestButton() const { return m_accessRequest; }
    QPushButton* removeCompanyButton() const { return m_removeCompany; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* reportButton() const { return m_report; }
    QPushButton* spedButton() const { return m_sped; }
    QPushButton* sintegraButton() const { return m_sintegra; }
    // The fourteen controls in panel order (the labelled ones with their caption).
    const QList<QWidget*>& controls() const { return m_controls; }

private:
    QWidget* labelled(const QString& label, QWidget* field);
    QPushButton* addButton(const QString& text, std::function<void()> action);
    void showDate(QToolButton* box, const QDate& date, bool enabled);
    void applySizes();

    LegacyFilterCallbacks m_callbacks;
    LegacyFilterValues m_values;
    bool m_compact = false;
    QList<QWidget*> m_controls;
    QList<QLabel*> m_labels;
    ElidingComboBox* m_company = nullptr;
    QComboBox* m_period = nullptr;
    QToolButton* m_dateFrom = nullptr;
    QToolButton* m_dateTo = nullptr;
    QPushButton* m_month = nullptr;
    QComboBox* m_source = nullptr;
    QPushButton* m_query = nullptr;
    QPushButton* m_users = nullptr;
    QPushButton* m_accessRequest = nullptr;
    QPushButton* m_removeCompany = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_report = nullptr;
    QPushButton* m_sped = nullptr;
    QPushButton* m_sintegra = nullptr;
};
