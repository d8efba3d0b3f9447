/*
 * Helpers for loading legacy fiscal report data: they turn a source type into its label, pull XMLs
 * out of a ZIP through its manifest, word the warnings about documents whose XML failed to load,
 * and put report rows in order. decodeLegacyXmlZip opens the archive and parses the "items" array
 * of manifest.json. For each object item it looks up the entry named by "filename" and stores that
 * entry's text under the item's "document_id". Entries it skips for size or read errors leave a
 * message in the result.
 */
#include "screens/legacy_systems_screen/legacy_report_loading.h"

#include <algorithm>
#include <optional>

#include "fiscal_xml/xml_bytes.h"
#include "models/json_conversions.h"
#include "platform/json/json_value.h"
#include "platform/zip/zip_archive.h"
#include "screens/fiscal_report_screen/fiscal_report_text.h"

// Only "tolvar_nfce" gives NFC-e; any other value, empty included, gives NF-e.
QString legacySourceLabel(const QString& sourceType) {
    return sourceType == QLatin1String("tolvar_nfce") ? QStringLiteral("NFC-e") : QStringLiteral("NF-e");
}

Result<LegacyZipXmls> decodeLegacyXmlZip(const QByteArray& zipBytes, const QString& sourceLabel,
                                         const std::function<void(int, int, const QString&)>& progress) {
    Result<ZipReader> opened = ZipReader::open(zipBytes, kLegacyZipEntryLimit);
    if (!opened)
        return fail(opened.error());
    const ZipReader& reader = *opened;
    LegacyZipXmls result;
    const std::optional<ZipEntry> manifestEntry = reader.find(QStringLiteral("manifest.json"));
    // Only a failure to open the archive is an error; a missing or unreadable manifest, or one
    // without an "items" array, gives an empty result with no messages.
    if (!manifestEntry)
        return result;
    const Result<QByteArray> manifestBytes = reader.readEntry(*manifestEntry);
    if (!manifestBytes)
        return result;
    const std::optional<JsonValue> manifest =
        JsonValue::parse(FiscalXml::decodeXmlBytes(*manifestBytes).toUtf8());
    if (!manifest || !manifest->isObject() || !(*manifest)["items"].isArray())
        return result;

    QList<JsonValue> items;
    const JsonValue list = (*manifest)["items"];
    // Items that are not objects are dropped before counting, so n, the progress total, counts
    // only object items.
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).isObject())
            items.append(list.at(i));
    }
    const int n = static_cast<int>(items.size());
    result.xmlById.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString id = asText(items[i]["document_id"]);
        // Backslashes become slashes so both path styles match entries; e.g. "notas\x.xml" is
        // looked up as "notas/x.xml" and reported as "x.xml".
        const QString fileName = asText(items[i]["filename"]).replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString baseName = fileName.section(QLatin1Char('/'), -1);
        // Progress is reported for each item before the checks below, so the count reaches n even
        // when items are skipped.
        if (progress)
            progress(i + 1, n, baseName);
        if (id.isEmpty())
            continue;
        const std::optional<ZipEntry> entry = reader.find(fileName);
        if (!entry)
            continue;
        // An entry over the limit gets a message and is not read.
        if (entry->size > kLegacyZipEntryLimit) {
            result.messages << QStringLiteral("XML %1 do ZIP de %2 foi ignorado por tamanho incomum (%3).")
                                   .arg(baseName, sourceLabel, FiscalReport::bytesLabel(entry->size));
            continue;
        }
        const Result<QByteArray> bytes = reader.readEntry(*entry);
        if (!bytes) {
            result.messages << QStringLiteral("Falha ao ler XML %1 do ZIP de %2: %3")
                                   .arg(baseName, sourceLabel, bytes.error().message);
            continue;
        }
        result.xmlById.insert(id, FiscalXml::xmlBytesAsUtf8(*bytes));
    }
    return result;
}

// A status or protocol that is blank after trimming is replaced by a fixed text, so the example
// always shows both parts.
QString legacyIndividualFailureExample(const LegacyNoteRow& row, const QString& message) {
    const QString status = row.status.trimmed();
    const QString protocol = row.protocol.trimmed();
    return row.model + QLatin1Char(' ') + row.seriesNumber() + QStringLiteral(" (") +
           (status.isEmpty() ? QStringLiteral("status nao informado") : status) + QStringLiteral(", ") +
           (protocol.isEmpty() ? QStringLiteral("sem protocolo") : QStringLiteral("protocolo ") + protocol) +
           QStringLiteral("): ") + message;
}

QString legacyIndividualFailureWarning(int failures, const QString& sourceLabel,
                                       const QStringList& examples) {
    QString warning = QStringLiteral("%1 XML(s) de %2 nao foram carregados individualmente.")
                          .arg(failures)
                          .arg(sourceLabel);
    if (!examples.isEmpty())
        warning += QStringLiteral(" Exemplos: ") + examples.join(QStringLiteral(" | "));
    return warning;
}

// The order is issue date, then model, then series, all compared as text, then number. Series "10"
// therefore sorts before "9". The sort is stable, so rows equal on all four keep their input
// order.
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
