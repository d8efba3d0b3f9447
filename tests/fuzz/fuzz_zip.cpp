// The server's ZIPs: any bytes are opened, listed and inflated within the reader's limit, or
// refused, never a crash. The three readers of a batch's "manifest.json" take any manifest,
// and unpacking into a folder (the legacy download, the bulk XML save as loose files or as one
// ZIP) writes only inside that folder: files written whole, no link, nothing beside it, and
// what is written is what the archive held.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "fiscal_report/fiscal_xml_batch.h"
#include "fuzz_support.h"
#include "platform/zip/zip_archive.h"
#include "platform/zip/zip_paths.h"
#include "screens/legacy_systems_screen/report/legacy_report_loading.h"
#include "screens/legacy_systems_screen/xml/legacy_xml_download.h"
#include "screens/notes_screen/bulk_save/xml_batch_output.h"
#include "screens/notes_screen/download_names.h"

namespace {

// Small, so that a deflated entry of a few kilobytes reaches it quickly.
constexpr qint64 kEntryLimit = 64 * 1024;

// The uids the bulk save knows; seeds name them in their manifests.
const QStringList kUids = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                           QStringLiteral("4")};

// Everything written goes under `root`/run; the working folder is `root`/cwd, so that a path
// wrongly taken as relative to it would show there.
struct Folders {
    QTemporaryDir root;
    QString run() const { return root.filePath(QStringLiteral("run")); }
    QString cwd() const { return root.filePath(QStringLiteral("cwd")); }
};

Folders& folders() {
    static Folders made;
    static const bool ready = [] {
        FUZZ_CHECK(made.root.isValid());
        return QDir().mkpath(made.cwd());
    }();
    FUZZ_CHECK(ready);
    return made;
}

// Every path under `root`, links not followed.
QStringList everything(const QString& root) {
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    return paths;
}

// Nothing in the working folder, nothing under `run` but `out` and what is in it, no link, and
// no temporary file left from a whole write or from the ZIP's. A name the package itself holds
// (`packaged`, given the path under `out`) is no leftover, whatever it ends with.
void checkOnlyInside(const QString& out, const std::function<bool(const QString&)>& packaged = {}) {
    FUZZ_CHECK(everything(folders().cwd()).isEmpty());
    for (const QString& path : everything(folders().run())) {
        const QFileInfo info(path);
        FUZZ_CHECK(!info.isSymLink());
        const bool within = path.startsWith(out + QLatin1Char('/'));
        FUZZ_CHECK(within || path == out || out.startsWith(path + QLatin1Char('/')));
        const QString name = info.fileName();
        if (within && name.startsWith(QLatin1Char('.')) && !(packaged && packaged(path.mid(out.size() + 1))))
            FUZZ_CHECK(!name.endsWith(QStringLiteral(".tmp")) && !name.endsWith(QStringLiteral(".part")));
    }
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Listing and inflating, with the limit, through the reader and a second one of the same bytes;
// an entry is copied as stored exactly when it reads.
std::optional<ZipReader> checkReader(const QByteArray& bytes) {
    Result<ZipReader> reader = ZipReader::open(bytes, kEntryLimit);
    if (!reader)
        return std::nullopt;
    Result<ZipReader> again = reader->reopened();
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->entries().size() == reader->entries().size());
    Result<ZipWriter> copy = ZipWriter::create(folders().run() + QStringLiteral("/copy/copia.zip"));
    FUZZ_CHECK(copy.has_value());
    for (qsizetype i = 0; i < reader->entries().size(); ++i) {
        const ZipEntry& entry = reader->entries().at(i);
        FUZZ_CHECK(!entry.name.endsWith(QLatin1Char('/')) && !entry.name.contains(QLatin1Char('\\')));
        const std::optional<ZipEntry> found = reader->find(entry.name);
        FUZZ_CHECK(found && found->name == entry.name && found->index >= entry.index);
        const Result<QByteArray> content = reader->readEntry(entry);
        if (content)
            FUZZ_CHECK(content->size() == entry.size && content->size() <= kEntryLimit);
        const Result<QByteArray> second = again->readEntry(again->entries().at(i));
        FUZZ_CHECK(second.has_value() == content.has_value());
        if (content)
            FUZZ_CHECK(*second == *content);
        const Result<void> copied = copy->addStoredEntry(QStringLiteral("e%1").arg(i), *reader, entry);
        FUZZ_CHECK(copied.has_value() == content.has_value());
    }
    copy->abandon();
    return std::move(*reader);
}

// The contents an entry of that name gives when it reads.
QSet<QByteArray> contentsNamed(const ZipReader& reader, const std::function<bool(const QString&)>& named) {
    QSet<QByteArray> contents;
    for (const ZipEntry& entry : reader.entries()) {
        if (!named(entry.name))
            continue;
        if (const Result<QByteArray> content = reader.readEntry(entry))
            contents.insert(*content);
    }
    return contents;
}

void checkFiscalBatch(const QByteArray& bytes) {
    Result<FiscalReport::XmlZipBatch> batch = FiscalReport::decodeXmlZip(bytes, kEntryLimit);
    if (!batch)
        return;
    FUZZ_CHECK(batch->archive != nullptr);
    const QHash<QString, ZipEntry> entries = batch->entries;
    FiscalReport::XmlBatchMap map;
    map.add(std::move(*batch));
    FUZZ_CHECK(map.size() == entries.size());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        FUZZ_CHECK(map.contains(it.key()));
        const std::optional<QByteArray> read = map.bytes(it.key());
        if (read)
            FUZZ_CHECK(read->size() == it->size && read->size() <= kEntryLimit);
        FUZZ_CHECK(map.text(it.key()).has_value() == read.has_value());
    }
}

void checkLegacyManifest(const QByteArray& bytes) {
    int calls = 0;
    int total = -1;
    Result<LegacyZipXmls> read =
        decodeLegacyXmlZip(ZipReader::open(bytes, kLegacyZipEntryLimit), QStringLiteral("NF-e"),
                           [&calls, &total](int done, int count, const QString&) {
                               FUZZ_CHECK(done == ++calls && done <= count);
                               FUZZ_CHECK(total < 0 || total == count);
                               total = count;
                           });
    FUZZ_CHECK(calls == std::max(total, 0));
    if (!read)
        return;
    for (const QByteArray& xml : std::as_const(read->xmlById))
        FUZZ_CHECK(xml.size() <= 2 * kLegacyZipEntryLimit);  // Latin-1 read as UTF-8 at most doubles
}

// Where the unpacking puts each entry: its extractable path, or a tagged one when an earlier
// entry came out under the same name (entries in the package's order, manifest left out).
QHash<QString, QString> legacyTargets(const ZipReader& reader) {
    QHash<QString, QString> entryByPath;
    UsedPathSet used;
    for (const ZipEntry& entry : reader.entries()) {
        if (entry.name.toLower().endsWith(QStringLiteral("manifest.json")))
            continue;
        if (std::optional<QString> relative = legacyExtractablePath(entry.name)) {
            if (!used.claim(*relative))
                relative = used.claimTagged(*relative, {});
            entryByPath.insert(*relative, entry.name);
        }
    }
    return entryByPath;
}

void checkLegacyUnpacking(const QByteArray& bytes, const std::optional<ZipReader>& reader) {
    const QString out = folders().run() + QStringLiteral("/legacy/out");
    const Result<QString> written = extractLegacyZipTo(ZipReader::open(bytes), out, {});
    QHash<QString, QString> targets;
    if (const Result<ZipReader> package = ZipReader::open(bytes))
        targets = legacyTargets(*package);
    checkOnlyInside(out, [&targets](const QString& relative) { return targets.contains(relative); });
    if (written)
        FUZZ_CHECK(*written == out);
    for (const QString& path : everything(out)) {
        const QFileInfo info(path);
        if (info.isDir())
            continue;
        FUZZ_CHECK(reader.has_value());
        const QString relative = path.mid(out.size() + 1);
        FUZZ_CHECK(!relative.endsWith(QStringLiteral("manifest.json"), Qt::CaseInsensitive));
        // What was written is what some entry of that name holds (the reader with the default
        // limit may take larger entries than this one).
        const QByteArray content = fileBytes(path);
        if (content.size() <= kEntryLimit) {
            FUZZ_CHECK(targets.contains(relative));
            const QString entryName = targets.value(relative);
            FUZZ_CHECK(contentsNamed(*reader, [&entryName](const QString& name) {
                           return name == entryName;
                       }).contains(content));
        }
    }
}

QList<FiscalDocumentRow> documents() {
    QList<FiscalDocumentRow> rows;
    for (int i = 0; i < kUids.size(); ++i) {
        FiscalDocumentRow row;
        row.uid = kUids.at(i);
        row.sourceType = i == 3 ? DocumentSource::PurchaseXmlEntry : DocumentSource::Other;
        row.issueDate = i == 2 ? QStringLiteral("sem data") : QStringLiteral("2025-03-11T10:00:00-03:00");
        row.model = i == 1 ? QStringLiteral("NFC-e") : QStringLiteral("NF-e");
        row.series = QStringLiteral("1");
        row.number = 100 + i;
        row.accessKey = QStringLiteral("3525031234567800019555001000000100100000010%1").arg(i);
        rows << row;
    }
    return rows;
}

// The bulk XML save of one package: each document saved is inside the folder (or an entry of
// the ZIP under a safe name), once, with the bytes of an entry of the archive.
void checkXmlPackage(const QByteArray& bytes, const std::optional<ZipReader>& reader, XmlBatchFormat format) {
    const bool compact = format == XmlBatchFormat::compact;
    const QString out =
        folders().run() + (compact ? QStringLiteral("/compact/out") : QStringLiteral("/loose/out"));
    const QString zipPath = out + QStringLiteral("/xmls.zip");
    PradelsoCompany company;
    company.name = QStringLiteral("Comercio Exemplo");
    company.document = QStringLiteral("12345678000195");
    XmlBatchOutput output(
        format, out, zipPath, [company](const FiscalDocumentRow& row, const DocumentXmlPayload& payload) {
            return DownloadNames::xmlBatchRelativePath(company, row, payload, QDate(2025, 3, 11));
        });
    FUZZ_CHECK(output.open().has_value());
    QHash<QString, int> uidIndex;
    for (int i = 0; i < kUids.size(); ++i)
        uidIndex.insert(kUids.at(i), i);
    const std::atomic<bool> cancel{false};
    XmlBatchEventQueue events;
    const XmlPackageOutcome outcome =
        unpackXmlPackage(ZipReader::open(bytes), uidIndex, documents(), output, cancel, events);
    const Result<void> finished = output.finish();
    FUZZ_CHECK(finished.has_value() || compact);
    checkOnlyInside(out);
    FUZZ_CHECK(!outcome.cancelled);
    FUZZ_CHECK(!outcome.packageError || outcome.returnedUids.isEmpty());

    QSet<int> started;
    QStringList saved;
    for (const XmlBatchEvent& event : events.take()) {
        FUZZ_CHECK(event.index >= 0 && event.index < kUids.size());
        if (event.kind == XmlBatchEvent::Kind::Started) {
            FUZZ_CHECK(!started.contains(event.index));
            started.insert(event.index);
        } else if (event.kind == XmlBatchEvent::Kind::Saved) {
            FUZZ_CHECK(safeRelativePath(event.text) == event.text);
            FUZZ_CHECK(!saved.contains(event.text, Qt::CaseInsensitive));
            saved << event.text;
        }
    }
    if (saved.isEmpty())
        return;
    FUZZ_CHECK(reader.has_value());
    const QSet<QByteArray> anyContent = contentsNamed(*reader, [](const QString&) { return true; });
    if (!compact) {
        for (const QString& relative : saved) {
            const QString path = out + QLatin1Char('/') + relative;
            FUZZ_CHECK(QFileInfo(path).isFile());
            const QByteArray content = fileBytes(path);
            FUZZ_CHECK(content.size() > kEntryLimit || anyContent.contains(content));
        }
        return;
    }
    // The ZIP holds the saved names; an entry copied as stored reads as the original did.
    if (!finished) {
        FUZZ_CHECK(!QFileInfo::exists(zipPath));
        return;
    }
    Result<ZipReader> written = ZipReader::open(fileBytes(zipPath), kEntryLimit);
    FUZZ_CHECK(written.has_value());
    FUZZ_CHECK(written->entries().size() == saved.size());
    for (const ZipEntry& entry : written->entries()) {
        FUZZ_CHECK(saved.contains(entry.name));
        if (const Result<QByteArray> content = written->readEntry(entry))
            FUZZ_CHECK(anyContent.contains(*content));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    Folders& f = folders();
    // The working folder is ours only while one input runs: the fuzzer itself reads and writes
    // its corpus by paths relative to its own.
    const QString fuzzerFolder = QDir::currentPath();
    FUZZ_CHECK(QDir::setCurrent(f.cwd()));
    struct BackToTheFuzzersFolder {
        QString folder;
        ~BackToTheFuzzersFolder() { QDir::setCurrent(folder); }
    } back{fuzzerFolder};
    const std::optional<ZipReader> reader = checkReader(bytes);
    checkFiscalBatch(bytes);
    checkLegacyManifest(bytes);

    // Each unpacking starts from an empty folder.
    FUZZ_CHECK(QDir(f.run()).removeRecursively());
    checkLegacyUnpacking(bytes, reader);
    FUZZ_CHECK(QDir(f.run()).removeRecursively());
    checkXmlPackage(bytes, reader, XmlBatchFormat::loose);
    FUZZ_CHECK(QDir(f.run()).removeRecursively());
    checkXmlPackage(bytes, reader, XmlBatchFormat::compact);
    return 0;
}
