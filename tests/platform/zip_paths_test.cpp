/*
 * Checks the path rules for names taken from zip entries: safeRelativePath turns an entry name
 * into a forward-slash relative path or refuses it, and UsedPathSet hands out names so that no two
 * entries end up as the same file. UsedPathSet keeps state across calls, so each test builds its
 * own set, and the order of claims decides which caller gets the plain name and which gets a
 * numbered one. claimTagged can also consult a check supplied by the caller, and the last test
 * shows that names refused by it are skipped without being recorded.
 */
#include "platform/zip/zip_paths.h"

#include "app_error_printer.h"
#include "platform/windows_file_names.h"

#include <gtest/gtest.h>
#include <QSet>

namespace {

// Backslashes become forward slashes, and dots inside a segment are fine; empty input, dot-only
// segments, empty segments, a trailing slash, leading slashes or backslashes (UNC style included)
// and drive letters are all refused.
TEST(SafeRelativePath, Table) {
    const struct {
        const char* path;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {"nota.xml", "nota.xml"},
        {"Empresa/2025/03 - Marco/nota.xml", "Empresa/2025/03 - Marco/nota.xml"},
        {"Empresa\\2025\\nota.xml", "Empresa/2025/nota.xml"},
        {"a.b/..c/nota..xml", "a.b/..c/nota..xml"},
        {".oculto.xml", ".oculto.xml"},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"...", nullptr},
        {"../../fora.xml", nullptr},
        {"a/../../fora.xml", nullptr},
        {"a\\..\\fora.xml", nullptr},
        {"a/./b.xml", nullptr},
        {"a//b.xml", nullptr},
        {"a/", nullptr},
        {"/etc/passwd", nullptr},
        {"\\x.xml", nullptr},
        {"\\\\servidor\\pasta\\x.xml", nullptr},
        {"C:/Windows/x.xml", nullptr},
        {"c:x.xml", nullptr},
        {"C:\\x.xml", nullptr},
    };
    // Each failure message names its input row, and a wrongly accepted path also prints what came
    // back.
    for (const auto& testCase : cases) {
        const auto result = safeRelativePath(QString::fromUtf8(testCase.path));
        if (testCase.expected)
            EXPECT_EQ(result, std::optional<QString>(QString::fromUtf8(testCase.expected))) << testCase.path;
        else
            EXPECT_FALSE(result) << testCase.path << " gave " << result.value_or(QString()).toStdString();
    }
}

// The first claim of a path wins (true), and any later spelling that differs only in case or
// separator is refused (false); contains matches with the same folding.
TEST(UsedPathSet, ComparesWithoutCaseAndWithEitherSeparator) {
    UsedPathSet used;
    EXPECT_TRUE(used.claim(QStringLiteral("Empresa/2025/03 - Marco/NOTA.xml")));
    EXPECT_FALSE(used.claim(QStringLiteral("empresa\\2025\\03 - marco\\nota.XML")));
    EXPECT_FALSE(used.claim(QStringLiteral("EMPRESA/2025/03 - MARCO/nota.xml")));
    EXPECT_TRUE(used.claim(QStringLiteral("Empresa/2025/03 - Marco/nota-2.xml")));
    EXPECT_TRUE(used.contains(QStringLiteral("empresa/2025/03 - marco/Nota-2.xml")));
    // ç and ã must fold to their capitals as well, so the comparison cannot be limited to ASCII.
    EXPECT_TRUE(used.claim(QStringLiteral("ação.xml")));
    EXPECT_FALSE(used.claim(QStringLiteral("AÇÃO.xml")));
}

// Every claim gets a name of its own, however alike the tags (ids that differ in case or only
// in characters a name cannot hold), and however long the name.
TEST(UsedPathSet, TaggedClaimsNeverShareAName) {
    UsedPathSet used;
    const QString path = QStringLiteral("Empresa/2025/03/nota.xml");
    // The plain name is taken first, so every tagged claim below has to add its tag.
    ASSERT_TRUE(used.claim(path));
    // Order matters: the first "7 1" gets nota-7 1.xml and the repeat gets -2 after the tag; "aB"
    // differs from "Ab" only in case, which the set treats as equal, so it needs -2 too; an empty
    // tag falls back to plain counting, -2 then -3.
    const struct {
        QString tag, expected;
    } claims[] = {
        {QStringLiteral("7 1"), QStringLiteral("Empresa/2025/03/nota-7 1.xml")},
        {QStringLiteral("7 1"), QStringLiteral("Empresa/2025/03/nota-7 1-2.xml")},
        {QStringLiteral("Ab"), QStringLiteral("Empresa/2025/03/nota-Ab.xml")},
        {QStringLiteral("aB"), QStringLiteral("Empresa/2025/03/nota-aB-2.xml")},
        {QString(), QStringLiteral("Empresa/2025/03/nota-2.xml")},
        {QString(), QStringLiteral("Empresa/2025/03/nota-3.xml")},
    };
    for (const auto& c : claims)
        EXPECT_EQ(used.claimTagged(path, c.tag), c.expected) << c.tag.toStdString();

    // 300 copies of ç take 600 bytes in UTF-8, and the tagged name must still fit kMaxNameBytes.
    const QString longName = QStringLiteral("x/") + QString(300, u'\u00E7') + QStringLiteral(".xml");
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names << used.claimTagged(longName, QStringLiteral("uid"));
    for (const QString& name : names) {
        // mid(2) drops the "x/" folder, because the byte limit applies to the file name alone.
        const QString file = name.mid(2);
        EXPECT_LE(file.toUtf8().size(), kMaxNameBytes) << name.toStdString();
        EXPECT_TRUE(name.startsWith(QStringLiteral("x/\u00E7"))) << name.toStdString();
    }
    // Shortening cuts the stem and keeps the suffix, so the tag and counter still read uid, uid-2,
    // uid-3.
    EXPECT_TRUE(names[0].endsWith(QStringLiteral("-uid.xml")));
    EXPECT_TRUE(names[1].endsWith(QStringLiteral("-uid-2.xml")));
    EXPECT_TRUE(names[2].endsWith(QStringLiteral("-uid-3.xml")));
}

// A tagged name another's file holds (on disk, from an earlier run) is passed over like one of
// this run, and stays unclaimed.
TEST(UsedPathSet, TaggedClaimsPassOverWhatTheCheckRefuses) {
    UsedPathSet used;
    const QString path = QStringLiteral("E/nota.xml");
    ASSERT_TRUE(used.claim(path));
    // nota-5 and nota-5-2 are taken, so the first free candidate is nota-5-3.
    const QSet<QString> onDisk = {QStringLiteral("E/nota-5.xml"), QStringLiteral("E/nota-5-2.xml")};
    const auto taken = [&onDisk](const QString& candidate) { return onDisk.contains(candidate); };
    EXPECT_EQ(used.claimTagged(path, QStringLiteral("5"), taken), QStringLiteral("E/nota-5-3.xml"));
    // A candidate the check rejects is not recorded, so the last call, made without the check,
    // still gets nota-5.xml.
    EXPECT_FALSE(used.contains(QStringLiteral("E/nota-5.xml")));
    // nota-5-3 is now held by the set, and -5 and -5-2 by the check, so the count moves on to -4.
    EXPECT_EQ(used.claimTagged(path, QStringLiteral("5"), taken), QStringLiteral("E/nota-5-4.xml"));
    EXPECT_EQ(used.claimTagged(path, QStringLiteral("5")), QStringLiteral("E/nota-5.xml"));
}

}  // namespace
