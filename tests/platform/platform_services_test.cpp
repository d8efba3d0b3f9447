/*
 * Checks small platform helpers. folderLaunchFor picks the platform's folder opener and hands it
 * exactly one absolute folder in native form. legacyDownloadBasePath only builds a path.
 * legacyValidEmail accepts or rejects addresses from a table, and sectionTitle builds a bold
 * plain-text label.
 */
#include "platform/legacy_services.h"
#include "platform/link_launcher.h"
#include "widgets/section_title.h"

#include "app_error_printer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <memory>

namespace {

#ifdef _WIN32
// The opener each test expects, fixed per platform at compile time.
const QString kFolderProgram = QStringLiteral("explorer.exe");
#else
const QString kFolderProgram = QStringLiteral("xdg-open");
#endif

TEST(OpenFolder, ShowsAFolderItselfAndTheParentOfAnythingElse) {
    QTemporaryDir folder;
    const QString sub = folder.filePath(QStringLiteral("downloads"));
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString file = QDir(sub).filePath(QStringLiteral("XMLs.zip"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    // Every case expects this same single argument. A file or a missing path resolves to its
    // parent folder, and a trailing separator is dropped.
    const QString native = QDir::toNativeSeparators(sub);
    const struct {
        const char* label;
        QString path;
    } cases[] = {
        {"a folder", sub},
        {"a folder with a trailing separator", sub + QStringLiteral("/")},
        {"a file", file},
        {"a path that does not exist", QDir(sub).filePath(QStringLiteral("nao-existe.zip"))},
    };
    for (const auto& testCase : cases) {
        const FolderLaunch launch = folderLaunchFor(testCase.path);
        EXPECT_EQ(launch.program, kFolderProgram) << testCase.label;
        EXPECT_EQ(launch.arguments, QStringList{native}) << testCase.label;
    }
}

// "-rf" is resolved against the working directory, so the argument starts at a root and the opener
// cannot read it as an option.
TEST(OpenFolder, ARelativePathBecomesAbsoluteSoItIsNeverAnOption) {
    const FolderLaunch launch = folderLaunchFor(QStringLiteral("-rf"));
    ASSERT_EQ(launch.arguments.size(), 1);
    EXPECT_TRUE(QDir::isAbsolutePath(launch.arguments.first())) << launch.arguments.first().toStdString();
}

TEST(LegacyDownloadBasePath, IsDownloadsInsideTheDataFolderAndCreatesNothing) {
    QTemporaryDir folder;
    const QString path = legacyDownloadBasePath(folder.path());
    EXPECT_EQ(path, folder.path() + QStringLiteral("/downloads"));
    // Only the path is built; creating the folder is left to the caller.
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Surrounding whitespace is trimmed before the check. What remains must have exactly one @, a
// nonempty local part and a domain of dotted nonempty labels, with no whitespace inside, so an
// inner newline or no-break space fails.
TEST(LegacyValidEmail, Table) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"contador@escritorio.com.br", true},
        {"  contador@escritorio.com  ", true},
        {"A.B+c@X.io", true},
        {"", false},
        {"   ", false},
        {"contador", false},
        {"contador@escritorio", false},
        {"@escritorio.com", false},
        {"contador@.com", false},
        {"contador@a.b.c", true},
        {"contador@escritorio.", false},
        {"con tador@escritorio.com", false},
        {"contador@@escritorio.com", false},
        {"a@b@c.com", false},
        {"contador@escritorio.com\noutro@x.com", false},
        {"contador@escritorio.com\n", true},  // trimmed
        {"contador\u00A0x@escritorio.com", false},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(legacyValidEmail(QString::fromUtf8(testCase.text)), testCase.valid) << testCase.text;
}

TEST(SectionTitle, IsPlainBoldTextWithSpaceBelow) {
    // The label has no parent, so the unique_ptr owns it and deletes it.
    const std::unique_ptr<QLabel> title(sectionTitle(QStringLiteral("<b>Periodo</b> e arquivos")));
    // Plain text, so the <b> markup is shown literally rather than styled.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QStringLiteral("<b>Periodo</b> e arquivos"));
    EXPECT_EQ(title->font().weight(), QFont::Bold);
    EXPECT_EQ(title->contentsMargins(), QMargins(0, 0, 0, 8));
}

}  // namespace
