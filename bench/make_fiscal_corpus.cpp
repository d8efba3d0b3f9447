// Makes a fiscal report corpus: N NF-e/NFC-e XMLs varied from the real samples, packed
// as the server's XML ZIP (with "manifest.json"), and the two listing replies of those
// documents beside it (see fiscal_corpus.h).
//
//   make_fiscal_corpus OUT.zip [-n 20000] [--seed 1] [--samples FOLDER]
//
// Mostly NFC-e, some NF-e, some with IBS/CBS and IS, some purchase entries; every copy gets
// its own key, number, date in March 2025, CFOPs, CSTs and amounts. An existing OUT.zip and
// its listings are replaced. Same seed, same corpus.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <random>
#include <sstream>

#include "fiscal_corpus.h"
#include "fiscal_report/fiscal_xml_metrics.h"
#include "platform/zip/zip_archive.h"

namespace {

// The order matters: main counts documents with kinds[int(kind)] and prints the counts in this
// order.
enum class Kind { Nfce, Nfe, Reform, Entry };

struct Sample {
    QString name;
    QByteArray bytes;
};

// Strips any namespace prefix, so "nfe:infNFe" and "infNFe" both give "infNFe".
const char* localName(const pugi::xml_node& node) {
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isNamed(const pugi::xml_node& node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(localName(node), name) == 0;
}

// Returns the first direct element child with that local name, or a null node. A null input also
// yields a null node.
pugi::xml_node child(const pugi::xml_node& node, const char* name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (isNamed(c, name))
            return c;
    return {};
}

// Depth-first, in document order; returns the first match at any depth below `node`.
pugi::xml_node descendant(const pugi::xml_node& node, const char* name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (isNamed(c, name))
            return c;
        if (pugi::xml_node found = descendant(c, name))
            return found;
    }
    return {};
}

// Does nothing on a null node, so elements missing from a sample are simply skipped.
void setText(pugi::xml_node node, const QString& text) {
    if (node)
        node.text().set(text.toUtf8().constData());
}

QString textOf(const pugi::xml_node& node) {
    return QString::fromUtf8(node.text().get()).trimmed();
}

// Amount elements ("vProd", "vICMS", "vUnCom"...) holding a plain decimal number, scaled
// with the digits they had.
void scaleAmounts(pugi::xml_node node, double factor) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const char* name = localName(c);
        const QString text = textOf(c);
        // An amount is an element whose local name is 'v' followed by an uppercase letter, with
        // non-empty text and no grandchild, e.g. vProd. A name like "versao" fails the uppercase
        // test.
        if (name[0] == 'v' && name[1] >= 'A' && name[1] <= 'Z' && !text.isEmpty() &&
            !c.first_child().first_child()) {
            bool ok = false;
            const double value = text.toDouble(&ok);
            // Text in exponent form is left alone and recursed into instead.
            if (ok && !text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
                const qsizetype dot = text.indexOf(QLatin1Char('.'));
                // Keeps at least two decimals, e.g. "10.5" × 2 gives "21.00" and "3" × 1.5 gives
                // "4.50".
                const int decimals = dot < 0 ? 0 : int(text.size() - dot - 1);
                setText(c, QString::number(value * factor, 'f', std::max(decimals, 2)));
                continue;
            }
        }
        // Non-amount elements are searched recursively; amounts are not descended into.
        scaleAmounts(c, factor);
    }
}

// The access key's check digit (modulo 11, weights 2 to 9 from the right).
int keyCheckDigit(const QString& key43) {
    // Weights cycle 2, 3 ... 9, 2 from the rightmost digit. For example, "12" gives 2·2 + 1·3 = 7,
    // so the remainder is 7 and the digit is 11 − 7 = 4. A remainder of 0 or 1 gives 0.
    int sum = 0;
    int weight = 2;
    for (qsizetype i = key43.size() - 1; i >= 0; --i) {
        sum += (key43.at(i).unicode() - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

template <typename T>
const T& pick(const std::vector<T>& list, std::mt19937& random) {
    // Draws a uniform index; the list must not be empty, which main checks for the three sample
    // lists before any pick.
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
}

std::vector<Sample> loadSamples(const QString& folder) {
    std::vector<Sample> samples;
    const QDir dir(folder);
    // Files are listed sorted by name, so the same folder and seed give the same corpus.
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (!bytes.contains("<infNFe") && !bytes.contains(":infNFe"))
            continue;
        const auto metrics = FiscalReport::parseXmlMetrics(QString::fromUtf8(bytes), FiscalDocumentRow{});
        // Only files that contain infNFe and that parseXmlMetrics reads with at least one item are
        // kept as samples.
        if (metrics && metrics->itemCount > 0)
            samples.push_back({name, bytes});
    }
    return samples;
}

struct Made {
    QByteArray xml;
    QJsonObject row;
    QString fileName;
};

struct Numbering {
    std::map<QString, qint64> next;  // "model/series" -> next number
    // Keeps one counter per "model/series" key. On first use, 0 marks the counter as unset and it
    // starts at 1000 + 37 × series. The current value is returned and then incremented, e.g.
    // series 2 starts at 1074, then 1075.
    qint64 take(const QString& model, int series) {
        qint64& n = next[model + QLatin1Char('/') + QString::number(series)];
        if (n == 0)
            n = 1000 + 37 * series;
        return n++;
    }
};

Made makeDocument(const Sample& sample, Kind kind, int index, int count, std::mt19937& random,
                  Numbering& numbering) {
    pugi::xml_document doc;
    doc.load_buffer(sample.bytes.constData(), std::size_t(sample.bytes.size()),
                    pugi::parse_default | pugi::parse_declaration);
    pugi::xml_node infNFe = descendant(doc, "infNFe");
    pugi::xml_node ide = child(infNFe, "ide");
    const QString model = kind == Kind::Nfce ? QStringLiteral("65") : QStringLiteral("55");
    setText(child(ide, "mod"), model);
    // NFC-e cycles series 1 to 3 by index, entries use series 2, and NF-e and Reform use series 1.
    // Entries are numbered under their own "entry" key.
    const int series = kind == Kind::Nfce ? 1 + index % 3 : kind == Kind::Entry ? 2 : 1;
    const qint64 number = numbering.take(kind == Kind::Entry ? QStringLiteral("entry") : model, series);
    const QString cnf =
        QStringLiteral("%1").arg(std::uniform_int_distribution<int>(10000000, 99999999)(random));

    // Dates run through March 2025 in document order.
    const int day = 1 + int(qint64(index) * 31 / std::max(count, 1));
    // The time starts at 08:00 and adds 7 seconds per index, wrapping every 12 hours, e.g. index
    // 100 gives 08:11:40.
    const int seconds = 8 * 3600 + int(qint64(index) * 7 % (12 * 3600));
    const QString date = QStringLiteral("2025-03-%1").arg(day, 2, 10, QLatin1Char('0'));
    const QString dateTime = date + QStringLiteral("T%1:%2:%3-03:00")
                                        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                                        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    setText(child(ide, "nNF"), QString::number(number));
    setText(child(ide, "serie"), QString::number(series));
    setText(child(ide, "cNF"), cnf);
    if (pugi::xml_node dh = child(ide, "dhEmi"))
        setText(dh, dateTime);
    else
        setText(child(ide, "dEmi"), date);
    setText(child(ide, "tpNF"), kind == Kind::Entry ? QStringLiteral("0") : QStringLiteral("1"));

    QString uf = textOf(child(ide, "cUF")).left(2);
    if (uf.size() != 2)
        uf = QStringLiteral("35");
    QString cnpj = textOf(child(child(infNFe, "emit"), "CNPJ"));
    // The CNPJ is padded with zeros, or cut, to exactly 14 characters.
    cnpj = (cnpj + QStringLiteral("00000000000000")).left(14);
    // Lengths: 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 (cNF drawn from eight-digit values) = 43 characters
    // before the check digit.
    const QString key43 = uf + QStringLiteral("2503") + cnpj + model +
                          QStringLiteral("%1").arg(series, 3, 10, QLatin1Char('0')) +
                          QStringLiteral("%1").arg(number, 9, 10, QLatin1Char('0')) + QStringLiteral("1") +
                          cnf;
    const int dv = keyCheckDigit(key43);
    const QString key = key43 + QString::number(dv);
    setText(child(ide, "cDV"), QString::number(dv));
    infNFe.attribute("Id").set_value(("NFe" + key.toStdString()).c_str());
    // The same key goes into both the Id attribute and the first chNFe element, so the two agree.
    setText(descendant(doc, "chNFe"), key);

    static const std::vector<QString> nfceCfops{"5102", "5405", "5102", "5656"};
    static const std::vector<QString> nfeCfops{"5102", "5405", "5101", "6102", "6108", "5949", "5910"};
    static const std::vector<QString> entryCfops{"1102", "1403", "2102", "1556", "2403", "1949"};
    static const std::vector<QString> csts{"00", "20", "40", "41", "60", "90", "10", "51"};
    static const std::vector<QString> csosns{"101", "102", "103", "500", "900"};
    const std::vector<QString>& cfops = kind == Kind::Nfce    ? nfceCfops
                                        : kind == Kind::Entry ? entryCfops
                                                              : nfeCfops;
    // Walks only the direct det children of infNFe. Each item gets a CFOP drawn from its kind's
    // list, and every ICMS group's CST or CSOSN is redrawn.
    for (pugi::xml_node det = infNFe.first_child(); det; det = det.next_sibling()) {
        if (!isNamed(det, "det"))
            continue;
        setText(child(child(det, "prod"), "CFOP"), pick(cfops, random));
        pugi::xml_node icms = child(child(det, "imposto"), "ICMS");
        for (pugi::xml_node group = icms.first_child(); group; group = group.next_sibling()) {
            if (pugi::xml_node cst = child(group, "CST"))
                setText(cst, pick(csts, random));
            if (pugi::xml_node csosn = child(group, "CSOSN"))
                setText(csosn, pick(csosns, random));
        }
    }
    // One factor per document scales every amount, so item values and totals move together.
    scaleAmounts(infNFe, std::uniform_real_distribution<double>(0.4, 3.0)(random));

    std::ostringstream out;
    // Written without indentation and without an XML declaration.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    Made made;
    made.xml = QByteArray::fromStdString(out.str());
    made.fileName = key + QStringLiteral("-procNFe.xml");

    // The totals are read after scaling, so the listing row's amounts match the XML.
    const pugi::xml_node totals = child(child(infNFe, "total"), "ICMSTot");
    int items = 0;
    for (pugi::xml_node det = infNFe.first_child(); det; det = det.next_sibling())
        items += isNamed(det, "det") ? 1 : 0;
    // The uid starts at 200000 and follows the index; the manifest reuses this same uid.
    const QString uid = QString::number(200000 + index);
    QJsonObject& row = made.row;
    row[QStringLiteral("uid")] = uid;
    row[QStringLiteral("source_type")] = kind == Kind::Entry  ? QStringLiteral("purchase_xml_entry")
                                         : kind == Kind::Nfce ? QStringLiteral("pdv_sale")
                                                              : QStringLiteral("nfe");
    row[QStringLiteral("source_id")] = 200000 + index;
    row[QStringLiteral("issue_date")] = dateTime;
    row[QStringLiteral("model")] = kind == Kind::Nfce ? QStringLiteral("NFC-e") : QStringLiteral("NF-e");
    row[QStringLiteral("document_model")] = model;
    row[QStringLiteral("series")] = QString::number(series);
    row[QStringLiteral("number")] = number;
    row[QStringLiteral("series_number")] = QStringLiteral("%1/%2").arg(series).arg(number);
    row[QStringLiteral("status")] = QStringLiteral("Autorizada");
    row[QStringLiteral("status_key")] = QStringLiteral("authorized");
    row[QStringLiteral("raw_status")] = QStringLiteral("authorized");
    row[QStringLiteral("type")] = kind == Kind::Entry ? QStringLiteral("Entrada") : QStringLiteral("Saida");
    row[QStringLiteral("type_key")] = kind == Kind::Entry ? QStringLiteral("entry") : QStringLiteral("exit");
    row[QStringLiteral("tax_reform_label")] =
        kind == Kind::Reform ? QStringLiteral("IBS/CBS") : QStringLiteral("Normal");
    row[QStringLiteral("access_key")] = key;
    row[QStringLiteral("environment")] = QStringLiteral("production");
    row[QStringLiteral("total_products")] = textOf(child(totals, "vProd")).toDouble();
    row[QStringLiteral("total")] = textOf(child(totals, "vNF")).toDouble();
    row[QStringLiteral("has_xml")] = true;
    row[QStringLiteral("has_danfe")] = true;
    row[QStringLiteral("item_count")] = items;
    return made;
}

bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no truncated listing.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

int usage() {
    std::fprintf(stderr, "uso: make_fiscal_corpus OUT.zip [-n 20000] [--seed 1] [--samples PASTA]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString out;
    int count = 20000;
    unsigned seed = 1;
    QString samplesFolder = QStringLiteral(OVRIN_TEST_DATA_FOLDER "/nfe");
    // -n/--count, --seed and --samples consume the next argument, and the first argument without a
    // dash becomes the output path. A second positional argument, an unknown flag or a flag
    // lacking its value returns usage code 2.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if ((arg == QLatin1String("-n") || arg == QLatin1String("--count")) && hasValue)
            count = args[++i].toInt();
        else if (arg == QLatin1String("--seed") && hasValue)
            seed = args[++i].toUInt();
        else if (arg == QLatin1String("--samples") && hasValue)
            samplesFolder = args[++i];
        else if (out.isEmpty() && !arg.startsWith(QLatin1Char('-')))
            out = arg;
        else
            return usage();
    }
    // A count that does not parse reads as 0 and also lands here.
    if (out.isEmpty() || count <= 0)
        return usage();

    const std::vector<Sample> samples = loadSamples(samplesFolder);
    std::vector<Sample> nfce, nfe, reform;
    for (const Sample& sample : samples) {
        // Any sample mentioning IBSCBS counts as reform. Otherwise the literal "<mod>65</mod>"
        // marks it as NFC-e, and everything else is NF-e.
        if (sample.bytes.contains("IBSCBS"))
            reform.push_back(sample);
        else if (sample.bytes.contains("<mod>65</mod>"))
            nfce.push_back(sample);
        else
            nfe.push_back(sample);
    }
    if (nfce.empty() || nfe.empty() || reform.empty()) {
        std::fprintf(stderr, "amostras insuficientes em %s\n", qPrintable(samplesFolder));
        return 1;
    }

    // A previous output is removed before the ZIP is created.
    QFile::remove(out);
    Result<ZipWriter> writer = ZipWriter::create(out);
    if (!writer) {
        std::fprintf(stderr, "%s\n", qPrintable(writer.error().message));
        return 1;
    }
    std::mt19937 random(seed);
    Numbering numbering;
    QJsonArray authorized, entries, manifest;
    int kinds[4] = {0, 0, 0, 0};
    qint64 xmlBytes = 0;
    for (int i = 0; i < count; ++i) {
        // 70% NFC-e, 14% NF-e, 6% NF-e with IBS/CBS (and IS), 10% purchase entries.
        const int share = std::uniform_int_distribution<int>(0, 99)(random);
        // For example, a draw of 75 lands in 70..83 and gives Kind::Nfe.
        const Kind kind = share < 70   ? Kind::Nfce
                          : share < 84 ? Kind::Nfe
                          : share < 90 ? Kind::Reform
                                       : Kind::Entry;
        // Both NF-e and entry documents draw from the plain NF-e samples.
        const Sample& sample = kind == Kind::Nfce     ? pick(nfce, random)
                               : kind == Kind::Reform ? pick(reform, random)
                                                      : pick(nfe, random);
        // All randomness comes from one generator in a fixed order (share, sample, cNF, CFOP/CST
        // picks, factor), so the same seed reproduces the same corpus only while that order is
        // kept.
        Made made = makeDocument(sample, kind, i, count, random, numbering);
        ++kinds[int(kind)];
        xmlBytes += made.xml.size();
        const QString uid = made.row[QStringLiteral("uid")].toString();
        // The XML bytes are moved into the writer; the uid and the file name were read beforehand
        // for the manifest.
        if (Result<void> added = writer->addBytes(made.fileName, std::move(made.xml)); !added) {
            std::fprintf(stderr, "%s\n", qPrintable(added.error().message));
            return 1;
        }
        manifest.append(QJsonObject{{QStringLiteral("uid"), uid},
                                    {QStringLiteral("filename"), made.fileName},
                                    {QStringLiteral("error"), QString()}});
        (kind == Kind::Entry ? entries : authorized).append(made.row);
    }
    const QByteArray manifestBytes =
        QJsonDocument(QJsonObject{{QStringLiteral("items"), manifest}}).toJson(QJsonDocument::Compact);
    if (Result<void> added = writer->addBytes(QStringLiteral("manifest.json"), manifestBytes); !added) {
        std::fprintf(stderr, "%s\n", qPrintable(added.error().message));
        return 1;
    }
    if (Result<QString> committed = writer->commit(); !committed) {
        std::fprintf(stderr, "%s\n", qPrintable(committed.error().message));
        return 1;
    }
    const auto listing = [](const QJsonArray& rows) {
        return QJsonDocument(QJsonObject{{QStringLiteral("ok"), true},
                                         {QStringLiteral("items"), rows},
                                         {QStringLiteral("total_available"), QString::number(rows.size())}})
            .toJson(QJsonDocument::Compact);
    };
    // The listings are written only after the ZIP commits; a failure here exits 1 with the ZIP
    // already in place.
    if (!writeWhole(corpusListingPath(out, QStringLiteral("authorized")), listing(authorized)) ||
        !writeWhole(corpusListingPath(out, QStringLiteral("entries")), listing(entries))) {
        std::fprintf(stderr, "nao foi possivel gravar as listagens ao lado de %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%d documentos (%d NFC-e, %d NF-e, %d NF-e com IBS/CBS e IS, %d entradas) de %zu amostras\n",
                count, kinds[0], kinds[1], kinds[2], kinds[3], samples.size());
    std::printf("XMLs: %.1f MB; ZIP: %.1f MB em %s\n", double(xmlBytes) / 1e6,
                double(QFileInfo(out).size()) / 1e6, qPrintable(out));
    return 0;
}
