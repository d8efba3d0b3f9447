/*
 * Writes the XMLs of a bulk save either as loose files under a base folder or into one ZIP, and
 * unpacks a server package into that output. unpackXmlPackage reads the package's manifest and
 * maps each item's uid to a document. It asks XmlBatchOutput::claimRelativePath for a unique path,
 * saves the entry through saveEntry and reports each step as an XmlBatchEvent. The output needs
 * open() before any save and finish() at the end, which commits or drops the ZIP. The claimed
 * paths in m_used are shared by every package unpacked into the same output, and
 * XmlBatchEventQueue is the mutex-guarded hand-off from the worker to the UI thread.
 */
#include "screens/notes_screen/bulk_save/xml_batch_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "fiscal_xml/fiscal_xml_document.h"
#include "fiscal_xml/own_access_key.h"
#include "fiscal_xml/xml_bytes.h"
#include "models/access_key.h"
#include "models/json_conversions.h"
#include "platform/clean_app_error.h"
#include "platform/free_paths.h"
#include "platform/json/json_value.h"
#include "platform/whole_file.h"
#include "screens/notes_screen/download_names.h"

// Called from the worker thread; the lock pairs with take(), so an event is never seen
// half-pushed.
void XmlBatchEventQueue::push(XmlBatchEvent event) {
    QMutexLocker lock(&m_mutex);
    m_events.push_back(std::move(event));
}

// Swapping with an empty vector hands over every queued event in push order and leaves the queue
// empty, holding the lock only for the swap.
std::vector<XmlBatchEvent> XmlBatchEventQueue::take() {
    QMutexLocker lock(&m_mutex);
    std::vector<XmlBatchEvent> events;
    events.swap(m_events);
    return events;
}

namespace {

// The trailing '/' keeps a sibling from passing: with folder '/out' and path '../out2/x', full is
// '/out2/x', which does not start with '/out/'. cleanPath resolves '..' before the comparison, and
// on Windows case is ignored as the file system does.
bool isInside(const QString& folder, const QString& path) {
    const QString base = QDir::cleanPath(QDir(folder).absolutePath()) + QLatin1Char('/');
    const QString full = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
#ifdef _WIN32
    return full.startsWith(base, Qt::CaseInsensitive);
#else
    return full.startsWith(base);
#endif
}

QString writeMessage(const QString& path) {
    return QStringLiteral("Nao foi possivel gravar o arquivo %1.").arg(QDir::toNativeSeparators(path));
}

AppError writeError(const QString& path, const QString& reason) {
    return AppError::storage(writeMessage(path), reason);
}

// A manifest member's text, trimmed; numbers as written.
QString itemText(const JsonValue& item, const char* key) {
    return asText(item[key]).trimmed();
}

}  // namespace

// m_zipName copies zipPath before it is moved into m_zipPath; this works only because m_zipName is
// declared first, so reordering those fields would copy a moved-from string.
XmlBatchOutput::XmlBatchOutput(XmlBatchFormat format, QString baseFolder, QString zipPath,
                               XmlBatchNaming naming)
    : m_format(format),
      m_baseFolder(std::move(baseFolder)),
      m_zipName(zipPath),
      m_zipPath(std::move(zipPath)),
      m_naming(std::move(naming)) {}

Result<void> XmlBatchOutput::open() {
    const QString shown = QDir::toNativeSeparators(m_baseFolder);
    // A blank folder is refused outright, as is one mkpath cannot create.
    if (m_baseFolder.trimmed().isEmpty() || !QDir().mkpath(m_baseFolder))
        return fail(
            AppError::storage(QStringLiteral("Nao foi possivel criar a pasta de destino: %1").arg(shown)));
    // The probe is a temporary file removed when it leaves scope, so a folder that exists but
    // refuses writes fails here rather than on the first XML.
    QTemporaryFile probe(QDir(m_baseFolder).filePath(QStringLiteral(".teste.XXXXXX.tmp")));
    if (!probe.open())
        return fail(
            AppError::storage(QStringLiteral("Nao foi possivel gravar na pasta de destino: %1").arg(shown),
                              probe.errorString()));
    probe.close();
    if (m_format == XmlBatchFormat::compact) {
        // m_zipPath only shows the name the ZIP would take now; the writer is created on
        // m_zipName, and finish() replaces m_zipPath with the path commit() returns.
        m_zipPath = nextFreePath(m_zipName);
        Result<ZipWriter> writer = ZipWriter::create(m_zipName);
        if (!writer)
            return fail(writer.error());
        m_zip.emplace(std::move(*writer));
    }
    return {};
}

bool XmlBatchOutput::heldByAnotherDocument(const QString& relativePath, const FiscalDocumentRow& row) const {
    // Compact output never checks the disk, since its paths live inside the ZIP.
    if (m_format != XmlBatchFormat::loose)
        return false;
    QFile file(QDir(m_baseFolder).filePath(relativePath));
    if (!file.exists())
        return false;
    const AccessKey key = AccessKey::fromText(row.accessKey);
    // Without a key nothing tells whose the file is: it is kept.
    if (!key.isComplete() || !file.open(QIODevice::ReadOnly))
        return true;
    // The file's own key, not one it only names (a returned NF-e names the one it returns).
    const Result<FiscalXml::FiscalXmlDocument> xml =
        FiscalXml::FiscalXmlDocument::parseOwnBytes(file.readAll());
    // A file whose own key equals the row's key is this document's earlier save, gives false and
    // is written over; a file that fails to parse counts as held.
    return !xml || AccessKey::fromText(FiscalXml::ownAccessKey(xml->root())) != key;
}

QString XmlBatchOutput::claimRelativePath(const FiscalDocumentRow& row, const DocumentXmlPayload& payload) {
    DocumentXmlPayload named = payload;
    if (DownloadNames::isNamelessXml(payload.filename))
        named.filename = DownloadNames::documentDownloadFilename(row, QStringLiteral("xml"));
    QString path = m_naming(row, named);
    // Fallback order: the naming with the download name forced into the payload, then the bare
    // download name.
    if (!safeRelativePath(path)) {
        DocumentXmlPayload own = payload;
        own.filename = DownloadNames::documentDownloadFilename(row, QStringLiteral("xml"));
        path = m_naming(row, own);
        if (!safeRelativePath(path))
            path = DownloadNames::documentDownloadFilename(row, QStringLiteral("xml"));
    }
    // The normalised form returned by safeRelativePath is what gets claimed and later saved.
    path = *safeRelativePath(path);
    // The same check runs for each tagged candidate, so a '-<uid>' name already held by another
    // document's file moves on to the next suffix.
    const auto heldByAnother = [this, &row](const QString& candidate) {
        return heldByAnotherDocument(candidate, row);
    };
    if (!m_used.contains(path) && !heldByAnother(path)) {
        // Recording the path in m_used stops a later document of the run from taking it.
        m_used.claim(path);
        return path;
    }
    // Another document has that name, in this run or on disk: "-<uid>" before the extension,
    // which an older save may have given another document's file too.
    return m_used.claimTagged(path, DownloadNames::filenamePart(row.uid), heldByAnother);
}

Result<void> XmlBatchOutput::saveBytes(const QString& relativePath, const QByteArray& bytes) {
    if (m_format == XmlBatchFormat::compact) {
        if (!m_zip)
            return fail(AppError::storage(QStringLiteral("O ZIP de destino nao esta aberto.")));
        return m_zip->addBytes(relativePath, bytes);
    }
    // A path that is unsafe or resolves outside the base folder fails before any folder is
    // created.
    if (!safeRelativePath(relativePath) || !isInside(m_baseFolder, relativePath))
        return fail(writeError(relativePath, QStringLiteral("caminho fora da pasta de destino")));
    const QString path = QDir(m_baseFolder).filePath(relativePath);
    // Folders within the relative path are created on demand.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(writeError(path, QStringLiteral("a pasta nao pode ser criada")));
    return writeWholeFile(path, bytes, writeMessage(path), WholeFileFlush::Skipped);
}

Result<void> XmlBatchOutput::saveEntry(const QString& relativePath, const ZipReader& reader,
                                       const ZipEntry& entry) {
    if (m_format == XmlBatchFormat::compact) {
        if (!m_zip)
            return fail(AppError::storage(QStringLiteral("O ZIP de destino nao esta aberto.")));
        return m_zip->addStoredEntry(relativePath, reader, entry);
    }
    // Loose output reads the whole entry into memory and goes through saveBytes, so the same path
    // checks apply.
    Result<QByteArray> bytes = reader.readEntry(entry);
    if (!bytes)
        return fail(bytes.error());
    return saveBytes(relativePath, *bytes);
}

Result<void> XmlBatchOutput::finish() {
    if (!m_zip)
        return {};
    // An empty ZIP is abandoned rather than committed, so a run that saved nothing leaves no file;
    // m_zip is reset on every path, so a second finish() returns at once.
    if (m_zip->entryCount() == 0) {
        m_zip->abandon();
        m_zip.reset();
        return {};
    }
    Result<QString> committed = m_zip->commit();
    m_zip.reset();
    if (!committed)
        return fail(committed.error());
    m_zipPath = *committed;
    return {};
}

XmlPackageOutcome unpackXmlPackage(Result<ZipReader> reader, const QHash<QString, int>& uidIndex,
                                   const QList<FiscalDocumentRow>& documents, XmlBatchOutput& output,
                                   const std::atomic<bool>& cancel, XmlBatchEventQueue& events) {
    XmlPackageOutcome outcome;
    // Failures of the package as a whole set packageError and return before any event;
    // per-document failures become Failed events and the loop goes on.
    if (!reader) {
        outcome.packageError = reader.error();
        return outcome;
    }
    const std::optional<ZipEntry> manifestEntry = reader->find(QStringLiteral("manifest.json"));
    if (!manifestEntry) {
        outcome.packageError = AppError::parse(QStringLiteral("O ZIP de XMLs nao trouxe o manifest.json."));
        return outcome;
    }
    const AppError invalid = AppError::parse(QStringLiteral("O manifest do ZIP de XMLs esta invalido."));
    Result<QByteArray> manifestBytes = reader->readEntry(*manifestEntry);
    if (!manifestBytes) {
        outcome.packageError = invalid;
        return outcome;
    }
    const std::optional<JsonValue> manifest =
        JsonValue::parse(FiscalXml::decodeXmlBytes(*manifestBytes).toUtf8());
    // A manifest that is not an object, or whose "items" is not an array, is invalid; non-object
    // items are dropped silently below.
    const JsonValue list = manifest && manifest->isObject() ? (*manifest)["items"] : JsonValue();
    if (!list.isArray()) {
        outcome.packageError = invalid;
        return outcome;
    }
    QList<JsonValue> items;
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).isObject())
            items.append(list.at(i));
    }
    // count includes items later skipped for unknown or repeated uids, so the "k/count" progress
    // can jump by more than one.
    const int count = static_cast<int>(items.size());
    for (int k = 0; k < count; ++k) {
        // Cancellation is checked only between items, so an item already being saved finishes
        // first.
        if (cancel.load()) {
            outcome.cancelled = true;
            break;
        }
        const JsonValue& item = items.at(k);
        const QString uid = itemText(item, "uid");
        QString filename = itemText(item, "filename");
        // Backslashes become '/' so both separators split off the bare name below and the entry is
        // looked up with '/'.
        filename.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString error = itemText(item, "error");
        // Unknown uids are not ours; a uid named twice is saved once.
        if (uid.isEmpty() || !uidIndex.contains(uid) || outcome.returnedUids.contains(uid))
            continue;
        outcome.returnedUids.insert(uid);
        const int index = uidIndex.value(uid);
        // For example 'a/b/nota.xml' gives 'nota.xml', shown as '3/10 - nota.xml' in the Started
        // event of the third of ten items.
        const QString name = filename.section(QLatin1Char('/'), -1);
        events.push({XmlBatchEvent::Kind::Started, index,
                     QStringLiteral("%1/%2 - %3").arg(k + 1).arg(count).arg(name), k + 1, count});
        std::optional<ZipEntry> entry;
        if (!filename.isEmpty())
            entry = reader->find(filename);
        // A server-side error is reported even when the entry is present in the package.
        if (!error.isEmpty()) {
            events.push({XmlBatchEvent::Kind::Failed, index, cleanAppError(error), 0, 0});
            continue;
        }
        if (!entry) {
            events.push(
                {XmlBatchEvent::Kind::Failed, index, QStringLiteral("XML nao veio no pacote ZIP."), 0, 0});
            continue;
        }
        DocumentXmlPayload payload;
        // Only the bare name goes to the naming; the folders of the path come from
        // claimRelativePath.
        payload.filename = name;
        const QString relative = output.claimRelativePath(documents.at(index), payload);
        Result<void> saved = output.saveEntry(relative, *reader, *entry);
        if (saved)
            events.push({XmlBatchEvent::Kind::Saved, index, relative, 0, 0});
        else
            events.push({XmlBatchEvent::Kind::Failed, index, cleanAppError(saved.error()), 0, 0});
    }
    return outcome;
}
