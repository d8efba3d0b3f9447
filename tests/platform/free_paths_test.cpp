/*
 * Tests the helpers that choose a path no entry holds yet and then write, move or make something
 * there instead of over what exists. `numberedPath` builds the "name (n).ext" candidates,
 * `nextFreePath` walks them past taken names, and the write, move and folder helpers rely on that
 * search. Each test works in its own temporary folder and checks both the returned path and the
 * folder's full listing, so any stray leftover fails it. The set helpers are checked to share one
 * number across all their members, and to leave none of the set behind when one member fails.
 */
#include "platform/free_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app_error_printer.h"
#include "platform/whole_file.h"
#include "platform/windows_file_names.h"

namespace {

// A file that cannot be opened reads as "<unreadable>", so a missing file never passes for one
// that is expected to be empty.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden entries, folders and links are listed too, sorted by name, so leftover temporaries or
// hidden ".parteN" sources show up in the comparisons.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// NewOnly makes this fail when the path already exists; it is true only when every byte was
// written.
bool makeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::NewOnly) && file.write(bytes) == bytes.size();
}

// Files keep a recognised extension after the counter, while folders and names without one get the
// counter at the end.
TEST(NumberedPath, PutsTheCounterBeforeTheExtensionOrAtTheEnd) {
    const struct {
        QString path;
        int number;
        FreePathKind kind;
        QString expected;
    } cases[] = {
        {"/d/XMLs-Empresa-2025-03-01.zip", 2, FreePathKind::File, "/d/XMLs-Empresa-2025-03-01 (2).zip"},
        {"/d.x/arquivo", 3, FreePathKind::File, "/d.x/arquivo (3)"},
        {"/d/.oculto", 2, FreePathKind::File, "/d/.oculto (2)"},
        {"C:\\d.x\\a.tar.zip", 10, FreePathKind::File, "C:\\d.x\\a.tar (10).zip"},
        // What follows the last dot is no extension unless it reads as one.
        {"/d/relatorio.v2 final", 2, FreePathKind::File, "/d/relatorio.v2 final (2)"},
        // A folder's dots are part of its name.
        {"/d/xmls_legado_12.345_2025-03-07", 2, FreePathKind::Folder, "/d/xmls_legado_12.345_2025-03-07 (2)"},
        {"relativo.txt", 2, FreePathKind::File, "relativo (2).txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberedPath(c.path, c.number, c.kind), c.expected) << c.path.toStdString();
}

// A name at the limit still gets its number, which is never cut.
TEST(NumberedPath, ALongNameIsCutBeforeTheNumber) {
    // The folder case uses "xxxx" in place of ".txt", so both kinds start with a name of the same
    // byte length.
    for (const FreePathKind kind : {FreePathKind::File, FreePathKind::Folder}) {
        const QString end = kind == FreePathKind::File ? QStringLiteral(".txt") : QStringLiteral("xxxx");
        // Each 'ç' is two UTF-8 bytes, so the stem takes kMaxNameBytes - 4 bytes and the 4-byte
        // ending brings the name to exactly kMaxNameBytes. Adding " (12)" then needs 5 more bytes,
        // which must come out of the stem.
        const QString name = QString(kMaxNameBytes / 2 - 2, u'\u00E7') + end;
        const QString numbered = numberedPath(QStringLiteral("/d/") + name, 12, kind);
        // Drops the "/d/" prefix to keep only the last name.
        const QString last = numbered.mid(3);
        EXPECT_LE(last.toUtf8().size(), kMaxNameBytes) << last.toStdString();
        EXPECT_TRUE(last.endsWith(kind == FreePathKind::File ? " (12).txt" : " (12)")) << last.toStdString();
        EXPECT_TRUE(last.startsWith(u'\u00E7')) << last.toStdString();
    }
}

TEST(NextFreePath, SkipsEveryTakenName) {
    QTemporaryDir folder;
    const QString base = folder.filePath(QStringLiteral("XMLs-E-2025-03-01.zip"));
    // Nothing exists yet, so the base path itself is free.
    EXPECT_EQ(nextFreePath(base), base);
    for (const QString& taken : {base, numberedPath(base, 2)})
        ASSERT_TRUE(makeFile(taken, "x"));
    // The base and "(2)" are taken, so the search lands on "(3)".
    EXPECT_EQ(nextFreePath(base), folder.filePath(QStringLiteral("XMLs-E-2025-03-01 (3).zip")));
    ASSERT_TRUE(QFile::remove(numberedPath(base, 2)));
    // Once "(2)" is freed it is chosen again, so the search starts from the lowest number each
    // time rather than after the highest taken.
    EXPECT_EQ(nextFreePath(base), folder.filePath(QStringLiteral("XMLs-E-2025-03-01 (2).zip")));
    // A folder or a link of the name takes it too.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("XMLs-E-2025-03-01 (2).zip")));
    // The link points at "nada", which does not exist; even a dangling link takes its name.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("nada")),
                            folder.filePath(QStringLiteral("XMLs-E-2025-03-01 (3).zip"))));
    EXPECT_EQ(nextFreePath(base), folder.filePath(QStringLiteral("XMLs-E-2025-03-01 (4).zip")));
}

// Each parameterised test gets a fresh temporary folder, and `path` joins a name onto it.
class WriteNewFileTest : public ::testing::TestWithParam<WholeFileFlush> {
protected:
    QTemporaryDir folder;
    QString path(const QString& name) const { return folder.filePath(name); }
};

// Each write of a taken name lands beside it; what was there keeps its bytes, and nothing
// else is left in the folder.
TEST_P(WriteNewFileTest, NeverReplacesAFileAndGivesThePathWritten) {
    ASSERT_TRUE(makeFile(path("efd.txt"), "notas"));
    // The third argument is the error text returned on failure, as `AFailedWriteLeavesNothing`
    // checks.
    const Result<QString> second = writeNewFile(path("efd.txt"), "legado", "falhou", GetParam());
    ASSERT_TRUE(second) << second.error().message.toStdString();
    EXPECT_EQ(*second, path("efd (2).txt"));
    const Result<QString> third = writeNewFile(path("efd.txt"), "outro", "falhou", GetParam());
    ASSERT_TRUE(third) << third.error().message.toStdString();
    EXPECT_EQ(*third, path("efd (3).txt"));
    // Empty bytes still create the file, and at the requested name because it is free.
    const Result<QString> fresh = writeNewFile(path("novo.txt"), {}, "falhou", GetParam());
    ASSERT_TRUE(fresh) << fresh.error().message.toStdString();
    EXPECT_EQ(*fresh, path("novo.txt"));

    EXPECT_EQ(contents(path("efd.txt")), "notas");
    EXPECT_EQ(contents(path("efd (2).txt")), "legado");
    EXPECT_EQ(contents(path("efd (3).txt")), "outro");
    EXPECT_EQ(contents(path("novo.txt")), "");
    // The listing shows exactly the four files, so no temporary from a write remains.
    EXPECT_EQ(entries(folder.path()), QStringList({"efd (2).txt", "efd (3).txt", "efd.txt", "novo.txt"}));
}

// A link at the name is taken: the write never goes through it to the file it points at.
TEST_P(WriteNewFileTest, ALinkAtTheNameIsNotWrittenThrough) {
    ASSERT_TRUE(makeFile(path("alvo.txt"), "alvo"));
    // `efd.txt` becomes a link to `alvo.txt`.
    ASSERT_TRUE(QFile::link(path("alvo.txt"), path("efd.txt")));
    const Result<QString> written = writeNewFile(path("efd.txt"), "novo", "falhou", GetParam());
    ASSERT_TRUE(written) << written.error().message.toStdString();
    EXPECT_EQ(*written, path("efd (2).txt"));
    EXPECT_EQ(contents(path("alvo.txt")), "alvo");
    // The link itself is left in place, not replaced.
    EXPECT_TRUE(QFileInfo(path("efd.txt")).isSymLink());
}

TEST_P(WriteNewFileTest, AFailedWriteLeavesNothing) {
    // The parent folder "falta" does not exist, so the write cannot succeed.
    const Result<QString> missing =
        writeNewFile(path("falta/a.xml"), "x", "Nao foi possivel gravar.", GetParam());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().isStorage());
    EXPECT_EQ(missing.error().message, "Nao foi possivel gravar.");
    EXPECT_TRUE(entries(folder.path()).isEmpty());
}

// Every `TEST_P` above runs once with each flush mode.
INSTANTIATE_TEST_SUITE_P(BothFlushes, WriteNewFileTest,
                         ::testing::Values(WholeFileFlush::ToDisk, WholeFileFlush::Skipped));

TEST(WriteNewFile, CopiesASourceBesideATakenName) {
    QTemporaryDir folder;
    ASSERT_TRUE(makeFile(folder.filePath("pacote.zip"), "fonte"));
    ASSERT_TRUE(makeFile(folder.filePath("copia.zip"), "antiga"));
    QFile source(folder.filePath("pacote.zip"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // This overload copies from an open device rather than from a byte array.
    const Result<QString> written = writeNewFile(folder.filePath("copia.zip"), source, "falhou");
    ASSERT_TRUE(written) << written.error().message.toStdString();
    EXPECT_EQ(*written, folder.filePath("copia (2).zip"));
    EXPECT_EQ(contents(*written), "fonte");
    EXPECT_EQ(contents(folder.filePath("copia.zip")), "antiga");
}

TEST(MoveToFreePath, MovesBesideWhatIsThereAndNeverOverIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(makeFile(folder.filePath("a.zip"), "primeiro"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("a (2).zip"));
    ASSERT_TRUE(makeFile(folder.filePath("a.zip.part"), "segundo"));
    // "a.zip" is taken by a file and "a (2).zip" by a folder, so the move goes to "a (3).zip". The
    // ".part" source then no longer exists.
    const Result<QString> moved =
        moveToFreePath(folder.filePath("a.zip.part"), folder.filePath("a.zip"), "falhou");
    ASSERT_TRUE(moved) << moved.error().message.toStdString();
    EXPECT_EQ(*moved, folder.filePath("a (3).zip"));
    EXPECT_EQ(contents(*moved), "segundo");
    EXPECT_EQ(contents(folder.filePath("a.zip")), "primeiro");
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("a.zip.part")));

    // A missing source fails with the given text and leaves nothing at the target.
    const Result<QString> gone = moveToFreePath(folder.filePath("sumiu"), folder.filePath("b.zip"), "falhou");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "falhou");
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("b.zip")));
}

// A set of files takes the first number free for all of them, whatever of an earlier set is
// left, so that their names still pair; a name the set gives twice takes its "(2)" form.
TEST(MoveToFreePaths, TheSetTakesOneNumberFreeForAll) {
    // `taken` files are made before the moves, `wanted` are the requested targets, and `expected`
    // are the names the moves should end at, in the same order.
    const struct {
        const char* name;
        QStringList taken;
        QStringList wanted;
        QStringList expected;
    } cases[] = {
        {"all free", {}, {"efd.txt", "efd_relatorio.txt"}, {"efd.txt", "efd_relatorio.txt"}},
        {"only the second left",
         {"efd_relatorio.txt"},
         {"efd.txt", "efd_relatorio.txt"},
         {"efd (2).txt", "efd_relatorio (2).txt"}},
        {"the first, and the second's second number",
         {"efd.txt", "efd_relatorio (2).txt"},
         {"efd.txt", "efd_relatorio.txt"},
         {"efd (3).txt", "efd_relatorio (3).txt"}},
        {"one name twice", {}, {"efd.txt", "EFD.txt"}, {"efd.txt", "EFD (2).txt"}},
    };
    // In the third case, 1 is blocked by efd.txt and 2 by "efd_relatorio (2).txt". Number 3 is the
    // first that is free for both, so both names get "(3)".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        for (const QString& name : c.taken)
            ASSERT_TRUE(makeFile(folder.filePath(name), "antigo"));
        QList<FreePathMove> moves;
        for (int i = 0; i < c.wanted.size(); ++i) {
            // Sources are hidden ".parteN" files holding the digit i, so each target's bytes show
            // which move landed there.
            const QString from = folder.filePath(QStringLiteral(".parte%1").arg(i));
            ASSERT_TRUE(makeFile(from, QByteArray::number(i)));
            moves.append({from, folder.filePath(c.wanted[i]), "falhou"});
        }
        const Result<QStringList> moved = moveToFreePaths(moves);
        ASSERT_TRUE(moved) << moved.error().message.toStdString();
        QStringList expected;
        for (int i = 0; i < c.expected.size(); ++i) {
            expected << folder.filePath(c.expected[i]);
            EXPECT_EQ(contents(folder.filePath(c.expected[i])), QByteArray::number(i));
        }
        EXPECT_EQ(*moved, expected);
        for (const QString& name : c.taken)
            EXPECT_EQ(contents(folder.filePath(name)), "antigo");
        // Taken plus wanted entries, with no sources left: every source was moved, not copied.
        EXPECT_EQ(entries(folder.path()).size(), c.taken.size() + c.wanted.size());
    }
}

// A set is written whole or not at all: a file of it that cannot be written, or moved, leaves
// none of the others behind.
TEST(WriteNewFiles, AFailureLeavesNoneOfTheSet) {
    QTemporaryDir folder;
    // The second target's folder is missing; the first file, which could be written, must not
    // remain either.
    const Result<QStringList> unwritable =
        writeNewFiles({{folder.filePath("efd.txt"), "sped", "primeiro"},
                       {folder.filePath("falta/efd_relatorio.txt"), "relatorio", "segundo"}});
    ASSERT_FALSE(unwritable);
    // The error carries the text of the member that failed.
    EXPECT_EQ(unwritable.error().message, "segundo");
    EXPECT_TRUE(entries(folder.path()).isEmpty());

    ASSERT_TRUE(makeFile(folder.filePath("a.part"), "a"));
    // The second source does not exist, so the first move must be undone.
    const Result<QStringList> unmovable =
        moveToFreePaths({{folder.filePath("a.part"), folder.filePath("a.txt"), "primeiro"},
                         {folder.filePath("sumiu.part"), folder.filePath("b.txt"), "segundo"}});
    ASSERT_FALSE(unmovable);
    EXPECT_EQ(unmovable.error().message, "segundo");
    // "a.part" is back in place and "a.txt" was never left behind.
    EXPECT_EQ(entries(folder.path()), QStringList{"a.part"});

    const Result<QStringList> written =
        writeNewFiles({{folder.filePath("efd.txt"), "sped", "primeiro"},
                       {folder.filePath("efd_relatorio.txt"), "r", "segundo"}});
    ASSERT_TRUE(written) << written.error().message.toStdString();
    // With free names, the written paths are the requested ones unchanged.
    EXPECT_EQ(*written, QStringList({folder.filePath("efd.txt"), folder.filePath("efd_relatorio.txt")}));
    EXPECT_EQ(contents(folder.filePath("efd.txt")), "sped");
    EXPECT_EQ(entries(folder.path()), QStringList({"a.part", "efd.txt", "efd_relatorio.txt"}));
}

TEST(MakeFreeFolder, MakesANewFolderEveryTime) {
    QTemporaryDir folder;
    // The parent "lote" does not exist yet, and the first call still succeeds. The dot in "12.3"
    // is part of the folder name, so the counter goes at the end.
    const QString base = folder.filePath("lote/xmls_legado_12.3_2025-03-07");
    QStringList made;
    for (int i = 0; i < 3; ++i) {
        const Result<QString> folderMade = makeFreeFolder(base, "falhou");
        ASSERT_TRUE(folderMade) << folderMade.error().message.toStdString();
        made << *folderMade;
    }
    EXPECT_EQ(made, QStringList({base, base + " (2)", base + " (3)"}));
    // A file of the name takes it as well.
    ASSERT_TRUE(makeFile(base + " (4)", "x"));
    const Result<QString> past = makeFreeFolder(base, "falhou");
    ASSERT_TRUE(past) << past.error().message.toStdString();
    EXPECT_EQ(*past, base + " (5)");

    ASSERT_TRUE(makeFile(folder.filePath("arquivo"), "x"));
    // "arquivo" is a file, so no folder can be made beneath it.
    const Result<QString> refused =
        makeFreeFolder(folder.filePath("arquivo/dentro"), "Nao foi possivel criar.");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().isStorage());
    EXPECT_EQ(refused.error().message, "Nao foi possivel criar.");
}

}  // namespace
