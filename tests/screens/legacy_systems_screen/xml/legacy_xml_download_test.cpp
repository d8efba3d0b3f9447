// Names, progress texts and unpacking of the legacy XML download, on real files in a
// temporary folder.
#include "screens/legacy_systems_screen/xml/legacy_xml_download.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <functional>

#include <gtest/gtest.h>

#include "hostile_names.h"
#include "platform/windows_file_names.h"
#include "platform/zip/zip_archive.h"

namespace {

quint32 crc32Of(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise. So the reflected
        // polynomial is XORed in only when a 1 bit is shifted out, with no branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A ZIP written by hand, so that names and sizes no honest writer produces can be tried.
struct RawEntry {
    QByteArray name;
    QByteArray content;
    std::optional<quint32> declaredSize;  // the real size unless given
};

// Writes each entry as a local header followed by its deflated data, and collects a matching
// central record for each one. It then appends the central directory and the end record that
// points to it. Names go in as given, with the UTF-8 flag set and deflate as the method.
QByteArray rawZip(const QList<RawEntry>& entries) {
    QByteArray zip;
    QByteArray central;
    const auto u16 = [](QByteArray& out, quint16 value) {
        char b[2];
        qToLittleEndian(value, b);
        out.append(b, 2);
    };
    const auto u32 = [](QByteArray& out, quint32 value) {
        char b[4];
        qToLittleEndian(value, b);
        out.append(b, 4);
    };
    for (const RawEntry& entry : entries) {
        // Raw deflate: qCompress adds a 4-byte length, a 2-byte header and a 4-byte trailer.
        const QByteArray deflated = qCompress(entry.content, 9).mid(6).chopped(4);
        const quint32 crc = crc32Of(entry.content);
        // Only the uncompressed size can be made false; the CRC and the compressed size always
        // describe the real content.
        const quint32 size = entry.declaredSize.value_or(quint32(entry.content.size()));
        // This is the offset of the entry's local header, which its central record must point to.
        const quint32 offset = quint32(zip.size());
        // One lambda writes both headers. The central record adds version-made-by before the
        // shared fields, and after them the comment length, disk number, internal and external
        // attributes and the local header offset.
        const auto header = [&](QByteArray& out, bool centralRecord) {
            u32(out, centralRecord ? 0x02014b50u : 0x04034b50u);
            if (centralRecord)
                u16(out, 20);
            u16(out, 20);
            u16(out, 0x0800);
            u16(out, 8);
            u16(out, 0);
            u16(out, 0x21);
            u32(out, crc);
            u32(out, quint32(deflated.size()));
            u32(out, size);
            u16(out, quint16(entry.name.size()));
            u16(out, 0);
            if (centralRecord) {
                u16(out, 0);
                u16(out, 0);
                u16(out, 0);
                u32(out, 0);
                u32(out, offset);
            }
            out.append(entry.name);
        };
        header(zip, false);
        zip.append(deflated);
        header(central, true);
    }
    // The end record gives the entry count twice (this disk and in total), then the central
    // directory's size and offset, and no comment.
    const quint32 centralOffset = quint32(zip.size());
    zip.append(central);
    u32(zip, 0x06054b50u);
    u16(zip, 0);
    u16(zip, 0);
    u16(zip, quint16(entries.size()));
    u16(zip, quint16(entries.size()));
    u32(zip, quint32(central.size()));
    u32(zip, centralOffset);
    u16(zip, 0);
    return zip;
}

// Lists every file below folder, hidden and system files included, as sorted relative paths with /
// separators. Tests can then compare a whole tree at once, and any stray temporary file shows up.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// safeFileName turns / and each character Windows refuses into a blank, and merges a run of such
// characters, or of control characters, into one blank. It trims blanks and dots from both ends,
// and gives "arquivo" when nothing is left.
TEST(LegacyXmlDownload, SafeFileNameTable) {
    const QList<std::pair<QString, QString>> cases = {
        {"relatorio_legado_12.345/0001-99_2025-03-01_2025-03-31.pdf",
         "relatorio_legado_12.345 0001-99_2025-03-01_2025-03-31.pdf"},
        {"  ..a<>b:c..  ", "a b c"},
        {"...", "arquivo"},
        {"", "arquivo"},
        {"a\tb\x01\x02"
         "c",
         "a b c"},
        {"x|y?z*\"w\\v.xml", "x y z w v.xml"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(safeFileName(input), expected) << input.toStdString();
}

// With a unit, the label counts items; without one, it shows sizes in 1024-based units, so 1536
// gives 1.5 KB. A total of zero is treated like no total. fraction is empty without a positive
// total, and it is capped at 1.0 when the done count passes the total, as 50 of 10 does.
TEST(LegacyXmlDownload, ProgressLabelsAndFraction) {
    EXPECT_EQ((LegacyTransferProgress{"m", 3, 10, QString("arquivos")}.label()), "3 de 10 arquivos");
    EXPECT_EQ((LegacyTransferProgress{"m", 3, std::nullopt, QString("arquivos")}.label()), "3 arquivos");
    EXPECT_EQ((LegacyTransferProgress{"m", 3, 0, QString("arquivos")}.label()), "3 arquivos");
    EXPECT_EQ((LegacyTransferProgress{"m", 1536, 3 * 1024 * 1024, std::nullopt}.label()), "1.5 KB de 3.0 MB");
    EXPECT_EQ((LegacyTransferProgress{"m", 1536, std::nullopt, std::nullopt}.label()), "1.5 KB");

    EXPECT_FALSE((LegacyTransferProgress{"m", 5, std::nullopt, std::nullopt}.fraction()));
    EXPECT_FALSE((LegacyTransferProgress{"m", 5, 0, std::nullopt}.fraction()));
    EXPECT_DOUBLE_EQ(*(LegacyTransferProgress{"m", 5, 10, std::nullopt}.fraction()), 0.5);
    EXPECT_DOUBLE_EQ(*(LegacyTransferProgress{"m", 50, 10, std::nullopt}.fraction()), 1.0);
}

TEST(LegacyXmlDownload, RelativePathsAndDocumentText) {
    LegacyNoteRow row;
    row.id = "1";
    row.model = "NF-e";
    row.series = "1";
    row.number = 123;
    row.issueDate = "15/11/2024";
    row.companyName = "Mercado Bom Preco Ltda";
    const QDate today(2025, 3, 7);

    EXPECT_EQ(legacyXmlRelativePath(row, "", false, std::nullopt, today), "NF-e_1_123.xml");
    EXPECT_EQ(legacyXmlRelativePath(row, "a/b.xml", false, std::nullopt, today), "a b.xml");
    EXPECT_EQ(legacyXmlRelativePath(row, "n.xml", true, QString("77"), today),
              "77 - Mercado Bom Preco Ltda/2024/11/n.xml");

    // Legacy-only, no company, no readable date: "Empresa" and today's month.
    LegacyNoteRow bare = row;
    bare.companyName.clear();
    bare.issueDate = "sem data";
    EXPECT_EQ(legacyXmlRelativePath(bare, "", true, std::nullopt, today), "Empresa/2025/03/NF-e_1_123.xml");
    // legacyFileDocument prefers the trimmed company id, then the trimmed legacy document. It
    // gives "sistema_antigo" when both are blank.
    EXPECT_EQ(legacyFileDocument(std::nullopt, "  "), "sistema_antigo");
    EXPECT_EQ(safeFileName("xmls_legado_" + legacyFileDocument(std::nullopt, "") + "_2025-03-07.zip"),
              "xmls_legado_sistema_antigo_2025-03-07.zip");
    EXPECT_EQ(legacyFileDocument(QString(" 77 "), "123"), "77");
    EXPECT_EQ(legacyFileDocument(std::nullopt, " 123 "), "123");

    // A device name as the payload's file name or as the legacy company.
    EXPECT_EQ(legacyXmlRelativePath(row, "aux.xml", true, QString("PRN"), today),
              "PRN - Mercado Bom Preco Ltda/2024/11/aux_.xml");
    // A component that is a device name, alone or before an extension, gets "_" after its stem, so
    // "aux.xml" becomes "aux_.xml". "PRN - Mercado Bom Preco Ltda" is not a device name and stays
    // as it is. "..nul.." first loses its dots and then becomes "nul_".
    bare.companyName = "CON";
    EXPECT_EQ(legacyXmlRelativePath(bare, "..nul..", true, std::nullopt, today), "CON_/2025/03/nul_");
}

// The server's texts may be of any length: each component is cut to the name limit, keeping
// the company's id, the file's extension and what a name ends with.
TEST(LegacyXmlDownload, LongNamesAreCutKeepingWhatTellsThemApart) {
    // The company name is 300 two-byte characters, 600 bytes in UTF-8, and the file name is over
    // 300 bytes, so both must be cut. The cut keeps "77 - " at the front of the company folder and
    // "x.xml" at the end of the file.
    LegacyNoteRow row;
    row.id = "1";
    row.issueDate = "15/11/2024";
    row.companyName = QString(300, u'\u00E9');
    const QString path =
        legacyXmlRelativePath(row, QString(300, u'x') + ".xml", true, QString("77"), QDate(2025, 3, 7));
    const QStringList parts = path.split(u'/');
    ASSERT_EQ(parts.size(), 4);
    for (const QString& part : parts)
        EXPECT_LE(part.toUtf8().size(), kMaxNameBytes) << part.toStdString();
    EXPECT_TRUE(parts[0].startsWith(QString("77 - \u00E9"))) << parts[0].toStdString();
    EXPECT_TRUE(parts[3].endsWith("x.xml")) << parts[3].toStdString();

    // Only the head is cut; the whole tail is kept, and the result fills the limit exactly.
    const QString dated = safeFileNameEndingWith("xmls_legado_" + QString(300, u'7'), "_2025-03-07.zip");
    EXPECT_EQ(dated.toUtf8().size(), kMaxNameBytes);
    EXPECT_TRUE(dated.startsWith("xmls_legado_777"));
    EXPECT_TRUE(dated.endsWith("7_2025-03-07.zip"));
    // The whole name is made safe at once: the head's last character is no end of the name.
    EXPECT_EQ(safeFileNameEndingWith("relatorio_legado_12/3.", "_x.pdf"), "relatorio_legado_12 3._x.pdf");
    // The trailing / of the head becomes a blank that stays, because once the tail is joined it is
    // no longer at the end of the name.
    EXPECT_EQ(safeFileNameEndingWith("xmls_legado_12/", "_2025-03-07.zip"), "xmls_legado_12 _2025-03-07.zip");
}

// Every name the legacy downloads make from the server's texts comes out safe: the company's
// name and id, the server's file name, and each folder of a package's entries.
TEST(LegacyXmlDownload, HostileTextsGiveSafeNamesInEveryComponent) {
    // Each hostile text serves as company name and as server file name. The next text is the row
    // id, and on odd indexes the one after it is the company id. Both the unstructured and the
    // structured path are checked.
    const QStringList names = hostileNames(600);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& text = names[i];
        LegacyNoteRow row;
        row.id = names[(i + 1) % names.size()];
        row.issueDate = "15/11/2024";
        row.companyName = text;
        for (const bool structured : {false, true}) {
            const std::optional<QString> company =
                i % 2 ? std::optional<QString>(names[(i + 2) % names.size()]) : std::nullopt;
            expectSafePath(legacyXmlRelativePath(row, text, structured, company, QDate(2025, 3, 7)), text);
        }
        expectSafeComponent(safeFileName(text), text);
        expectSafeComponent(safeFileNameEndingWith(text, "_2025-03-07.zip"), text);
        // Only texts the extraction accepts are checked as paths; a refused text gives nothing to
        // check.
        if (const std::optional<QString> entry = legacyExtractablePath(text))
            expectSafePath(*entry, text);
    }
}

TEST(LegacyXmlDownload, ExtractablePathRefusesHostileNames) {
    // All of these are refused: parent references, absolute and drive paths, a colon, a UNC path,
    // a component holding "..", a folder made only of "?", and a folder of a dot between blanks.
    for (const QString name : {"../x.xml", "/x.xml", "C:/x.xml", "a.xml:s", "a/../../b.xml",
                               "\\\\server\\x.xml", "a..b/c.xml", "a/?/b.xml", "a/ . /b.xml"}) {
        EXPECT_FALSE(legacyExtractablePath(name)) << name.toStdString();
    }
    // A backslash is read as a folder separator.
    EXPECT_EQ(legacyExtractablePath("a\\b.xml"), QString("a/b.xml"));
    EXPECT_EQ(legacyExtractablePath("2024/11/nota.xml"), QString("2024/11/nota.xml"));
}

// These are renamed rather than refused. Device names get "_" after the stem (the part before the
// first dot) in any case. Trailing dots and blanks are dropped from each component. A run of
// refused or control characters becomes one blank, while leading blanks, blanks already in the
// name and leading dots are kept.
TEST(LegacyXmlDownload, ExtractablePathMakesWhatWindowsRefusesSafe) {
    const std::pair<QString, QString> cases[] = {
        {"NUL.xml", "NUL_.xml"},
        {"a/con", "a/con_"},
        {"Com1/Lpt9.tar.gz", "Com1_/Lpt9_.tar.gz"},
        {"a./b.xml", "a/b.xml"},
        {"a /b.xml ", "a/b.xml"},
        {"2024/n?o*ta|1.xml", "2024/n o ta 1.xml"},
        {"<q>/\"x\".xml", " q/ x .xml"},
        {"a\x01\x1f"
         "b.xml",
         "a b.xml"},
        // Names Windows takes are kept as they are, blanks included.
        {" lead/a  b.xml", " lead/a  b.xml"},
        {".oculto/nota.xml", ".oculto/nota.xml"},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(legacyExtractablePath(name), path) << name.toStdString();
}

// There are ten entries: two manifests in different case and folders, four unsafe names, one
// device name, and bomb.xml, whose data inflates far past its declared ten bytes. Only the three
// safe entries land, under the cleaned target folder, and nothing else is left anywhere under
// root.
TEST(LegacyXmlDownload, ExtractSkipsManifestsAndUnsafeEntries) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath("downloads/xmls_legado_7_2025-03-07");
    const QByteArray zip = rawZip({
        {"manifest.json", "{}", {}},
        {"sub/MANIFEST.JSON", "{}", {}},
        {"a\\b.xml", "<b/>", {}},
        {"c.xml", "<c/>", {}},
        {"../x.xml", "bad", {}},
        {"/x.xml", "bad", {}},
        {"C:/x.xml", "bad", {}},
        {"a.xml:s", "bad", {}},
        {"NUL.xml", "<nul/>", {}},
        {"bomb.xml", QByteArray(100000, 'x'), 10},
    });
    QList<LegacyTransferProgress> reports;
    const auto path = extractLegacyZipTo(ZipReader::open(zip), folder,
                                         [&](const LegacyTransferProgress& p) { reports << p; });
    ASSERT_TRUE(path) << path.error().message.toStdString();
    EXPECT_EQ(*path, QDir::cleanPath(folder));
    EXPECT_EQ(filesUnder(folder), (QStringList{"NUL_.xml", "a/b.xml", "c.xml"}));
    EXPECT_EQ(filesUnder(root.path()), (QStringList{"downloads/xmls_legado_7_2025-03-07/NUL_.xml",
                                                    "downloads/xmls_legado_7_2025-03-07/a/b.xml",
                                                    "downloads/xmls_legado_7_2025-03-07/c.xml"}));
    QFile file(folder + "/a/b.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "<b/>");
    ASSERT_FALSE(reports.isEmpty());
    // The first step reports 1 of 8, which matches the ten entries less the two manifests.
    EXPECT_EQ(reports.first().message, "Descompactando XML 1/8");
    EXPECT_EQ(reports.first().label(), "1 de 8 arquivos");
}

// Entries longer than a name may be, or that come out alike once made safe, are each written,
// under names of their own; nothing stops the unpacking partway.
TEST(LegacyXmlDownload, ExtractWritesLongAndAlikeNamesEachToItsOwnFile) {
    // Two 300-byte stems differ only before ".xml", three names clean to "a b.xml" in some case,
    // and one folder is 150 two-byte characters. Each of the six entries must be written to its
    // own file, with every component within the limit.
    QTemporaryDir root;
    const QString folder = root.filePath("out");
    const QByteArray longStem = QByteArray(300, 'n');
    // Replacing each 0xC3 byte with 0xC3 0xA9 gives 150 copies of é in UTF-8, which is 300 bytes.
    const QByteArray longFolder = QByteArray(150, '\xC3').replace("\xC3", "\xC3\xA9");
    const QList<RawEntry> entries = {
        {longStem + "1.xml", "<a/>", {}}, {longStem + "2.xml", "<b/>", {}},
        {"a?b.xml", "<c/>", {}},          {"a*b.xml", "<d/>", {}},
        {"A B.XML", "<e/>", {}},          {longFolder + "/z.xml", "<f/>", {}},
    };
    const auto path = extractLegacyZipTo(ZipReader::open(rawZip(entries)), folder, {});
    ASSERT_TRUE(path) << path.error().message.toStdString();
    const QStringList files = filesUnder(folder);
    ASSERT_EQ(files.size(), entries.size()) << files.join("|").toStdString();
    QSet<QByteArray> contents;
    for (const QString& file : files) {
        for (const QString& part : file.split(u'/'))
            EXPECT_LE(part.toUtf8().size(), kMaxNameBytes) << part.toStdString();
        QFile read(folder + "/" + file);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        contents.insert(read.readAll());
    }
    EXPECT_EQ(contents.size(), entries.size());
    // Clashes are found regardless of case and numbered from -2 in entry order, before the
    // extension: "a?b.xml" keeps "a b.xml", "a*b.xml" takes -2 and "A B.XML" takes -3.
    EXPECT_TRUE(files.contains("a b.xml"));
    EXPECT_TRUE(files.contains("a b-2.xml"));
    EXPECT_TRUE(files.contains("A B-3.XML"));
}

// A second download of the day unpacks into a folder of its own: the earlier one keeps its files.
TEST(LegacyXmlDownload, ExtractNeverWritesIntoAnEarlierDownload) {
    // The folder name holds a dot, and the second extraction appends " (2)" to the whole name, not
    // before ".7".
    QTemporaryDir root;
    const QString folder = root.filePath("out.7");
    const auto first = extractLegacyZipTo(ZipReader::open(rawZip({{"c.xml", "<old/>", {}}})), folder, {});
    const auto second = extractLegacyZipTo(ZipReader::open(rawZip({{"c.xml", "<new/>", {}}})), folder, {});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, folder);
    EXPECT_EQ(*second, folder + " (2)");
    EXPECT_EQ(filesUnder(root.path()), (QStringList{"out.7 (2)/c.xml", "out.7/c.xml"}));
    QFile file(folder + "/c.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "<old/>");
}

// What the entries declare, in whole 4 KiB blocks, must fit in the free space and under the
// bound; a package that does not is refused before anything is made.
TEST(LegacyXmlDownload, ExtractRefusesAPackageLargerThanTheRoomBeforeWritingAnything) {
    constexpr quint32 kMiB = 1024 * 1024;
    QList<RawEntry> huge;  // 70 entries of 250 MiB: 17.1 GiB, past the 16 GiB bound
    for (int i = 0; i < 70; ++i)
        huge.append({QStringLiteral("n%1.xml").arg(i).toUtf8(), "<n/>", 250 * kMiB});
    // Each case gives the entries, the free space to assume (nullopt means unknown) and the
    // expected refusal text, which is empty when the package should unpack.
    const struct {
        const char* name;
        QList<RawEntry> entries;
        std::optional<qint64> freeSpace;
        QString refusal;  // empty: unpacked
    } cases[] = {
        {"fits", {{"a.xml", "<a/>", 5000}, {"b.xml", "<b/>", {}}}, 12288, {}},
        {"one byte past the free space",
         {{"a.xml", "<a/>", 5000}, {"b.xml", "<b/>", {}}},
         12287,
         "O pacote de XMLs ocuparia 12.0 KB descompactado, mais do que o espaco livre na pasta de destino "
         "(12.0 KB). Libere espaco ou escolha outra pasta."},
        {"declared sizes past the free space",
         {{"a.xml", "<a/>", 600 * kMiB / 3}, {"b.xml", "<b/>", 600 * kMiB / 3}},
         100 * qint64(kMiB),
         "O pacote de XMLs ocuparia 400 MB descompactado, mais do que o espaco livre na pasta de destino "
         "(100 MB). Libere espaco ou escolha outra pasta."},
        {"past the bound with room to spare", huge, qint64(1) << 40,
         "O pacote de XMLs ocuparia 17.1 GB descompactado, acima do limite de 16.0 GB por pacote. Baixe um "
         "periodo menor ou o pacote compactado ZIP."},
        {"past the bound, free space unknown", huge, std::nullopt,
         "O pacote de XMLs ocuparia 17.1 GB descompactado, acima do limite de 16.0 GB por pacote. Baixe um "
         "periodo menor ou o pacote compactado ZIP."},
        {"skipped entries take no room",
         {{"manifest.json", "{}", 200 * kMiB}, {"../x.xml", "bad", 200 * kMiB}, {"c.xml", "<c/>", {}}},
         4096,
         {}},
    };
    // Sizes round up to whole 4096-byte blocks. In "fits", the 5000 declared bytes take 8192 and
    // the 4-byte b.xml takes 4096, 12288 in all, which is exactly the free space; one byte less is
    // refused, and both figures print as 12.0 KB. 70 × 250 MiB is 17500 MiB, 17.1 GiB, past 16 GiB
    // even with a TiB free or an unknown amount. The skipped entries' 200 MiB claims are not
    // counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString folder = root.filePath("downloads/xmls_legado_7_2025-03-07");
        // The fourth argument gives the free space the check uses, so these cases do not depend on
        // the disk the test runs on.
        const auto path = extractLegacyZipTo(ZipReader::open(rawZip(c.entries)), folder, {}, c.freeSpace);
        if (c.refusal.isEmpty()) {
            ASSERT_TRUE(path) << path.error().message.toStdString();
            EXPECT_FALSE(filesUnder(folder).isEmpty());
            continue;
        }
        ASSERT_FALSE(path);
        EXPECT_EQ(path.error().message, c.refusal);
        // On refusal, not even the downloads parent folder is created.
        EXPECT_FALSE(QFileInfo::exists(root.filePath("downloads"))) << "nothing is made";
    }
}

// The free space is read for a path that does not exist yet, from the nearest existing folder, and
// no folder is created along the way.
TEST(LegacyXmlDownload, FreeSpaceIsReadFromTheNearestExistingFolder) {
    QTemporaryDir root;
    const std::optional<qint64> free = legacyFreeSpaceFor(root.filePath("not/yet/made"));
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0);
    // Other programs write to the same disk meanwhile: the two readings may differ a little.
    EXPECT_NEAR(static_cast<double>(*free), static_cast<double>(QStorageInfo(root.path()).bytesAvailable()),
                256.0 * 1024 * 1024);
    EXPECT_FALSE(QFileInfo::exists(root.filePath("not")));
}

// Unpacking the result of a failed open gives an error.
TEST(LegacyXmlDownload, ExtractOfNoZipFails) {
    QTemporaryDir root;
    EXPECT_FALSE(extractLegacyZipTo(ZipReader::open("not a zip"), root.filePath("out"), {}));
}

}  // namespace

// --- The download flow against the stand-in server --------------------------------------------

#include <QThreadPool>

#include "legacy_state_fixture.h"
#include "platform/json/json_value.h"
#include "platform/worker_pool.h"

namespace {

using namespace legacy_test;

const std::string kLegacy7 = "/api/ovrin-pradelso/companies/7/legacy-systems";
// One company with legacy_id 301 and four notes, the last without XML, so three can be downloaded.
// The names in requests and paths come from these values.
const char* kDownloadItems =
    R"({"companies":[{"legacy_id":"301","cnpj":"11222333000181","razao_social":"Mercado Bom Preco Ltda"}],
        "items":[
        {"id":"d1","issue_date":"15/11/2024","model":"NF-e","series":"1","number":1,"company_name":"Mercado Bom Preco Ltda","has_xml":true},
        {"id":"d2","issue_date":"16/11/2024","model":"NF-e","series":"1","number":2,"company_name":"Mercado Bom Preco Ltda","has_xml":true},
        {"id":"d3","issue_date":"17/11/2024","model":"NF-e","series":"1","number":3,"company_name":"Mercado Bom Preco Ltda","has_xml":true},
        {"id":"d4","issue_date":"18/11/2024","model":"NF-e","series":"1","number":4,"company_name":"Mercado Bom Preco Ltda","has_xml":false}]})";

// Scripted answers for the download prompts. optionsAnswer and folderAnswer are returned as set,
// and an empty folderAnswer is a cancelled pick. Every prompt and progress step is recorded.
// openProgress rises on show and falls on close, so 0 at the end means each progress shown was
// closed.
class DownloadUi : public ScriptedLegacyUi {
public:
    std::optional<LegacyDownloadOptions> optionsAnswer;
    std::optional<LegacyDownloadOptions> optionsShown;
    QString automaticShown;
    std::optional<QString> folderAnswer;
    int picks = 0;
    QStringList progressTitles;
    QList<LegacyTransferProgress> progress;
    int openProgress = 0;

    QCoro::Task<std::optional<LegacyDownloadOptions>> runDownloadOptionsDialog(LegacyDownloadOptions options,
                                                                               QString automatic) override {
        optionsShown = options;
        automaticShown = automatic;
        const std::optional<LegacyDownloadOptions> answer = optionsAnswer;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> pickDownloadFolder() override {
        ++picks;
        const std::optional<QString> answer = folderAnswer;
        co_return answer;
    }
    void showProgress(QString title, LegacyTransferProgress first) override {
        progressTitles << title;
        progress << first;
        ++openProgress;
    }
    void updateProgress(LegacyTransferProgress step) override { progress << step; }
    QCoro::Task<void> closeProgress() override {
        --openProgress;
        co_return;
    }
};

// SetUp answers the login check and the document query, saves a login and makes the options prompt
// answer loose files. TearDown destroys the page before the fixture's own teardown.
class LegacyDownloadFlowTest : public LegacyStateTest {
protected:
    void SetUp() override {
        LegacyStateTest::SetUp();
        server.reply("POST", kAuth7, StandInReply::json(R"({"legacy_user":{"id":41},"companies":[]})"));
        server.reply("POST", kLegacy7 + "/documents", StandInReply::json(kDownloadItems));
        insertRow("contab@x.com", "s3nha", "2025-01-01T10:00:00", 41);
        LegacyDownloadOptions loose;
        loose.format = XmlBatchFormat::loose;
        downloadUi.optionsAnswer = loose;
    }
    void TearDown() override {
        page.reset();
        LegacyStateTest::TearDown();
    }
    // Builds the page on the test database, with a downloads folder inside the temporary folder
    // and an openFolder that only records the path. It starts the page, waits for the accounts and
    // for the login's company load, then runs a query and expects rows documents.
    LegacySystemsScreenState& queried(qsizetype rows = 4) {
        auto services = LegacySystemsServices::withDatabase(database, &protector, [this] { return today; });
        services.downloadBasePath = folder.filePath("dados/downloads");
        services.openFolder = [this](const QString& path) -> std::optional<QString> {
            opened << path;
            return std::nullopt;
        };
        page =
            std::make_unique<LegacySystemsScreenState>(client, company(7), true, uisOf(downloadUi), services);
        page->start();
        EXPECT_TRUE(waitUntil([&] { return !page->loadingAccounts(); }));
        // The login's company load runs first; a query answered after it is applied.
        EXPECT_TRUE(waitUntil([&] { return page->companiesAccountId().has_value() && !page->busy(); }));
        runTask(page->refreshLegacyData());
        EXPECT_EQ(page->notes().documents().size(), rows);
        return *page;
    }
    QString downloads() const { return QDir::cleanPath(folder.filePath("dados/downloads")); }

    DownloadUi downloadUi;
    QStringList opened;
    std::unique_ptr<LegacySystemsScreenState> page;
};

// Marks are toggled out of order, yet the request lists the ids as d1, d2, d3, and the company
// sent is its legacy_id, not its CNPJ. The manifests and the unsafe entry are skipped and the rest
// unpack into a folder named after the company and date. That folder is opened and named in the
// message, the options prompt is shown the automatic downloads folder, and the chosen options are
// stored as settings.
TEST_F(LegacyDownloadFlowTest, MarkedRowsUnpackTheServerZipIntoTheDownloadsFolder) {
    auto& state = queried();
    state.notes().toggleMark("d3");
    state.notes().toggleMark("d1");
    state.notes().toggleMark("d2");
    StandInReply zip;
    zip.contentType = "application/zip";
    zip.body = rawZip({{"manifest.json", "{}", {}},
                       {"x/Manifest.JSON", "{}", {}},
                       {"a\\b.xml", "<b/>", {}},
                       {"c.xml", "<c/>", {}},
                       {"../x.xml", "bad", {}}})
                   .toStdString();
    server.reply("POST", kLegacy7 + "/documents/xml-zip", zip);

    runTask(state.xml().openDownloadDialog());

    const auto sent = server.requestsTo("POST", kLegacy7 + "/documents/xml-zip");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bodyText(),
              R"({"source_type":"tolvar_nfe","legacy_user":"contab@x.com","legacy_password":"s3nha",)"
              R"("legacy_company_document":"301","date_from":"2025-02-01","date_to":"2025-02-28",)"
              R"("structured":true,"document_ids":["d1","d2","d3"]})");
    const QString target = downloads() + "/xmls_legado_301_2025-02-15";
    EXPECT_EQ(filesUnder(downloads()),
              (QStringList{"xmls_legado_301_2025-02-15/a/b.xml", "xmls_legado_301_2025-02-15/c.xml"}));
    EXPECT_EQ(opened, QStringList{target});
    ASSERT_FALSE(downloadUi.messages.isEmpty());
    EXPECT_EQ(downloadUi.messages.last().text,
              "XMLs do sistema antigo baixados em lote pelo servidor.\n\nArquivo/pasta: " + target);
    EXPECT_EQ(downloadUi.messages.last().title, "XMLs baixados");
    EXPECT_EQ(downloadUi.progressTitles, QStringList{"Baixando XMLs do sistema antigo"});
    EXPECT_EQ(downloadUi.openProgress, 0);
    // At least one progress step must show bytes, either as a bare byte count or as a size of a
    // total.
    bool bytesShown = false;
    for (const auto& step : downloadUi.progress)
        bytesShown = bytesShown || step.label().endsWith(" B") || step.label().contains(" de ");
    EXPECT_TRUE(bytesShown);
    EXPECT_EQ(downloadUi.automaticShown, downloads());

    EXPECT_EQ(setting("legacy_xml_download_mode"), "loose");
    EXPECT_EQ(setting("legacy_xml_download_structure"), "structured");
    EXPECT_EQ(setting("legacy_xml_download_destination"), "automatic");
}

// With nothing marked, the page asks about every document with XML in the filter, three of the
// four. The question is answered with Cancelar, so the options prompt does not open.
TEST_F(LegacyDownloadFlowTest, SelectionWarningsAndTheAllOfTheFilterQuestion) {
    auto& state = queried();
    runTask(state.xml().openDownloadDialog());
    ASSERT_EQ(downloadUi.questions.size(), 1);
    EXPECT_EQ(downloadUi.questions[0],
              "Nenhuma nota esta marcada.\n\nDeseja baixar todos os 3 XML(s) disponiveis do filtro atual?");
    EXPECT_FALSE(downloadUi.optionsShown) << "Cancelar ends it";

    // An explicit selection holding only d4, which has no XML, is refused with its own message.
    LegacyNoteRow withoutXml = state.notes().documents()[3];
    runTask(state.xml().openDownloadDialog(QList<LegacyNoteRow>{withoutXml}));
    EXPECT_EQ(downloadUi.messages.last().text,
              "Nenhuma nota marcada com XML disponivel foi encontrada na selecao.");

    // After a query that returns only d4, the unmarked case finds nothing in the filter and says
    // so. No zip is requested in any of these steps.
    server.reply("POST", kLegacy7 + "/documents",
                 StandInReply::json(R"({"items":[{"id":"d4","model":"NF-e","has_xml":false}]})"));
    runTask(state.refreshLegacyData());
    runTask(state.xml().openDownloadDialog());
    EXPECT_EQ(downloadUi.messages.last().text, "Nenhuma nota com XML disponivel foi encontrada no filtro.");
    EXPECT_TRUE(server.requestsTo("POST", kLegacy7 + "/documents/xml-zip").empty());
}

// The first pick is cancelled: nothing is requested, yet the choose destination is already stored,
// so the options are saved before the folder is picked. The second pick returns a folder. With the
// default format, the server's zip is saved there as a file and the folder is stored as a setting.
TEST_F(LegacyDownloadFlowTest, ChosenFolderIsRememberedAndACancelledPickDownloadsNothing) {
    auto& state = queried();
    state.notes().toggleMark("d1");
    LegacyDownloadOptions choose;
    choose.destination = XmlBatchDestination::chooseFolder;
    downloadUi.optionsAnswer = choose;
    runTask(state.xml().openDownloadDialog());
    EXPECT_EQ(downloadUi.picks, 1);
    EXPECT_TRUE(server.requestsTo("POST", kLegacy7 + "/documents/xml-zip").empty());
    EXPECT_EQ(setting("legacy_xml_download_destination"), "choose");

    const QString chosen = folder.filePath("escolhida");
    downloadUi.folderAnswer = chosen;
    StandInReply zip;
    zip.contentType = "application/zip";
    zip.body = rawZip({{"n.xml", "<n/>", {}}}).toStdString();
    server.reply("POST", kLegacy7 + "/documents/xml-zip", zip);
    runTask(state.xml().openDownloadDialog());
    EXPECT_EQ(downloadUi.picks, 2);
    EXPECT_TRUE(downloadUi.errors.isEmpty()) << downloadUi.errors.join("|").toStdString();
    EXPECT_TRUE(downloadUi.questions.isEmpty()) << downloadUi.questions.join("|").toStdString();
    EXPECT_EQ(setting("legacy_xml_download_folder"), chosen);
    EXPECT_TRUE(QFile::exists(chosen + "/xmls_legado_301_2025-02-15.zip"));
    ASSERT_TRUE(downloadUi.optionsShown);
}

// A 500 on the zip leads to a question before any fallback. Once it is accepted, each marked
// document is fetched alone with the saved login. Both replies name documento.xml, so the second
// file gets its id appended. With the default format, both files go into one individual package
// under company, year and month folders. The UTF-8 text comes through byte for byte, and no other
// file is left beside the package.
TEST_F(LegacyDownloadFlowTest, AFailedZipFallsBackToOneRequestPerDocument) {
    auto& state = queried();
    state.notes().toggleMark("d1");
    state.notes().toggleMark("d2");
    LegacyDownloadOptions zipMode;
    downloadUi.optionsAnswer = zipMode;
    downloadUi.confirmAnswer = true;
    server.reply("POST", kLegacy7 + "/documents/xml-zip",
                 StandInReply::json(R"({"message":"Falhou."})", 500));
    server.reply("POST", kLegacy7 + "/documents/xml",
                 StandInReply::json(R"({"xml":"<nfe>ç</nfe>","filename":"documento.xml"})"));

    runTask(state.xml().openDownloadDialog());

    ASSERT_EQ(downloadUi.questions.size(), 1);
    EXPECT_TRUE(downloadUi.questions[0].startsWith("O servidor nao entregou o ZIP de XMLs antigos.\n\n"));
    EXPECT_TRUE(downloadUi.questions[0].endsWith("\n\nDeseja tentar baixar individualmente agora?"));
    const auto fetched = server.requestsTo("POST", kLegacy7 + "/documents/xml");
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_EQ(fetched[0].bodyText(),
              R"({"legacy_user":"contab@x.com","legacy_password":"s3nha","document_id":"d1"})");
    const QString path = downloads() + "/xmls_legado_individual_301_2025-02-15.zip";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto reader = ZipReader::open(file.readAll());
    ASSERT_TRUE(reader);
    QStringList names;
    for (const auto& entry : reader->entries())
        names << entry.name;
    EXPECT_EQ(names, (QStringList{"301 - Mercado Bom Preco Ltda/2024/11/documento.xml",
                                  "301 - Mercado Bom Preco Ltda/2024/11/documento-d2.xml"}));
    EXPECT_EQ(*reader->readEntry(reader->entries()[0]), QString("<nfe>ç</nfe>").toUtf8());
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_EQ(downloadUi.messages.last().text,
              "XMLs antigos baixados individualmente porque o ZIP do servidor nao estava disponivel.\n\n"
              "Arquivo/pasta: " +
                  path);
    EXPECT_EQ(filesUnder(downloads()), QStringList{"xmls_legado_individual_301_2025-02-15.zip"});
}

// What appears at the package's name, or at a name beside it that a writer might use for its
// work, while its XMLs come one by one (a file, a link to nothing outside the folder), stays as
// it was and is not written through: the package takes the next free name when its own is
// taken, and the message names the one it took.
TEST_F(LegacyDownloadFlowTest, APackageNeverReplacesWhatAppearsAtItsName) {
    const auto fileBytes = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    QTemporaryDir outside;
    const QString nowhere = outside.filePath("nada.zip");
    const QString path = downloads() + "/xmls_legado_individual_301_2025-02-15.zip";
    const QString second = downloads() + "/xmls_legado_individual_301_2025-02-15 (2).zip";
    const auto aFile = [](const QString& at) {
        QFile file(at);
        return file.open(QIODevice::NewOnly) && file.write("outro") == 5;
    };
    const auto aLink = [&](const QString& at) { return QFile::link(nowhere, at); };
    const struct {
        const char* name;
        std::function<bool(const QString&)> put;
        QString at;
        QString expected;
    } cases[] = {
        {"a file at its name", aFile, path, second},
        {"a link at its name", aLink, path, second},
        {"a file beside it", aFile, path + ".part", path},
        {"a link beside it", aLink, path + ".part", path},
    };
    server.reply("POST", kLegacy7 + "/documents/xml-zip",
                 StandInReply::json(R"({"message":"Falhou."})", 500));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(downloads()).removeRecursively();
        opened.clear();
        auto& state = queried();
        state.notes().toggleMark("d1");
        downloadUi.optionsAnswer = LegacyDownloadOptions{};
        downloadUi.confirmAnswer = true;
        // Set from the reply handler and read by the test afterwards, to show that the planting
        // happened during the fetch.
        std::atomic<bool> put = false;
        server.replyWith("POST", kLegacy7 + "/documents/xml", [&](const RecordedRequest&) {
            put = c.put(c.at);
            return StandInReply::json(R"({"xml":"<nfe/>","filename":"documento.xml"})");
        });
        runTask(state.xml().openDownloadDialog());
        ASSERT_TRUE(put);
        EXPECT_EQ(opened, QStringList{c.expected});
        EXPECT_TRUE(downloadUi.messages.last().text.endsWith("Arquivo/pasta: " + c.expected))
            << downloadUi.messages.last().text.toStdString();
        auto reader = ZipReader::open(fileBytes(c.expected));
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->entries().size(), 1);
        EXPECT_EQ(*reader->readEntry(reader->entries()[0]), QByteArray("<nfe/>"));
        // The link's target is still absent, so nothing was written through the link, and a
        // planted file still holds "outro".
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        EXPECT_TRUE(QFileInfo(c.at).isSymLink() || fileBytes(c.at) == "outro");
    }
}

// One by one, every document gets its own name: ids that come out alike once made safe or
// that differ in case only, and a server file name that another document's rule also makes.
TEST_F(LegacyDownloadFlowTest, OneByOneEveryDocumentGetsItsOwnName) {
    const QList<std::pair<QString, QString>> documents = {
        {"1", "nota.xml"},  {"7/1", "nota.xml"}, {"7?1", "nota.xml"},
        {"Ab", "nota.xml"}, {"aB", "nota.xml"},  {"9", "nota-Ab.xml"},
    };
    QString items;
    for (const auto& [id, filename] : documents) {
        items += QStringLiteral(R"(%1{"id":"%2","issue_date":"15/11/2024","model":"NF-e","series":"1",)"
                                R"("number":1,"company_name":"Loja","has_xml":true})")
                     .arg(items.isEmpty() ? "" : ",", id);
    }
    server.reply("POST", kLegacy7 + "/documents",
                 StandInReply::json((R"({"companies":[{"legacy_id":"301","cnpj":"11222333000181",)"
                                     R"("razao_social":"Loja"}],"items":[)" +
                                     items + "]}")
                                        .toStdString()));
    server.reply("POST", kLegacy7 + "/documents/xml-zip",
                 StandInReply::json(R"({"message":"Falhou."})", 500));
    // Answers each fetch with that document's file name and an XML holding its id, so every
    // written file can be traced back to its document. An unknown id gets a 404.
    server.replyWith("POST", kLegacy7 + "/documents/xml", [documents](const RecordedRequest& request) {
        const std::optional<JsonValue> body = JsonValue::parse(QByteArray::fromStdString(request.body));
        const QString id = body ? (*body)["document_id"].text() : QString();
        for (const auto& [known, filename] : documents) {
            if (known == id)
                return StandInReply::json(
                    QStringLiteral(R"({"xml":"<n>%1</n>","filename":"%2"})").arg(id, filename).toStdString());
        }
        return StandInReply::json(R"({"message":"?"})", 404);
    });
    // The first document keeps nota.xml, and later documents with the same name get "-" and their
    // cleaned id, so "7/1" gives "nota-7 1.xml". "7?1" cleans to the same name and takes -2. "aB"
    // clashes with "nota-Ab.xml" regardless of case and takes -2. Document 9's server name is
    // already taken, so it gets its id: "nota-Ab-9.xml".
    const QStringList names = {"nota.xml",    "nota-7 1.xml",  "nota-7 1-2.xml",
                               "nota-Ab.xml", "nota-aB-2.xml", "nota-Ab-9.xml"};
    for (const bool asZip : {false, true}) {
        SCOPED_TRACE(asZip ? "zip" : "loose");
        QDir(downloads()).removeRecursively();
        auto& state = queried(documents.size());
        LegacyDownloadOptions options;
        options.format = asZip ? XmlBatchFormat::compact : XmlBatchFormat::loose;
        options.structured = false;
        downloadUi.optionsAnswer = options;
        downloadUi.confirmAnswer = true;
        downloadUi.errors.clear();
        // The six documents are passed explicitly and structured is off, so the names are compared
        // flat, first loose and then zipped.
        runTask(state.xml().openDownloadDialog(state.notes().documents()));
        EXPECT_TRUE(downloadUi.errors.isEmpty()) << downloadUi.errors.join("|").toStdString();

        QHash<QString, QByteArray> written;
        const QString folder = downloads() + "/xmls_legado_individual_301_2025-02-15";
        if (asZip) {
            QFile file(folder + ".zip");
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            auto reader = ZipReader::open(file.readAll());
            ASSERT_TRUE(reader);
            for (const ZipEntry& entry : reader->entries())
                written.insert(entry.name, *reader->readEntry(entry));
        } else {
            for (const QString& name : filesUnder(folder)) {
                QFile file(folder + "/" + name);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                written.insert(name, file.readAll());
            }
        }
        ASSERT_EQ(written.size(), documents.size()) << QStringList(written.keys()).join("|").toStdString();
        for (qsizetype i = 0; i < documents.size(); ++i)
            EXPECT_EQ(written.value(names[i]), "<n>" + documents[i].first.toUtf8() + "</n>")
                << names[i].toStdString();
    }
}

// The server's zip declares 70 × 250 MiB, past the bound. The refusal text is carried into the
// fallback question, and declining leaves no folder and no file, opens nothing and closes the
// progress.
TEST_F(LegacyDownloadFlowTest, APackageTooLargeToUnpackIsRefusedWithNothingWritten) {
    auto& state = queried();
    state.notes().toggleMark("d1");
    QList<RawEntry> huge;
    for (int i = 0; i < 70; ++i)
        huge.append({QStringLiteral("n%1.xml").arg(i).toUtf8(), "<n/>", 250u * 1024 * 1024});
    StandInReply zip;
    zip.contentType = "application/zip";
    zip.body = rawZip(huge).toStdString();
    server.reply("POST", kLegacy7 + "/documents/xml-zip", zip);
    downloadUi.confirmAnswer = false;

    runTask(state.xml().openDownloadDialog());

    ASSERT_EQ(downloadUi.questions.size(), 1);
    EXPECT_EQ(downloadUi.questions[0],
              "O servidor nao entregou o ZIP de XMLs antigos.\n\nO pacote de XMLs ocuparia 17.1 GB "
              "descompactado, acima do limite de 16.0 GB por pacote. Baixe um periodo menor ou o pacote "
              "compactado ZIP.\n\nDeseja tentar baixar individualmente agora?");
    EXPECT_TRUE(filesUnder(downloads()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(downloads() + "/xmls_legado_301_2025-02-15"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(downloadUi.openProgress, 0);
}

// The page may go while the worker unpacks: the worker ends on its own and nothing of the
// page is reached from it, nor shown after.
TEST_F(LegacyDownloadFlowTest, ThePageGoneWhileTheWorkerUnpacksReceivesNothing) {
    constexpr int kEntries = 600;
    QList<RawEntry> many;
    for (int i = 0; i < kEntries; ++i)
        many.append({QStringLiteral("n%1.xml").arg(i).toUtf8(), "<n/>", {}});
    StandInReply zip;
    zip.contentType = "application/zip";
    zip.body = rawZip(many).toStdString();
    for (const int unpacked : {1, kEntries / 2}) {
        SCOPED_TRACE(unpacked);
        auto& state = queried();
        state.notes().toggleMark("d1");
        server.reply("POST", kLegacy7 + "/documents/xml-zip", zip);
        downloadUi.progress.clear();
        downloadUi.messages.clear();
        // QCoro::connect runs the task without waiting for it, so the test can destroy the page
        // while the worker unpacks.
        QCoro::connect(state.xml().openDownloadDialog(), &state, [] {});
        const QString reached = QStringLiteral("Descompactando XML %1/%2").arg(unpacked).arg(kEntries);
        const QString target = downloads() + "/xmls_legado_301_2025-02-15";
        // Under the sanitizers on a loaded machine, 600 files take as long as the cores allow:
        // the waits go on while files keep coming, and fail when none came for 30 s.
        const auto untilStill = [&](const std::function<bool()>& done) {
            // written starts at -1, so the first timeout always retries once. A later timeout
            // fails only when the number of files under target has not changed since the previous
            // one, so a failure takes at least 60 s.
            for (qsizetype written = -1;;) {
                if (waitUntil(done, 30s))
                    return true;
                const qsizetype now = filesUnder(target).size();
                if (now == written)
                    return false;
                written = now;
            }
        };
        ASSERT_TRUE(untilStill([&] {
            for (const LegacyTransferProgress& step : downloadUi.progress) {
                if (step.message == reached)
                    return true;
            }
            return false;
        }));
        page.reset();
        const qsizetype shown = downloadUi.progress.size();
        // The entries are written in order: the last one there, the worker is nearly done.
        EXPECT_TRUE(
            untilStill([&] { return QFile::exists(target + QStringLiteral("/n%1.xml").arg(kEntries - 1)); }));
        // waitForDone blocks until the pool's work has ended, so all 600 files are in place before
        // they are counted.
        workerPool()->waitForDone();
        spinFor(100ms);  // what it sent on its way would be shown by now
        EXPECT_EQ(filesUnder(target).size(), kEntries);
        EXPECT_EQ(downloadUi.progress.size(), shown);
        EXPECT_TRUE(downloadUi.messages.isEmpty());
        EXPECT_TRUE(opened.isEmpty());
        QDir(target).removeRecursively();
    }
}

// Each download of the same day keeps the ones before it, whichever way it is written: the
// next free name, which the message and the folder opened name.
TEST_F(LegacyDownloadFlowTest, ASecondDownloadOfTheDayTakesTheNextFreeName) {
    // For each way of writing (server package or one by one, zip or loose), the same download runs
    // twice. The second run takes " (2)", before .zip for a file and after the whole name for a
    // folder, and each run keeps its own XML.
    const struct {
        XmlBatchFormat format;
        bool package;
        QString name;
    } cases[] = {
        {XmlBatchFormat::compact, true, "xmls_legado_301_2025-02-15%1.zip"},
        {XmlBatchFormat::loose, true, "xmls_legado_301_2025-02-15%1"},
        {XmlBatchFormat::compact, false, "xmls_legado_individual_301_2025-02-15%1.zip"},
        {XmlBatchFormat::loose, false, "xmls_legado_individual_301_2025-02-15%1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QDir(downloads()).removeRecursively();
        auto& state = queried();
        state.notes().toggleMark("d1");
        LegacyDownloadOptions options;
        options.format = c.format;
        options.structured = false;
        downloadUi.optionsAnswer = options;
        downloadUi.confirmAnswer = true;
        opened.clear();
        for (const char* xml : {"<n>1</n>", "<n>2</n>"}) {
            // Without the package flag the zip request fails with a 500, and the accepted fallback
            // fetches the XML one by one.
            StandInReply zip = StandInReply::json(R"({"message":"Falhou."})", 500);
            if (c.package) {
                zip.contentType = "application/zip";
                zip.status = 200;
                zip.body = rawZip({{"n.xml", xml, {}}}).toStdString();
            }
            server.reply("POST", kLegacy7 + "/documents/xml-zip", zip);
            server.reply("POST", kLegacy7 + "/documents/xml",
                         StandInReply::json(
                             QStringLiteral(R"({"xml":"%1","filename":"n.xml"})").arg(xml).toStdString()));
            runTask(state.xml().openDownloadDialog());
        }
        EXPECT_TRUE(downloadUi.errors.isEmpty()) << downloadUi.errors.join("|").toStdString();
        const QString first = downloads() + "/" + c.name.arg("");
        const QString second = downloads() + "/" + c.name.arg(" (2)");
        EXPECT_EQ(opened, QStringList({first, second}));
        ASSERT_FALSE(downloadUi.messages.isEmpty());
        EXPECT_TRUE(downloadUi.messages.last().text.endsWith("Arquivo/pasta: " + second))
            << downloadUi.messages.last().text.toStdString();
        for (const auto& [path, xml] : {std::pair{first, "<n>1</n>"}, std::pair{second, "<n>2</n>"}}) {
            QByteArray written;
            if (c.format == XmlBatchFormat::compact) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
                auto reader = ZipReader::open(file.readAll());
                ASSERT_TRUE(reader && reader->find("n.xml"));
                written = *reader->readEntry(*reader->find("n.xml"));
            } else {
                QFile file(path + "/n.xml");
                ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
                written = file.readAll();
            }
            EXPECT_EQ(written, xml);
        }
    }
}

// d2's fetch fails, so its error is shown once. The XML already written for d1 stays in the loose,
// structured folder, and nothing is opened.
TEST_F(LegacyDownloadFlowTest, AFailingSecondFetchShowsItsErrorAndKeepsTheFirstFile) {
    auto& state = queried();
    state.notes().toggleMark("d1");
    state.notes().toggleMark("d2");
    downloadUi.confirmAnswer = true;
    server.reply("POST", kLegacy7 + "/documents/xml-zip",
                 StandInReply::json(R"({"message":"Falhou."})", 500));
    server.replyWith("POST", kLegacy7 + "/documents/xml", [](const RecordedRequest& request) {
        if (request.body.find("\"d2\"") != std::string::npos)
            return StandInReply::json(R"({"message":"XML indisponivel."})", 500);
        return StandInReply::json(R"({"xml":"<a/>","filename":"a.xml"})");
    });

    runTask(state.xml().openDownloadDialog());

    ASSERT_EQ(downloadUi.errors.size(), 1);
    EXPECT_TRUE(downloadUi.errors[0].contains("XML indisponivel.")) << downloadUi.errors[0].toStdString();
    EXPECT_EQ(
        filesUnder(downloads()),
        QStringList{"xmls_legado_individual_301_2025-02-15/301 - Mercado Bom Preco Ltda/2024/11/a.xml"});
    EXPECT_TRUE(opened.isEmpty());
}

}  // namespace

// --- The dialogs ---------------------------------------------------------------------------------

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "screens/legacy_systems_screen/xml/legacy_download_dialogs.h"

namespace {

// The automatic tile shows the folder given to the dialog. Format tiles exclude each other, as
// destination tiles do. The structure box starts checked and remember starts on.
TEST(LegacyDownloadDialogs, OptionsDialogShowsTheRealFolderAndEditsTheOptions) {
    LegacyDownloadOptions options;
    LegacyDownloadOptionsDialog dialog(options, "/dados/downloads");
    EXPECT_EQ(dialog.windowTitle(), "Baixar XMLs do sistema antigo");
    ASSERT_TRUE(dialog.tile("Pasta automatica"));
    EXPECT_EQ(dialog.tile("Pasta automatica")->text(), "Pasta automatica\nUsa /dados/downloads.");
    EXPECT_EQ(dialog.tile("Escolher pasta")->text(), "Escolher pasta\nSelecionar uma pasta do computador.");
    EXPECT_TRUE(dialog.tile("Compactado ZIP")->isChecked());
    dialog.tile("Arquivos soltos")->click();
    dialog.tile("Escolher pasta")->click();
    EXPECT_EQ(dialog.options().format, XmlBatchFormat::loose);
    EXPECT_EQ(dialog.options().destination, XmlBatchDestination::chooseFolder);
    EXPECT_FALSE(dialog.tile("Compactado ZIP")->isChecked());
    EXPECT_TRUE(dialog.tile("Arquivos soltos")->isChecked());
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
        if (box->text() == "Criar estrutura CNPJ / Ano / Mes")
            box->click();
    }
    EXPECT_FALSE(dialog.options().structured);
    EXPECT_TRUE(dialog.options().remember);
}

// Escape does not close the progress dialog and it has no buttons, so a running download cannot be
// dismissed from it. Without a total, the bar's maximum is 0.
TEST(LegacyDownloadDialogs, ProgressDialogIgnoresEscapeAndShowsTheLabel) {
    LegacyProgressDialog dialog("Baixando XMLs do sistema antigo");
    dialog.open();
    dialog.setProgress({"Baixando ZIP do servidor", 1536, 3 * 1024 * 1024, std::nullopt});
    EXPECT_EQ(dialog.messageText(), "Baixando ZIP do servidor");
    EXPECT_EQ(dialog.labelText(), "1.5 KB de 3.0 MB");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.findChildren<QPushButton*>().isEmpty());
    dialog.setProgress({"Baixando ZIP do servidor", 10, std::nullopt, std::nullopt});
    EXPECT_EQ(dialog.findChild<QProgressBar*>()->maximum(), 0) << "no total: the bar moves on its own";
}

}  // namespace
