#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "models/account_records.h"
#include "screens/client_workspace_screen/module_page.h"

class PradelsoApiClient;
class QLabel;

// Stand-ins for the module screens until they arrive. Each keeps the arguments the real
// screen is built with and its reactions to the workspace: setCompany() with another id
// resets it to its resting look, the same id keeps everything. The real screens replace
// these classes through the factories of workspace_modules.cpp.
class ModulePlaceholder : public ModulePage {
    Q_OBJECT

public:
    PradelsoApiClient& client() const { return m_client; }
    const std::optional<PradelsoCompany>& company() const override { return m_company; }
    // How often the page went back to its resting look because the company changed.
    int resetCount() const { return m_resets; }
    // First and last day of the period the page would query.
    QDate periodStart() const { return m_periodStart; }
    QDate periodEnd() const { return m_periodEnd; }
    QString restingText() const;

    // Takes the workspace's selection; a company of another id (none counting as a value of
    // its own) resets the page.
    void setCompany(std::optional<PradelsoCompany> company) override;
    bool isActive() const override { return m_active; }
    void setActive(bool active) override { m_active = active; }

protected:
    ModulePlaceholder(PradelsoApiClient& client, std::optional<PradelsoCompany> company, QString title,
                      QString restingText, QWidget* parent);
    virtual void reset();

private:
    void showCompany();

    PradelsoApiClient& m_client;
    std::optional<PradelsoCompany> m_company;
    QDate m_periodStart;
    QDate m_periodEnd;
    int m_resets = 0;
    bool m_active = false;
    QLabel* m_companyLine = nullptr;
    QLabel* m_status = nullptr;
    QString m_restingText;
};

class FiscalReportPlaceholder : public ModulePlaceholder {
    Q_OBJECT
public:
    FiscalReportPlaceholder(PradelsoApiClient& client, PradelsoCompany company, QWidget* parent = nullptr);
};

// Legacy-system documents; also built without a company for a user without companies. Its
// work starts only while active, and again when it turns active.
class LegacySystemsPlaceholder : public ModulePlaceholder {
    Q_OBJECT
public:
    LegacySystemsPlaceholder(PradelsoApiClient& client, std::optional<PradelsoCompany> company, bool active,
                             QWidget* parent = nullptr);
    void setActive(bool active) override;
    // How often the page turned active (its creation while active included).
    int activations() const { return m_activations; }

private:
    int m_activations = 0;
};
