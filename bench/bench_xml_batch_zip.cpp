// The compact bulk XML save: 10,000 XMLs arrive as a server package (a ZIP with
// "manifest.json") in memory and become one ZIP under a company/year/month tree.
//
// BM_CompactSaveFromPackage   the product's path (unpackXmlPackage into an XmlBatchOutput):
//                             the manifest read, each entry copied as stored into the new ZIP
// BM_LooseSaveFromPackage     the same package written as loose files, each one whole
// BM_CompactSaveFromBytes     the same XMLs as bytes in memory, deflated by us
// BM_InfoZipOfTheSameFiles    Info-ZIP "zip -q -r" over the same files laid out on disk
//
// "--peak-memory N" instead runs one compact save of N XMLs and prints how far the peak
// resident memory rose above what the package itself needs; "--peak-memory-corpus ZIP" saves a
// make_fiscal_corpus package from its file, compact and loose, and prints the peak above the
// resting size.
#include <benchmark/benchmark.h>

#include "platform/zip/zip_archive.h"
#include "platform/zip/zip_paths.h"
#include "screens/notes_screen/bulk_save/xml_batch_output.h"

#include <malloc.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Relative folder that every saved entry goes under. Its first path section, the company folder,
// is what the zip tool is pointed at in BM_InfoZipOfTheSameFiles.
const QString kFolder = QStringLiteral("12345678000195 - Comercio Exemplo/2025/03 - Marco/");

// The shared NF-e samples, each copy given its own number so no two XMLs are alike.
std::vector<QByteArray> variedXmls(int count) {
    // Reads every *.xml in the shared NF-e samples folder; files that fail to open are skipped.
    std::vector<QByteArray> samples;
    QDirIterator files(QStringLiteral(OVRIN_TEST_DATA_FOLDER "/nfe"), {QStringLiteral("*.xml")}, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            samples.push_back(file.readAll());
    }
    std::vector<QByteArray> xmls;
    xmls.reserve(size_t(count));
    // With no samples the result is empty, whatever `count` is.
    for (int i = 0; i < count && !samples.empty(); ++i) {
        // Samples are reused round robin, e.g. with 4 samples copy 6 starts from sample 2.
        QByteArray xml = samples[size_t(i) % samples.size()];
        const qsizetype open = xml.indexOf("<nNF>");
        const qsizetype close = xml.indexOf("</nNF>");
        // The text between "<nNF>" (5 characters) and "</nNF>" becomes 100000 + i, e.g. copy 3
        // gets 100003. A sample without the tag gets a trailing comment holding i instead, so
        // copies still differ.
        if (open >= 0 && close > open)
            xml.replace(open + 5, close - open - 5, QByteArray::number(100000 + i));
        else
            xml.append("<!-- " + QByteArray::number(i) + " -->");
        xmls.push_back(std::move(xml));
    }
    return xmls;
}

// Uses the same 100000 + i numbering as the nNF rewrite, e.g. "nfe-100003.xml" for copy 3.
QString entryName(int i) {
    return QStringLiteral("nfe-%1.xml").arg(100000 + i);
}

// The server's package: every XML plus a manifest naming it.
QByteArray serverPackage(const std::vector<QByteArray>& xmls, const QString& folder) {
    // The ZIP is written to a file in `folder`, read back whole and then deleted, so the package
    // afterwards exists only in memory.
    const QString path = QDir(folder).filePath(QStringLiteral("pacote.zip"));
    auto writer = ZipWriter::create(path);
    QByteArray manifest = "{\"items\":[";
    for (size_t i = 0; i < xmls.size(); ++i) {
        (void)writer->addBytes(entryName(int(i)), xmls[i]);
        if (i)
            manifest += ',';
        // Each uid is the plain index ("0", "1"...), matching the row uids built in runDocuments.
        // The JSON is assembled by hand, and the shown entry names hold only characters that need
        // no escaping.
        manifest += "{\"uid\":\"" + QByteArray::number(qulonglong(i)) + "\",\"filename\":\"" +
                    entryName(int(i)).toUtf8() + "\"}";
    }
    manifest += "]}";
    (void)writer->addBytes(QStringLiteral("manifest.json"), manifest);
    (void)writer->commit();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QByteArray bytes = file.readAll();
    file.remove();
    return bytes;
}

// One save of the package through the product's worker code: the manifest read, each
// named entry saved under the company/year/month tree.
// The run's documents, as the screen holds them before a save starts (uids "0", "1"...).
const std::pair<QList<FiscalDocumentRow>, QHash<QString, int>>& runDocuments() {
    // Built on the first call and shared by every later save. It holds exactly 10,000 rows
    // whatever the package's count, and the hash maps each uid to its row position.
    static const std::pair<QList<FiscalDocumentRow>, QHash<QString, int>> documents = [] {
        QList<FiscalDocumentRow> rows;
        QHash<QString, int> index;
        for (int i = 0; i < 10000; ++i) {
            FiscalDocumentRow row;
            row.uid = QString::number(i);
            rows.append(row);
            index.insert(row.uid, i);
        }
        return std::make_pair(rows, index);
    }();
    return documents;
}

// Returns true only when the output opens, the package has no package error, no Failed event was
// queued, and finish succeeds.
bool saveThroughOutput(const QByteArray& package, XmlBatchFormat format, const QString& base,
                       const QString& zip) {
    const auto& documents = runDocuments();
    // The folder callback ignores the row and places each file at kFolder plus the payload's
    // filename.
    XmlBatchOutput output(format, base, zip, [](const FiscalDocumentRow&, const DocumentXmlPayload& payload) {
        return kFolder + payload.filename;
    });
    if (!output.open())
        return false;
    XmlBatchEventQueue events;
    std::atomic<bool> cancel{false};
    const XmlPackageOutcome outcome =
        unpackXmlPackage(ZipReader::open(package), documents.second, documents.first, output, cancel, events);
    if (outcome.packageError)
        return false;
    // Events are drained after the unpack finishes; one failed document fails the whole save.
    for (const XmlBatchEvent& event : events.take()) {
        if (event.kind == XmlBatchEvent::Kind::Failed)
            return false;
    }
    return bool(output.finish());
}

bool compactSave(const QByteArray& package, const QString& target) {
    // For a compact save, the base folder is the target's directory and the ZIP path is the target
    // itself.
    return saveThroughOutput(package, XmlBatchFormat::compact, QFileInfo(target).absolutePath(), target);
}

// Test data for one XML count. Members initialise in declaration order, so `folder` exists and
// `xmls` is filled before serverPackage uses both. The temporary folder, and everything written
// into it, lives as long as the fixture.
struct Fixture {
    QTemporaryDir folder;
    std::vector<QByteArray> xmls;
    QByteArray package;
    QString looseFolder;  // the same files on disk, for Info-ZIP

    explicit Fixture(int count) : xmls(variedXmls(count)), package(serverPackage(xmls, folder.path())) {}

    // The loose files are written once per fixture; later calls return at once.
    void layOutOnDisk() {
        if (!looseFolder.isEmpty())
            return;
        looseFolder = QDir(folder.path()).filePath(QStringLiteral("soltos"));
        // mkpath creates the whole company/year/month tree. The results of the file opens and
        // writes below are not checked.
        QDir().mkpath(QDir(looseFolder).filePath(kFolder));
        for (size_t i = 0; i < xmls.size(); ++i) {
            QFile file(QDir(looseFolder).filePath(kFolder + entryName(int(i))));
            file.open(QIODevice::WriteOnly);
            file.write(xmls[i]);
        }
    }

    qint64 xmlBytes() const {
        qint64 total = 0;
        for (const QByteArray& xml : xmls)
            total += xml.size();
        return total;
    }
};

// Fixtures are cached per count for the life of the process. Generation and packing therefore
// happen once, outside the timed loops, and are shared by every benchmark using that count.
Fixture& fixture(int count) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[count];
    if (!slot)
        slot = std::make_unique<Fixture>(count);
    return *slot;
}

void report(benchmark::State& state, const Fixture& data, qint64 outputSize) {
    // Sizes are reported in decimal megabytes (bytes / 1e6).
    state.counters["xml_MB"] = double(data.xmlBytes()) / 1e6;
    state.counters["zip_MB"] = double(outputSize) / 1e6;
}

void BM_CompactSaveFromPackage(benchmark::State& state) {
    Fixture& data = fixture(int(state.range(0)));
    const QString target = QDir(data.folder.path()).filePath(QStringLiteral("XMLs-ours.zip"));
    qint64 size = 0;
    for (auto _ : state) {
        if (!compactSave(data.package, target))
            state.SkipWithError("compact save failed");
        // Reading the size and removing the output are excluded from the timing. Each iteration's
        // time therefore covers only the save, and the next iteration starts with no target file.
        state.PauseTiming();
        size = QFileInfo(target).size();
        QFile::remove(target);
        state.ResumeTiming();
    }
    report(state, data, size);
    state.counters["package_MB"] = double(data.package.size()) / 1e6;
}
// Run for a fixed number of iterations and measured in wall time, so time spent waiting on the
// disk counts.
BENCHMARK(BM_CompactSaveFromPackage)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_LooseSaveFromPackage(benchmark::State& state) {
    Fixture& data = fixture(int(state.range(0)));
    const QString base = QDir(data.folder.path()).filePath(QStringLiteral("loose-run"));
    for (auto _ : state) {
        // A loose save writes files under `base` and gets an empty ZIP path.
        if (!saveThroughOutput(data.package, XmlBatchFormat::loose, base, {}))
            state.SkipWithError("loose save failed");
        state.PauseTiming();
        QDir(base).removeRecursively();
        state.ResumeTiming();
    }
    // A loose save leaves no single output file, so the total XML size stands in for the output
    // size.
    report(state, data, data.xmlBytes());
}
BENCHMARK(BM_LooseSaveFromPackage)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CompactSaveFromBytes(benchmark::State& state) {
    Fixture& data = fixture(int(state.range(0)));
    const QString target = QDir(data.folder.path()).filePath(QStringLiteral("XMLs-bytes.zip"));
    qint64 size = 0;
    for (auto _ : state) {
        auto writer = ZipWriter::create(target);
        for (size_t i = 0; i < data.xmls.size(); ++i)
            if (!writer || !writer->addBytes(kFolder + entryName(int(i)), data.xmls[i]))
                state.SkipWithError("add failed");
        if (!writer || !writer->commit())
            state.SkipWithError("commit failed");
        state.PauseTiming();
        size = QFileInfo(target).size();
        QFile::remove(target);
        state.ResumeTiming();
    }
    report(state, data, size);
}
BENCHMARK(BM_CompactSaveFromBytes)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_InfoZipOfTheSameFiles(benchmark::State& state) {
    // Looks up "zip" on PATH. If it is absent, the benchmark is skipped before any fixture is
    // built.
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (zip.isEmpty()) {
        state.SkipWithError("Info-ZIP 'zip' is not installed (scripts/setup)");
        return;
    }
    Fixture& data = fixture(int(state.range(0)));
    data.layOutOnDisk();
    const QString target = QDir(data.folder.path()).filePath(QStringLiteral("XMLs-infozip.zip"));
    qint64 size = 0;
    for (auto _ : state) {
        QProcess process;
        // Working from the loose folder makes the archive paths start at the company folder,
        // matching the entry names the other benchmarks write.
        process.setWorkingDirectory(data.looseFolder);
        process.start(zip, {QStringLiteral("-q"), QStringLiteral("-r"), target,
                            kFolder.section(QLatin1Char('/'), 0, 0)});
        // waitForFinished(-1) waits with no timeout; failing to finish or a nonzero exit code
        // skips the run.
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            state.SkipWithError("zip failed");
        state.PauseTiming();
        size = QFileInfo(target).size();
        QFile::remove(target);
        state.ResumeTiming();
    }
    report(state, data, size);
}
BENCHMARK(BM_InfoZipOfTheSameFiles)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Linux: VmHWM (peak resident set) in kB, and its reset through clear_refs.
long peakResidentKb() {
    // Returns -1 when the file cannot be read or has no VmHWM line. atol skips the spaces after
    // the colon and stops at " kB"; if the field appears more than once, the last matching line
    // wins.
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::atol(line + 6);
    std::fclose(status);
    return kb;
}

// Does nothing if clear_refs cannot be opened. In that case `before` in peakMemory reads the
// older, unreset peak.
void resetPeakResident() {
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

int peakMemory(int count) {
    QByteArray package;
    QTemporaryDir folder;
    {
        // The source XMLs live only inside this block, so they are freed before measuring and only
        // the package bytes stay resident.
        const std::vector<QByteArray> xmls = variedXmls(count);
        package = serverPackage(xmls, folder.path());
    }
    // Builds the static rows before the reset, so their memory is part of the baseline and not of
    // the measured rise.
    runDocuments();
    resetPeakResident();
    const long before = peakResidentKb();
    const auto started = std::chrono::steady_clock::now();
    const bool saved = compactSave(package, QDir(folder.path()).filePath(QStringLiteral("XMLs.zip")));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    const long after = peakResidentKb();
    // The kB difference / 1024 gives MB, e.g. before 200000 and after 260000 print 58.6 MB.
    std::printf("%d XMLs: package %.1f MB, peak memory above it %.1f MB, %lld ms%s\n", count,
                double(package.size()) / 1e6, double(after - before) / 1024.0,
                qlonglong(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()),
                saved ? "" : " (FAILED)");
    return saved ? 0 : 1;
}

// The same scan as peakResidentKb, for any field prefix, converted to MB. It returns -1 if the
// file cannot be opened; a field that is not found leaves kb at -1 before the division.
double statusMb(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            kb = std::atol(line + std::strlen(field));
    std::fclose(status);
    return double(kb) / 1024.0;
}

// The bulk save of a server package as the run makes it: the package read from its file
// (a make_fiscal_corpus ZIP stands for the download), unpacked compact, then loose. Prints how
// far the peak resident memory rose above the resting size (the rows, nothing of the ZIP).
int corpusPeak(const QString& zipPath) {
    // One row per manifest item, carrying its uid and marked as having an XML. The index maps each
    // uid to its position. The reader's scope closes the ZIP before any measuring starts.
    QList<FiscalDocumentRow> rows;
    QHash<QString, int> index;
    {
        const auto reader = ZipReader::openFile(zipPath);
        const auto manifestEntry = reader ? reader->find(QStringLiteral("manifest.json")) : std::nullopt;
        // Each missing step (no file, no manifest entry, a failed read) ends in the same message
        // and exit code 1.
        const auto manifest = manifestEntry ? reader->readEntry(*manifestEntry) : Result<QByteArray>();
        if (!manifest || manifest->isEmpty()) {
            std::fprintf(stderr, "%s: no package with a manifest\n", qPrintable(zipPath));
            return 1;
        }
        for (const auto& item : QJsonDocument::fromJson(*manifest).object().value("items").toArray()) {
            FiscalDocumentRow row;
            // Going through QVariant accepts a uid stored either as a JSON string or as a number.
            row.uid = item.toObject().value("uid").toVariant().toString();
            row.hasXml = true;
            index.insert(row.uid, int(rows.size()));
            rows.append(row);
        }
    }
    QTemporaryDir folder;
    bool allSaved = true;
    for (const XmlBatchFormat format : {XmlBatchFormat::compact, XmlBatchFormat::loose}) {
        // Handing freed heap back to the OS before reading VmRSS keeps the previous pass's
        // leftovers out of this pass's resting baseline. The peak is then reset so VmHWM covers
        // only this pass.
        malloc_trim(0);
        const double resting = statusMb("VmRSS:");
        resetPeakResident();
        const auto started = std::chrono::steady_clock::now();
        const QString base =
            QDir(folder.path()).filePath(format == XmlBatchFormat::compact ? "compacto" : "soltos");
        // Each format writes to its own folder. Each file name is prefixed with the row uid, so
        // entries with the same filename from different rows do not collide.
        XmlBatchOutput output(format, base, QDir(base).filePath("XMLs.zip"),
                              [](const FiscalDocumentRow& row, const DocumentXmlPayload& payload) {
                                  return kFolder + row.uid + QLatin1Char('-') + payload.filename;
                              });
        bool saved = bool(output.open());
        XmlBatchEventQueue events;
        std::atomic<bool> cancel{false};
        const XmlPackageOutcome outcome =
            unpackXmlPackage(ZipReader::openFile(zipPath), index, rows, output, cancel, events);
        // `saved` requires a successful open, no package error and a successful finish. Failed
        // events are counted separately, and both must be clean for exit code 0.
        saved = saved && !outcome.packageError && bool(output.finish());
        int failed = 0;
        for (const XmlBatchEvent& event : events.take())
            failed += event.kind == XmlBatchEvent::Kind::Failed;
        const auto elapsed = std::chrono::steady_clock::now() - started;
        // The peak rise above resting, in MB. Note that the package size in this message divides
        // by 1048576, while the benchmark counters divide by 1e6.
        const double above = statusMb("VmHWM:") - resting;
        std::printf(
            "%s save of %lld documents: package %.1f MB (in its file), resting %.1f MB, peak above "
            "resting %.1f MB (goal <= 100 MB), %lld ms, %d failed%s\n",
            format == XmlBatchFormat::compact ? "compact" : "loose", qlonglong(rows.size()),
            double(QFileInfo(zipPath).size()) / 1048576.0, resting, above,
            qlonglong(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()), failed,
            saved ? "" : " (FAILED)");
        allSaved = allSaved && saved && failed == 0;
        // Each pass's output is removed before the next pass, so the temporary folder holds at
        // most one pass at a time.
        QDir(base).removeRecursively();
    }
    return allSaved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly two arguments after the program name select a memory mode. Anything else goes to
    // Google Benchmark, which parses its own flags. A non-numeric count reads as 0 through atoi.
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemory(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory-corpus") == 0)
        return corpusPeak(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
