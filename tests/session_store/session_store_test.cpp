/*
 * Exercises SessionStore against a real LocalDatabase and SecretProtector, both placed inside a
 * fresh temporary folder, so each test starts with an empty database and a new key. Tests run the
 * store's calls to completion through runTask, then check either what load returns or the raw
 * saved_login row read straight from the database. Several tests plant rows by hand with execute
 * to imitate rows written by others, tokens protected under another key or bound to another
 * address, and check that load reads them leniently. Failure paths point the database or key file
 * at a folder under /proc, which the tests expect cannot be written.
 */
#include "session_store/session_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "platform/secret_protection.h"
#include "run_task.h"

namespace {

// The address the store falls back to when the saved one is blank or only slashes, as
// AddressIsCleaned checks.
const QString kDefaultServer = QStringLiteral("https://padrao.example");
// Searched for byte by byte in the database file, so a plain copy of it there would be caught.
const QString kToken = QStringLiteral("tok_9f8e7d6c5b4a39281706f5e4d3c2b1a0");

// The email is filled in on purpose: the store does not keep it, and a later test expects it to
// come back empty.
PradelsoUser sampleUser() {
    PradelsoUser user;
    user.id = 42;
    user.name = QStringLiteral("Ana Contadora");
    user.profile = QStringLiteral("pradelso");
    user.email = QStringLiteral("ana@example.com");
    return user;
}

class SessionStoreTest : public ::testing::Test {
protected:
    // Member order matters here: m_folder is declared first, so the temporary folder exists before
    // the database and key paths are built from it. m_store comes last, so the objects passed to
    // it are already constructed.
    SessionStoreTest()
        : m_database(m_folder.filePath(QStringLiteral("dados"))),
          m_protector(m_folder.filePath(QStringLiteral("config/secret.key"))),
          m_store(m_database, m_protector, kDefaultServer) {}

    // On failure this records a non-fatal failure and returns a default SavedLogin, so the test
    // keeps going. The streamed message is only evaluated when the expectation fails, which is why
    // error() is called only when there is no value.
    SavedLogin load() {
        auto loaded = runTask(m_store.load());
        EXPECT_TRUE(loaded.has_value()) << loaded.error().detail.toStdString();
        return loaded.value_or(SavedLogin());
    }

    // ASSERT_TRUE in a void helper returns only from this helper, not from the calling test.
    void save(const QString& apiUrl, const QString& identifier, bool remember, const QString& token,
              const PradelsoUser& user) {
        auto saved = runTask(m_store.saveLogin(apiUrl, identifier, remember, token, user));
        ASSERT_TRUE(saved.has_value()) << saved.error().detail.toStdString();
    }

    // Reads the table directly, bypassing the store, so tests see what was really written. The
    // table is expected to hold exactly one row.
    SqlRow storedRow() {
        auto handle = runTask(m_database.database());
        EXPECT_TRUE(handle.has_value());
        auto rows = runTask((*handle)->query(QStringLiteral("SELECT * FROM saved_login")));
        EXPECT_TRUE(rows.has_value());
        EXPECT_EQ(rows->size(), 1);
        return rows->value(0);
    }

    // Lets a test write rows the store itself would never produce.
    void execute(const QString& sql, const SqlValues& values = {}) {
        auto handle = runTask(m_database.database());
        ASSERT_TRUE(handle.has_value());
        auto done = runTask((*handle)->execute(sql, values));
        ASSERT_TRUE(done.has_value()) << done.error().detail.toStdString();
    }

    QTemporaryDir m_folder;
    LocalDatabase m_database;
    SecretProtector m_protector;
    SessionStore m_store;
};

// With no row yet, load gives the defaults, and remember starts on.
TEST_F(SessionStoreTest, FirstStartHasDefaults) {
    const SavedLogin saved = load();
    EXPECT_EQ(saved.apiUrl, kDefaultServer);
    EXPECT_EQ(saved.identifier, "");
    EXPECT_EQ(saved.token, "");
    EXPECT_TRUE(saved.remember);
    EXPECT_FALSE(saved.user.has_value());
    EXPECT_FALSE(saved.hasSavedSession());
}

TEST_F(SessionStoreTest, RememberedTokenIsProtectedOnDiskAndComesBack) {
    // Blanks around all three values and trailing slashes on the address are expected to be
    // trimmed on save.
    save(QStringLiteral(" https://srv.example/// "), QStringLiteral(" 123.456.789-09 "), true,
         QStringLiteral("  ") + kToken + QStringLiteral(" "), sampleUser());

    const SavedLogin saved = load();
    EXPECT_EQ(saved.apiUrl, "https://srv.example");
    EXPECT_EQ(saved.identifier, "123.456.789-09");
    EXPECT_EQ(saved.token, kToken);
    EXPECT_TRUE(saved.remember);
    ASSERT_TRUE(saved.user.has_value());
    EXPECT_EQ(saved.user->id, 42);
    EXPECT_EQ(saved.user->name, "Ana Contadora");
    EXPECT_EQ(saved.user->profile, "pradelso");
    EXPECT_EQ(saved.user->email, "");  // never saved
    EXPECT_TRUE(saved.hasSavedSession());

    // The stored token column holds the protected form, and the raw token bytes must not appear
    // anywhere in the database file.
    EXPECT_TRUE(SecretProtector::isProtectedForm(storedRow().value(QStringLiteral("token")).toString()));
    QFile file(
        QDir(m_folder.filePath(QStringLiteral("dados"))).filePath(QStringLiteral("ovrin_pradelso.db")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains(kToken.toUtf8()));
    EXPECT_TRUE(bytes.contains("srv.example"));  // the row really is in this file
}

TEST_F(SessionStoreTest, RememberOffKeepsOnlyAddressAndIdentifier) {
    save(QStringLiteral("https://srv.example"), QStringLiteral("ana"), false, kToken, sampleUser());

    const SqlRow row = storedRow();
    EXPECT_EQ(row.value(QStringLiteral("token")).toString(), "");
    EXPECT_EQ(row.value(QStringLiteral("user_id")).toLongLong(), 0);
    EXPECT_EQ(row.value(QStringLiteral("user_name")).toString(), "");
    EXPECT_EQ(row.value(QStringLiteral("user_profile")).toString(), "");
    EXPECT_EQ(row.value(QStringLiteral("remember")).toLongLong(), 0);

    const SavedLogin saved = load();
    EXPECT_EQ(saved.apiUrl, "https://srv.example");
    EXPECT_EQ(saved.identifier, "ana");
    EXPECT_FALSE(saved.remember);
    EXPECT_FALSE(saved.user.has_value());
    EXPECT_FALSE(saved.hasSavedSession());
}

// clearToken removes only the token, so the address, identifier, user and remember flag survive,
// but there is no session to resume.
TEST_F(SessionStoreTest, ClearTokenKeepsEverythingElse) {
    save(QStringLiteral("https://srv.example"), QStringLiteral("ana"), true, kToken, sampleUser());
    ASSERT_TRUE(runTask(m_store.clearToken()).has_value());

    const SavedLogin saved = load();
    EXPECT_EQ(saved.apiUrl, "https://srv.example");
    EXPECT_EQ(saved.identifier, "ana");
    EXPECT_EQ(saved.token, "");
    EXPECT_TRUE(saved.remember);
    ASSERT_TRUE(saved.user.has_value());
    EXPECT_EQ(saved.user->name, "Ana Contadora");
    EXPECT_FALSE(saved.hasSavedSession());
}

// On an empty database, clearToken still writes a row, filled with the defaults.
TEST_F(SessionStoreTest, ClearTokenWithoutARowWritesTheDefaults) {
    ASSERT_TRUE(runTask(m_store.clearToken()).has_value());
    const SqlRow row = storedRow();
    EXPECT_EQ(row.value(QStringLiteral("api_url")).toString(), kDefaultServer);
    EXPECT_EQ(row.value(QStringLiteral("identifier")).toString(), "");
    EXPECT_EQ(row.value(QStringLiteral("remember")).toLongLong(), 1);
}

TEST_F(SessionStoreTest, AddressIsCleaned) {
    const struct {
        const char* written;
        QString expected;
    } cases[] = {
        {"https://srv.example////", QStringLiteral("https://srv.example")},
        {"   ", kDefaultServer},
        {"/", kDefaultServer},
    };
    // Each round overwrites the same single row. A blank address or one made only of slashes falls
    // back to kDefaultServer.
    for (const auto& c : cases) {
        save(QString::fromLatin1(c.written), QStringLiteral("ana"), true, QString(), sampleUser());
        EXPECT_EQ(load().apiUrl, c.expected) << c.written;
    }
}

TEST_F(SessionStoreTest, TokenThatCannotBeUnprotectedReadsAsNone) {
    // A second protector with its own key file: a token it protects cannot be unprotected by
    // m_protector. load then drops only the token and keeps the rest of the row instead of
    // failing.
    const SecretProtector otherKey(m_folder.filePath(QStringLiteral("elsewhere/secret.key")));
    const SqlValues values{otherKey.protect(kToken).value()};
    execute(QStringLiteral(
                "INSERT INTO saved_login (id, api_url, identifier, token, user_id, user_name, remember, "
                "updated_at) VALUES (1, 'https://srv.example', 'ana', ?, 42, 'Ana', 1, 't')"),
            values);
    const SavedLogin saved = load();
    EXPECT_EQ(saved.token, "");
    EXPECT_EQ(saved.identifier, "ana");
    EXPECT_TRUE(saved.user.has_value());
    EXPECT_FALSE(saved.hasSavedSession());
}

TEST_F(SessionStoreTest, TokenReadsOnlyUnderTheAddressItWasSavedFor) {
    save(QStringLiteral("https://a.example/"), QStringLiteral("ana"), true, kToken, sampleUser());
    EXPECT_EQ(load().token, kToken);

    const struct {
        const char* name;
        QString address;
    } elsewhere[] = {
        {"another host", QStringLiteral("https://b.example")},
        {"plain http", QStringLiteral("http://a.example")},
        {"another port", QStringLiteral("https://a.example:8443")},
        {"a path below", QStringLiteral("https://a.example/api")},
        {"blank gives the default", QStringLiteral("  ")},
    };
    for (const auto& c : elsewhere) {
        const SqlValues values{c.address};
        execute(QStringLiteral("UPDATE saved_login SET api_url = ? WHERE id = 1"), values);
        const SavedLogin saved = load();
        EXPECT_EQ(saved.token, "") << c.name;
        EXPECT_FALSE(saved.hasSavedSession()) << c.name;
        EXPECT_EQ(saved.identifier, "ana") << c.name;
    }
    // Written back with the same address it reads again: nothing else was damaged.
    const SqlValues original{QStringLiteral("https://a.example")};
    execute(QStringLiteral("UPDATE saved_login SET api_url = ? WHERE id = 1"), original);
    EXPECT_EQ(load().token, kToken);
}

TEST_F(SessionStoreTest, TokenSavedBeforeAddressBindingReadsAsNone) {
    // The earlier form: protected under the same key, bound to nothing.
    const SqlValues values{m_protector.protect(kToken).value()};
    execute(QStringLiteral(
                "INSERT INTO saved_login (id, api_url, identifier, token, user_id, user_name, remember, "
                "updated_at) VALUES (1, 'https://srv.example', 'ana', ?, 42, 'Ana', 1, 't')"),
            values);
    const SavedLogin saved = load();
    EXPECT_EQ(saved.token, "");
    EXPECT_EQ(saved.identifier, "ana");
    EXPECT_FALSE(saved.hasSavedSession());
}

TEST_F(SessionStoreTest, WithoutProtectionTheTokenIsNotKept) {
    // A key file path under /proc that the test expects cannot be created. saveLogin still
    // succeeds, but the token column is left empty.
    const SecretProtector unavailable(QStringLiteral("/proc/ovrin-pradelso-test/secret.key"));
    SessionStore store(m_database, unavailable, kDefaultServer);
    ASSERT_TRUE(runTask(store.saveLogin(QStringLiteral("https://srv.example"), QStringLiteral("ana"), true,
                                        kToken, sampleUser()))
                    .has_value());
    EXPECT_EQ(storedRow().value(QStringLiteral("token")).toString(), "");
    EXPECT_FALSE(load().hasSavedSession());
}

// Every round replaces row 1. Ids are expected to be read as follows: " 7 " is trimmed to 7, and
// 7.9 is cut to 7. An id with a blank name, or a non-numeric id, gives no user. remember reads
// true for 2 and " Sim ", and false for "nao" and 0.
TEST_F(SessionStoreTest, RowsWrittenByOthersAreReadLeniently) {
    const struct {
        const char* name;
        QVariant token;
        QVariant userId;
        QVariant userName;
        QVariant remember;
        const char* expectedToken;
        qint64 expectedUserId;  // 0: no user
        bool expectedRemember;
    } cases[] = {
        // A plain token is bound to no address: it is never sent anywhere.
        {"plain token, text id, remember 2", QStringLiteral(" plain "), QStringLiteral(" 7 "),
         QStringLiteral("Bia"), qint64(2), "", 7, true},
        {"fractional id, remember Sim", QString(), 7.9, QStringLiteral("Bia"), QStringLiteral(" Sim "), "", 7,
         true},
        {"id without a name", QString(), qint64(7), QStringLiteral("  "), QStringLiteral("nao"), "", 0,
         false},
        {"id that is not a number", QString(), QStringLiteral("abc"), QStringLiteral("Bia"), qint64(0), "", 0,
         false},
    };
    for (const auto& c : cases) {
        const SqlValues values{c.token, c.userId, c.userName, c.remember};
        execute(QStringLiteral("INSERT OR REPLACE INTO saved_login (id, api_url, token, user_id, user_name, "
                               "remember, updated_at) VALUES (1, 'https://srv.example', ?, ?, ?, ?, 't')"),
                values);
        const SavedLogin saved = load();
        EXPECT_EQ(saved.token, QString::fromLatin1(c.expectedToken)) << c.name;
        // An expected id of 0 stands for no user, so a missing user is compared as 0.
        EXPECT_EQ(saved.user ? saved.user->id : 0, c.expectedUserId) << c.name;
        EXPECT_EQ(saved.remember, c.expectedRemember) << c.name;
    }
}

// Both load and clearToken must hand back an error rather than defaults when the database cannot
// be opened.
TEST_F(SessionStoreTest, DatabaseFailuresReachTheCaller) {
    LocalDatabase broken(QStringLiteral("/proc/ovrin-pradelso-test/dados"));
    SessionStore store(broken, m_protector, kDefaultServer);
    EXPECT_FALSE(runTask(store.load()).has_value());
    EXPECT_FALSE(runTask(store.clearToken()).has_value());
}

}  // namespace
