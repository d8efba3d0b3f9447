// The fiscal report's local pass over a server XML ZIP, against the least any reading of it
// costs.
//
//   bench_fiscal_report FOLDER|ZIP [--workers N] [--out FILE] [--repeat R]
//
// ZIP: a server package with "manifest.json" (make_fiscal_corpus makes one); its rows come
// from the listing replies beside it, else from each XML's "ide". FOLDER: the XML files under
// it, packed the same way before anything is timed, rows from each "ide".
//
// Each measurement runs in a fresh process, R times (best kept), on N workers (1 and 2 when
// not given):
//   floor  the run's own reading of every XML entry and nothing else: from the ZIP's file,
//          inflate it, read it (the blank check), take its outline (the parser's tree only for
//          bytes not plainly written); no rows, no figures, no report;
//   full   the run's own path: index the ZIP from its file (decodeXmlZipFile), read the
//          rows' documents in windows on N threads (readBatchDocuments: inflate, decode, parse
//          with repair, figures) while the main thread, as the run's does, adds the previous
//          window's notes up in report order (FiscalReportBuilder), then the report's totals
//          and groups.
// Each pass also gives the CPU time of all its threads, which a machine busy with other work
// does not stretch as it stretches the wall-clock time.
// Peak memory is the process's peak resident set during the pass, and how far it rose above
// the resting size (the rows listed, nothing of the ZIP read): both passes read the ZIP from its
// file, as the run reads its downloaded package. --out writes the full pass's totals, groups
// and products as text; with both worker counts the two texts must be byte-identical.
// BENCH_STAGES=1 in the environment prints the full pass's stages and resident memory.
#include <malloc.h>
#include <time.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <thread>

#include "fiscal_corpus.h"
#include "fiscal_report/fiscal_report_records.h"
#include "fiscal_report/fiscal_xml_batch.h"
#include "fiscal_xml/fiscal_xml_document.h"
#include "fiscal_xml/xml_outline.h"
#include "models/fiscal_codes.h"
#include "models/fiscal_records.h"
#include "platform/json/json_value.h"
#include "platform/zip/zip_archive.h"

using namespace FiscalReport;

namespace {

struct Options {
    QString input;
    int workers = 0;  // 0: 1 and 2
    QString out;
    int repeat = 3;
    QString pass;  // set in the measuring process only
};

double statusMegabytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The CPU time of every thread of the process so far.
double processCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// --- the input ------------------------------------------------------------------------------

// A folder of XMLs packed as the server would: every XML under it plus a manifest whose uid
// is the file's relative path.
QString packFolder(const QString& folder, const QTemporaryDir& scratch) {
    const QString path = scratch.filePath(QStringLiteral("pacote.zip"));
    Result<ZipWriter> writer = ZipWriter::create(path);
    if (!writer)
        return {};
    QJsonArray items;
    QDirIterator files(folder, {QStringLiteral("*.xml"), QStringLiteral("*.XML")}, QDir::Files,
                       QDirIterator::Subdirectories);
    QStringList names;
    while (files.hasNext())
        names.append(QDir(folder).relativeFilePath(files.next()));
    names.sort();
    for (const QString& name : names) {
        if (!writer->addFile(name, QDir(folder).filePath(name)))
            continue;
        items.append(QJsonObject{{QStringLiteral("uid"), name}, {QStringLiteral("filename"), name}});
    }
    writer->addBytes(
        QStringLiteral("manifest.json"),
        QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson(QJsonDocument::Compact));
    const Result<QString> written = writer->commit();
    return written ? *written : QString();
}

QString nodeText(const pugi::xml_node& node) {
    return QString::fromUtf8(node.text().get()).trimmed();
}

pugi::xml_node childByLocalName(const pugi::xml_node& node, const char* name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        const char* full = c.name();
        const char* colon = std::strrchr(full, ':');
        if (c.type() == pugi::node_element && std::strcmp(colon ? colon + 1 : full, name) == 0)
            return c;
    }
    return {};
}

pugi::xml_node descendantByLocalName(const pugi::xml_node& node, const char* name) {
    if (pugi::xml_node found = childByLocalName(node, name))
        return found;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (pugi::xml_node found = descendantByLocalName(c, name))
            return found;
    return {};
}

// Rows made from each manifest document's "ide": an issued document unless it is an entry
// ("tpNF" 0).
std::vector<FiscalDocumentRow> rowsFromXmls(const QByteArray& zipBytes) {
    std::vector<FiscalDocumentRow> rows;
    Result<XmlZipBatch> batch = decodeXmlZip(zipBytes);
    if (!batch)
        return rows;
    // In uid order: the index's own order changes from one process to the next.
    QStringList uids = batch->entries.keys();
    uids.sort();
    for (const QString& uid : uids) {
        Result<QByteArray> bytes = batch->archive->readEntry(batch->entries.value(uid));
        pugi::xml_document doc;
        if (!bytes || !doc.load_buffer(bytes->constData(), std::size_t(bytes->size())))
            continue;
        const pugi::xml_node ide = descendantByLocalName(doc, "ide");
        if (!ide)
            continue;  // no NF-e or NFC-e (an event, a reply...)
        FiscalDocumentRow row;
        row.uid = uid;
        row.documentModel = documentModelFromCode(nodeText(childByLocalName(ide, "mod")));
        row.model =
            row.documentModel == DocumentModel::Nfce ? QStringLiteral("NFC-e") : QStringLiteral("NF-e");
        row.series = nodeText(childByLocalName(ide, "serie"));
        row.number = nodeText(childByLocalName(ide, "nNF")).toLongLong();
        row.seriesNumber = row.series + QLatin1Char('/') + QString::number(row.number);
        row.issueDate = nodeText(childByLocalName(ide, "dhEmi"));
        if (row.issueDate.isEmpty())
            row.issueDate = nodeText(childByLocalName(ide, "dEmi"));
        const bool entry = nodeText(childByLocalName(ide, "tpNF")) == QLatin1String("0");
        // An issued document's source is one the report does not tell apart from others.
        row.sourceType = entry ? DocumentSource::PurchaseXmlEntry : DocumentSource::Other;
        row.statusKey = DocumentStatus::Authorized;
        row.environment = QStringLiteral("production");
        row.hasXml = true;
        if (isReportRow(row, entry))
            rows.push_back(row);
    }
    sortReportRows(rows);
    return rows;
}

// The report rows of both listings beside the ZIP, selected and ordered as the run does;
// none when a listing is missing.
std::optional<std::vector<FiscalDocumentRow>> rowsFromListings(const QString& zipPath,
                                                               std::vector<FiscalNumberingGroup>& numbering) {
    std::vector<FiscalDocumentRow> rows;
    for (const QString& view : {QStringLiteral("authorized"), QStringLiteral("entries")}) {
        const QString path = corpusListingPath(zipPath, view);
        if (!QFileInfo::exists(path))
            return std::nullopt;
        const std::optional<JsonValue> json = JsonValue::parse(readAll(path));
        if (!json)
            return std::nullopt;
        const FiscalDocumentResult reply = issuedDocumentsFromPayload(*json);
        if (view == QLatin1String("authorized") || numbering.empty())
            numbering.assign(reply.numbering.cbegin(), reply.numbering.cend());
        for (const FiscalDocumentRow& row : reply.items)
            if (isReportRow(row, view == QLatin1String("entries")))
                rows.push_back(row);
    }
    sortReportRows(rows);
    return rows;
}

// --- the two passes -------------------------------------------------------------------------

struct Measured {
    double milliseconds = 0;
    qint64 documents = 0;
    qint64 notes = 0;
    qint64 unreadable = 0;
    qint64 missing = 0;
};

// Whether the bytes hold nothing but ASCII blanks; the run scans each document so, up to its
// first other byte (it decodes the rare text that has a non-ASCII byte first).
bool blankBytes(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (uchar(c) >= 0x80 || !QChar::isSpace(uchar(c)))
            return false;
    }
    return true;
}

Measured floorPass(const QString& zipPath, int workers) {
    QElapsedTimer clock;
    clock.start();
    std::atomic<qsizetype> next{0};
    std::atomic<qint64> parsed{0};
    std::atomic<qint64> failed{0};
    Result<ZipReader> opened = ZipReader::openFile(zipPath);
    if (!opened)
        return {};
    // Each thread its own reader of the file, as the run's workers take theirs.
    auto work = [&] {
        Result<ZipReader> reader = opened->reopened();
        if (!reader)
            return;
        const QList<ZipEntry>& entries = reader->entries();
        for (qsizetype i = next++; i < entries.size(); i = next++) {
            if (!entries[i].name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
                continue;
            Result<QByteArray> bytes = reader->readEntry(entries[i]);
            if (!bytes || blankBytes(*bytes)) {
                ++failed;
                continue;
            }
            const std::string_view view(bytes->constData(), std::size_t(bytes->size()));
            if (FiscalXml::XmlOutline::ofPlainBytes(view) ||
                FiscalXml::FiscalXmlDocument::parseOwnBytes(std::move(*bytes)))
                ++parsed;
            else
                ++failed;
        }
    };
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    Measured measured;
    measured.milliseconds = double(clock.nsecsElapsed()) / 1e6;
    measured.documents = parsed + failed;
    measured.notes = parsed;
    measured.unreadable = failed;
    return measured;
}

QString amount(double value) {
    return QString::number(value, 'g', 17);
}

void writeTotals(QTextStream& out, const FiscalTotals& t) {
    out << t.label << '|' << t.documentCount << '|' << t.itemCount << '|' << amount(t.productsTotal) << '|'
        << amount(t.invoiceTotal) << '|' << amount(t.icmsTotal) << '|' << amount(t.icmsDesonTotal) << '|'
        << amount(t.icmsCredit) << '|' << amount(t.icmsDebit) << '|' << amount(t.pisTotal) << '|'
        << amount(t.cofinsTotal) << '|' << amount(t.ibsTotal) << '|' << amount(t.cbsTotal) << '|'
        << amount(t.isTotal) << '|' << t.ruleLabel << '\n';
}

QByteArray reportText(const FiscalReportData& data, const Measured& measured) {
    QByteArray text;
    QTextStream out(&text);
    out << "documentos " << measured.documents << " notas " << measured.notes << " ilegiveis "
        << measured.unreadable << " ausentes " << measured.missing << '\n';
    writeTotals(out, data.totals);
    for (const FiscalTotals& t : data.directionTotals)
        writeTotals(out, t);
    for (const FiscalGroupTotal& t : data.groupTotals) {
        out << t.environment << '|';
        writeTotals(out, t);
    }
    for (const ReportItemGroup& g : data.itemGroups) {
        out << g.direction << '|' << g.cfop << '|' << g.cst << '|' << g.itemCount << '|'
            << amount(g.productsTotal) << '|' << amount(g.icmsTotal) << '|' << amount(g.icmsDesonTotal) << '|'
            << amount(g.icmsCredit) << '|' << amount(g.icmsDebit) << '|' << amount(g.pisTotal) << '|'
            << amount(g.cofinsTotal) << '|' << amount(g.ibsTotal) << '|' << amount(g.cbsTotal) << '|'
            << amount(g.isTotal) << '|' << g.ruleLabel << '\n';
    }
    for (const ReportProductGroup& g : data.productGroups) {
        out << g.direction << '|' << g.code << '|' << g.description << '|' << g.ncm << '|' << g.cfop << '|'
            << g.cst << '|' << g.itemCount << '|' << amount(g.quantity) << '|' << amount(g.productsTotal)
            << '|' << amount(g.icmsTotal) << '|' << amount(g.icmsCredit) << '|' << amount(g.icmsDebit) << '|'
            << amount(g.pisTotal) << '|' << amount(g.cofinsTotal) << '|' << amount(g.ibsTotal) << '|'
            << amount(g.cbsTotal) << '|' << amount(g.isTotal) << '|' << g.ruleLabel << '\n';
    }
    out.flush();
    return text;
}

Measured fullPass(const QString& zipPath, const std::vector<FiscalDocumentRow>& rows,
                  std::vector<FiscalNumberingGroup> numbering, int workers, const QString& outPath) {
    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    if (qEnvironmentVariableIsSet("BENCH_STAGES"))
        std::fprintf(stderr, "start: rss %.1f MB peak %.1f\n", statusMegabytes("VmRSS:"), peakMegabytes());
    QElapsedTimer clock;
    clock.start();
    Measured measured;
    // As the run reads its downloaded package: from the file, never whole in memory.
    Result<XmlZipBatch> decoded = decodeXmlZipFile(zipPath, nullptr);
    if (!decoded) {
        std::fprintf(stderr, "%s\n", qPrintable(decoded.error().message));
        return measured;
    }
    XmlBatchMap batch;
    batch.add(std::move(*decoded));
    const qint64 indexed = clock.nsecsElapsed();
    if (qEnvironmentVariableIsSet("BENCH_STAGES"))
        std::fprintf(stderr, "indexed: rss %.1f MB\n", statusMegabytes("VmRSS:"));
    qint64 waiting = 0;  // for the workers' reads
    FiscalReportBuilder notes;
    notes.reserve(rows.size());
    // As the run does: the next window is read off this thread while this one's notes are
    // added up here.
    const auto readWindow = [&](std::size_t start) {
        const std::size_t end = std::min(rows.size(), start + kBatchReadWindow);
        std::vector<FiscalDocumentRow> window(rows.begin() + std::ptrdiff_t(start),
                                              rows.begin() + std::ptrdiff_t(end));
        return QtConcurrent::run(
            [&batch, &pool, window = std::move(window)] { return readBatchDocuments(batch, window, &pool); });
    };
    QFuture<std::vector<BatchDocumentRead>> pending = readWindow(0);
    for (std::size_t start = 0; start < rows.size(); start += kBatchReadWindow) {
        const std::size_t end = std::min(rows.size(), start + kBatchReadWindow);
        const qint64 before = clock.nsecsElapsed();
        std::vector<BatchDocumentRead> reads = pending.takeResult();
        waiting += clock.nsecsElapsed() - before;
        if (end < rows.size())
            pending = readWindow(end);
        for (std::size_t i = start; i < end; ++i) {
            ++measured.documents;
            BatchDocumentRead& read = reads[i - start];
            if (!rows[i].hasXml || !read.found())
                ++measured.missing;  // the run would fetch it on its own
            else if (!*read.metrics)
                ++measured.unreadable;
            else
                notes.add(FiscalReportNote::fromMetrics(rows[i], std::move(**read.metrics)), false);
        }
    }
    measured.notes = qint64(notes.count());
    const qint64 noted = clock.nsecsElapsed();
    if (qEnvironmentVariableIsSet("BENCH_STAGES"))
        std::fprintf(stderr, "noted: rss %.1f MB, peak %.1f MB\n", statusMegabytes("VmRSS:"),
                     peakMegabytes());
    const FiscalReportData data =
        notes.finish(QStringLiteral("Periodo: 01/03/2025 a 31/03/2025"), std::move(numbering), {},
                     QDateTime(QDate(2025, 4, 1), QTime(9, 0)));
    measured.milliseconds = double(clock.nsecsElapsed()) / 1e6;
    if (qEnvironmentVariableIsSet("BENCH_STAGES"))
        std::fprintf(stderr,
                     "index %.1f ms, waiting for reads %.1f ms, adding notes up %.1f ms, finishing %.1f ms\n",
                     double(indexed) / 1e6, double(waiting) / 1e6, double(noted - indexed - waiting) / 1e6,
                     measured.milliseconds - double(noted) / 1e6);
    if (!outPath.isEmpty()) {
        QSaveFile file(outPath);
        const QByteArray text = reportText(data, measured);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            std::fprintf(stderr, "nao foi possivel gravar %s\n", qPrintable(outPath));
    }
    return measured;
}

// Starts the peak over from what is resident now: what was freed while the input was
// prepared goes back to the system and no longer counts.
void restartPeak() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// One measurement in this process; prints one line for the driver.
int measure(const Options& options) {
    QTemporaryDir scratch;
    QString zipPath = options.input;
    const bool folder = QFileInfo(options.input).isDir();
    if (folder)
        zipPath = packFolder(options.input, scratch);
    if (QFileInfo(zipPath).size() == 0) {
        std::fprintf(stderr, "nada para ler em %s\n", qPrintable(options.input));
        return 1;
    }
    const bool floor = options.pass == QLatin1String("floor");
    std::vector<FiscalNumberingGroup> numbering;
    std::optional<std::vector<FiscalDocumentRow>> rows;
    if (!floor && !folder)
        rows = rowsFromListings(zipPath, numbering);
    if (!floor && !rows)
        rows = rowsFromXmls(readAll(zipPath));
    // At rest: the rows listed, nothing of the ZIP read yet.
    malloc_trim(0);
    const double resting = statusMegabytes("VmRSS:");
    Measured measured;
    // Neither pass gives the top of its heap back while it runs: the floor, which keeps nothing
    // between documents, would otherwise hand it back and fault it in again for each next one,
    // costing it more than the full pass's work (which keeps its notes, so never does).
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    restartPeak();
    const double cpuBefore = processCpuMilliseconds();
    if (floor)
        measured = floorPass(zipPath, options.workers);
    else
        measured = fullPass(zipPath, *rows, std::move(numbering), options.workers, options.out);
    const double cpu = processCpuMilliseconds() - cpuBefore;
    const double peak = peakMegabytes();
    std::printf(
        "ms=%.3f cpu_ms=%.1f peak_mb=%.1f above_mb=%.1f documents=%lld notes=%lld unreadable=%lld "
        "missing=%lld\n",
        measured.milliseconds, cpu, peak, peak - resting, static_cast<long long>(measured.documents),
        static_cast<long long>(measured.notes), static_cast<long long>(measured.unreadable),
        static_cast<long long>(measured.missing));
    return 0;
}

// --- the driver -----------------------------------------------------------------------------

struct Run {
    double milliseconds = 0;
    double cpu = 0;  // CPU milliseconds
    double peak = 0;
    double above = 0;  // peak above the resting size
    QString counts;
};

std::optional<Run> runChild(const Options& options, const QString& pass, int workers, const QString& out) {
    QStringList args{options.input, QStringLiteral("--pass"), pass, QStringLiteral("--workers"),
                     QString::number(workers)};
    if (!out.isEmpty())
        args << QStringLiteral("--out") << out;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    const QString line = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    Run run;
    for (const QString& field : line.split(QLatin1Char(' '))) {
        const QString key = field.section(QLatin1Char('='), 0, 0);
        const QString value = field.section(QLatin1Char('='), 1);
        if (key == QLatin1String("ms"))
            run.milliseconds = value.toDouble();
        else if (key == QLatin1String("cpu_ms"))
            run.cpu = value.toDouble();
        else if (key == QLatin1String("peak_mb"))
            run.peak = value.toDouble();
        else if (key == QLatin1String("above_mb"))
            run.above = value.toDouble();
        else
            run.counts += (run.counts.isEmpty() ? QString() : QStringLiteral(" ")) + field;
    }
    return run;
}

int drive(const Options& options) {
    const QList<int> workerCounts = options.workers > 0 ? QList<int>{options.workers} : QList<int>{1, 2};
    const double zipMb =
        QFileInfo(options.input).isDir() ? 0 : double(QFileInfo(options.input).size()) / (1024 * 1024);
    std::map<std::pair<QString, int>, Run> best;
    std::map<int, QString> outs;
    QTemporaryDir scratch;
    for (int round = 0; round < options.repeat; ++round) {
        for (int workers : workerCounts) {
            for (const QString& pass : {QStringLiteral("floor"), QStringLiteral("full")}) {
                QString out;
                if (pass == QLatin1String("full") && !options.out.isEmpty() && round == 0) {
                    out = workerCounts.size() == 1 || workers == workerCounts.first()
                              ? options.out
                              : scratch.filePath(QStringLiteral("out-%1.txt").arg(workers));
                    outs[workers] = out;
                }
                const std::optional<Run> run = runChild(options, pass, workers, out);
                if (!run) {
                    std::fprintf(stderr, "a medicao %s com %d worker(s) falhou\n", qPrintable(pass), workers);
                    return 1;
                }
                Run& kept = best[{pass, workers}];
                const double leastCpu = kept.cpu == 0 ? run->cpu : std::min(kept.cpu, run->cpu);
                if (kept.milliseconds == 0 || run->milliseconds < kept.milliseconds) {
                    kept = Run{run->milliseconds, leastCpu, std::max(kept.peak, run->peak),
                               std::max(kept.above, run->above), run->counts};
                } else {
                    kept.cpu = leastCpu;
                    kept.peak = std::max(kept.peak, run->peak);
                    kept.above = std::max(kept.above, run->above);
                }
            }
        }
    }
    std::printf("entrada: %s (ZIP %.1f MB), melhor de %d processo(s) por medida\n", qPrintable(options.input),
                zipMb, options.repeat);
    std::printf("%-7s %-6s %10s %10s %9s %12s  %s\n", "passo", "workers", "ms", "CPU ms", "pico MB",
                "acima rep.", "contagens");
    for (const auto& [key, run] : best)
        std::printf("%-7s %-6d %10.1f %10.1f %9.1f %12.1f  %s\n", qPrintable(key.first), key.second,
                    run.milliseconds, run.cpu, run.peak, run.above, qPrintable(run.counts));
    for (int workers : workerCounts) {
        const Run& full = best[{QStringLiteral("full"), workers}];
        const Run& floor = best[{QStringLiteral("floor"), workers}];
        std::printf("completo/piso com %d worker(s): %.2fx (meta <= 1.5x); em tempo de CPU %.2fx\n", workers,
                    full.milliseconds / floor.milliseconds, full.cpu / floor.cpu);
    }
    if (workerCounts.size() == 2) {
        for (const QString& pass : {QStringLiteral("floor"), QStringLiteral("full")}) {
            std::printf("%s: 2 workers %.2fx mais rapido que 1%s\n", qPrintable(pass),
                        best[{pass, 1}].milliseconds / best[{pass, 2}].milliseconds,
                        pass == QLatin1String("full") ? " (meta >= 1.7x)" : "");
        }
    }
    double above = 0;
    for (const auto& [key, run] : best) {
        if (key.first == QLatin1String("full"))
            above = std::max(above, run.above);
    }
    // The ZIP stays in its file: the pass's memory does not follow the ZIP's size.
    std::printf(
        "pico do passo completo acima do repouso %.1f MB (ZIP %.1f MB, fora da memoria; meta <= 100 MB)\n",
        above, zipMb);
    if (outs.size() == 2) {
        const bool same = readAll(outs[1]) == readAll(outs[2]) && !readAll(outs[1]).isEmpty();
        std::printf("--out com 1 e 2 workers: %s\n", same ? "identicos byte a byte" : "DIFERENTES");
        if (!same)
            return 1;
    }
    return 0;
}

int usage() {
    std::fprintf(stderr, "uso: bench_fiscal_report PASTA|ZIP [--workers N] [--out ARQUIVO] [--repeat R]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    Options options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--workers") && hasValue)
            options.workers = args[++i].toInt();
        else if (arg == QLatin1String("--out") && hasValue)
            options.out = args[++i];
        else if (arg == QLatin1String("--repeat") && hasValue)
            options.repeat = std::max(1, args[++i].toInt());
        else if (arg == QLatin1String("--pass") && hasValue)
            options.pass = args[++i];
        else if (options.input.isEmpty() && !arg.startsWith(QLatin1Char('-')))
            options.input = arg;
        else
            return usage();
    }
    if (options.input.isEmpty() || options.workers < 0)
        return usage();
    if (!options.pass.isEmpty())
        return measure(Options{options.input, std::max(1, options.workers), options.out, 1, options.pass});
    return drive(options);
}
