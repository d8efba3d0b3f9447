/*
 * Exercises SecretProtector, which turns a secret into stored text made of an "ovp1:" mark
 * followed by Base64, and gives std::nullopt whenever it cannot protect a value or read one back.
 * The key file is made on the first protect call, not on construction or reading, and is reused
 * afterwards. A value bound to a context reads back only under that exact string. Text without the
 * mark passes through unchanged, and a key file that is not private is refused and left untouched.
 */
#include "platform/secret_protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SecretProtectionTest : public ::testing::Test {
protected:
    // Each name gives its own subfolder that does not exist yet, so protectors in one test never
    // share a key and must create the folder themselves.
    QString keyPath(const QString& name) const {
        return m_folder.filePath(name + QStringLiteral("/secret.key"));
    }
    QTemporaryDir m_folder;
};

TEST_F(SecretProtectionTest, RoundTripsWithoutTheSecretInTheStoredText) {
    const SecretProtector protector(keyPath(QStringLiteral("a")));
    // The ç checks that non-ASCII text survives the round trip.
    const QString secret = QStringLiteral("eyJhbGciOi.token-\u00e7-123");
    const auto stored = protector.protect(secret);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(SecretProtector::isProtectedForm(*stored));
    EXPECT_FALSE(stored->contains(QStringLiteral("token")));
    EXPECT_EQ(protector.unprotect(*stored), secret);
    // A fresh nonce each time: the same secret never gives the same text twice.
    EXPECT_NE(protector.protect(secret), stored);
}

TEST_F(SecretProtectionTest, KeyFileIsPrivateAndMadeOnce) {
    const QString path = keyPath(QStringLiteral("cfg/ovrin-pradelso"));
    const SecretProtector protector(path);
    const auto stored = protector.protect(QStringLiteral("s"));
    ASSERT_TRUE(stored.has_value());

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Masking with 0777 drops the file-type bits, leaving exactly owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    // The folder holding the key is checked too, for owner-only access.
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray key = file.readAll();
    // A second protect must reuse the key read above, not write a new one.
    ASSERT_TRUE(protector.protect(QStringLiteral("t")).has_value());
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), key);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 1);
}

TEST_F(SecretProtectionTest, WhatCannotBeUnprotectedReadsAsNone) {
    const SecretProtector mine(keyPath(QStringLiteral("mine")));
    const SecretProtector other(keyPath(QStringLiteral("other")));
    const QString stored = mine.protect(QStringLiteral("secret")).value();

    // mid(5) skips the five-character "ovp1:" mark. Flipping the low bit of the middle byte and
    // re-encoding keeps the text well formed, so only the content check can reject it.
    QByteArray bytes = QByteArray::fromBase64(stored.mid(5).toLatin1());
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    const QString tampered = QStringLiteral("ovp1:") + QString::fromLatin1(bytes.toBase64());

    const struct {
        const char* name;
        const SecretProtector& protector;
        QString stored;
    } cases[] = {
        {"another key", other, stored},
        {"one flipped bit", mine, tampered},
        {"not Base64", mine, QStringLiteral("ovp1:***")},
        {"too short", mine, QStringLiteral("ovp1:AAAA")},
        {"mark only", mine, QStringLiteral("ovp1:")},
    };
    // "AAAA" is valid Base64 for just three bytes, and the mark alone decodes to nothing; both
    // must still give none.
    for (const auto& c : cases)
        EXPECT_EQ(c.protector.unprotect(c.stored), std::nullopt) << c.name;
}

// A bound value reads back only under the identical context, so a different, longer or empty
// context is refused. An unbound value is refused when a context is given, so a binding can be
// neither added nor removed.
TEST_F(SecretProtectionTest, BoundSecretComesBackOnlyUnderItsContext) {
    const SecretProtector protector(keyPath(QStringLiteral("b")));
    const QString bound =
        protector.protect(QStringLiteral("tok"), QStringLiteral("https://a.example")).value();
    const QString unbound = protector.protect(QStringLiteral("tok")).value();

    EXPECT_EQ(protector.unprotect(bound, QStringLiteral("https://a.example")), QStringLiteral("tok"));
    EXPECT_EQ(protector.unprotect(unbound), QStringLiteral("tok"));
    const struct {
        const char* name;
        QString stored;
        QString context;
    } refused[] = {
        {"another address", bound, QStringLiteral("https://b.example")},
        {"a longer address", bound, QStringLiteral("https://a.example.evil")},
        {"no context", bound, QString()},
        {"unbound read under a context", unbound, QStringLiteral("https://a.example")},
    };
    for (const auto& c : refused)
        EXPECT_EQ(protector.unprotect(c.stored, c.context), std::nullopt) << c.name;
}

// A key file that others could have read or planted is never used and never replaced.
TEST_F(SecretProtectionTest, KeyFileThatIsNotPrivateIsRefusedAndLeftAsItIs) {
    // Each change turns a working key into one that is not private. 0400 shows that even a mode
    // stricter than 0600 is refused.
    enum class Change { Mode0644, Mode0640, Mode0400, LinkToAGoodKey, Folder, OtherOwner };
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"mode 0644", Change::Mode0644}, {"mode 0640", Change::Mode0640},
        {"mode 0400", Change::Mode0400}, {"link to a good key", Change::LinkToAGoodKey},
        {"folder", Change::Folder},      {"owned by another user", Change::OtherOwner},
    };
    for (const auto& c : cases) {
        if (c.change == Change::OtherOwner && ::geteuid() != 0)
            continue;  // only root can give a file away
        // Spaces become hyphens so each case gets its own key subfolder.
        const QString name = QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString path = keyPath(name);
        const QByteArray nativePath = QFile::encodeName(path);
        const SecretProtector protector(path);
        // Protecting first creates a good key and a stored value that would read back, before the
        // key is altered.
        const QString stored = protector.protect(QStringLiteral("secret")).value();

        switch (c.change) {
            case Change::Mode0644:
                ASSERT_EQ(::chmod(nativePath.constData(), 0644), 0);
                break;
            case Change::Mode0640:
                ASSERT_EQ(::chmod(nativePath.constData(), 0640), 0);
                break;
            case Change::Mode0400:
                ASSERT_EQ(::chmod(nativePath.constData(), 0400), 0);
                break;
            case Change::OtherOwner:
                // Hands the file to user and group 1.
                ASSERT_EQ(::chown(nativePath.constData(), 1, 1), 0);
                break;
            case Change::LinkToAGoodKey: {
                // The real key, still mode 0600, moves aside and a symlink takes its place, so the
                // refusal shows that the link is not followed.
                const QByteArray moved = nativePath + ".real";
                ASSERT_EQ(::rename(nativePath.constData(), moved.constData()), 0);
                ASSERT_EQ(::symlink(moved.constData(), nativePath.constData()), 0);
                break;
            }
            case Change::Folder:
                // Replaces the key file with an owner-only folder of the same name.
                ASSERT_EQ(::unlink(nativePath.constData()), 0);
                ASSERT_EQ(::mkdir(nativePath.constData(), 0700), 0);
                break;
        }
        struct stat before {};
        // lstat records the link or folder itself, not its target. The read below follows a link
        // and falls back to empty bytes when opening fails.
        ASSERT_EQ(::lstat(nativePath.constData(), &before), 0);
        QFile file(path);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();

        EXPECT_EQ(protector.unprotect(stored), std::nullopt) << c.name;
        // protect must also refuse, rather than replace the key with a fresh one.
        EXPECT_EQ(protector.protect(QStringLiteral("other")), std::nullopt) << c.name;

        struct stat after {};
        ASSERT_EQ(::lstat(nativePath.constData(), &after), 0) << c.name;
        // The same mode, inode and owner show that the path was neither changed nor swapped by a
        // rename.
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
        QFile again(path);
        EXPECT_EQ(again.open(QIODevice::ReadOnly) ? again.readAll() : QByteArray(), bytes) << c.name;
    }
}

// Text without the mark, including empty text and text with surrounding spaces, comes back exactly
// as given.
TEST_F(SecretProtectionTest, PlainTextComesBackUnchanged) {
    const SecretProtector protector(keyPath(QStringLiteral("p")));
    EXPECT_EQ(protector.unprotect(QString()), QString());
    EXPECT_EQ(protector.unprotect(QStringLiteral(" plain-token ")), QStringLiteral(" plain-token "));
    // Reading never creates a key.
    EXPECT_FALSE(QFileInfo::exists(keyPath(QStringLiteral("p"))));
}

TEST_F(SecretProtectionTest, NoProtectionWhenTheKeyCannotBeKept) {
    // The folder cannot be created under /proc, so protect gives none rather than an unprotected
    // value.
    const SecretProtector protector(QStringLiteral("/proc/ovrin-pradelso-test/secret.key"));
    EXPECT_EQ(protector.protect(QStringLiteral("secret")), std::nullopt);
}

TEST(SecretProtection, CurrentUserKeyLivesInTheConfigurationFolder) {
    // The test main points XDG_CONFIG_HOME at a private folder.
    const QString expected =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/ovrin-pradelso/secret.key");
    // forCurrentUser puts the key under XDG_CONFIG_HOME. A second instance reads the value back,
    // so both use the same key file.
    const auto stored = SecretProtector::forCurrentUser().protect(QStringLiteral("x"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(QFileInfo::exists(expected));
    EXPECT_EQ(SecretProtector::forCurrentUser().unprotect(*stored), QStringLiteral("x"));
}

}  // namespace
