#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <QCoroTask>

#include "screens/legacy_systems_screen/sped/legacy_sped_dialog_state.h"

class BusyIcon;
class DialogField;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

// "Gerar SPED Fiscal": shows a LegacySpedDialogState and hands every edit to it. Closes when
// the state asks; the state keeps the answer.
class LegacySpedDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 900;

    explicit LegacySpedDialog(LegacySpedDialogState* state, QWidget* parent = nullptr);

    DialogField* field(const QString& key) const { return m_fields.value(key); }
    QLabel* fieldError(const QString& key) const { return m_fieldErrors.value(key); }
    QToolButton* dateButton(bool isStart) const { return isStart ? m_start : m_end; }
    QComboBox* profileBox() const { return m_profile; }
    QComboBox* purposeBox() const { return m_purpose; }
    QComboBox* activityBox() const { return m_activity; }
    QToolButton* nfeChip() const { return m_nfe; }
    QToolButton* nfceChip() const { return m_nfce; }
    QToolButton* searchButton() const { return m_search; }
    QLabel* periodError() const { return m_periodError; }
    QLabel* formError() const { return m_formError; }
    QPushButton* submitButton() const { return m_submit; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The date picker while it is open.
    QDialog* datePicker() const { return m_picker; }

    void reject() override;

private:
    void refresh();
    QCoro::Task<void> pickDate(PeriodEnd end);
    void run(QCoro::Task<void> flow);

    QPointer<LegacySpedDialogState> m_state;
    QHash<QString, DialogField*> m_fields;
    QHash<QString, QLabel*> m_fieldErrors;
    QToolButton* m_start = nullptr;
    QToolButton* m_end = nullptr;
    QComboBox* m_profile = nullptr;
    QComboBox* m_purpose = nullptr;
    QComboBox* m_activity = nullptr;
    QToolButton* m_nfe = nullptr;
    QToolButton* m_nfce = nullptr;
    QToolButton* m_search = nullptr;
    BusyIcon* m_searchBusy = nullptr;
    QLabel* m_periodError = nullptr;
    QLabel* m_formError = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
    QPointer<QDialog> m_picker;
};
