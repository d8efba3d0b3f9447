#include "platform/zip/zip_archive.h"

#include "app_error_printer.h"
#include "platform/zip/zip_paths.h"
#include "shared_samples.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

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
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const RawEntry& entry : entries) {
        zip_source_t* data =
            zip_source_buffer(zip, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        const zip_int64_t index = zip_file_add(zip, entry.name.constData(), data, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(zip, zip_uint64_t(index), entry.method, entry.level);
    }
    zip_close(zip);
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    QByteArray bytes(size, '\0');
    zip_source_read(buffer, bytes.data(), zip_uint64_t(size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray sampleXml() {
    return sharedSampleBytes(QStringLiteral("bfr__nfe_mei.xml"));
}

QStringList folderContents(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST(ZipReader, RefusesWhatIsNotAZip) {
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
    for (const auto& testCase : cases) {
        const auto reader = ZipReader::open(testCase.bytes);
        ASSERT_FALSE(reader) << testCase.label;
        EXPECT_EQ(reader.error().message, QStringLiteral("O pacote recebido nao e um arquivo ZIP valido."))
            << testCase.label;
    }
}

TEST(ZipReader, ListsFileEntriesWithSlashesAndNoDirectories) {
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
    EXPECT_FALSE(reader->find(QStringLiteral("2025\\03\\nota.xml")));
}

TEST(ZipReader, ALaterEntryOfOneNameWins) {
    // libzip will not write two entries of one name: rename the second in the bytes.
    const auto reader =
        ZipReader::open(rawArchive({{"a.xml", "primeiro"}, {"b.xml", "segundo"}}).replace("b.xml", "a.xml"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->entries().size(), 2);
    EXPECT_EQ(reader->readEntry(*reader->find(QStringLiteral("a.xml"))).value(), QByteArray("segundo"));
}

TEST(ZipReader, HostileNamesAreListedAsTheyAreAndRefusedAsPaths) {
    const QList<QByteArray> hostile = {"../../fora.xml",   "..",      "/etc/passwd", "\\\\servidor\\x.xml",
                                       "C:/Windows/x.xml", "c:x.xml", "a/./b.xml",   "a//b.xml"};
    QList<RawEntry> entries;
    for (const QByteArray& name : hostile)
        entries.append({name, "<x/>"});
    const auto reader = ZipReader::open(rawArchive(entries));
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->entries().size(), hostile.size());
    for (const ZipEntry& entry : reader->entries())
        EXPECT_FALSE(safeRelativePath(entry.name)) << entry.name.toStdString();
}

TEST(ZipReader, AnEntryAboveTheLimitIsRefused) {
    const QByteArray big(5000, 'x');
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
    for (int i = 0; i < 200; ++i)
        raw.append(
            {QByteArray("nota") + QByteArray::number(i) + ".xml", QByteArray(300 + i, char('a' + i % 26))});
    raw.append({"grande.xml", QByteArray(5000, 'x')});
    const auto first = ZipReader::open(rawArchive(raw), 4096);
    ASSERT_TRUE(first);
    const auto second = first->reopened();
    ASSERT_TRUE(second) << ::testing::PrintToString(second.error());
    ASSERT_EQ(second->entries().size(), first->entries().size());
    EXPECT_TRUE(second->find(QStringLiteral("nota7.xml")));
    EXPECT_FALSE(second->readEntry(*second->find(QStringLiteral("grande.xml"))));

    const auto readAll = [](const ZipReader& reader, QList<QByteArray>* out) {
        for (int round = 0; round < 5; ++round) {
            out->clear();
            for (const ZipEntry& entry : reader.entries())
                out->append(reader.readEntry(entry).value_or(QByteArray("falhou")));
        }
    };
    QList<QByteArray> byFirst, bySecond;
    std::thread other(readAll, std::cref(*second), &bySecond);
    readAll(*first, &byFirst);
    other.join();
    ASSERT_EQ(byFirst.size(), raw.size());
    EXPECT_EQ(byFirst, bySecond);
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
        for (qsizetype at = header + 8 + 20; at < header + 8 + 60; ++at)
            bytes[at] = char(bytes[at] ^ 0x5a);
        const auto reader = ZipReader::open(bytes);
        ASSERT_TRUE(reader) << method;
        const auto read = reader->readEntry(*reader->find(QStringLiteral("ruim.xml")));
        ASSERT_FALSE(read) << method;
        EXPECT_EQ(read.error().message,
                  QStringLiteral("Nao foi possivel descompactar o arquivo \"ruim.xml\" do ZIP."));
        EXPECT_EQ(reader->readEntry(*reader->find(QStringLiteral("bom.xml"))).value(), QByteArray("<ok/>"));
    }
}

// From a file the reader holds only what it reads; it lists and reads as from memory, a
// reopened reader too, and keeps the file's holder alive until the last reader goes.
TEST(ZipReader, AnArchiveInAFileReadsAsOneInMemory) {
    QTemporaryDir folder;
    QList<RawEntry> raw;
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
    auto holder = std::make_shared<int>(1);
    std::weak_ptr<int> held = holder;
    std::optional<ZipReader> fromFile;
    {
        auto opened = ZipReader::openFile(path, ZipReader::kDefaultEntrySizeLimit, std::move(holder));
        ASSERT_TRUE(opened) << ::testing::PrintToString(opened.error());
        fromFile.emplace(std::move(*opened));
    }
    const auto inMemory = ZipReader::open(bytes);
    ASSERT_TRUE(inMemory);
    ASSERT_EQ(fromFile->entries().size(), inMemory->entries().size());
    auto reopened = fromFile->reopened();
    ASSERT_TRUE(reopened);
    for (const ZipEntry& entry : inMemory->entries()) {
        EXPECT_EQ(fromFile->find(entry.name)->index, entry.index);
        EXPECT_EQ(fromFile->readEntry(entry).value(), inMemory->readEntry(entry).value())
            << entry.name.toStdString();
        EXPECT_EQ(reopened->readEntry(entry).value(), inMemory->readEntry(entry).value());
    }
    fromFile.reset();
    EXPECT_FALSE(held.expired());  // the reopened reader still reads from the file
    reopened = tl::unexpected(AppError{});
    EXPECT_TRUE(held.expired());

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

// Checking an entry inflates it without keeping it: a damaged one fails as reading it would,
// also one larger than what readEntry takes.
TEST(ZipReader, CheckingAnEntryFindsTheDamageThatReadingFinds) {
    const QByteArray xml = sampleXml();
    QByteArray bytes =
        rawArchive({{"bom.xml", xml}, {"ruim.xml", xml}, {"grande.xml", QByteArray(9000, 'g')}});
    const qsizetype header = bytes.indexOf("ruim.xml");
    ASSERT_GT(header, 0);
    for (qsizetype at = header + 8 + 20; at < header + 8 + 60; ++at)
        bytes[at] = char(bytes[at] ^ 0x5a);
    const auto reader = ZipReader::open(bytes, 4096);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->checkEntry(*reader->find(QStringLiteral("bom.xml"))));
    EXPECT_TRUE(reader->checkEntry(*reader->find(QStringLiteral("grande.xml"))));
    const auto damaged = reader->checkEntry(*reader->find(QStringLiteral("ruim.xml")));
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().message,
              QStringLiteral("Nao foi possivel descompactar o arquivo \"ruim.xml\" do ZIP."));
    // An entry that says it is smaller than it inflates to is damaged too.
    ZipEntry lying = *reader->find(QStringLiteral("bom.xml"));
    lying.size -= 1;
    EXPECT_FALSE(reader->checkEntry(lying));
    EXPECT_FALSE(reader->readEntry(lying));
}

class ZipWriterTest : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return m_folder.filePath(name); }
    QStringList contents() const { return folderContents(m_folder.path()); }
    QTemporaryDir m_folder;
};

TEST_F(ZipWriterTest, RoundTripKeepsBytesAndUtf8Names) {
    const QByteArray latin1 = QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><x>Mar") +
                              char(0xE7) + QByteArray("o</x>");
    const QByteArray withBom = QByteArray("\xEF\xBB\xBF") + sampleXml();
    const QString onDisk = pathOf(QStringLiteral("solto.xml"));
    {
        QFile file(onDisk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<solto/>");
    }
    const QString target = pathOf(QStringLiteral("saída/XMLs-Comércio.zip"));
    auto writer = ZipWriter::create(target);
    ASSERT_TRUE(writer) << ::testing::PrintToString(writer.error());
    ASSERT_TRUE(writer->addBytes(QStringLiteral("Empresa/2025/03 - Março/ação.xml"), latin1));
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
    const qsizetype central = written.indexOf(QByteArray("PK\1\2"));
    ASSERT_GT(central, 0);
    EXPECT_TRUE(quint8(written.at(central + 9)) & 0x08);
    EXPECT_EQ(folderContents(pathOf(QStringLiteral("saída"))),
              QStringList{QStringLiteral("XMLs-Comércio.zip")});
}

TEST_F(ZipWriterTest, StoredCopyKeepsTheCompressedDataAsItWas) {
    QByteArray xml;
    for (int i = 0; i < 8; ++i)
        xml += sampleXml();
    // Level 1 in the source: a copy that inflated and deflated again would come out smaller.
    const auto source = ZipReader::open(rawArchive({{"origem.xml", xml, ZIP_CM_DEFLATE, 1}}));
    ASSERT_TRUE(source);
    const ZipEntry original = source->entries().first();

    auto writer = ZipWriter::create(pathOf(QStringLiteral("copia.zip")));
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->addStoredEntry(QStringLiteral("copia/nota.xml"), *source, original));
    ASSERT_TRUE(writer->addBytes(QStringLiteral("recomprimido.xml"), xml));
    ASSERT_TRUE(writer->commit());

    const auto copy = ZipReader::open(fileBytes(pathOf(QStringLiteral("copia.zip"))));
    ASSERT_TRUE(copy);
    const ZipEntry copied = *copy->find(QStringLiteral("copia/nota.xml"));
    const ZipEntry recompressed = *copy->find(QStringLiteral("recomprimido.xml"));
    ASSERT_NE(recompressed.compressedSize, original.compressedSize);
    EXPECT_EQ(copied.compressedSize, original.compressedSize);
    EXPECT_EQ(copy->readEntry(copied).value(), xml);
}

TEST_F(ZipWriterTest, RefusesAnExistingFileAndNeverReplacesOne) {
    const QString target = pathOf(QStringLiteral("XMLs.zip"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("anterior");
    }
    const auto refused = ZipWriter::create(target);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              QStringLiteral("O arquivo %1 ja existe.").arg(QDir::toNativeSeparators(target)));
    EXPECT_EQ(fileBytes(target), QByteArray("anterior"));

    // A file that appears while the archive is built wins; the commit fails and cleans up.
    const QString racing = pathOf(QStringLiteral("XMLs (2).zip"));
    auto writer = ZipWriter::create(racing);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->addBytes(QStringLiteral("a.xml"), "<a/>"));
    {
        QFile file(racing);
        ASSERT_TRUE(file.open(QIODevice::NewOnly));
        file.write("do outro");
    }
    EXPECT_FALSE(writer->commit());
    EXPECT_EQ(fileBytes(racing), QByteArray("do outro"));
    EXPECT_EQ(contents(), (QStringList{QStringLiteral("XMLs (2).zip"), QStringLiteral("XMLs.zip")}));
}

TEST_F(ZipWriterTest, AbandonedOrFailedWritersLeaveNothing) {
    {
        auto writer = ZipWriter::create(pathOf(QStringLiteral("destruido.zip")));
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->addBytes(QStringLiteral("a.xml"), "<a/>"));
        EXPECT_FALSE(contents().isEmpty());  // the claimed temporary file
    }
    EXPECT_TRUE(contents().isEmpty());

    auto abandoned = ZipWriter::create(pathOf(QStringLiteral("abandonado.zip")));
    ASSERT_TRUE(abandoned);
    ASSERT_TRUE(abandoned->addBytes(QStringLiteral("a.xml"), "<a/>"));
    abandoned->abandon();
    EXPECT_FALSE(abandoned->commit());
    EXPECT_TRUE(contents().isEmpty());

    // A file entry whose file vanished fails at the latest on commit.
    auto missing = ZipWriter::create(pathOf(QStringLiteral("falhou.zip")));
    ASSERT_TRUE(missing);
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
    for (const char* name : {"../../fora.xml", "..", "/abs.xml", "C:\\x.xml", "a//b.xml", ""}) {
        const auto added = writer->addBytes(QString::fromUtf8(name), "<x/>");
        ASSERT_FALSE(added) << name;
        EXPECT_EQ(added.error().kind, AppError::Kind::Validation) << name;
    }
    ASSERT_TRUE(writer->addBytes(QStringLiteral("2025/a.xml"), "<a/>"));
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
        EXPECT_EQ(info.st_mode & 0777, 0640u) << empty;
    }
    EXPECT_EQ(::umask(previous), mode_t(027));
}
#endif

TEST_F(ZipWriterTest, AnEmptyArchiveIsStillAZip) {
    auto writer = ZipWriter::create(pathOf(QStringLiteral("vazio.zip")));
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->commit());
    const auto reader = ZipReader::open(fileBytes(pathOf(QStringLiteral("vazio.zip"))));
    ASSERT_TRUE(reader) << ::testing::PrintToString(reader.error());
    EXPECT_TRUE(reader->entries().isEmpty());
    EXPECT_EQ(contents(), QStringList{QStringLiteral("vazio.zip")});
}

}  // namespace
