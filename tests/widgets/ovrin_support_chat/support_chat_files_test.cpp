/*
 * Tests that SupportChatFiles writes pages into a folder under TMPDIR named with the real user id.
 * The folder must have mode 0700 and the files no group or other bits. The tests also cover
 * deleting every page, making an open folder private again, and refusing a symbolic link in the
 * folder's place. The fixture points TMPDIR at a fresh QTemporaryDir per test and restores it
 * afterwards.
 */
#include "widgets/ovrin_support_chat/support_chat_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test gets its own system temporary folder.
class SupportChatFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = qgetenv("TMPDIR");
        ASSERT_TRUE(m_temp.isValid());
        qputenv("TMPDIR", m_temp.path().toUtf8());
    }
    void TearDown() override { qputenv("TMPDIR", m_previous); }

    QString expectedFolder() const {
        return m_temp.path() + QStringLiteral("/ovrin-pradelso-%1").arg(::getuid());
    }

    QTemporaryDir m_temp;
    QByteArray m_previous;
};

mode_t modeOf(const QString& path) {
    // lstat reports a link's own mode rather than its target's. Masking with 0777 drops the
    // file-type bits.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

TEST_F(SupportChatFilesTest, PagesGoToAPrivateFolderAsOwnerOnlyFiles) {
    const auto path = SupportChatFiles::writePage(QByteArray("<html>ç</html>\n"));
    ASSERT_TRUE(path) << path.error().detail.toStdString();
    EXPECT_EQ(QFileInfo(*path).absolutePath(), expectedFolder());
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(QStringLiteral("pradelso_ubra_")));
    EXPECT_TRUE(path->endsWith(QStringLiteral(".html")));
    EXPECT_EQ(modeOf(expectedFolder()), 0700u);
    // Only group and other bits are checked; the owner's bits may vary.
    EXPECT_EQ(modeOf(*path) & 077, 0u);
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("<html>ç</html>\n"));
}

TEST_F(SupportChatFilesTest, TwoPagesInTheSameMillisecondGetTheirOwnFiles) {
    // The two writes run back to back, so their names must differ even within one millisecond.
    const auto first = SupportChatFiles::writePage("a");
    const auto second = SupportChatFiles::writePage("b");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    QFile file(*first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("a"));
    SupportChatFiles::deleteAllPages();
    EXPECT_FALSE(QFile::exists(*first));
    EXPECT_FALSE(QFile::exists(*second));
}

TEST_F(SupportChatFilesTest, AnOpenFolderIsMadePrivate) {
    ASSERT_TRUE(QDir().mkpath(expectedFolder()));
    ::chmod(QFile::encodeName(expectedFolder()).constData(), 0777);
    ASSERT_TRUE(SupportChatFiles::privateFolder());
    EXPECT_EQ(modeOf(expectedFolder()), 0700u);
}

TEST_F(SupportChatFilesTest, ALinkInPlaceOfTheFolderIsRefused) {
    const QString elsewhere = m_temp.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The folder path is taken by a link to another directory. writePage must fail with this
    // message and leave that directory empty.
    ASSERT_TRUE(QFile::link(elsewhere, expectedFolder()));
    const auto page = SupportChatFiles::writePage("segredo");
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().message,
              QStringLiteral("A pasta temporaria privada do atendimento nao pode ser usada."));
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files).isEmpty());
}

}  // namespace
