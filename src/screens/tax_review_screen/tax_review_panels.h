#pragma once

#include <QFrame>
#include <QHash>
#include <QList>
#include <QStringList>

#include "models/ordered_map.h"
#include "models/tax_review_catalogs.h"
#include "screens/tax_review_screen/tax_review_controls.h"
#include "screens/tax_review_screen/tax_review_screen_state.h"
#include "widgets/sideways_strip.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace tax_review {

// Every CFOP code of the catalog (all modes, slots and ICMS codes), once each, sorted.
QStringList allCfopCodes(const TaxReviewCatalogs& catalogs);
// Entries of an integer select: `zeroLabel` for 0, then each id with its label; a repeated id
// keeps its first place and takes the later label.
QList<SelectEntry> idEntries(const QString& zeroLabel, const QList<std::pair<qint64, QString>>& items);
// "Inventario - Aberta (12)"; "Sem conferencia" for an id not above 0.
QString sessionLabel(const TaxReviewSession& session);

// The filters over the grid, flowing onto further rows. Compact (42 px controls, narrower
// fields) while the window is less than 1300 wide. Selects store their choice in the state;
// Enter in a text or code field and "Consultar" ask for a load through `onLoad`.
class TaxFilterPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 1300;

    TaxFilterPanel(TaxReviewScreenState& state, QWidget* parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // Reads the state's filter values and busy flag.
    void refresh();
    // Reads the lists of the last answer (rules, sessions, code suggestions), then the values.
    void refreshLists();

    SmallTextField* searchField() const { return m_search; }
    ComboTextField* codeField(TaxTextFilter filter) const { return m_codes.value(int(filter)); }
    SmallSelect* ncmStatusSelect() const { return m_ncmStatus; }
    SmallSelect* taxProfileSelect() const { return m_taxProfile; }
    SmallSelect* reformProfileSelect() const { return m_reformProfile; }
    SmallSelect* benefitSelect() const { return m_benefit; }
    SmallSelect* reformSelect() const { return m_reform; }
    SmallSelect* registrationSelect() const { return m_registration; }
    SmallSelect* sessionSelect() const { return m_session; }
    SmallSelect* sessionItemsSelect() const { return m_sessionItems; }
    SmallSelect* accountingSelect() const { return m_accounting; }
    QPushButton* startReviewButton() const { return m_startReview; }
    QPushButton* queryButton() const { return m_query; }

signals:
    void loadRequested();
    void startReviewRequested();

private:
    SmallSelect* addSelect(int width, const QString& label, const QList<SelectEntry>& entries);
    ComboTextField* addCode(TaxTextFilter filter, int width, const QString& label, bool digitsOnly);
    void applySizes();

    TaxReviewScreenState& m_state;
    bool m_compact = false;
    SmallTextField* m_search = nullptr;
    QHash<int, ComboTextField*> m_codes;
    SmallSelect* m_ncmStatus = nullptr;
    SmallSelect* m_taxProfile = nullptr;
    SmallSelect* m_reformProfile = nullptr;
    SmallSelect* m_benefit = nullptr;
    SmallSelect* m_reform = nullptr;
    SmallSelect* m_registration = nullptr;
    SmallSelect* m_session = nullptr;
    SmallSelect* m_sessionItems = nullptr;
    SmallSelect* m_accounting = nullptr;
    QPushButton* m_startReview = nullptr;
    QPushButton* m_query = nullptr;
    QList<QWidget*> m_controls;
};

// One counter of the summary strip.
struct SummaryChipSpec {
    const char* key;
    const char* label;
    QRgb tint;
};
const QList<SummaryChipSpec>& summaryChipSpecs();

// The eight counters in a row that scrolls sideways; dark tints in a dark theme.
class SummaryStrip : public SidewaysStrip {
public:
    explicit SummaryStrip(QWidget* parent = nullptr);
    void setSummary(const OrderedMap<qint64>& summary);
    QLabel* chip(int index) const { return m_chips.value(index); }
    int chipCount() const { return int(m_chips.size()); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintChips();

    QList<QLabel*> m_chips;
};

// The actions on the selection and the status text, in a row that scrolls sideways.
class TaxBottomBar : public SidewaysStrip {
    Q_OBJECT
public:
    enum Button { SelectAll, Clear, Bulk, Checked, Pending, Reviewed, NewRule, Audit, Report };
    static constexpr int kButtonCount = 9;

    explicit TaxBottomBar(QWidget* parent = nullptr);
    void refresh(const TaxReviewScreenState& state);

    QPushButton* button(Button which) const { return m_buttons[which]; }
    QLabel* statusLabel() const { return m_status; }
    QToolButton* refreshButton() const { return m_refresh; }

signals:
    void clicked(int button);
    void refreshRequested();

private:
    QPushButton* m_buttons[kButtonCount] = {};
    QLabel* m_status = nullptr;
    QToolButton* m_refresh = nullptr;
};

}  // namespace tax_review
