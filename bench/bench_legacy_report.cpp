// The legacy fiscal report over a make_fiscal_corpus corpus: reading the server's ZIP and the
// analysis (LegacyFiscalReportData::fromDocuments) against their floor, inflating every XML
// and parsing it once with pugixml; and the PDF of a report with 5,000 product rows.
//
//   make_fiscal_corpus /tmp/corpus.zip -n 20000
//   bench_legacy_report /tmp/corpus.zip [--runs 5] [--out FILE]
//
// --out writes the report's figures (totals, groups, numbering, issues and each note's
// amounts, amounts to 17 digits) so that two builds can be compared byte for byte.
// The corpus keeps the fiscal report's manifest ("uid"); the legacy one names the document
// "document_id", so the entries are copied as stored (no recompression) into a legacy-shaped
// ZIP first. Times are medians of the runs, in milliseconds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <pugixml.hpp>
#include <vector>

#include "fiscal_corpus.h"
#include "fiscal_xml/fiscal_xml_document.h"
#include "models/json_conversions.h"
#include "platform/json/json_value.h"
#include "platform/zip/zip_archive.h"
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_data.h"
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_pdf.h"
#include "screens/legacy_systems_screen/report/legacy_report_loading.h"

namespace {

using LegacyReport::LegacyFiscalReportData;

// A file that cannot be opened reads as an empty array rather than an error, so each caller
// decides what empty means: the listings are left to the JSON parse that follows, and the legacy
// ZIP counts as failed when it comes back empty.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `prepare` runs before each timed run, untimed (freeing the previous result).
double medianMs(int runs, const std::function<void()>& work, const std::function<void()>& prepare = {}) {
    // Each run's time is collected, the times are sorted, and the middle entry is returned. With
    // an even count the upper of the two middle values is taken: 4 runs give sorted index 2.
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        if (prepare)
            prepare();
        // The clock starts only after `prepare`, so freeing the previous result stays out of the
        // measured time.
        QElapsedTimer clock;
        clock.start();
        work();
        // Nanoseconds become fractional milliseconds: 2,500,000 ns gives 2.5.
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// `rows` and `entries` are appended together, so index i of one belongs to index i of the other,
// in the manifest's order. `reader` is emplaced only once the ZIP has opened.
struct Corpus {
    QByteArray original;
    QByteArray legacyZip;
    QList<LegacyNoteRow> rows;
    QList<std::pair<QString, ZipEntry>> entries;  // uid, entry of the original ZIP
    std::optional<ZipReader> reader;
};

// The rows of both listings and the manifest's entries; the legacy-shaped ZIP beside.
bool loadCorpus(const QString& path, Corpus& corpus) {
    // The whole corpus is held in memory. The original bytes back `reader` and also the per-chunk
    // readers of the parallel floor.
    corpus.original = readFile(path);
    Result<ZipReader> reader = ZipReader::open(corpus.original);
    if (!reader)
        return false;
    corpus.reader.emplace(std::move(*reader));
    // Without a `manifest.json` in the ZIP the corpus is rejected.
    const auto manifestEntry = corpus.reader->find(QStringLiteral("manifest.json"));
    if (!manifestEntry)
        return false;
    const auto manifest = JsonValue::parse(*corpus.reader->readEntry(*manifestEntry));
    if (!manifest)
        return false;
    // The manifest items are kept for the second pass below, which decides which documents enter
    // the benchmark.
    const JsonValue items = (*manifest)["items"];
    QHash<QString, LegacyNoteRow> rowByUid;
    // Both listings feed one table keyed by uid. `QHash::insert` replaces, so a uid present in
    // both keeps the row from "entries", which is read last.
    for (const char* view : {"authorized", "entries"}) {
        const auto listing = JsonValue::parse(readFile(corpusListingPath(path, QString::fromLatin1(view))));
        if (!listing)
            return false;
        const JsonValue list = (*listing)["items"];
        for (int i = 0; i < list.size(); ++i) {
            const JsonValue item = list.at(i);
            LegacyNoteRow row;
            row.id = asText(item["uid"]);
            row.model = asText(item["model"]);
            row.series = asText(item["series"]);
            row.number = item["number"].integerValue();
            row.issueDate = asText(item["issue_date"]);
            row.accessKey = asText(item["access_key"]);
            row.status = asText(item["status"]);
            // Every row gets environment "1" and `hasXml` true, because only documents with an XML
            // entry in the ZIP are kept below.
            row.environment = QStringLiteral("1");
            row.hasXml = true;
            row.total = item["total"].numberValue();
            rowByUid.insert(row.id, row);
        }
    }
    // The temporary directory is removed when this function returns, which is why the written ZIP
    // is read back into memory before that.
    QTemporaryDir dir;
    const QString legacyPath = dir.filePath(QStringLiteral("legacy.zip"));
    Result<ZipWriter> writer = ZipWriter::create(legacyPath);
    if (!writer)
        return false;
    QStringList manifestItems;
    // Manifest items whose file is not in the ZIP, or whose uid appears in neither listing, are
    // skipped. Rows, entries and the legacy ZIP therefore hold the same documents in the same
    // order.
    for (int i = 0; i < items.size(); ++i) {
        const QString uid = asText(items.at(i)["uid"]);
        const QString name = asText(items.at(i)["filename"]);
        const auto entry = corpus.reader->find(name);
        if (!entry || !rowByUid.contains(uid))
            continue;
        corpus.entries.append({uid, *entry});
        corpus.rows.append(rowByUid.value(uid));
        // The entry is copied with its compressed bytes as stored, so building the legacy ZIP
        // costs no inflate or deflate.
        if (!writer->addStoredEntry(name, *corpus.reader, *entry))
            return false;
        // Each item carries the legacy manifest's `document_id` key in place of the corpus's
        // `uid`, with the same value.
        manifestItems << QStringLiteral(R"({"document_id":"%1","filename":"%2"})").arg(uid, name);
    }
    // The manifest is written after every entry has been added, and the archive is committed only
    // if that write succeeds.
    if (!writer->addBytes(QStringLiteral("manifest.json"),
                          QStringLiteral(R"({"items":[%1]})").arg(manifestItems.join(u',')).toUtf8()) ||
        !writer->commit())
        return false;
    corpus.legacyZip = readFile(legacyPath);
    return !corpus.legacyZip.isEmpty();
}

// Seventeen significant digits are enough to bring any double back exactly, so equal text in two
// `--out` files means equal values. For example, 0.1 prints as 0.10000000000000001.
QString amount(double value) {
    return QString::number(value, 'g', 17);
}

// One pipe-separated line per totals block, always in the same field order, so a text diff of two
// outputs lines up field by field.
void writeTotals(QTextStream& out, const FiscalReport::FiscalTotals& t) {
    out << t.label << '|' << t.documentCount << '|' << t.itemCount << '|' << amount(t.productsTotal) << '|'
        << amount(t.invoiceTotal) << '|' << amount(t.icmsTotal) << '|' << amount(t.icmsDesonTotal) << '|'
        << amount(t.icmsCredit) << '|' << amount(t.icmsDebit) << '|' << amount(t.pisTotal) << '|'
        << amount(t.cofinsTotal) << '|' << amount(t.ibsTotal) << '|' << amount(t.cbsTotal) << '|'
        << amount(t.isTotal) << '|' << t.ruleLabel << '\n';
}

// The text is built in memory and written to the `--out` file in a single call by `main`.
QByteArray reportText(const LegacyFiscalReportData& data) {
    QByteArray text;
    QTextStream out(&text);
    // The header's counts show at a glance whether two builds saw the same number of notes, issues
    // and warnings.
    out << "notas " << data.notes.size() << " problemas " << data.issues.size() << " avisos "
        << data.warnings.size() << '\n';
    writeTotals(out, data.totals);
    for (const FiscalReport::FiscalTotals& t : data.directionTotals)
        writeTotals(out, t);
    for (const FiscalReport::FiscalGroupTotal& t : data.groupTotals) {
        // The group's environment is written first, on the same line as its totals.
        out << t.environment << '|';
        writeTotals(out, t);
    }
    for (const FiscalReport::ReportItemGroup& g : data.itemGroups) {
        out << g.direction << '|' << g.cfop << '|' << g.cst << '|' << g.itemCount << '|'
            << amount(g.productsTotal) << '|' << amount(g.icmsTotal) << '|' << amount(g.icmsDesonTotal) << '|'
            << amount(g.icmsCredit) << '|' << amount(g.icmsDebit) << '|' << amount(g.pisTotal) << '|'
            << amount(g.cofinsTotal) << '|' << amount(g.ibsTotal) << '|' << amount(g.cbsTotal) << '|'
            << amount(g.isTotal) << '|' << g.ruleLabel << '\n';
    }
    for (const FiscalReport::ReportProductGroup& g : data.productGroups) {
        out << g.direction << '|' << g.code << '|' << g.description << '|' << g.ncm << '|' << g.cfop << '|'
            << g.cst << '|' << g.itemCount << '|' << amount(g.quantity) << '|' << amount(g.productsTotal)
            << '|' << amount(g.icmsTotal) << '|' << amount(g.icmsCredit) << '|' << amount(g.icmsDebit) << '|'
            << amount(g.pisTotal) << '|' << amount(g.cofinsTotal) << '|' << amount(g.ibsTotal) << '|'
            << amount(g.cbsTotal) << '|' << amount(g.isTotal) << '|' << g.ruleLabel << '\n';
    }
    // The numbering groups carry counts only, no amounts, so they are written without `amount`.
    for (const LegacyReport::LegacyNumberingGroup& g : data.numberingGroups) {
        out << g.model << '|' << g.environment << '|' << g.series << '|' << g.firstNumber << '|'
            << g.lastNumber << '|' << g.gapTotal << '|' << g.invalidatedTotal << '|' << g.cancelledTotal
            << '|' << g.authorizedTotal << '|' << g.otherTotal << '\n';
    }
    // Each issue is written with the uid of the document it concerns, so differing issues point to
    // the document involved.
    for (const XmlAnalysisIssue& issue : data.issues)
        out << "problema|" << issue.documentUid << '|' << issue.errorMessage << '\n';
    // Each note on its own line, so that a change shows which documents it touched.
    for (const LegacyReport::LegacyFiscalReportNote& note : data.notes) {
        // `f` holds the note's figures. Its amounts go through `amount` like every other total, so
        // a difference of one unit in the last place still shows.
        const FiscalReport::FiscalReportNote& f = note.figures;
        out << "nota|" << note.row.id << '|' << note.directionShort << '|' << note.environmentLabel << '|'
            << f.itemCount << '|' << amount(f.productsTotal) << '|' << amount(f.invoiceTotal) << '|'
            << amount(f.icmsTotal) << '|' << amount(f.icmsDesonTotal) << '|' << amount(f.icmsCredit) << '|'
            << amount(f.icmsDebit) << '|' << amount(f.pisTotal) << '|' << amount(f.cofinsTotal) << '|'
            << amount(f.ibsTotal) << '|' << amount(f.cbsTotal) << '|' << amount(f.isTotal) << '\n';
    }
    // `QTextStream` buffers its output. Without this flush the returned array could be empty or
    // cut short.
    out.flush();
    return text;
}

}  // namespace

// Usage errors return 2 and an unreadable corpus or unwritable output returns 1. Timings are
// printed, not checked against a limit.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "uso: bench_legacy_report CORPUS.zip [--runs 5] [--out ARQUIVO]\n");
        return 2;
    }
    // The argument at index 0 is the program, so only an index above 0 counts as the flag being
    // present. The value is the next argument: `--runs 3` gives 3, and without the flag 5 runs are
    // made.
    const int runs = args.indexOf(QStringLiteral("--runs")) > 0
                         ? args.value(args.indexOf(QStringLiteral("--runs")) + 1).toInt()
                         : 5;
    const QString outPath = args.indexOf(QStringLiteral("--out")) > 0
                                ? args.value(args.indexOf(QStringLiteral("--out")) + 1)
                                : QString();
    // Every measurement below works on this one loaded corpus.
    Corpus corpus;
    if (!loadCorpus(args[1], corpus)) {
        std::fprintf(stderr, "corpus ilegivel: %s\n", qPrintable(args[1]));
        return 1;
    }
    // The pool size is read before it is cut to one thread further down. It sets the number of
    // chunks for the parallel floor and is restored afterwards.
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    std::printf("documents %lld, legacy ZIP %.1f MB, pool threads %d, runs %d\n",
                static_cast<long long>(corpus.rows.size()), corpus.legacyZip.size() / 1e6, threads, runs);

    // Floor: every XML inflated and parsed once by pugixml, one thread.
    qint64 floorBytes = 0;
    // The floor inflates every entry and parses it once, ignoring the result. `floorBytes` is
    // reset each run, so it reports the inflated size of a single pass.
    const double floor = medianMs(runs, [&] {
        floorBytes = 0;
        for (const auto& [uid, entry] : corpus.entries) {
            // `xml` owns the buffer that the in-place parse modifies, and it outlives `document`
            // in each iteration.
            QByteArray xml = *corpus.reader->readEntry(entry);
            floorBytes += xml.size();
            pugi::xml_document document;
            document.load_buffer_inplace(xml.data(), static_cast<size_t>(xml.size()),
                                         pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata,
                                         pugi::encoding_utf8);
        }
    });

    // The same floor spread over the pool: one reader per run of entries.
    const double parallelFloor = medianMs(runs, [&] {
        // The entries are split into one contiguous range per pool thread using integer division.
        // With 10 entries and 4 threads the ranges are [0,2), [2,5), [5,7) and [7,10), and the
        // last range always ends at n.
        std::vector<std::pair<qsizetype, qsizetype>> bounds;
        const qsizetype n = corpus.entries.size();
        for (int run = 0; run < threads; ++run)
            bounds.emplace_back(n * run / threads, n * (run + 1) / threads);
        QtConcurrent::blockingMap(bounds, [&corpus](const std::pair<qsizetype, qsizetype>& range) {
            // Each range opens its own reader over the shared bytes, so no reader is used by two
            // threads at once.
            const ZipReader reader = *ZipReader::open(corpus.original);
            for (qsizetype i = range.first; i < range.second; ++i) {
                QByteArray xml = *reader.readEntry(corpus.entries[i].second);
                pugi::xml_document document;
                document.load_buffer_inplace(
                    xml.data(), static_cast<size_t>(xml.size()),
                    pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata, pugi::encoding_utf8);
            }
        });
    });

    // Ours: the legacy ZIP read (inflate, UTF-8 check) and the analysis.
    LegacyZipXmls decoded;
    // The decode is timed with the full pool. It is dereferenced without a check, so a failed
    // decode is not reported here.
    const double decode =
        medianMs(runs, [&] { decoded = *decodeLegacyXmlZip(ZipReader::open(corpus.legacyZip), "NF-e"); });
    PradelsoCompany company;
    company.name = QStringLiteral("Empresa do corpus");
    LegacyFiscalReportData report;
    // `analyse` reads `decoded`, which holds the map of the last decode run by the time it is
    // called.
    const auto analyse = [&] {
        report = LegacyFiscalReportData::fromDocuments(company, corpus.rows, QStringLiteral("Corpus"),
                                                       QStringLiteral("301"), {}, decoded.xmlById);
    };
    // Used as `prepare`, this resets `report` before each run, so freeing the previous result is
    // not timed.
    const auto freeReport = [&] { report = LegacyFiscalReportData(); };
    const double analysis = medianMs(runs, analyse, freeReport);
    // The pool is capped at one thread so that the same decode and analysis can be timed serially.
    // Everything up to the restore below runs under that cap.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const double decodeOneThread =
        medianMs(runs, [&] { decoded = *decodeLegacyXmlZip(ZipReader::open(corpus.legacyZip), "NF-e"); });
    const double analysisOneThread = medianMs(runs, analyse, freeReport);
    // Of that, reading each document's figures (parse and walk), without adding them up.
    const double figuresOneThread = medianMs(runs, [&] {
        for (const LegacyNoteRow& row : corpus.rows) {
            // A row whose figures cannot be read aborts the program, so a timing is only printed
            // when every document was processed.
            auto metrics = LegacyReport::parseLegacyXmlMetricsUtf8(decoded.xmlById.value(row.id), row);
            if (!metrics)
                std::abort();
        }
    });
    // Of that, the reader's parse alone (its XML 1.0 checks, then pugixml in place).
    const double readerParseOneThread = medianMs(runs, [&] {
        for (const LegacyNoteRow& row : corpus.rows) {
            // This times the reader's checked parse alone, under the same abort-on-failure rule as
            // above.
            if (!FiscalXml::FiscalXmlDocument::parseUtf8(decoded.xmlById.value(row.id),
                                                         FiscalXml::FiscalXmlDocument::readingOptions))
                std::abort();
        }
    });
    QThreadPool::globalInstance()->setMaxThreadCount(threads);

    // The counts come from `report` as left by the last one-thread analysis run.
    std::printf("XML %.1f MB inflated; report: %lld documents, %zu product rows, %lld issues\n",
                floorBytes / 1e6, static_cast<long long>(report.totals.documentCount),
                report.productGroups.size(), static_cast<long long>(report.issues.size()));
    std::printf("floor: inflate + one pugixml parse, 1 thread    %8.1f ms\n", floor);
    std::printf("floor: the same over the pool of %d              %8.1f ms\n", threads, parallelFloor);
    std::printf("decodeLegacyXmlZip, pool / 1 thread             %8.1f / %.1f ms\n", decode, decodeOneThread);
    std::printf("fromDocuments, pool / 1 thread                  %8.1f / %.1f ms\n", analysis,
                analysisOneThread);
    std::printf("  of which the figures of each XML, 1 thread    %8.1f ms\n", figuresOneThread);
    std::printf("  of which the reader's checked parse, 1 thread %8.1f ms\n", readerParseOneThread);
    // Each ratio divides total time by a floor. For example, a decode of 400 ms plus an analysis
    // of 600 ms over a floor of 500 ms gives 2.00x.
    std::printf(
        "ZIP + analysis: pool %.1f ms = %.2fx the 1-thread floor, %.2fx the pool floor; "
        "1 thread %.1f ms = %.2fx the 1-thread floor\n",
        decode + analysis, (decode + analysis) / floor, (decode + analysis) / parallelFloor,
        decodeOneThread + analysisOneThread, (decodeOneThread + analysisOneThread) / floor);

    // `QSaveFile` replaces the target only when the write and the commit both succeed. Any failure
    // exits with 1 before the PDF is timed.
    if (!outPath.isEmpty()) {
        QSaveFile file(outPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(reportText(report)) < 0 || !file.commit()) {
            std::fprintf(stderr, "nao foi possivel gravar %s\n", qPrintable(outPath));
            return 1;
        }
    }

    // The PDF of 5,000 product rows.
    LegacyFiscalReportData large = report;
    // The product rows are set to exactly 5,000. New rows are copies of the first group, or a
    // default group if there is none, and a report with more rows would be cut down to 5,000.
    large.productGroups.resize(5000, report.productGroups.empty() ? FiscalReport::ReportProductGroup{}
                                                                  : report.productGroups.front());
    // Each row gets its own code and description, so the PDF lays out 5,000 different texts rather
    // than one repeated row.
    for (size_t i = 0; i < large.productGroups.size(); ++i) {
        large.productGroups[i].code = QStringLiteral("P%1").arg(i);
        large.productGroups[i].description = QStringLiteral("Produto de teste numero %1 do corpus").arg(i);
    }
    qint64 pdfSize = 0;
    const double pdf = medianMs(runs, [&] {
        Result<QByteArray> bytes = LegacyReport::buildLegacyFiscalReportPdf(large);
        // A failed build leaves a size of -1, which prints as a negative size in megabytes.
        pdfSize = bytes ? bytes->size() : -1;
    });
    std::printf("PDF of %zu product rows: %.1f ms, %.1f MB\n", large.productGroups.size(), pdf,
                pdfSize / 1e6);
    return 0;
}
