/*
 * Tests the guard that counts failed automatic update attempts in a JSON file, keeping one count
 * per day and per update. The fixture holds a temporary root, a clock the guard reads through a
 * lambda on each call, and one sample update. writeState and readState bypass the guard to plant
 * or inspect that file. The tests cover the daily limit, switching to a different update, lenient
 * reading of damaged files, failed writes, and how the default folder falls back to the data
 * folder.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/json/json_value.h"
#include "update/pradelso_update_service/pradelso_update_attempt_guard.h"

namespace {

class UpdateAttemptGuardTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // A plain member that the guard's clock lambda returns, so assigning to it moves the guard's
    // notion of "today" with no waiting.
    QDateTime now = QDateTime(QDate(2025, 3, 7), QTime(9, 30));
    QString folder() const { return QDir(root.path()).filePath("updater"); }
    // Declared after root and now, so folder() and the captured this are usable when the guard is
    // built; the lambda reads now anew on every call.
    PradelsoUpdateAttemptGuard guard{folder(), [this] { return now; }};
    // Only the version, build and download address reach the update key checked below; the
    // 64-character digest only needs to be well formed.
    PradelsoUpdateInfo update{"0.1.12",         118,  "", "", "https://host/setup.exe",
                              QString(64, 'a'), true, "", ""};

    // An ASSERT inside a void helper returns from the helper alone, so the test itself keeps
    // running after a failed open.
    void writeState(const QByteArray& text) {
        QDir().mkpath(folder());
        QFile file(guard.stateFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A missing file and unparsable text both yield an empty JsonValue, so callers cannot tell the
    // two apart.
    JsonValue readState() {
        QFile file(guard.stateFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return JsonValue::parse(file.readAll()).value_or(JsonValue());
    }
};

// Trace: failures 1 and 2 still allow an automatic attempt, the third blocks it, and a new
// calendar day resets the count to zero.
TEST_F(UpdateAttemptGuardTest, BlocksFromTheThirdFailureOfTheDayUntilTheNextDay) {
    EXPECT_FALSE(guard.shouldSkipAutomaticAttempt(update));
    EXPECT_EQ(guard.failureCountToday(update), 0);

    EXPECT_EQ(guard.recordFailure(update, "Bad state: Falha ao baixar instalador.\nlinha"), 1);
    EXPECT_EQ(guard.stateFile(), QDir(folder()).filePath("pradelso_update_attempts.json"));
    const JsonValue state = readState();
    ASSERT_TRUE(state.isObject());
    // Keys are collected in iteration order, so this checks the order the writer stores fields in
    // and not just their presence.
    QStringList keys;
    for (int i = 0; i < state.size(); ++i)
        keys << state.keyAt(i);
    EXPECT_EQ(keys, (QStringList{"date", "update_key", "version", "build", "failures", "last_error",
                                 "last_attempt_at"}));
    EXPECT_EQ(state["date"].stringValue(), "2025-03-07");
    EXPECT_EQ(state["update_key"].stringValue(), "0.1.12+118|https://host/setup.exe");
    EXPECT_EQ(state["build"].integerValue(), 118);
    EXPECT_EQ(state["failures"].integerValue(), 1);
    EXPECT_EQ(state["last_error"].stringValue(), "Bad state: Falha ao baixar instalador.\nlinha");
    EXPECT_EQ(state["last_attempt_at"].stringValue(), "2025-03-07T09:30:00.000");
    QFile file(guard.stateFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes show the file is pretty-printed with a two-space indent and with the date as
    // the first field.
    EXPECT_TRUE(file.readAll().startsWith("{\n  \"date\": \"2025-03-07\",\n  \"update_key\""));

    EXPECT_EQ(guard.recordFailure(update, "x"), 2);
    EXPECT_FALSE(guard.shouldSkipAutomaticAttempt(update));
    EXPECT_EQ(guard.recordFailure(update, "x"), 3);
    // Three recorded failures reach the limit; with two, the previous check still allowed an
    // attempt.
    EXPECT_TRUE(guard.shouldSkipAutomaticAttempt(update));
    EXPECT_EQ(guard.failureCountToday(update), 3);

    // One day forward and then nine hours back lands shortly after midnight, which proves the
    // reset follows the calendar date rather than a 24-hour window.
    now = now.addDays(1).addSecs(-9 * 3600);  // 00:30 the next day
    EXPECT_FALSE(guard.shouldSkipAutomaticAttempt(update));
    EXPECT_EQ(guard.failureCountToday(update), 0);
    // The first failure on the new day starts again at 1 and rewrites the stored date to that day.
    EXPECT_EQ(guard.recordFailure(update, "x"), 1);
    EXPECT_EQ(readState()["date"].stringValue(), "2025-03-08");
}

// The file holds one update's record only: a failure for build 119 replaces the record for 118, so
// 118 then reads zero.
TEST_F(UpdateAttemptGuardTest, AnotherUpdateStartsAgainAndIsNotCleared) {
    // Each recordFailure here must succeed, since the rest of the test relies on the stored
    // record.
    ASSERT_TRUE(guard.recordFailure(update, "x"));
    ASSERT_TRUE(guard.recordFailure(update, "x"));
    PradelsoUpdateInfo newer = update;
    newer.build = 119;
    EXPECT_EQ(guard.failureCountToday(newer), 0);
    EXPECT_EQ(guard.recordFailure(newer, "x"), 1);
    EXPECT_EQ(guard.failureCountToday(update), 0);

    // Clearing an update that is no longer the stored one reports success but leaves the file,
    // which still belongs to newer.
    ASSERT_TRUE(guard.clear(update));
    EXPECT_TRUE(QFile::exists(guard.stateFile()));
    // Clearing ignores the date.
    now = now.addDays(3);
    ASSERT_TRUE(guard.clear(newer));
    // Clearing the stored update deletes the file even three days later; clearing again with no
    // file still reports success.
    EXPECT_FALSE(QFile::exists(guard.stateFile()));
    EXPECT_TRUE(guard.clear(newer));
}

// A record counts only when its date string equals today and its update_key matches; anything
// unreadable counts as zero and never blocks.
TEST_F(UpdateAttemptGuardTest, ReadsStoredStatesLeniently) {
    const QByteArray key = "0.1.12+118|https://host/setup.exe";
    struct Case {
        QByteArray text;
        int count;
    };
    // Cases: non-JSON and arrays read as 0; failures stored as the string "5" is still read as 5;
    // yesterday's date, a numeric date or another download address all give 0.
    const Case cases[] = {
        {"not json", 0},
        {"[1,2,3]", 0},
        {R"({"date":"2025-03-07","update_key":")" + key + R"(","failures":"5"})", 5},
        {R"({"date":"2025-03-07","update_key":")" + key + R"(","failures":2})", 2},
        {R"({"date":"2025-03-06","update_key":")" + key + R"(","failures":9})", 0},
        {R"({"date":20250307,"update_key":")" + key + R"(","failures":9})", 0},
        {R"({"date":"2025-03-07","update_key":"0.1.12+118|other","failures":9})", 0},
    };
    for (const Case& c : cases) {
        writeState(c.text);
        EXPECT_EQ(guard.failureCountToday(update), c.count) << c.text.constData();
        // An automatic attempt is skipped exactly when the count is above 2, so only the "5" case
        // blocks here.
        EXPECT_EQ(guard.shouldSkipAutomaticAttempt(update), c.count > 2) << c.text.constData();
    }
    // A non-object file is overwritten by the next failure, which starts cleanly at 1.
    writeState("[1]");
    EXPECT_EQ(guard.recordFailure(update, "x"), 1);
    EXPECT_EQ(readState()["failures"].integerValue(), 1);
}

// Unlike the installer's file name, the key keeps a zero build as "+0".
TEST_F(UpdateAttemptGuardTest, KeyKeepsBuildZeroAndWritingFailuresAreReported) {
    PradelsoUpdateInfo bare = update;
    bare.build = 0;
    EXPECT_EQ(PradelsoUpdateAttemptGuard::updateKey(bare), "0.1.12+0|https://host/setup.exe");

    // The folder's place is taken by a file, so nothing can be written there.
    QFile blocker(folder());
    // A plain file at the folder's path makes the write fail, and recordFailure returns a Storage
    // error instead of a count.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Result<int> recorded = guard.recordFailure(update, "x");
    ASSERT_FALSE(recorded.has_value());
    EXPECT_EQ(recorded.error().kind, AppError::Kind::Storage);
}

// defaultFolder gives program/updater when the program folder exists and already holds that folder
// or could hold it; a file in its place, a program path that is a file or a missing path all give
// the data folder.
TEST(UpdateAttemptGuardFolder, FallsBackToTheDataFolderWhenTheProgramsFolderCannotBeWritten) {
    QTemporaryDir root;
    const QDir base(root.path());
    const QString data = base.filePath("dados");
    ASSERT_TRUE(base.mkpath("program"));
    ASSERT_TRUE(base.mkpath("prepared/updater"));
    ASSERT_TRUE(base.mkpath("blocked"));
    QFile blocker(base.filePath("blocked/updater"));  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    QFile notAFolder(base.filePath("program.bin"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));

    EXPECT_EQ(PradelsoUpdateAttemptGuard::defaultFolder(base.filePath("program"), data),
              base.filePath("program/updater"));
    EXPECT_EQ(PradelsoUpdateAttemptGuard::defaultFolder(base.filePath("prepared"), data),
              base.filePath("prepared/updater"));
    EXPECT_EQ(PradelsoUpdateAttemptGuard::defaultFolder(base.filePath("blocked"), data), data);
    EXPECT_EQ(PradelsoUpdateAttemptGuard::defaultFolder(base.filePath("program.bin"), data), data);
    EXPECT_EQ(PradelsoUpdateAttemptGuard::defaultFolder(base.filePath("missing/program"), data), data);

    // A read-only installation (the permission only binds an unprivileged user).
    ASSERT_TRUE(base.mkpath("readonly"));
    QFile::setPermissions(base.filePath("readonly"), QFile::ReadOwner | QFile::ExeOwner);
    // A user who can write anyway (such as root) ignores the owner bits, so the check runs only
    // when the folder really became unwritable.
    if (!QFileInfo(base.filePath("readonly")).isWritable()) {
        EXPECT_EQ(PradelsoUpdateAttemptGuard::defaultFolder(base.filePath("readonly"), data), data);
    }
    // Restores write permission so the temporary directory can be removed afterwards.
    QFile::setPermissions(base.filePath("readonly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The guard then counts in the data folder.
    const PradelsoUpdateInfo update{"0.1.12",         118,  "", "", "https://host/setup.exe",
                                    QString(64, 'a'), true, "", ""};
    // Built with the folder alone; the count it reads back is the failure it just wrote into the
    // data folder.
    const PradelsoUpdateAttemptGuard guard(
        PradelsoUpdateAttemptGuard::defaultFolder(base.filePath("blocked"), data));
    ASSERT_TRUE(guard.recordFailure(update, "x"));
    EXPECT_TRUE(QFile::exists(QDir(data).filePath("pradelso_update_attempts.json")));
    EXPECT_EQ(guard.failureCountToday(update), 1);
}

}  // namespace
