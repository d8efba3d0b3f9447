#include "platform/secret_protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class SecretProtectionTest : public ::testing::Test {
protected:
    QString keyPath(const QString& name) const { return m_folder.filePath(name + QStringLiteral("/secret.key")); }
    QTemporaryDir m_folder;
};

TEST_F(SecretProtectionTest, RoundTripsWithoutTheSecretInTheStoredText) {
    const SecretProtector protector(keyPath(QStringLiteral("a")));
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
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray key = file.readAll();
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
    for (const auto& c : cases) EXPECT_EQ(c.protector.unprotect(c.stored), std::nullopt) << c.name;
}

TEST_F(SecretProtectionTest, PlainTextComesBackUnchanged) {
    const SecretProtector protector(keyPath(QStringLiteral("p")));
    EXPECT_EQ(protector.unprotect(QString()), QString());
    EXPECT_EQ(protector.unprotect(QStringLiteral(" plain-token ")), QStringLiteral(" plain-token "));
    // Reading never creates a key.
    EXPECT_FALSE(QFileInfo::exists(keyPath(QStringLiteral("p"))));
}

TEST_F(SecretProtectionTest, NoProtectionWhenTheKeyCannotBeKept) {
    const SecretProtector protector(QStringLiteral("/proc/ovrin-pradelso-test/secret.key"));
    EXPECT_EQ(protector.protect(QStringLiteral("secret")), std::nullopt);
}

TEST(SecretProtection, CurrentUserKeyLivesInTheConfigurationFolder) {
    // The test main points XDG_CONFIG_HOME at a private folder.
    const QString expected = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/ovrin-pradelso/secret.key");
    const auto stored = SecretProtector::forCurrentUser().protect(QStringLiteral("x"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(QFileInfo::exists(expected));
    EXPECT_EQ(SecretProtector::forCurrentUser().unprotect(*stored), QStringLiteral("x"));
}

}  // namespace
