/*
 * Implements the placeholder module pages. Each page shows a heading, a line naming the company,
 * and a centred status label. ModulePlaceholder keeps the company and a query period. setCompany
 * always updates the company line, but it resets the period and status only when the company id
 * changes. FiscalReportPlaceholder and LegacySystemsPlaceholder differ only in their texts. The
 * legacy page also counts each time it turns active.
 */
#include "screens/client_workspace_screen/module_placeholders.h"

#include <QLabel>
#include <QVBoxLayout>

#include "screens/client_workspace_screen/company_texts.h"

ModulePlaceholder::ModulePlaceholder(PradelsoApiClient& client, std::optional<PradelsoCompany> company,
                                     QString title, QString restingText, QWidget* parent)
    : ModulePage(parent),
      m_client(client),
      m_company(std::move(company)),
      m_restingText(std::move(restingText)) {
    auto* heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    heading->setFont(bold);
    m_companyLine = new QLabel(this);
    m_companyLine->setTextFormat(Qt::PlainText);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(heading);
    layout->addWidget(m_companyLine);
    layout->addWidget(m_status, 1);
    // The call is qualified, and a constructor reaches only the base version in any case, so a
    // subclass override of reset() does not run here.
    ModulePlaceholder::reset();
    showCompany();
}

// This reads the label as it is now, not the stored resting text. The two are the same only until
// something else changes the label.
QString ModulePlaceholder::restingText() const {
    return m_status->text();
}

void ModulePlaceholder::setCompany(std::optional<PradelsoCompany> company) {
    const std::optional<qint64> oldId = m_company ? std::optional<qint64>(m_company->id) : std::nullopt;
    const std::optional<qint64> newId = company ? std::optional<qint64>(company->id) : std::nullopt;
    // The company line is refreshed even when the id stays the same, so a renamed company with the
    // same id shows its new name without a reset.
    m_company = std::move(company);
    showCompany();
    // Two empty selections compare equal, so going from none to none does not reset the page.
    if (oldId == newId)
        return;
    ++m_resets;
    reset();
}

void ModulePlaceholder::reset() {
    const QDate today = QDate::currentDate();
    // The period is the whole current month. For a month of 31 days it runs from the 1st to the
    // 31st, because addMonths(1).addDays(-1) lands on the last day.
    m_periodStart = QDate(today.year(), today.month(), 1);
    m_periodEnd = m_periodStart.addMonths(1).addDays(-1);
    m_status->setText(m_restingText);
}

void ModulePlaceholder::showCompany() {
    m_companyLine->setText(m_company ? CompanyTexts::comboLabel(*m_company) : QString());
}

FiscalReportPlaceholder::FiscalReportPlaceholder(PradelsoApiClient& client, PradelsoCompany company,
                                                 QWidget* parent)
    : ModulePlaceholder(client, std::move(company), QStringLiteral("Relatorio"),
                        QStringLiteral("Pronto para gerar o relatorio fiscal."), parent) {}

LegacySystemsPlaceholder::LegacySystemsPlaceholder(PradelsoApiClient& client,
                                                   std::optional<PradelsoCompany> company, bool active,
                                                   QWidget* parent)
    : ModulePlaceholder(client, std::move(company), QStringLiteral("Modulo antigo"), QString(), parent) {
    setActive(active);
}

void LegacySystemsPlaceholder::setActive(bool active) {
    // Only a change from inactive to active counts. Repeated setActive(true) calls add nothing,
    // and the constructor's own call counts once when the page is built active.
    if (active && !isActive())
        ++m_activations;
    ModulePlaceholder::setActive(active);
}
