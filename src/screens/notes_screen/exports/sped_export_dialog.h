#pragma once

#include <QDialog>
#include <QHash>
#include <memory>
#include <optional>

#include "models/period_rules.h"
#include "screens/notes_screen/exports/sped_export_form.h"

class BusyIcon;
class DialogField;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// "Gerar SPED Fiscal": period, file options, the accountant's register and, for the legacy
// sources, the legacy login. Its data and rules live in SpedExportDialogState; this widget
// only shows them and passes the user's input on. Closes with a request or none.
class SpedExportDialog : public QDialog {
    Q_OBJECT
public:
    SpedExportDialog(PradelsoCompany company, SpedConfig config, QDate dateFrom, QDate dateTo,
                     std::shared_ptr<ViaCepService> zipCodeService, QWidget* parent = nullptr);
    ~SpedExportDialog() override;

    // The postal-code service of this dialog: the "viacep_url" setting, 8 s per lookup.
    static std::shared_ptr<ViaCepService> defaultZipCodeService();

    SpedExportDialogState& state() const { return *m_state; }
    // The request once "Gerar" closed the dialog; handed out once.
    std::optional<SpedExportRequest> takeRequest();

    QLineEdit* edit(const QString& key) const;
    QLabel* errorLabel(const QString& key) const { return m_errorLabels.value(key); }
    QComboBox* dropdown(int index) const;
    QPushButton* dateButton(bool start) const { return start ? m_startButton : m_endButton; }
    QPushButton* searchButton() const { return m_searchButton; }
    QPushButton* generateButton() const { return m_generateButton; }
    QCheckBox* legacyNfeBox() const { return m_legacyNfe; }
    QCheckBox* legacyNfceBox() const { return m_legacyNfce; }
    QWidget* legacySection() const { return m_legacySection; }
    QLabel* formErrorLabel() const { return m_formError; }
    QLabel* legacySourcesError() const { return m_legacySourcesError; }

    void done(int result) override;

private:
    QWidget* makeField(const SpedExportForm::Field& field, QWidget* parent);
    void refresh();
    void pickDate(PeriodEnd end);

    SpedExportDialogState* m_state = nullptr;
    QHash<QString, DialogField*> m_fields;
    QHash<QString, QLabel*> m_errorLabels;
    QList<QComboBox*> m_dropdowns;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_endButton = nullptr;
    QPushButton* m_searchButton = nullptr;
    BusyIcon* m_searchBusy = nullptr;
    QPushButton* m_generateButton = nullptr;
    QCheckBox* m_legacyNfe = nullptr;
    QCheckBox* m_legacyNfce = nullptr;
    QWidget* m_legacySection = nullptr;
    QLabel* m_legacySourcesError = nullptr;
    QLabel* m_formError = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::optional<SpedExportRequest> m_request;
};
