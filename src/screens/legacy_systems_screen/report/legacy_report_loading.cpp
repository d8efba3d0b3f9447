/*
 * Reads the XMLs of a legacy export ZIP through its manifest.json, and formats the failure
 * warnings and row order used when loading the report. decodeLegacyXmlZip turns the manifest's
 * items into ManifestItem records and looks up each entry. It then reads the entries with readItem
 * in one or more runs, on pool threads when there are many. Finally it gathers the XML bytes by
 * document id and the per-item messages in manifest order. Only a failed package is an error; a
 * missing or unreadable manifest gives an empty result.
 */
#include "screens/legacy_systems_screen/report/legacy_report_loading.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "fiscal_report/fiscal_report_text.h"
#include "fiscal_xml/xml_bytes.h"
#include "models/json_conversions.h"
#include "platform/json/json_value.h"
#include "platform/zip/zip_archive.h"

namespace {

// One manifest item and what reading its entry gave.
struct ManifestItem {
    // entry is set only for items with a document id whose file the archive holds. After reading,
    // at most one of xml and message is set.
    QString id;
    QString fileName;
    QString baseName;
    std::optional<ZipEntry> entry;
    std::optional<QByteArray> xml;
    std::optional<QString> message;
};

void readItem(const ZipReader& reader, ManifestItem& item, const QString& sourceLabel) {
    // An entry whose stated size is over kLegacyZipEntryLimit is skipped before any inflating.
    // readEntry still gets the same limit as its own cap.
    if (item.entry->size > kLegacyZipEntryLimit) {
        item.message = QStringLiteral("XML %1 do ZIP de %2 foi ignorado por tamanho incomum (%3).")
                           .arg(item.baseName, sourceLabel, FiscalReport::bytesLabel(item.entry->size));
        return;
    }
    const Result<QByteArray> bytes = reader.readEntry(*item.entry, kLegacyZipEntryLimit);
    if (!bytes) {
        item.message = QStringLiteral("Falha ao ler XML %1 do ZIP de %2: %3")
                           .arg(item.baseName, sourceLabel, bytes.error().message);
        return;
    }
    // The bytes are stored through FiscalXml::xmlBytesAsUtf8, the UTF-8 form that the byte-based
    // analysis parses in place.
    item.xml = FiscalXml::xmlBytesAsUtf8(*bytes);
}

}  // namespace

Result<LegacyZipXmls> decodeLegacyXmlZip(Result<ZipReader> package, const QString& sourceLabel,
                                         const std::function<void(int, int, const QString&)>& progress) {
    if (!package)
        return fail(package.error());
    const ZipReader& reader = *package;
    LegacyZipXmls result;
    const std::optional<ZipEntry> manifestEntry = reader.find(QStringLiteral("manifest.json"));
    // A missing manifest, an unreadable one, or one without an "items" array each give an empty
    // success: no XMLs and no messages.
    if (!manifestEntry)
        return result;
    const Result<QByteArray> manifestBytes = reader.readEntry(*manifestEntry, kLegacyManifestLimit);
    if (!manifestBytes)
        return result;
    const std::optional<JsonValue> manifest =
        JsonValue::parse(FiscalXml::decodeXmlBytes(*manifestBytes).toUtf8());
    if (!manifest || !manifest->isObject() || !(*manifest)["items"].isArray())
        return result;

    std::vector<ManifestItem> items;
    const JsonValue list = (*manifest)["items"];
    for (int i = 0; i < list.size(); ++i) {
        const JsonValue object = list.at(i);
        if (!object.isObject())
            continue;
        ManifestItem item;
        item.id = asText(object["document_id"]);
        // Backslashes become slashes before the lookup, and the base name, the last path segment,
        // is what the messages show.
        item.fileName = asText(object["filename"]).replace(QLatin1Char('\\'), QLatin1Char('/'));
        item.baseName = item.fileName.section(QLatin1Char('/'), -1);
        // Items without a document id get no entry. They still count toward progress but are
        // neither read nor reported.
        if (!item.id.isEmpty())
            item.entry = reader.find(item.fileName);
        items.push_back(std::move(item));
    }

    // Inflating is most of the work: the items are split in runs, each read through a reader
    // of its own over the same archive (a reader is never shared between threads).
    const int n = static_cast<int>(items.size());
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    // One run per 64 items, at least one and at most the pool's thread count. For example, 300
    // items on 8 threads give 4 runs with bounds 0-75, 75-150, 150-225 and 225-300. Fewer than 128
    // items make a single run on the calling thread.
    const int runs = std::clamp(n / 64, 1, threads);
    std::vector<std::pair<int, int>> bounds;
    for (int run = 0; run < runs; ++run)
        bounds.emplace_back(n * run / runs, n * (run + 1) / runs);
    // done and the progress callback are shared by all runs, so both are used only under this
    // mutex. progress can therefore be called from pool threads.
    std::mutex reporting;
    int done = 0;
    const auto readRun = [&](const std::pair<int, int>& range) {
        std::optional<ZipReader> own;
        if (runs > 1) {
            // With several runs, each run reopens the archive. If a run's reopen fails, it marks
            // each of its items that has an entry as unreadable rather than share the original
            // reader.
            Result<ZipReader> again = reader.reopened();
            if (again)
                own.emplace(std::move(*again));
        }
        const ZipReader& runReader = runs > 1 && own ? *own : reader;
        for (int i = range.first; i < range.second; ++i) {
            ManifestItem& item = items[static_cast<size_t>(i)];
            if (item.entry && (runs == 1 || own))
                readItem(runReader, item, sourceLabel);
            else if (item.entry)
                item.message = QStringLiteral("Falha ao ler XML %1 do ZIP de %2: %3")
                                   .arg(item.baseName, sourceLabel, QStringLiteral("ZIP ilegivel."));
            if (progress) {
                const std::lock_guard lock(reporting);
                progress(++done, n, item.baseName);
            }
        }
    };
    // blockingMap returns only after every run has finished, so items, done and the mutex outlive
    // every reference the lambda holds.
    if (runs == 1)
        readRun(bounds.front());
    else
        QtConcurrent::blockingMap(bounds, readRun);

    result.xmlById.reserve(n);
    // Collected after all runs, so messages keep manifest order whichever thread read which item.
    // For a repeated document id, insert keeps the later item's XML.
    for (ManifestItem& item : items) {
        if (item.message)
            result.messages << *item.message;
        if (item.xml)
            result.xmlById.insert(item.id, std::move(*item.xml));
    }
    return result;
}

// A row of model NF-e with a blank status and protocol 123 gives "NF-e <seriesNumber> (status nao
// informado, protocolo 123): <message>".
QString legacyIndividualFailureExample(const LegacyNoteRow& row, const QString& message) {
    const QString status = row.status.trimmed();
    const QString protocol = row.protocol.trimmed();
    return QStringLiteral("%1 %2 (%3, %4): %5")
        .arg(row.model, row.seriesNumber(),
             status.isEmpty() ? QStringLiteral("status nao informado") : status,
             protocol.isEmpty() ? QStringLiteral("sem protocolo")
                                : QStringLiteral("protocolo %1").arg(protocol),
             message);
}

// Examples are joined with " | ". With no examples, the sentence ends after the count and the
// source label.
QString legacyIndividualFailureWarning(int failures, const QString& sourceLabel,
                                       const QStringList& examples) {
    if (examples.isEmpty())
        return QStringLiteral("%1 XML(s) de %2 nao foram carregados individualmente.")
            .arg(QString::number(failures), sourceLabel);
    return QStringLiteral("%1 XML(s) de %2 nao foram carregados individualmente. Exemplos: %3")
        .arg(QString::number(failures), sourceLabel, examples.join(QStringLiteral(" | ")));
}

// The sort is stable, so rows equal on date, model, series and number keep their incoming order.
// Dates and series compare as case-sensitive text, not as dates or numbers; only the number
// compares numerically.
void sortLegacyReportRows(QList<LegacyNoteRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const LegacyNoteRow& a, const LegacyNoteRow& b) {
        if (const int c = QString::compare(a.issueDate, b.issueDate); c != 0)
            return c < 0;
        if (const int c = QString::compare(a.model, b.model); c != 0)
            return c < 0;
        if (const int c = QString::compare(a.series, b.series); c != 0)
            return c < 0;
        return a.number < b.number;
    });
}
