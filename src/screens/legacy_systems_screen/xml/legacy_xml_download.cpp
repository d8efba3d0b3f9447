/*
 * Converts download options to and from stored text codes, builds the names and folders under
 * which legacy XMLs are saved, and unpacks a downloaded ZIP package. Extraction first plans a safe
 * relative target for each entry and sums the entries' declared sizes, each rounded up to whole 4
 * KiB blocks. It refuses the package when that sum exceeds kLegacyUnpackBound or the free space on
 * the destination disk. Only then does it create a fresh folder and write the entries one by one,
 * reporting progress.
 */
#include "screens/legacy_systems_screen/xml/legacy_xml_download.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStringList>
#include <algorithm>

#include "fiscal_report/fiscal_report_text.h"
#include "platform/free_paths.h"
#include "platform/whole_file.h"
#include "platform/windows_file_names.h"
#include "platform/zip/zip_archive.h"
#include "platform/zip/zip_paths.h"

QString LegacyDownloadOptions::formatCode() const {
    return format == XmlBatchFormat::loose ? QStringLiteral("loose") : QStringLiteral("zip");
}

QString LegacyDownloadOptions::structureCode() const {
    return structured ? QStringLiteral("structured") : QStringLiteral("flat");
}

QString LegacyDownloadOptions::destinationCode() const {
    return destination == XmlBatchDestination::chooseFolder ? QStringLiteral("choose")
                                                            : QStringLiteral("automatic");
}

// Unknown codes keep the defaults of LegacyDownloadOptions, except structure, where anything but
// "flat" means structured: fromCodes("zip", "", "", f) gives the default format and destination
// with structured set.
LegacyDownloadOptions LegacyDownloadOptions::fromCodes(const QString& format, const QString& structure,
                                                       const QString& destination, const QString& folder) {
    LegacyDownloadOptions options;
    if (format == QLatin1String("loose"))
        options.format = XmlBatchFormat::loose;
    options.structured = structure != QLatin1String("flat");
    if (destination == QLatin1String("choose"))
        options.destination = XmlBatchDestination::chooseFolder;
    options.folder = folder;
    return options;
}

// A nonblank selected company id wins over the company document; when both are blank the name
// "sistema_antigo" is used.
QString legacyFileDocument(const std::optional<QString>& selectedCompanyId, const QString& companyDocument) {
    QString text =
        selectedCompanyId && !selectedCompanyId->trimmed().isEmpty() ? *selectedCompanyId : companyDocument;
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("sistema_antigo") : text;
}

QString legacyXmlRelativePath(const LegacyNoteRow& row, const QString& filename, bool structured,
                              const std::optional<QString>& selectedCompanyId, QDate today) {
    // Without a server file name the name is built from model, series and number, for example
    // model 55, series 1, number 123 gives "55_1_123.xml".
    const QString raw = !filename.isEmpty()
                            ? filename
                            : QStringLiteral("%1_%2_%3.xml").arg(row.model, row.series).arg(row.number);
    const QString name = safeFileName(raw);
    if (!structured)
        return name;
    // An issue date that does not parse files the note under today's year and month.
    const QDate date = parseLegacyDate(row.issueDate).value_or(today);
    QStringList parts;
    if (selectedCompanyId && !selectedCompanyId->trimmed().isEmpty())
        parts << selectedCompanyId->trimmed();
    if (!row.companyName.trimmed().isEmpty())
        parts << row.companyName.trimmed();
    QString company = legacyNamePart(parts.join(QStringLiteral(" - ")));
    if (company.isEmpty())
        company = QStringLiteral("Empresa");
    // Company, zero-padded year and two-digit month, then the file, for example year 987 and month
    // 3 give "<company>/0987/03/<name>".
    return QStringLiteral("%1/%2/%3/%4")
        .arg(company)
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(name);
}

std::optional<QString> legacyExtractablePath(const QString& entryName) {
    // Rejects any colon and any "..", even inside a segment such as "a..b.xml".
    if (entryName.contains(QLatin1Char(':')) || entryName.contains(QStringLiteral("..")))
        return std::nullopt;
    const std::optional<QString> relative = safeRelativePath(entryName);
    if (!relative)
        return std::nullopt;
    // Each folder and the file keep their name where Windows takes it; otherwise it is made safe.
    QStringList segments = relative->split(QLatin1Char('/'));
    for (QString& segment : segments) {
        segment = windowsSafeName(segment, WindowsNameRule{u' ', false, false});
        // A segment that comes out empty rejects the whole entry rather than collapsing a folder
        // level.
        if (segment.isEmpty())
            return std::nullopt;
    }
    return segments.join(QLatin1Char('/'));
}

std::optional<qint64> legacyFreeSpaceFor(const QString& folder) {
    // The folder may not exist yet: its nearest existing parent is on the same disk.
    QFileInfo existing(QFileInfo(folder).absoluteFilePath());
    // Climbs to the nearest existing ancestor, stopping at a root or at a path that is its own
    // parent.
    while (!existing.exists() && !existing.isRoot() && existing.absoluteFilePath() != existing.absolutePath())
        existing = QFileInfo(existing.absolutePath());
    const QStorageInfo storage(existing.absoluteFilePath());
    // When the storage is unknown this returns nullopt, and the extraction then skips its
    // free-space check.
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    return storage.bytesAvailable();
}

Result<QString> extractLegacyZipTo(Result<ZipReader> reader, const QString& folder,
                                   const LegacyProgressReport& report) {
    return extractLegacyZipTo(std::move(reader), folder, report, legacyFreeSpaceFor(folder));
}

Result<QString> extractLegacyZipTo(Result<ZipReader> reader, const QString& folder,
                                   const LegacyProgressReport& report, std::optional<qint64> freeSpace) {
    if (!reader)
        return fail(reader.error());

    QList<ZipEntry> kept;
    for (const ZipEntry& entry : reader->entries()) {
        // Entries whose names end in manifest.json, in any case, are dropped and are not counted
        // in the progress total.
        if (!entry.name.toLower().endsWith(QStringLiteral("manifest.json")))
            kept << entry;
    }
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Where each entry goes under the folder, none for one that is skipped. An entry is never written past
    // its declared size (nor read past the reader's limit), so the declared sizes, each taking whole 4 KiB
    // blocks as files do on disk, bound what the package occupies.
    constexpr qint64 kBlock = 4096;
    // Entries that come out under one name (made safe or cut, or differing in case only)
    // keep one file each.
    UsedPathSet used;
    QList<std::optional<QString>> targets;
    qint64 total = 0;
    for (const ZipEntry& entry : kept) {
        std::optional<QString> target;
        if (std::optional<QString> relative = legacyExtractablePath(entry.name)) {
            // A relative path that is already taken gets another name from claimTagged, so two
            // entries never share a file.
            if (!used.claim(*relative))
                relative = used.claimTagged(*relative, {});
            const QString path = QDir::cleanPath(base + QLatin1Char('/') + *relative);
            // An entry gets a target only when its cleaned path stays below base and its declared
            // size is within the reader's limit; otherwise it is skipped.
            if (path.startsWith(base + QLatin1Char('/')) && entry.size <= ZipReader::kDefaultEntrySizeLimit) {
                target = path.mid(base.size() + 1);
                // Rounded up to whole blocks, with at least one: size 0 counts 4096, 4096 counts
                // 4096 and 4097 counts 8192.
                total += std::max<qint64>((entry.size + kBlock - 1) / kBlock, 1) * kBlock;
            }
        }
        targets << target;
    }
    const QString unpacked = FiscalReport::bytesLabel(total);
    if (total > kLegacyUnpackBound) {
        return fail(AppError::validation(
            QStringLiteral("O pacote de XMLs ocuparia %1 descompactado, acima do limite de %2 por pacote. "
                           "Baixe um periodo menor ou o pacote compactado ZIP.")
                .arg(unpacked, FiscalReport::bytesLabel(kLegacyUnpackBound))));
    }
    if (freeSpace && total > *freeSpace) {
        return fail(AppError::storage(
            QStringLiteral("O pacote de XMLs ocuparia %1 descompactado, mais do que o espaco livre na pasta "
                           "de destino (%2). Libere espaco ou escolha outra pasta.")
                .arg(unpacked, FiscalReport::bytesLabel(*freeSpace))));
    }
    // A folder of its own, never one that holds another download's files.
    const Result<QString> made =
        makeFreeFolder(base, QStringLiteral("Nao foi possivel criar a pasta \"%1\".").arg(folder));
    if (!made)
        return fail(made.error());
    // Entries are written under the folder that makeFreeFolder returned, which is also what the
    // function returns.
    const QString unpackedFolder = QDir::cleanPath(*made);

    const qint64 n = kept.size();
    // i is 1-based for the progress text, so the third of ten reads "Descompactando XML 3/10"; n
    // includes entries that have no target.
    for (qint64 i = 1; i <= n; ++i) {
        const ZipEntry& entry = kept[i - 1];
        if (!targets[i - 1])
            continue;
        const QString path = unpackedFolder + QLatin1Char('/') + *targets[i - 1];
        if (report) {
            report(
                {QStringLiteral("Descompactando XML %1/%2").arg(i).arg(n), i, n, QStringLiteral("arquivos")});
        }
        auto content = reader->readEntry(entry);
        // An entry that does not inflate, or inflates past what it declares, is not trusted.
        if (!content || content->size() > entry.size)
            continue;
        if (auto written = writeLegacyFile(path, *content); !written)
            return fail(written.error());
    }
    return unpackedFolder;
}
