// Names, progress texts and unpacking of the legacy XML download, on real files in a
// temporary folder.
#include "screens/legacy_systems_screen/legacy_xml_download.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "platform/zip/zip_archive.h"

namespace {

// Bit-by-bit CRC-32 as ZIP stores it: start from all ones, shift right, XOR the reflected
// polynomial when the low bit was set, and invert at the end. (0u - bit) turns the low bit into an
// all-ones or all-zero mask.
quint32 crc32Of(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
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

// Writes a local header and deflated data per entry, gathers the matching central records, then
// appends the end record that points at them. No data descriptors are used, so CRC and sizes sit
// in both headers.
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
        // A declared size smaller than the content (bomb.xml says 10 for 100000 bytes) lets
        // extraction be tried against a size that lies.
        const quint32 size = entry.declaredSize.value_or(quint32(entry.content.size()));
        // Read before the local header is written, so the central record points at that header's
        // first byte.
        const quint32 offset = quint32(zip.size());
        // Local and central records share this layout. The central one adds version-made-by first
        // and, after the extra length, comment length, disk, attributes and the local header
        // offset.
        const auto header = [&](QByteArray& out, bool centralRecord) {
            u32(out, centralRecord ? 0x02014b50u : 0x04034b50u);
            if (centralRecord)
                u16(out, 20);
            u16(out, 20);
            // Flags, then method 8 (deflate), then the time and date fields.
            u16(out, 0x0800);
            u16(out, 8);
            u16(out, 0);
            u16(out, 0x21);
            u32(out, crc);
            // The compressed size is always the real deflated length; only the uncompressed size
            // can be false.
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
    // The central directory starts where the last entry's data ended.
    const quint32 centralOffset = quint32(zip.size());
    zip.append(central);
    // End record: disk numbers, entry counts for this disk and in total, central size and offset,
    // and an empty comment.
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

// Lists every file below folder, hidden and system ones too, as sorted relative paths, so a stray
// file anywhere makes a comparison fail.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Runs of characters unsafe in file names, slashes and control characters among them, become one
// space. Dots and spaces are trimmed from both ends, inner dots stay, and an empty result becomes
// arquivo.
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

TEST(LegacyXmlDownload, ProgressLabelsAndFraction) {
    // With a positive total the label reads current de total unit; a missing or zero total drops
    // the de part.
    EXPECT_EQ((LegacyTransferProgress{"m", 3, 10, QString("arquivos")}.label()), "3 de 10 arquivos");
    EXPECT_EQ((LegacyTransferProgress{"m", 3, std::nullopt, QString("arquivos")}.label()), "3 arquivos");
    EXPECT_EQ((LegacyTransferProgress{"m", 3, 0, QString("arquivos")}.label()), "3 arquivos");
    // Without a unit the numbers are byte sizes: 1536 / 1024 = 1.5 KB, and 3 MiB shows as 3.0 MB.
    EXPECT_EQ((LegacyTransferProgress{"m", 1536, 3 * 1024 * 1024, std::nullopt}.label()), "1.5 KB de 3.0 MB");
    EXPECT_EQ((LegacyTransferProgress{"m", 1536, std::nullopt, std::nullopt}.label()), "1.5 KB");

    // There is no fraction without a positive total; otherwise it is current / total, capped at
    // 1.0 as 50 of 10 shows.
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

    // An empty stored name falls back to model_series_number.xml. A given name is made safe, so
    // its slash becomes a space.
    EXPECT_EQ(legacyXmlRelativePath(row, "", false, std::nullopt, today), "NF-e_1_123.xml");
    EXPECT_EQ(legacyXmlRelativePath(row, "a/b.xml", false, std::nullopt, today), "a b.xml");
    // With the flag set, the file goes under document - company/year/month, taken from the
    // dd/MM/yyyy issue date.
    EXPECT_EQ(legacyXmlRelativePath(row, "n.xml", true, QString("77"), today),
              "77 - Mercado Bom Preco Ltda/2024/11/n.xml");

    // Legacy-only, no company, no readable date: "Empresa" and today's month.
    LegacyNoteRow bare = row;
    bare.companyName.clear();
    bare.issueDate = "sem data";
    EXPECT_EQ(legacyXmlRelativePath(bare, "", true, std::nullopt, today), "Empresa/2025/03/NF-e_1_123.xml");
    // A blank document with a blank fallback gives sistema_antigo; otherwise the trimmed document
    // wins, then the trimmed fallback.
    EXPECT_EQ(legacyFileDocument(std::nullopt, "  "), "sistema_antigo");
    EXPECT_EQ(safeFileName("xmls_legado_" + legacyFileDocument(std::nullopt, "") + "_2025-03-07.zip"),
              "xmls_legado_sistema_antigo_2025-03-07.zip");
    EXPECT_EQ(legacyFileDocument(QString(" 77 "), "123"), "77");
    EXPECT_EQ(legacyFileDocument(std::nullopt, " 123 "), "123");

    // The suffix goes before the extension, and the folder is kept.
    EXPECT_EQ(legacyDistinctXmlPath("a/documento.xml", "42"), "a/documento-42.xml");
}

TEST(LegacyXmlDownload, ExtractablePathRefusesHostileNames) {
    // Each name must be refused: parent or absolute paths, drive letters, colons, device names
    // with or without extension, segments ending in a dot or space, double dots inside a segment,
    // and UNC paths.
    for (const QString name : {"../x.xml", "/x.xml", "C:/x.xml", "a.xml:s", "NUL.xml", "a/con", "a./b.xml",
                               "a /b.xml", "a/../../b.xml", "\\\\server\\x.xml", "a..b/c.xml"}) {
        EXPECT_FALSE(legacyExtractablePath(name)) << name.toStdString();
    }
    // Backslashes are accepted as separators and come back as slashes.
    EXPECT_EQ(legacyExtractablePath("a\\b.xml"), QString("a/b.xml"));
    EXPECT_EQ(legacyExtractablePath("2024/11/nota.xml"), QString("2024/11/nota.xml"));
}

TEST(LegacyXmlDownload, ExtractSkipsManifestsAndUnsafeEntries) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The target lies two levels under root, so filesUnder(root) below catches anything written
    // beside it, for example through ../x.xml.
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
        {"NUL.xml", "bad", {}},
        {"bomb.xml", QByteArray(100000, 'x'), 10},
    });
    QList<LegacyTransferProgress> reports;
    // Progress is reported per entry. The total of 8 is the ten entries less the two manifests,
    // whose names match without regard to case, so unsafe and oversized entries still count.
    const auto path = extractLegacyZipTo(zip, folder, [&](const LegacyTransferProgress& p) { reports << p; });
    // On success the result is the cleaned target folder.
    ASSERT_TRUE(path) << path.error().message.toStdString();
    EXPECT_EQ(*path, QDir::cleanPath(folder));
    EXPECT_EQ(filesUnder(folder), (QStringList{"a/b.xml", "c.xml"}));
    EXPECT_EQ(filesUnder(root.path()), (QStringList{"downloads/xmls_legado_7_2025-03-07/a/b.xml",
                                                    "downloads/xmls_legado_7_2025-03-07/c.xml"}));
    QFile file(folder + "/a/b.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "<b/>");
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.first().message, "Descompactando XML 1/8");
    EXPECT_EQ(reports.first().label(), "1 de 8 arquivos");
}

TEST(LegacyXmlDownload, ExtractReplacesFilesOfAnEarlierDownload) {
    QTemporaryDir root;
    const QString folder = root.filePath("out");
    // Extracting twice into the same folder must overwrite c.xml, neither failing nor keeping the
    // old content.
    ASSERT_TRUE(extractLegacyZipTo(rawZip({{"c.xml", "<old/>", {}}}), folder, {}));
    ASSERT_TRUE(extractLegacyZipTo(rawZip({{"c.xml", "<new/>", {}}}), folder, {}));
    QFile file(folder + "/c.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "<new/>");
}

TEST(LegacyXmlDownload, ExtractOfNoZipFails) {
    QTemporaryDir root;
    // Bytes that are not a ZIP give an error.
    EXPECT_FALSE(extractLegacyZipTo("not a zip", root.filePath("out"), {}));
}

}  // namespace
