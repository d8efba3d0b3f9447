/*
 * Tests for the ZIP reader and writer, driven through their public calls. ZipReader opens an
 * archive from bytes or from a file, lists its file entries under slash-separated names, and reads
 * each one whole against the checksum and size its headers state and against a size limit per
 * entry; it can also be reopened for another thread. ZipWriter spools entries, copies a reader's
 * entry as stored, refuses unsafe or repeated names, and on commit writes the archive under
 * another name when the target is taken. Source archives come either from libzip (rawArchive),
 * which accepts names the writer refuses, or are built byte by byte (handMadeZip), whose headers
 * can state a checksum, size or zip64 fields that the data does not match. Failures are checked by
 * their exact message texts, so changing a text means changing it here too.
 */
#include "platform/zip/zip_archive.h"

#include "app_error_printer.h"
#include "platform/zip/zip_paths.h"
#include "real_nfe_samples.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// One entry for rawArchive. The name bytes go to libzip unchecked, so names with backslashes,
// "..", drive letters or a trailing separator can be written. The method and level are passed
// straight to zip_set_file_compression.
struct RawEntry {
    QByteArray name;
    QByteArray data;
    zip_int32_t method = ZIP_CM_DEFLATE;
    zip_uint32_t level = 0;  // 0: libzip's default
};

// An archive built straight with libzip, so that names our writer refuses can be made.
QByteArray rawArchive(const QList<RawEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    // The archive is written into an empty in-memory source, which is then read back whole once
    // zip_close has filled it.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close frees the source that the archive was opened on unless an extra reference is held.
    // Without this keep, the buffer would be gone before its bytes could be read back below.
    zip_source_keep(buffer);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const RawEntry& entry : entries) {
        // A final argument of 0 means libzip neither copies nor frees the entry's bytes, and it
        // reads them only during zip_close. The caller's entries list stays alive for this whole
        // call, so those bytes do too.
        zip_source_t* data =
            zip_source_buffer(zip, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        // The name is flagged as UTF-8 and stored as given. Passing entry.level 0 to the next call
        // leaves libzip's default level.
        const zip_int64_t index = zip_file_add(zip, entry.name.constData(), data, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(zip, zip_uint64_t(index), entry.method, entry.level);
    }
    // This is the call that actually compresses the entries and writes the local headers, central
    // directory and end record into the kept buffer.
    zip_close(zip);
    // The source is reopened for reading, and its size is found by seeking to the end and reading
    // the position there, then seeking back to the start.
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    // The array is sized to that position, and the entire archive is read in a single call.
    QByteArray bytes(size, '\0');
    zip_source_read(buffer, bytes.data(), zip_uint64_t(size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// Returns an empty array when the file cannot be opened. ZipReader::open refuses an empty array as
// not a ZIP, so a missing archive fails at the reader rather than here.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray sampleXml() {
    return realSampleBytes(QStringLiteral("bfr__nfe_mei.xml"));
}

// Hidden and system entries are listed too, so any file a writer leaves behind shows up in the
// checks that only the finished archive remains.
QStringList folderContents(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST(ZipReader, RefusesWhatIsNotAZip) {
    // Both cut cases start from this valid archive. The first 40 bytes hold no central directory
    // at all. Cutting the last 30 bytes removes the end-of-central-directory record, which is 22
    // bytes long when, as here, no archive comment is written.
    const QByteArray archive = rawArchive({{"a.xml", sampleXml()}});
    const struct {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"no bytes", {}},
        {"an HTML page", "<html><body>Erro 502</body></html>"},
        {"a JSON refusal", R"({"detail":"Sem XMLs"})"},
        {"the head of a ZIP only", archive.left(40)},
        {"a ZIP cut before its directory", archive.left(archive.size() - 30)},
    };
    // Every kind of non-ZIP input (empty, text, JSON or a truncated archive) gets the same
    // message. The reader does not tell them apart.
    for (const auto& testCase : cases) {
        const auto reader = ZipReader::open(testCase.bytes);
        ASSERT_FALSE(reader) << testCase.label;
        EXPECT_EQ(reader.error().message, QStringLiteral("O pacote recebido nao e um arquivo ZIP valido."))
            << testCase.label;
    }
}

TEST(ZipReader, ListsFileEntriesWithSlashesAndNoDirectories) {
    // "2025/" and "vazio\\" end in a separator, so they are folder entries and must not be listed.
    // The backslashes in "2025\\03\\nota.xml" are listed as slashes.
    const QByteArray bytes =
        rawArchive({{"2025/", {}}, {"2025\\03\\nota.xml", "<a/>"}, {"manifest.json", "{}"}, {"vazio\\", {}}});
    const auto reader = ZipReader::open(bytes);
    ASSERT_TRUE(reader) << ::testing::PrintToString(reader.error());
    QStringList names;
    for (const ZipEntry& entry : reader->entries())
        names << entry.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("2025/03/nota.xml"), QStringLiteral("manifest.json")}));
    const auto entry = reader->find(QStringLiteral("2025/03/nota.xml"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(reader->readEntry(*entry).value(), QByteArray("<a/>"));
    // find matches only the normalised name. Looking up the name as it was stored, with
    // backslashes, finds nothing.
    EXPECT_FALSE(reader->find(QStringLiteral("2025\\03\\nota.xml")));
}

TEST(ZipReader, ALaterEntryOfOneNameWins) {
    // libzip will not write two entries of one name: rename the second in the bytes.
    const auto reader =
        ZipReader::open(rawArchive({{"a.xml", "primeiro"}, {"b.xml", "segundo"}}).replace("b.xml", "a.xml"));
    ASSERT_TRUE(reader);
    // Both duplicates are listed, but find returns the later one, so the read gives "segundo".
    EXPECT_EQ(reader->entries().size(), 2);
    EXPECT_EQ(reader->readEntry(*reader->find(QStringLiteral("a.xml"))).value(), QByteArray("segundo"));
}

TEST(ZipReader, HostileNamesAreListedAsTheyAreAndRefusedAsPaths) {
    // Each name would escape the target folder or is not a plain relative path. The "a/./b.xml"
    // and "a//b.xml" cases show that dot segments and empty segments count too.
    const QList<QByteArray> hostile = {"../../fora.xml",   "..",      "/etc/passwd", "\\\\servidor\\x.xml",
                                       "C:/Windows/x.xml", "c:x.xml", "a/./b.xml",   "a//b.xml"};
    QList<RawEntry> entries;
    for (const QByteArray& name : hostile)
        entries.append({name, "<x/>"});
    const auto reader = ZipReader::open(rawArchive(entries));
    ASSERT_TRUE(reader);
    // The reader does not drop or rewrite hostile names: all 8 are listed unchanged. Refusing them
    // is left to safeRelativePath.
    ASSERT_EQ(reader->entries().size(), hostile.size());
    for (const ZipEntry& entry : reader->entries())
        EXPECT_FALSE(safeRelativePath(entry.name)) << entry.name.toStdString();
}

TEST(ZipReader, AnEntryAboveTheLimitIsRefused) {
    const QByteArray big(5000, 'x');
    // The second argument to open is the limit per entry: 4096 bytes. "pequeno.xml" (4 bytes) is
    // under it; "grande.xml" (5000 bytes) is over it.
    const auto reader = ZipReader::open(rawArchive({{"pequeno.xml", "<a/>"}, {"grande.xml", big}}), 4096);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->readEntry(*reader->find(QStringLiteral("pequeno.xml"))));
    const auto read = reader->readEntry(*reader->find(QStringLiteral("grande.xml")));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message,
              QStringLiteral("O arquivo \"grande.xml\" do ZIP passa do tamanho permitido."));
    // A read with a limit of its own: that limit holds instead.
    EXPECT_EQ(reader->readEntry(*reader->find(QStringLiteral("grande.xml")), 5000).value(), big);
    EXPECT_FALSE(reader->readEntry(*reader->find(QStringLiteral("grande.xml")), 4999));
}

// A reopened reader serves another thread: both read every entry at once, each through its
// own handle, with the same index and size limit.
TEST(ZipReader, AReopenedReaderReadsTheSameEntriesAlongsideTheFirst) {
    QList<RawEntry> raw;
    // 200 entries of 300 to 499 bytes, each filled with a letter from 'a' to 'z' in turn, so every
    // entry's content is different.
    for (int i = 0; i < 200; ++i)
        raw.append(
            {QByteArray("nota") + QByteArray::number(i) + ".xml", QByteArray(300 + i, char('a' + i % 26))});
    // This entry is over the 4096 limit. It is added last so that the comparison loop below can
    // skip it.
    raw.append({"grande.xml", QByteArray(5000, 'x')});
    const auto first = ZipReader::open(rawArchive(raw), 4096);
    ASSERT_TRUE(first);
    // The reopened reader must carry over the entry list and the 4096 limit. The check on
    // "grande.xml" below shows the limit was kept.
    const auto second = first->reopened();
    ASSERT_TRUE(second) << ::testing::PrintToString(second.error());
    ASSERT_EQ(second->entries().size(), first->entries().size());
    EXPECT_TRUE(second->find(QStringLiteral("nota7.xml")));
    EXPECT_FALSE(second->readEntry(*second->find(QStringLiteral("grande.xml"))));

    // Reads every entry five times over. A failed read becomes "falhou", so a read that fails
    // under concurrency shows up as a mismatch instead of throwing from value().
    const auto readAll = [](const ZipReader& reader, QList<QByteArray>* out) {
        for (int round = 0; round < 5; ++round) {
            out->clear();
            for (const ZipEntry& entry : reader.entries())
                out->append(reader.readEntry(entry).value_or(QByteArray("falhou")));
        }
    };
    QList<QByteArray> byFirst, bySecond;
    // std::cref hands the thread the second reader itself, not a copy, so the two threads really
    // read through separate handles at the same time.
    std::thread other(readAll, std::cref(*second), &bySecond);
    readAll(*first, &byFirst);
    other.join();
    ASSERT_EQ(byFirst.size(), raw.size());
    EXPECT_EQ(byFirst, bySecond);
    // The last entry ("grande.xml") is skipped because it reads as "falhou" on both threads. The
    // comparison by position relies on entries being listed in the order they were written.
    for (qsizetype i = 0; i + 1 < raw.size(); ++i)
        EXPECT_EQ(byFirst[i], raw[i].data) << i;
}

TEST(ZipReader, ACorruptEntryGivesAnErrorAndTheOthersStillRead) {
    const QByteArray xml = sampleXml();
    for (const zip_int32_t method : {ZIP_CM_STORE, ZIP_CM_DEFLATE}) {
        QByteArray bytes = rawArchive({{"bom.xml", "<ok/>", ZIP_CM_STORE}, {"ruim.xml", xml, method}});
        // The damaged entry's data starts after its local header (30 bytes + name).
        const qsizetype header = bytes.indexOf("ruim.xml");
        ASSERT_GT(header, 0);
        // "bom.xml" comes first, so indexOf finds the name in ruim.xml's own local header. The
        // data starts at least 8 bytes (the name's length) past that point. XOR-ing 40 bytes from
        // 28 to 67 past it damages the stored or deflated data, whichever the method.
        for (qsizetype at = header + 8 + 20; at < header + 8 + 60; ++at)
            bytes[at] = char(bytes[at] ^ 0x5a);
        const auto reader = ZipReader::open(bytes);
        ASSERT_TRUE(reader) << method;
        const auto read = reader->readEntry(*reader->find(QStringLiteral("ruim.xml")));
        ASSERT_FALSE(read) << method;
        EXPECT_EQ(read.error().message,
                  QStringLiteral("Nao foi possivel descompactar o arquivo \"ruim.xml\" do ZIP."));
        // The damage is confined to one entry's data, so the stored neighbour before it still
        // reads intact.
        EXPECT_EQ(reader->readEntry(*reader->find(QStringLiteral("bom.xml"))).value(), QByteArray("<ok/>"));
    }
}

// From a file the reader holds only what it reads; it lists and reads as from memory, a
// reopened reader too, and keeps the file's holder alive until the last reader goes.
TEST(ZipReader, AnArchiveInAFileReadsAsOneInMemory) {
    QTemporaryDir folder;
    QList<RawEntry> raw;
    // 50 entries under a backslashed folder name, each with its number appended to the sample, so
    // no two entries have the same content.
    for (int i = 0; i < 50; ++i)
        raw.append({QByteArray("pasta\\nota") + QByteArray::number(i) + ".xml",
                    sampleXml() + QByteArray::number(i)});
    const QByteArray bytes = rawArchive(raw);
    const QString path = folder.filePath(QStringLiteral("pacote.zip"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // holder is handed to openFile. The weak_ptr held lets the test see when the last reader has
    // released it.
    auto holder = std::make_shared<int>(1);
    std::weak_ptr<int> held = holder;
    std::optional<ZipReader> fromFile;
    {
        auto opened = ZipReader::openFile(path, ZipReader::kDefaultEntrySizeLimit, std::move(holder));
        ASSERT_TRUE(opened) << ::testing::PrintToString(opened.error());
        // opened is destroyed at the end of this scope. Only the moved-into fromFile keeps the
        // file, and the holder, alive.
        fromFile.emplace(std::move(*opened));
    }
    const auto inMemory = ZipReader::open(bytes);
    ASSERT_TRUE(inMemory);
    ASSERT_EQ(fromFile->entries().size(), inMemory->entries().size());
    auto reopened = fromFile->reopened();
    ASSERT_TRUE(reopened);
    for (const ZipEntry& entry : inMemory->entries()) {
        // The file-backed and in-memory readers must assign the same index to each name, since
        // readEntry is given the other reader's entry here.
        EXPECT_EQ(fromFile->find(entry.name)->index, entry.index);
        EXPECT_EQ(fromFile->readEntry(entry).value(), inMemory->readEntry(entry).value())
            << entry.name.toStdString();
        EXPECT_EQ(reopened->readEntry(entry).value(), inMemory->readEntry(entry).value());
    }
    // Destroying the first reader must not release the holder while the reopened reader still
    // depends on it.
    fromFile.reset();
    EXPECT_FALSE(held.expired());  // the reopened reader still reads from the file
    // Replacing the reopened reader with an error destroys it. That drops the last reference, so
    // the holder is freed.
    reopened = tl::unexpected(AppError{});
    EXPECT_TRUE(held.expired());

    // vazio.zip is created empty, nada.zip is never created, and texto.zip holds JSON. All three,
    // a missing file included, get the invalid-ZIP message.
    for (const QString& name :
         {QStringLiteral("vazio.zip"), QStringLiteral("nada.zip"), QStringLiteral("texto.zip")}) {
        if (name == QLatin1String("texto.zip")) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("{\"ok\":false}");
        } else if (name == QLatin1String("vazio.zip")) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const auto refused = ZipReader::openFile(folder.filePath(name));
        ASSERT_FALSE(refused) << name.toStdString();
        EXPECT_EQ(refused.error().message, QStringLiteral("O pacote recebido nao e um arquivo ZIP valido."));
    }
}

// A ZIP written byte by byte, so that its headers can say what the data is not: a checksum,
// a size, zip64 fields. Both headers of an entry say the same.
struct HandEntry {
    QByteArray name;
    QByteArray content;
    // false writes the content as is, with method 0 (stored); true writes it as raw deflate, with
    // method 8.
    bool deflated = true;
    std::optional<quint32> statedCrc{};   // else the content's
    std::optional<quint64> statedSize{};  // else the content's
    bool zip64 = false;                   // sizes and offset in a zip64 extra field
};

// Writes little-endian, low byte first: put16(0x0800) appends 0x00 then 0x08. put32 and put64
// build on it, low half first.
void put16(QByteArray& out, quint16 value) {
    out.append(char(value & 0xff)).append(char(value >> 8));
}

void put32(QByteArray& out, quint32 value) {
    put16(out, quint16(value & 0xffff));
    put16(out, quint16(value >> 16));
}

void put64(QByteArray& out, quint64 value) {
    put32(out, quint32(value & 0xffffffffu));
    put32(out, quint32(value >> 32));
}

// Compresses data with no zlib header or trailer, as a ZIP entry's data is stored.
QByteArray rawDeflate(const QByteArray& data) {
    z_stream stream{};
    // A negative window size (-15) selects raw deflate.
    deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the worst-case output size. That lets a single deflate call with Z_FINISH
    // complete in one go, and the buffer is then truncated to total_out.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray handMadeZip(const QList<HandEntry>& entries) {
    QByteArray bytes;
    QByteArray directory;
    for (const HandEntry& entry : entries) {
        // The checksum and the uncompressed size are always taken from the content, never from the
        // deflated data. Only the compressed size comes from data.
        const QByteArray data = entry.deflated ? rawDeflate(entry.content) : entry.content;
        const quint32 crc = entry.statedCrc.value_or(quint32(
            crc32(0, reinterpret_cast<const Bytef*>(entry.content.constData()), uInt(entry.content.size()))));
        // The stated size is written as the uncompressed size in both headers. The compressed size
        // written is always the real length of data.
        const quint64 size = entry.statedSize.value_or(quint64(entry.content.size()));
        // The entry's local header begins at the current end of bytes. The central header records
        // this offset.
        const quint64 offset = quint64(bytes.size());
        QByteArray extra;
        // A zip64 extended information field has id 0x0001 and 16 bytes of data: the uncompressed
        // size, then the compressed size.
        if (entry.zip64) {
            put16(extra, 0x0001);
            put16(extra, 16);
            put64(extra, size);
            put64(extra, quint64(data.size()));
        }
        // Writes one header: local when central is false, central when it is true. Both take the
        // same checksum, sizes and flags, so the two headers of an entry always agree.
        const auto header = [&](QByteArray& out, bool central) {
            put32(out, central ? 0x02014b50 : 0x04034b50);
            if (central)
                put16(out, 45);
            // Version needed to extract: 45 when zip64 fields are used, otherwise 20. Only the
            // central header has the extra "version made by" field before it.
            put16(out, entry.zip64 ? 45 : 20);
            // General purpose flags with only bit 11 set, which marks the name as UTF-8. Bit 3 is
            // clear, so there is no data descriptor, and the sizes and checksum in the headers are
            // final.
            put16(out, 0x0800);
            put16(out, entry.deflated ? 8 : 0);
            // Fixed values for the modification time and date fields, the same for every entry.
            put16(out, 0x6000);
            put16(out, 0x5a6b);
            put32(out, crc);
            // For zip64, both 32-bit sizes are set to 0xffffffff, which sends a reader to the
            // extra field for the real values.
            put32(out, entry.zip64 ? 0xffffffffu : quint32(data.size()));
            put32(out, entry.zip64 ? 0xffffffffu : quint32(size));
            put16(out, quint16(entry.name.size()));
            QByteArray ownExtra = extra;
            // The central copy of the field also carries the local header offset. Its data size
            // rises from 16 to 24 (the low byte at index 2), and 8 more bytes are appended.
            if (central && entry.zip64) {
                ownExtra[2] = 24;  // the offset too
                put64(ownExtra, offset);
            }
            put16(out, quint16(ownExtra.size()));
            if (central) {
                // Comment length, starting disk, internal attributes and external attributes, all
                // zero, followed by the local header offset.
                put16(out, 0);
                put16(out, 0);
                put16(out, 0);
                put32(out, 0);
                put32(out, entry.zip64 ? 0xffffffffu : quint32(offset));
            }
            out += entry.name + ownExtra;
        };
        // Each entry's local header and data go straight into bytes. Its central header is
        // collected in directory and appended after the last entry.
        header(bytes, false);
        bytes += data;
        header(directory, true);
    }
    // The central directory begins right after the last entry's data. The end record stores this
    // offset.
    const quint32 start = quint32(bytes.size());
    bytes += directory;
    // End-of-central-directory record: two zero disk numbers, the entry count twice (this disk and
    // in total), the directory's size and offset, and an empty comment.
    put32(bytes, 0x06054b50);
    put16(bytes, 0);
    put16(bytes, 0);
    put16(bytes, quint16(entries.size()));
    put16(bytes, quint16(entries.size()));
    put32(bytes, quint32(directory.size()));
    put32(bytes, start);
    put16(bytes, 0);
    return bytes;
}

// Each entry is read whole and checked against what its headers state: a checksum that
// differs, a size stated short or long, a size past the limit or past what its data can give
// fail with the reader's two texts; sound entries read, stored or deflated, zip64 or not. A copy
// as stored follows the same rule, with the same text.
TEST(ZipReader, EntriesReadWholeMatchWhatTheirHeadersState) {
    const QByteArray xml = sampleXml();
    const QString unreadable = QStringLiteral("Nao foi possivel descompactar o arquivo \"n.xml\" do ZIP.");
    const QString tooLarge = QStringLiteral("O arquivo \"n.xml\" do ZIP passa do tamanho permitido.");
    // A 64 KiB limit, passed to both open and openFile. The sample must be under it, or the sound
    // cases would fail as too large.
    constexpr qint64 kLimit = 64 * 1024;
    ASSERT_LT(xml.size(), kLimit);
    // One byte over the limit, written as real data, so the size is over the limit both as stated
    // and as read.
    const QByteArray big(kLimit + 1, 'b');
    const struct {
        const char* label;
        HandEntry entry;
        QString error;  // none: reads as its content
    } cases[] = {
        {"deflated", {"n.xml", xml}, {}},
        {"stored", {"n.xml", xml, false}, {}},
        {"deflated, zip64", {"n.xml", xml, true, {}, {}, true}, {}},
        {"stored, zip64", {"n.xml", xml, false, {}, {}, true}, {}},
        {"empty", {"n.xml", {}}, {}},
        {"empty, stored", {"n.xml", {}, false}, {}},
        {"deflated, checksum differs", {"n.xml", xml, true, 0x12345678u}, unreadable},
        {"stored, checksum differs", {"n.xml", xml, false, 0x12345678u}, unreadable},
        // Once read as an empty file: libzip checks no checksum of an entry without data.
        {"empty, stored, checksum not 0", {"n.xml", {}, false, 0x5a5a5a5au}, unreadable},
        {"empty, deflated, checksum not 0", {"n.xml", {}, true, 0x5a5a5a5au}, unreadable},
        {"size stated one short", {"n.xml", xml, true, {}, quint64(xml.size() - 1)}, unreadable},
        {"size stated one long", {"n.xml", xml, true, {}, quint64(xml.size() + 1)}, unreadable},
        {"zip64 size stated long", {"n.xml", xml, true, {}, quint64(xml.size() + 1), true}, unreadable},
        {"size past what the data can give", {"n.xml", "<a/>", true, {}, quint64(kLimit)}, unreadable},
        {"size past the limit", {"n.xml", big}, tooLarge},
        {"size stated past the limit", {"n.xml", xml, true, {}, quint64(qint64(1) << 40), true}, tooLarge},
    };
    // Every case is built fresh and read both from memory and from a file. The two paths must give
    // the same result and the same text.
    for (const auto& c : cases) {
        for (const bool fromFile : {false, true}) {
            // The case's entry sits between two sound entries, which are checked afterwards to
            // show a failed read leaves them untouched.
            const QByteArray bytes =
                handMadeZip({{"antes.xml", "<antes/>"}, c.entry, {"depois.xml", "<depois/>"}});
            QTemporaryDir folder;
            const QString path = folder.filePath(QStringLiteral("p.zip"));
            {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(bytes);
            }
            // kLimit applies to both readers. In the case with 1 << 40 stated, the refusal must
            // come from the stated size, since that much data could never be read.
            const auto reader = fromFile ? ZipReader::openFile(path, kLimit) : ZipReader::open(bytes, kLimit);
            ASSERT_TRUE(reader) << c.label << ": " << ::testing::PrintToString(reader.error());
            ASSERT_EQ(reader->entries().size(), 3) << c.label;
            const ZipEntry entry = *reader->find(QStringLiteral("n.xml"));
            const auto read = reader->readEntry(entry);
            // Each pass gets its own folder and writer, so a copy refused in one case cannot
            // affect another.
            auto writer = ZipWriter::create(folder.filePath(QStringLiteral("copia.zip")));
            ASSERT_TRUE(writer);
            // The stored copy must accept and refuse exactly the entries that readEntry does, with
            // the same message, even though it does not deliver the bytes.
            const auto copied = writer->addStoredEntry(QStringLiteral("n.xml"), *reader, entry);
            if (c.error.isEmpty()) {
                ASSERT_TRUE(read) << c.label << ": " << ::testing::PrintToString(read.error());
                EXPECT_EQ(*read, c.entry.content) << c.label;
                EXPECT_TRUE(copied) << c.label << ": " << ::testing::PrintToString(copied.error());
            } else {
                ASSERT_FALSE(read) << c.label;
                EXPECT_EQ(read.error().message, c.error) << c.label;
                ASSERT_FALSE(copied) << c.label;
                EXPECT_EQ(copied.error().message, c.error) << c.label;
            }
            // Its neighbours read all the same, before and after.
            EXPECT_EQ(reader->readEntry(*reader->find(QStringLiteral("antes.xml"))).value(), "<antes/>")
                << c.label;
            EXPECT_EQ(reader->readEntry(*reader->find(QStringLiteral("depois.xml"))).value(), "<depois/>")
                << c.label;
        }
    }
}

// Each test gets a fresh temporary folder. contents() lists everything in it, so a test can assert
// that only the finished archive is there.
class ZipWriterTest : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return m_folder.filePath(name); }
    QStringList contents() const { return folderContents(m_folder.path()); }
    QTemporaryDir m_folder;
};

TEST_F(ZipWriterTest, RoundTripKeepsBytesAndUtf8Names) {
    // Latin-1 bytes that are not valid UTF-8 (0xE7), to show the entry's bytes are stored with no
    // re-encoding.
    const QByteArray latin1 = QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><x>Mar") +
                              char(0xE7) + QByteArray("o</x>");
    const QByteArray withBom = QByteArray("\xEF\xBB\xBF") + sampleXml();
    const QString onDisk = pathOf(QStringLiteral("solto.xml"));
    {
        QFile file(onDisk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<solto/>");
    }
    // The "saída" folder does not exist yet. The writer must create it, and afterwards it must
    // contain only the archive.
    const QString target = pathOf(QStringLiteral("saída/XMLs-Comércio.zip"));
    auto writer = ZipWriter::create(target);
    ASSERT_TRUE(writer) << ::testing::PrintToString(writer.error());
    ASSERT_TRUE(writer->addBytes(QStringLiteral("Empresa/2025/03 - Março/ação.xml"), latin1));
    // The backslashes in this name are stored as slashes, as the names checked below show.
    ASSERT_TRUE(writer->addBytes(QStringLiteral("Empresa\\2025\\bom.xml"), withBom));
    ASSERT_TRUE(writer->addFile(QStringLiteral("solto.xml"), onDisk));
    ASSERT_TRUE(writer->commit());

    const auto reader = ZipReader::open(fileBytes(target));
    ASSERT_TRUE(reader);
    QStringList names;
    for (const ZipEntry& entry : reader->entries())
        names << entry.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Empresa/2025/03 - Março/ação.xml"),
                                  QStringLiteral("Empresa/2025/bom.xml"), QStringLiteral("solto.xml")}));
    EXPECT_EQ(reader->readEntry(reader->entries().at(0)).value(), latin1);
    EXPECT_EQ(reader->readEntry(reader->entries().at(1)).value(), withBom);
    EXPECT_EQ(reader->readEntry(reader->entries().at(2)).value(), QByteArray("<solto/>"));
    // Extractors read the non-ASCII name as UTF-8 only when its central header says so (bit 11).
    const QByteArray written = fileBytes(target);
    // "PK\1\2" is the signature of a central header. Its flags field is at offset 8, so the byte
    // at offset 9 is the high byte, and 0x08 in that byte is bit 11.
    const qsizetype central = written.indexOf(QByteArray("PK\1\2"));
    ASSERT_GT(central, 0);
    EXPECT_TRUE(quint8(written.at(central + 9)) & 0x08);
    EXPECT_EQ(folderContents(pathOf(QStringLiteral("saída"))),
              QStringList{QStringLiteral("XMLs-Comércio.zip")});
}

// A copy is made at once, as stored: the source may go before the commit, a deflated entry is
// not deflated again and a stored one stays stored.
TEST_F(ZipWriterTest, StoredCopyKeepsTheCompressedDataAsItWas) {
    // Eight copies of the sample repeat heavily, so compressing them at level 1 and at the
    // writer's own level gives different sizes.
    QByteArray xml;
    for (int i = 0; i < 8; ++i)
        xml += sampleXml();
    // Level 1 in the source: a copy that inflated and deflated again would come out smaller.
    std::optional<ZipReader> source;
    {
        auto opened = ZipReader::open(rawArchive(
            {{"origem.xml", xml, ZIP_CM_DEFLATE, 1}, {"guardado.xml", sampleXml(), ZIP_CM_STORE}}));
        ASSERT_TRUE(opened);
        source.emplace(std::move(*opened));
    }
    const ZipEntry original = *source->find(QStringLiteral("origem.xml"));
    const ZipEntry kept = *source->find(QStringLiteral("guardado.xml"));

    auto writer = ZipWriter::create(pathOf(QStringLiteral("copia.zip")));
    ASSERT_TRUE(writer);
    // Copies are taken from the source at once: the source reader is destroyed before commit, yet
    // both copies read back.
    ASSERT_TRUE(writer->addStoredEntry(QStringLiteral("copia/nota.xml"), *source, original));
    ASSERT_TRUE(writer->addStoredEntry(QStringLiteral("copia/guardada.xml"), *source, kept));
    // The same bytes, added plainly, are deflated by the writer. That gives the size the copy
    // would have had if it had been recompressed.
    ASSERT_TRUE(writer->addBytes(QStringLiteral("recomprimido.xml"), xml));
    source.reset();
    ASSERT_TRUE(writer->commit());

    const auto copy = ZipReader::open(fileBytes(pathOf(QStringLiteral("copia.zip"))));
    ASSERT_TRUE(copy);
    const ZipEntry copied = *copy->find(QStringLiteral("copia/nota.xml"));
    const ZipEntry recompressed = *copy->find(QStringLiteral("recomprimido.xml"));
    // If the two sizes were equal, the next check could not tell a copy kept as is from one that
    // was recompressed.
    ASSERT_NE(recompressed.compressedSize, original.compressedSize);
    EXPECT_EQ(copied.compressedSize, original.compressedSize);
    EXPECT_EQ(copy->readEntry(copied).value(), xml);
    EXPECT_EQ(copy->readEntry(recompressed).value(), xml);
    const ZipEntry stillStored = *copy->find(QStringLiteral("copia/guardada.xml"));
    EXPECT_EQ(stillStored.method, ZIP_CM_STORE);
    EXPECT_EQ(copy->readEntry(stillStored).value(), sampleXml());
    EXPECT_EQ(contents(), QStringList{QStringLiteral("copia.zip")});
}

// The copy checks the entry as readEntry does: a damaged one, or one past the reader's limit,
// is refused with the reader's text and leaves no entry behind.
TEST_F(ZipWriterTest, ADamagedOrTooLargeEntryIsNotCopied) {
    const QByteArray xml = sampleXml();
    // Each bad entry fails in a different way: damaged data, a wrong stated checksum, a stated
    // size one byte short, and real data one byte over the reader's limit (xml.size()).
    QByteArray bytes = handMadeZip({{"bom.xml", xml},
                                    {"ruim.xml", xml},
                                    {"crc.xml", xml, false, 0x0badcafeu},
                                    {"curto.xml", xml, true, {}, quint64(xml.size() - 1)},
                                    {"grande.xml", QByteArray(xml.size() + 1, 'g')}});
    const qsizetype header = bytes.indexOf("ruim.xml");
    ASSERT_GT(header, 0);
    // As in the reader test, the names carry no extra field here, so this flips bytes 20 to 59 of
    // ruim.xml's data.
    for (qsizetype at = header + 8 + 20; at < header + 8 + 60; ++at)
        bytes[at] = char(bytes[at] ^ 0x5a);
    const auto reader = ZipReader::open(bytes, xml.size());
    ASSERT_TRUE(reader);
    auto writer = ZipWriter::create(pathOf(QStringLiteral("copia.zip")));
    ASSERT_TRUE(writer);
    // The message names the source entry, not "x.xml", the name the copy would have had.
    for (const char* name : {"ruim.xml", "crc.xml", "curto.xml"}) {
        const auto refused = writer->addStoredEntry(QStringLiteral("x.xml"), *reader, *reader->find(name));
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().message,
                  QStringLiteral("Nao foi possivel descompactar o arquivo \"%1\" do ZIP.").arg(name));
    }
    const auto large = writer->addStoredEntry(QStringLiteral("x.xml"), *reader, *reader->find("grande.xml"));
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().message,
              QStringLiteral("O arquivo \"grande.xml\" do ZIP passa do tamanho permitido."));
    // This reuses "x.xml". It is accepted only because the refused copies added nothing under that
    // name.
    ASSERT_TRUE(writer->addStoredEntry(QStringLiteral("x.xml"), *reader, *reader->find("bom.xml")));
    EXPECT_EQ(writer->entryCount(), 1);
    ASSERT_TRUE(writer->commit());
    const auto copy = ZipReader::open(fileBytes(pathOf(QStringLiteral("copia.zip"))));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->entries().size(), 1);
    EXPECT_EQ(copy->readEntry(copy->entries().first()).value(), xml);
}

#ifdef __linux__
// Counts this process's open descriptors from /proc/self/fd. The listing's own descriptor is
// counted each time, so counts taken this way can be compared.
int openDescriptors() {
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// However many archives are copied from and however many entries are added, the writer keeps
// no file of theirs open and no copy of their bytes: it holds its spool and nothing more.
TEST_F(ZipWriterTest, ManySourcesHoldNoFilesAndBytesHoldNoMemory) {
    QList<QString> packages;
    for (int i = 0; i < 40; ++i) {
        packages << pathOf(QStringLiteral("pacote%1.zip").arg(i));
        QFile file(packages.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(rawArchive({{"nota.xml", sampleXml() + QByteArray::number(i)}}));
    }
    const QString target = pathOf(QStringLiteral("saida/XMLs.zip"));
    auto writer = ZipWriter::create(target);
    ASSERT_TRUE(writer);
    // Counted after create, so the spool the writer opened is already included in before.
    const int before = openDescriptors();
    for (int i = 0; i < packages.size(); ++i) {
        const auto reader = ZipReader::openFile(packages[i]);
        ASSERT_TRUE(reader);
        ASSERT_TRUE(writer->addStoredEntry(QStringLiteral("copias/%1.xml").arg(i), *reader,
                                           reader->entries().first()));
        QByteArray bytes = sampleXml() + QByteArray::number(i);
        // detach leaves this array as its data's only owner. If addBytes kept a shared copy,
        // isDetached would turn false.
        bytes.detach();
        ASSERT_TRUE(writer->addBytes(QStringLiteral("bytes/%1.xml").arg(i), bytes));
        EXPECT_TRUE(bytes.isDetached()) << "the writer kept the bytes of entry " << i;
    }
    // 40 readers opened and destroyed, plus 80 entries added, leave at most one more descriptor
    // open than at the start.
    EXPECT_LE(openDescriptors(), before + 1);  // the spool
    ASSERT_TRUE(writer->commit());
    // After commit, even the spool counted in before is closed.
    EXPECT_LE(openDescriptors(), before);
    EXPECT_EQ(folderContents(pathOf(QStringLiteral("saida"))), QStringList{QStringLiteral("XMLs.zip")});

    const auto written = ZipReader::open(fileBytes(target));
    ASSERT_TRUE(written);
    // Each package gives one copied entry and one bytes entry: 2 × 40 = 80.
    ASSERT_EQ(written->entries().size(), 2 * packages.size());
    for (int i = 0; i < packages.size(); ++i) {
        const QByteArray expected = sampleXml() + QByteArray::number(i);
        EXPECT_EQ(written->readEntry(*written->find(QStringLiteral("copias/%1.xml").arg(i))).value(),
                  expected);
        EXPECT_EQ(written->readEntry(*written->find(QStringLiteral("bytes/%1.xml").arg(i))).value(),
                  expected);
    }
}
#endif

// Bytes that deflate cannot shrink, so an entry's stored data is as large as asked.
QByteArray noise(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    // fillRange fills size / 4 32-bit words from a generator seeded by seed.
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// The writer buffers what it spools and what it writes by the megabyte: entries on either side
// of a buffer's edge, entries larger than a buffer (whose header is rewritten behind it) and
// refused names between them (whose spooled bytes are taken back) all read back whole.
TEST_F(ZipWriterTest, EntriesAcrossItsBuffersReadBackWhole) {
    const QString target = pathOf(QStringLiteral("grande.zip"));
    auto writer = ZipWriter::create(target);
    ASSERT_TRUE(writer);
    QList<std::pair<QString, QByteArray>> expected;
    // Sizes chosen around 1 MiB: 700 KiB and 400 KiB together cross a buffer's edge, 1.5 MiB is
    // larger than a buffer, 1 MiB fills exactly one, and 10 bytes and 90 KiB are small.
    const QList<qsizetype> sizes = {700 * 1024, 400 * 1024, 3 * 1024 * 1024 / 2, 10, 1024 * 1024, 90 * 1024};
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < sizes.size(); ++i) {
            const QString name = QStringLiteral("%1/%2.bin").arg(round).arg(i);
            const QByteArray bytes = noise(sizes[i], quint32(round * 100 + i));
            ASSERT_TRUE(writer->addBytes(name, bytes)) << name.toStdString();
            expected.append({name, bytes});
            // A name repeated at about half the size is refused. Its spooled bytes must be taken
            // back, or they would shift or corrupt every entry after it.
            ASSERT_FALSE(writer->addBytes(name, noise(sizes[i] / 2 + 4, 7))) << name.toStdString();
        }
    }
    ASSERT_TRUE(writer->commit());
    const QByteArray written = fileBytes(target);
    const auto reader = ZipReader::open(written);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->entries().size(), expected.size());
    // Reads a little-endian 32-bit value at the given offset in the written archive.
    const auto le32 = [&written](qsizetype at) {
        return quint32(quint8(written[at])) | quint32(quint8(written[at + 1])) << 8 |
               quint32(quint8(written[at + 2])) << 16 | quint32(quint8(written[at + 3])) << 24;
    };
    for (const auto& [name, bytes] : expected) {
        const auto entry = reader->find(name);
        ASSERT_TRUE(entry) << name.toStdString();
        EXPECT_TRUE(reader->readEntry(*entry).value() == bytes) << name.toStdString();
        // A streaming extractor reads the local header: it holds the final checksum and size.
        const qsizetype local = written.indexOf(name.toUtf8()) - 30;
        // The name follows a local header of 30 bytes. Its first occurrence lies in its own local
        // header because the entries are written in order.
        ASSERT_GE(local, 0) << name.toStdString();
        ASSERT_EQ(written.mid(local, 4), QByteArray("PK\3\4")) << name.toStdString();
        // Offset 14 holds the checksum and offset 22 the uncompressed size. For an entry larger
        // than a buffer, these values must have been written back into a header that was already
        // spooled.
        EXPECT_EQ(le32(local + 14),
                  quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()))))
            << name.toStdString();
        EXPECT_EQ(le32(local + 22), quint32(bytes.size())) << name.toStdString();
    }
    EXPECT_EQ(contents(), QStringList{QStringLiteral("grande.zip")});
}

// Whatever is at the name, there before the archive began or put there while it was built (a
// file, a folder, a link to a file outside the folder, a link to nothing there), stays as it
// was and nothing is written through it: the archive takes the next free name.
TEST_F(ZipWriterTest, NeverReplacesOrWritesThroughWhatIsAtItsName) {
    QTemporaryDir outside;
    const QString elsewhere = outside.filePath(QStringLiteral("alheio.txt"));
    const QString nowhere = outside.filePath(QStringLiteral("nada.txt"));
    // NewOnly fails if anything already exists at the path, so this helper never overwrites. It
    // writes the 8 bytes "do outro".
    const auto makeFile = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::NewOnly) && file.write("do outro") == 8;
    };
    ASSERT_TRUE(makeFile(elsewhere));
    // BeforeCreate puts the object in place before the writer exists. WhileBuilding puts it there
    // after an entry is added, between create and commit.
    enum class When { BeforeCreate, WhileBuilding };
    const struct {
        const char* name;
        When when;
        std::function<bool(const QString&)> put;
    } cases[] = {
        {"a file there before", When::BeforeCreate, makeFile},
        {"a file put there", When::WhileBuilding, makeFile},
        {"a folder put there", When::WhileBuilding, [](const QString& path) { return QDir().mkdir(path); }},
        {"a link to a file outside", When::WhileBuilding,
         [&](const QString& path) { return QFile::link(elsewhere, path); }},
        {"a link to nothing outside", When::WhileBuilding,
         [&](const QString& path) { return QFile::link(nowhere, path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString target = QDir(folder.path()).filePath(QStringLiteral("XMLs.zip"));
        if (c.when == When::BeforeCreate) {
            ASSERT_TRUE(c.put(target));
        }
        // Create must succeed even with a file at the target. The clash is resolved only at
        // commit.
        auto writer = ZipWriter::create(target);
        ASSERT_TRUE(writer) << ::testing::PrintToString(writer.error());
        ASSERT_TRUE(writer->addBytes(QStringLiteral("a.xml"), "<a/>"));
        if (c.when == When::WhileBuilding) {
            ASSERT_TRUE(c.put(target));
        }
        // commit returns the path it actually wrote. In every case, that is "XMLs (2).zip" in the
        // same folder.
        const Result<QString> written = writer->commit();
        ASSERT_TRUE(written) << ::testing::PrintToString(written.error());
        EXPECT_EQ(*written, QDir(folder.path()).filePath(QStringLiteral("XMLs (2).zip")));
        const auto reader = ZipReader::open(fileBytes(*written));
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->readEntry(*reader->find(QStringLiteral("a.xml"))).value(), QByteArray("<a/>"));

        // The link's target outside the folder still holds its 8 bytes, and the dangling link's
        // target was not created. So nothing was written through either link.
        EXPECT_EQ(fileBytes(elsewhere), QByteArray("do outro"));
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        const QFileInfo there(target);
        // Whatever was at the name is still there, unchanged: the link with its target, the file
        // with its bytes, or the folder.
        if (there.isSymLink()) {
            EXPECT_TRUE(there.symLinkTarget() == elsewhere || there.symLinkTarget() == nowhere);
        } else if (there.isFile()) {
            EXPECT_EQ(fileBytes(target), QByteArray("do outro"));
        } else {
            EXPECT_TRUE(there.isDir());
        }
        EXPECT_EQ(folderContents(folder.path()),
                  (QStringList{QStringLiteral("XMLs (2).zip"), QStringLiteral("XMLs.zip")}));
    }
}

TEST_F(ZipWriterTest, AbandonedOrFailedWritersLeaveNothing) {
    {
        // A writer destroyed without commit or abandon must remove the temporary file it claimed
        // on create.
        auto writer = ZipWriter::create(pathOf(QStringLiteral("destruido.zip")));
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->addBytes(QStringLiteral("a.xml"), "<a/>"));
        EXPECT_FALSE(contents().isEmpty());  // the claimed temporary file
    }
    EXPECT_TRUE(contents().isEmpty());

    auto abandoned = ZipWriter::create(pathOf(QStringLiteral("abandonado.zip")));
    ASSERT_TRUE(abandoned);
    ASSERT_TRUE(abandoned->addBytes(QStringLiteral("a.xml"), "<a/>"));
    // After abandon, commit fails and the temporary file is already gone.
    abandoned->abandon();
    EXPECT_FALSE(abandoned->commit());
    EXPECT_TRUE(contents().isEmpty());

    // A file entry whose file vanished fails at the latest on commit.
    auto missing = ZipWriter::create(pathOf(QStringLiteral("falhou.zip")));
    ASSERT_TRUE(missing);
    // addFile may fail at once, or accept the path and fail only at commit. The test accepts
    // either.
    const auto added = missing->addFile(QStringLiteral("x.xml"), pathOf(QStringLiteral("nao-existe.xml")));
    if (added) {
        EXPECT_FALSE(missing->commit());
    }
    missing->abandon();
    EXPECT_TRUE(contents().isEmpty());
}

TEST_F(ZipWriterTest, RefusesUnsafeAndRepeatedEntryNames) {
    auto writer = ZipWriter::create(pathOf(QStringLiteral("nomes.zip")));
    ASSERT_TRUE(writer);
    // Parent references, "..", absolute paths, drive letters, empty segments and the empty name
    // are all refused with Kind::Validation.
    for (const char* name : {"../../fora.xml", "..", "/abs.xml", "C:\\x.xml", "a//b.xml", ""}) {
        const auto added = writer->addBytes(QString::fromUtf8(name), "<x/>");
        ASSERT_FALSE(added) << name;
        EXPECT_EQ(added.error().kind, AppError::Kind::Validation) << name;
    }
    ASSERT_TRUE(writer->addBytes(QStringLiteral("2025/a.xml"), "<a/>"));
    // Names are compared after backslashes become slashes, so this repeats "2025/a.xml". The
    // message quotes the normalised name.
    const auto repeated = writer->addBytes(QStringLiteral("2025\\a.xml"), "<b/>");
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error().message, QStringLiteral("O ZIP ja tem um arquivo chamado \"2025/a.xml\"."));
    EXPECT_EQ(writer->entryCount(), 1);
    ASSERT_TRUE(writer->commit());
    const auto reader = ZipReader::open(fileBytes(pathOf(QStringLiteral("nomes.zip"))));
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->entries().size(), 1);
    EXPECT_EQ(reader->readEntry(reader->entries().first()).value(), QByteArray("<a/>"));
}

#ifndef _WIN32
// The archive gets the mode of any new file of the process, and the process's umask is left
// as it was (another thread may be creating files at that moment).
TEST_F(ZipWriterTest, TheArchiveTakesTheModeOfANewFile) {
    // umask returns the old mask. With 027, a new file created with 0666 gets 0666 & ~027 = 0640.
    const mode_t previous = ::umask(027);
    for (const bool empty : {false, true}) {
        const QString target = pathOf(empty ? QStringLiteral("vazio.zip") : QStringLiteral("cheio.zip"));
        auto writer = ZipWriter::create(target);
        ASSERT_TRUE(writer);
        if (!empty) {
            ASSERT_TRUE(writer->addBytes(QStringLiteral("a.xml"), "<a/>"));
        }
        ASSERT_TRUE(writer->commit());
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
        // Both an archive with entries and an empty archive get 0640.
        EXPECT_EQ(info.st_mode & 0777, 0640u) << empty;
    }
    // Setting the mask back returns the mask in force at that moment. Getting 027 shows the writer
    // left the process's umask as the test set it.
    EXPECT_EQ(::umask(previous), mode_t(027));
}
#endif

TEST_F(ZipWriterTest, AnEmptyArchiveIsStillAZip) {
    auto writer = ZipWriter::create(pathOf(QStringLiteral("vazio.zip")));
    ASSERT_TRUE(writer);
    // Committing with no entries still writes an archive that the reader opens, with an empty
    // entry list.
    ASSERT_TRUE(writer->commit());
    const auto reader = ZipReader::open(fileBytes(pathOf(QStringLiteral("vazio.zip"))));
    ASSERT_TRUE(reader) << ::testing::PrintToString(reader.error());
    EXPECT_TRUE(reader->entries().isEmpty());
    EXPECT_EQ(contents(), QStringList{QStringLiteral("vazio.zip")});
}

}  // namespace
