#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/app_error.h"
#include "platform/zip/zip_archive.h"
#include "screens/legacy_systems_screen/legacy_documents.h"

// Loading what the legacy fiscal report reads: the rows of both sources and their XMLs, from
// the server's ZIP or one document at a time. Widget-free.

// What a report run loaded.
struct LegacyReportBundle {
    QList<LegacyNoteRow> rows;           // both sources, ids not empty, sorted
    QHash<QString, QByteArray> xmlById;  // UTF-8 bytes (FiscalXml::xmlBytesAsUtf8)
    QStringList warnings;                // one per source whose per-document reading failed
};

// Entries above this many inflated bytes are not read; their documents are fetched alone.
inline constexpr qint64 kLegacyZipEntryLimit = qint64(3) * 1024 * 1024;
// The manifest has a limit of its own: listing 50,000 documents with long names takes some
// 30 MB.
inline constexpr qint64 kLegacyManifestLimit = qint64(64) * 1024 * 1024;

// The XMLs of the server's ZIP (opened from its file, or failed to open) by the
// "document_id" of its "manifest.json", and the messages about the entries it skipped ("XML
// ... foi ignorado por tamanho incomum (...)." / "Falha ao ler XML ... do ZIP de ...: ...").
// Without a usable manifest the map is empty and nothing fails; only a package that is no ZIP
// at all fails. The manifest is read under kLegacyManifestLimit, the entries under
// kLegacyZipEntryLimit, counting the bytes that come out, not the size they declare. Large
// archives are inflated on the global thread pool, each thread through a reopened reader.
// `progress(i, n, baseName)` counts the items of the manifest read so far (from 1), one call
// at a time but from any of those threads. Blocking: run it on a worker.
struct LegacyZipXmls {
    QHash<QString, QByteArray> xmlById;
    QStringList messages;
};
Result<LegacyZipXmls> decodeLegacyXmlZip(Result<ZipReader> package, const QString& sourceLabel,
                                         const std::function<void(int, int, const QString&)>& progress = {});

// "<model> <series/number> (<status or "status nao informado">, <"protocolo " protocol or
// "sem protocolo">): <message>".
QString legacyIndividualFailureExample(const LegacyNoteRow& row, const QString& message);

// "<n> XML(s) de <label> nao foram carregados individualmente." and, with examples,
// " Exemplos: " and the examples joined by " | ".
QString legacyIndividualFailureWarning(int failures, const QString& sourceLabel, const QStringList& examples);

// Ascending by issue date text, model text, series text (code unit by code unit, as the server
// sent them), then number.
void sortLegacyReportRows(QList<LegacyNoteRow>& rows);
