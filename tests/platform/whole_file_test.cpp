/*
 * Tests writeWholeFile, which writes a whole file from bytes or from the rest of an open QFile and
 * reports failure as a storage error carrying the caller's message. Parameterised cases run under
 * both WholeFileFlush modes and check that an older file is replaced and an empty write makes an
 * empty file. They also check that a failed write leaves the folder as it was, with no temporary
 * file beside the target.
 */
#include "platform/whole_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app_error_printer.h"

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    // A file that cannot be opened yields a marker no test expects, so it fails the comparison
    // instead of matching empty contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString& folder) {
    // Hidden entries are listed too, so a leftover temporary whose name starts with a dot would
    // still show up.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class WholeFileTest : public ::testing::TestWithParam<WholeFileFlush> {
protected:
    QTemporaryDir folder;
    QString path(const QString& name) const { return folder.filePath(name); }
};

TEST_P(WholeFileTest, ReplacesAnOlderFileAndLeavesNothingBeside) {
    ASSERT_TRUE(writeWholeFile(path("a.xml"), "old and longer", "falhou", GetParam()));
    ASSERT_TRUE(writeWholeFile(path("a.xml"), "new", "falhou", GetParam()));
    EXPECT_EQ(contents(path("a.xml")), "new");
    ASSERT_TRUE(writeWholeFile(path("empty"), {}, "falhou", GetParam()));
    EXPECT_EQ(contents(path("empty")), "");
    EXPECT_EQ(entries(folder.path()), QStringList({"a.xml", "empty"}));
}

// A write that cannot end in place leaves what stood there and no temporary file.
TEST_P(WholeFileTest, AFailedWriteKeepsWhatWasThere) {
    // A folder with something inside stands where the file should go, so the write cannot end in
    // place.
    ASSERT_TRUE(QDir(folder.path()).mkpath("taken/inner"));
    const Result<void> refused = writeWholeFile(path("taken"), "x", "Nao foi possivel gravar.", GetParam());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().isStorage());
    EXPECT_EQ(refused.error().message, "Nao foi possivel gravar.");
    // The detail starts with the native form of the path followed by ": ".
    EXPECT_TRUE(refused.error().detail.startsWith(QDir::toNativeSeparators(path("taken")) + ": "))
        << refused.error().detail.toStdString();
    EXPECT_EQ(entries(folder.path()), QStringList({"taken"}));
    EXPECT_EQ(entries(path("taken")), QStringList({"inner"}));

    // A missing parent folder is refused too, and nothing is left in the temporary folder.
    EXPECT_FALSE(writeWholeFile(path("missing/a.xml"), "x", "falhou", GetParam()));
    EXPECT_EQ(entries(folder.path()), QStringList({"taken"}));
}

INSTANTIATE_TEST_SUITE_P(BothFlushes, WholeFileTest,
                         ::testing::Values(WholeFileFlush::ToDisk, WholeFileFlush::Skipped));

TEST(WholeFileCopy, CopiesWhatIsLeftOfTheSourceInPieces) {
    QTemporaryDir folder;
    // 3 MiB plus 17 bytes, with a letter every 4096 bytes, so a piece lost, repeated or out of
    // order changes the copy, and the odd size leaves a short last piece.
    QByteArray big(3 * 1024 * 1024 + 17, 'x');
    for (int i = 0; i < big.size(); i += 4096)
        big[i] = char('a' + i % 26);
    const QString sourcePath = folder.filePath("pacote.zip");
    ASSERT_TRUE(writeWholeFile(sourcePath, big, "falhou"));
    QFile source(sourcePath);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    ASSERT_TRUE(source.seek(5));
    // After seek(5), only the bytes from offset 5 onward are copied, so the copy must equal
    // big.mid(5).
    ASSERT_TRUE(writeWholeFile(folder.filePath("copia.zip"), source, "falhou"));
    EXPECT_EQ(contents(folder.filePath("copia.zip")), big.mid(5));
}

}  // namespace
