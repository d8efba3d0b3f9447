/*
 * Tests the store that keeps the accounting identity, a document and a trade name, as one JSON
 * text in the "accounting_identity" setting of a local database. Each test gets a new database
 * inside a temporary folder. Saving writes compact JSON and loading reads it back leniently:
 * missing or malformed values load as no identity. Database failures reach the caller as errors.
 */
#include "monitor/accounting_identity/accounting_identity.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "run_task.h"

namespace {

class AccountingIdentityTest : public ::testing::Test {
protected:
    // m_folder is declared before m_database, so it already exists when its path is taken here;
    // members are built in declaration order.
    AccountingIdentityTest() : m_database(m_folder.filePath(QStringLiteral("dados"))), m_store(m_database) {}

    // If loading fails, this records a test failure and returns no identity, so the caller's
    // comparison still runs.
    std::optional<AccountingIdentity> load() {
        auto loaded = runTask(m_store.load());
        EXPECT_TRUE(loaded.has_value()) << loaded.error().detail.toStdString();
        return loaded.value_or(std::nullopt);
    }

    QTemporaryDir m_folder;
    LocalDatabase m_database;
    AccountingIdentityStore m_store;
};

// The quoted trade name checks escaping; the expected text has no spaces and puts "document"
// before "trade_name".
TEST_F(AccountingIdentityTest, RoundTripsAsCompactJsonInKeyOrder) {
    const AccountingIdentity identity{QStringLiteral("12345678000195"),
                                      QStringLiteral("Escritorio \"Modelo\"")};
    ASSERT_TRUE(runTask(m_store.save(identity)).has_value());

    auto stored = runTask(m_database.settingValue(QStringLiteral("accounting_identity")));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->value_or(QString()),
              R"({"document":"12345678000195","trade_name":"Escritorio \"Modelo\""})");
    EXPECT_EQ(load(), identity);
}

TEST_F(AccountingIdentityTest, NoRowGivesNone) {
    EXPECT_EQ(load(), std::nullopt);
}

// The document is trimmed and uppercased, and a number is taken as its text. A blank or missing
// trade name, a null document, an array, JSON null, text that is not JSON and an empty setting all
// load as no identity.
TEST_F(AccountingIdentityTest, StoredValuesAreReadLeniently) {
    const struct {
        const char* stored;
        std::optional<AccountingIdentity> expected;
    } cases[] = {
        {R"({"document":"  12.345.678/0001-95 ab ","trade_name":" Contab "})",
         AccountingIdentity{QStringLiteral("12.345.678/0001-95 AB"), QStringLiteral("Contab")}},
        {R"({"trade_name":"Contab","document":123})",
         AccountingIdentity{QStringLiteral("123"), QStringLiteral("Contab")}},
        {R"({"document":"1","trade_name":"  "})", std::nullopt},
        {R"({"document":"1"})", std::nullopt},
        {R"({"document":null,"trade_name":"Contab"})", std::nullopt},
        {R"([{"document":"1","trade_name":"x"}])", std::nullopt},
        {"null", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    // Every case overwrites the same setting, so each load sees only that case's text.
    for (const auto& c : cases) {
        ASSERT_TRUE(runTask(
            m_database.setSetting(QStringLiteral("accounting_identity"), QString::fromUtf8(c.stored))));
        EXPECT_EQ(load(), c.expected) << c.stored;
    }
}

// toJson writes the values untrimmed. isComplete treats a trade name of only spaces as missing.
TEST_F(AccountingIdentityTest, ToJsonKeepsValuesAsHeld) {
    const AccountingIdentity identity{QStringLiteral(" ab "), QStringLiteral(" x ")};
    EXPECT_EQ(identity.toJson().toJson(), R"({"document":" ab ","trade_name":" x "})");
    EXPECT_TRUE(identity.isComplete());
    EXPECT_FALSE((AccountingIdentity{QStringLiteral("1"), QStringLiteral(" ")}).isComplete());
}

// A folder under /proc cannot be created, so both load and save fail and return an error rather
// than an empty result.
TEST_F(AccountingIdentityTest, DatabaseFailuresReachTheCaller) {
    LocalDatabase broken(QStringLiteral("/proc/ovrin-pradelso-test/dados"));
    const AccountingIdentityStore store(broken);
    EXPECT_FALSE(runTask(store.load()).has_value());
    EXPECT_FALSE(
        runTask(store.save(AccountingIdentity{QStringLiteral("1"), QStringLiteral("x")})).has_value());
}

}  // namespace
