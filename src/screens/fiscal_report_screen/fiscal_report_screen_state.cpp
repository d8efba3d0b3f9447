#include "screens/fiscal_report_screen/fiscal_report_screen_state.h"

#include <QFileInfo>
#include <QPointer>

#include <QCoroTask>
#include <algorithm>

#include "local_database/local_database.h"
#include "platform/json/json_node.h"
#include "platform/json/json_value.h"
#include "screens/fiscal_report_screen/fiscal_report_text.h"
#include "widgets/pdf_viewer/pdf_viewer_files.h"

namespace {

const QString kCurrentMonth = QStringLiteral("current_month");
const QString kAll = QStringLiteral("all");
constexpr int kFirstYear = 2020;

const QStringList kPeriods{QStringLiteral("current_month"),
                           QStringLiteral("previous_month"),
                           QStringLiteral("today"),
                           QStringLiteral("last_30"),
                           QStringLiteral("custom"),
                           QStringLiteral("month"),
                           QStringLiteral("all")};

QDate firstOfMonth(const QDate& day) {
    return QDate(day.year(), day.month(), 1);
}

QDate lastOfMonth(const QDate& day) {
    return firstOfMonth(day).addMonths(1).addDays(-1);
}

QString trimmedText(const JsonValue& value) {
    return value.isMissing() ? QString() : value.text().trimmed();
}

}  // namespace

const QString FiscalReportScreenState::kRestingStatus =
    QStringLiteral("Pronto para gerar o relatorio fiscal.");

FiscalReportServices FiscalReportServices::withDatabase(LocalDatabase& database,
                                                        std::function<QDateTime()> now,
                                                        QString dataDirectory) {
    FiscalReportServices services;
    services.database = &database;
    services.now = now ? std::move(now) : [] { return QDateTime::currentDateTime(); };
    if (dataDirectory.isEmpty())
        services.dataDirectory = [] { return LocalDatabase::dataDirectoryPath(); };
    else
        services.dataDirectory = [dataDirectory] { return dataDirectory; };
    return services;
}

FiscalReportScreenState::FiscalReportScreenState(PradelsoApiClient& client, PradelsoCompany company,
                                                 FiscalReportScreenUi& ui, FiscalReportServices services,
                                                 QObject* parent)
    : QObject(parent),
      m_client(client),
      m_company(std::move(company)),
      m_ui(ui),
      m_services(std::move(services)),
      m_status(kRestingStatus) {
    resetPeriodToCurrentMonth();
}

FiscalReportScreenState::~FiscalReportScreenState() {
    m_generation.close();
}

QDate FiscalReportScreenState::today() const {
    return (m_services.now ? m_services.now() : QDateTime::currentDateTime()).date();
}

void FiscalReportScreenState::close() {
    m_generation.close();
}

void FiscalReportScreenState::setCompany(PradelsoCompany company) {
    const bool same = company.id == m_company.id;
    m_company = std::move(company);
    if (same)
        return;
    m_generation.advance();
    m_report.reset();
    ++m_reportVersion;
    m_lastPdf.reset();
    resetPeriodToCurrentMonth();
    m_status = kRestingStatus;
    m_progress = 0;
    emit changed();
    QCoro::connect(loadSavedFilters(), this, [] {});
}

bool FiscalReportScreenState::canGenerate() const {
    // The run is not part of this screen yet.
    return false;
}

void FiscalReportScreenState::setReport(std::optional<FiscalReport::FiscalReportData> report) {
    m_report = std::move(report);
    ++m_reportVersion;
    emit changed();
}

void FiscalReportScreenState::setLastPdf(std::optional<GeneratedFiscalPdf> pdf) {
    m_lastPdf = std::move(pdf);
    emit changed();
}

// --- Filter ------------------------------------------------------------------------------------

void FiscalReportScreenState::resetPeriodToCurrentMonth() {
    const QDate day = today();
    m_period = kCurrentMonth;
    m_dateFrom = firstOfMonth(day);
    m_dateTo = lastOfMonth(day);
}

void FiscalReportScreenState::filterChanged() {
    m_lastPdf.reset();
    emit changed();
}

void FiscalReportScreenState::changePeriod(const QString& code) {
    const QDate day = today();
    if (code == kCurrentMonth) {
        m_dateFrom = firstOfMonth(day);
        m_dateTo = lastOfMonth(day);
    } else if (code == QLatin1String("previous_month")) {
        const QDate previous = firstOfMonth(day).addMonths(-1);
        m_dateFrom = previous;
        m_dateTo = lastOfMonth(previous);
    } else if (code == QLatin1String("today")) {
        m_dateFrom = day;
        m_dateTo = day;
    } else if (code == QLatin1String("last_30")) {
        m_dateFrom = day.addDays(-29);
        m_dateTo = day;
    }
    m_period = code;
    filterChanged();
    saveSavedFiltersLater();
}

void FiscalReportScreenState::setModel(const QString& code) {
    m_model = code;
    filterChanged();
    saveSavedFiltersLater();
}

void FiscalReportScreenState::setEnvironment(const QString& code) {
    m_environment = code;
    filterChanged();
    saveSavedFiltersLater();
}

void FiscalReportScreenState::setDirection(const QString& code) {
    m_direction = code;
    filterChanged();
    saveSavedFiltersLater();
}

QList<int> FiscalReportScreenState::monthDialogYears(const QDate& today) {
    QList<int> years;
    for (int year = today.year() + 1; year >= kFirstYear; --year)
        years.append(year);
    return years;
}

QDate FiscalReportScreenState::firstPickableDate() {
    return QDate(kFirstYear, 1, 1);
}

QDate FiscalReportScreenState::lastPickableDate(const QDate& today) {
    return QDate(today.year() + 2, 12, 31);
}

QCoro::Task<void> FiscalReportScreenState::pickMonth() {
    const AsyncScope scope(this, m_generation, AsyncScope::Follow::Open);
    const NotesMonth initial{m_dateFrom.year(), m_dateFrom.month()};
    const std::optional<NotesMonth> chosen = co_await m_ui.pickMonth(initial, monthDialogYears(today()));
    if (!scope || !chosen)
        co_return;
    const QDate first(chosen->year, chosen->month, 1);
    if (!first.isValid())
        co_return;
    m_period = QStringLiteral("month");
    m_dateFrom = first;
    m_dateTo = lastOfMonth(first);
    filterChanged();
    co_await saveSavedFilters();
}

QCoro::Task<void> FiscalReportScreenState::pickDate(bool isFrom) {
    const AsyncScope scope(this, m_generation, AsyncScope::Follow::Open);
    const QDate first = firstPickableDate();
    const QDate last = lastPickableDate(today());
    // A saved date outside the calendar's range opens at the nearest one.
    const QDate initial = std::clamp(isFrom ? m_dateFrom : m_dateTo, first, last);
    const std::optional<QDate> chosen = co_await m_ui.pickDate(initial, first, last);
    if (!scope || !chosen || !chosen->isValid())
        co_return;
    m_period = QStringLiteral("custom");
    if (isFrom) {
        m_dateFrom = *chosen;
        if (m_dateTo < m_dateFrom)
            m_dateTo = m_dateFrom;
    } else {
        m_dateTo = *chosen;
        if (m_dateFrom > m_dateTo)
            m_dateFrom = m_dateTo;
    }
    filterChanged();
    co_await saveSavedFilters();
}

QString FiscalReportScreenState::savedFilterJson() const {
    JsonNode filter = JsonNode::object();
    filter.insert(QStringLiteral("period"), m_period);
    filter.insert(QStringLiteral("date_from"), FiscalReport::apiDate(m_dateFrom));
    filter.insert(QStringLiteral("date_to"), FiscalReport::apiDate(m_dateTo));
    filter.insert(QStringLiteral("model"), m_model);
    filter.insert(QStringLiteral("environment"), m_environment);
    filter.insert(QStringLiteral("direction"), m_direction);
    filter.insert(QStringLiteral("search"), m_searchText.trimmed());
    return QString::fromUtf8(filter.toJson());
}

QCoro::Task<Result<void>> FiscalReportScreenState::saveSavedFilters() {
    if (!m_services.database)
        co_return tl::unexpected(AppError::storage(QStringLiteral("Banco de dados local indisponivel.")));
    LocalDatabase* database = m_services.database;
    Result<void> written = co_await database->setSetting(QString::fromLatin1(kFilterKey), savedFilterJson());
    co_return written;
}

void FiscalReportScreenState::saveSavedFiltersLater() {
    QCoro::connect(saveSavedFilters(), this, [](const Result<void>&) {});
}

QCoro::Task<void> FiscalReportScreenState::loadSavedFilters() {
    const AsyncScope scope(this, m_generation);
    if (!m_services.database)
        co_return;
    LocalDatabase* database = m_services.database;
    const Result<std::optional<QString>> stored =
        co_await database->settingValue(QString::fromLatin1(kFilterKey));
    if (!scope || !stored || !stored->has_value())
        co_return;
    const std::optional<JsonValue> parsed = JsonValue::parse((*stored)->toUtf8());
    if (!parsed || !parsed->isObject())
        co_return;
    const JsonValue& filter = *parsed;
    auto textOr = [&filter](const char* key, const QString& current) {
        const JsonValue value = filter[key];
        return value.isMissing() ? current : value.text().trimmed();
    };
    auto dateOr = [&filter](const char* key, const QDate& current) {
        const JsonValue value = filter[key];
        if (value.isMissing())
            return current;
        const QDate date = QDate::fromString(value.text().trimmed(), Qt::ISODate);
        return date.isValid() ? date : current;
    };
    const QString period = textOr("period", m_period);
    const QString model = textOr("model", m_model);
    const QString environment = textOr("environment", m_environment);
    const QString direction = textOr("direction", m_direction);
    const QDate from = dateOr("date_from", m_dateFrom);
    const QDate to = dateOr("date_to", m_dateTo);

    if (kPeriods.contains(period))
        m_period = period;
    if (model.isEmpty() || model == QLatin1String("55") || model == QLatin1String("65"))
        m_model = model;
    if (environment.isEmpty() || environment == QLatin1String("production") ||
        environment == QLatin1String("homologation"))
        m_environment = environment;
    if (direction == QLatin1String("both") || direction == QLatin1String("outgoing") ||
        direction == QLatin1String("entries"))
        m_direction = direction;
    m_dateFrom = from;
    m_dateTo = to < from ? from : to;
    m_searchText = trimmedText(filter["search"]);
    emit changed();
}

QString FiscalReportScreenState::periodLabel(const QString& code) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("current_month"), QStringLiteral("Mes atual")},
        {QStringLiteral("previous_month"), QStringLiteral("Mes anterior")},
        {QStringLiteral("today"), QStringLiteral("Hoje")},
        {QStringLiteral("last_30"), QStringLiteral("Ultimos 30 dias")},
        {QStringLiteral("custom"), QStringLiteral("Personalizado")},
        {QStringLiteral("month"), QStringLiteral("Mes selecionado")},
        {QStringLiteral("all"), QStringLiteral("Todo periodo")},
    };
    return labels.value(code, code);
}

QString FiscalReportScreenState::modelLabel(const QString& code) {
    if (code.isEmpty())
        return QStringLiteral("Todos");
    return code == QLatin1String("65") ? QStringLiteral("NFC-e") : QStringLiteral("NF-e");
}

QString FiscalReportScreenState::environmentFilterLabel(const QString& code) {
    return code.isEmpty() ? QStringLiteral("Todos") : FiscalReport::environmentLabel(code);
}

QString FiscalReportScreenState::directionLabel(const QString& code) {
    if (code == QLatin1String("outgoing"))
        return QStringLiteral("Saidas/debito");
    if (code == QLatin1String("entries"))
        return QStringLiteral("Entradas/credito");
    return QStringLiteral("Debito e credito");
}

QString FiscalReportScreenState::filtersLabel() const {
    QStringList parts;
    if (m_period == kAll)
        parts.append(QStringLiteral("Periodo: todo periodo"));
    else
        parts.append(QStringLiteral("Periodo: ") + FiscalReport::displayDate(m_dateFrom) +
                     QStringLiteral(" a ") + FiscalReport::displayDate(m_dateTo));
    parts.append(QStringLiteral("Modelo: ") + modelLabel(m_model));
    parts.append(QStringLiteral("Ambiente: ") + environmentFilterLabel(m_environment));
    parts.append(QStringLiteral("Movimento: ") + directionLabel(m_direction));
    const QString search = m_searchText.trimmed();
    if (!search.isEmpty())
        parts.append(QStringLiteral("Busca: ") + search);
    return parts.join(QStringLiteral(" | "));
}

// --- Actions -----------------------------------------------------------------------------------

QCoro::Task<void> FiscalReportScreenState::generatePdfReport() {
    co_return;
}

QString FiscalReportScreenState::reportTitle() const {
    return QStringLiteral("Relatorio fiscal - ") + m_company.name;
}

QCoro::Task<Result<void>> FiscalReportScreenState::openPdfViewer(QByteArray bytes, QString filename,
                                                                 QString title) {
    const AsyncScope scope(this, m_generation, AsyncScope::Follow::Open);
    const QString folder =
        m_services.dataDirectory ? m_services.dataDirectory() : LocalDatabase::dataDirectoryPath();
    const Result<PdfViewer::ViewerFiles> files =
        PdfViewer::writeViewerFiles(folder, bytes, filename, QStringLiteral("arquivo.pdf"),
                                    QStringLiteral("visualizador_relatorio.html"), title);
    if (!files)
        co_return tl::unexpected(files.error());
    if (!scope)
        co_return Result<void>{};
    co_await m_ui.showPdfViewer(title, files->pageUrl, files->pdfPath);
    co_return Result<void>{};
}

QCoro::Task<void> FiscalReportScreenState::openLastGeneratedPdf() {
    if (!m_lastPdf)
        co_return;
    const AsyncScope scope(this, m_generation, AsyncScope::Follow::Open);
    const GeneratedFiscalPdf pdf = *m_lastPdf;
    const Result<void> shown =
        co_await openPdfViewer(pdf.bytes, QFileInfo(pdf.path).fileName(), reportTitle());
    if (!shown && scope)
        co_await m_ui.showError(shown.error());
}

QCoro::Task<void> FiscalReportScreenState::showReportHistory() {
    const AsyncScope scope(this, m_generation);
    const qint64 companyId = m_company.id;
    const QString title = reportTitle();
    std::optional<AppError> failure;
    if (!m_services.database)
        co_return;
    LocalDatabase* database = m_services.database;
    auto connection = co_await database->database();
    if (!scope)
        co_return;
    if (!connection) {
        co_await m_ui.showError(connection.error());
        co_return;
    }
    std::shared_ptr<SqliteConnection> handle = *connection;
    Result<QList<FiscalReport::SavedFiscalReport>> reports =
        co_await FiscalReport::listReportHistory(handle, companyId);
    if (!scope)
        co_return;
    if (!reports) {
        co_await m_ui.showError(reports.error());
        co_return;
    }
    if (reports->isEmpty()) {
        co_await m_ui.showInfo(QStringLiteral("Ainda nao existe relatorio fiscal salvo para esta empresa."),
                               QStringLiteral("Historico de relatorios"));
        co_return;
    }
    const QList<FiscalReport::SavedFiscalReport> listed = *reports;
    const std::optional<int> chosen = co_await m_ui.chooseReport(listed);
    if (!scope || !chosen || *chosen < 0 || *chosen >= listed.size())
        co_return;
    const FiscalReport::SavedFiscalReport report = listed.at(*chosen);
    Result<QByteArray> pdf = co_await FiscalReport::readReportPdf(handle, report.id);
    if (!scope)
        co_return;
    if (!pdf) {
        co_await m_ui.showError(pdf.error());
        co_return;
    }
    const Result<void> shown = co_await openPdfViewer(*pdf, report.filename, title);
    if (!shown && scope)
        co_await m_ui.showError(shown.error());
}

QCoro::Task<Result<qint64>> FiscalReportScreenState::saveReportHistory(FiscalReport::FiscalReportData data,
                                                                       QString filePath, QByteArray bytes) {
    if (!m_services.database)
        co_return tl::unexpected(AppError::storage(QStringLiteral("Banco de dados local indisponivel.")));
    FiscalReport::ReportHistoryEntry entry{m_company, m_period, m_dateFrom, m_dateTo,
                                           QFileInfo(filePath).fileName()};
    LocalDatabase* database = m_services.database;
    auto connection = co_await database->database();
    if (!connection)
        co_return tl::unexpected(connection.error());
    std::shared_ptr<SqliteConnection> handle = *connection;
    Result<qint64> saved =
        co_await FiscalReport::saveReportHistory(handle, std::move(data), std::move(entry), std::move(bytes));
    co_return saved;
}
