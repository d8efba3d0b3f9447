#include "platform/http/download_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include "app_error_printer.h"
#include "platform/worker_pool.h"
#include "run_task.h"

namespace {

QStringList contents(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(DownloadFile, HoldsItsBytesUntilItGoes) {
    QTemporaryDir folder;
    const QString inside = folder.filePath(QStringLiteral("pacotes/novos"));
    auto file = DownloadFile::create(inside);
    ASSERT_TRUE(file) << ::testing::PrintToString(file.error());
    ASSERT_TRUE((*file)->append("PK\x03\x04"));
    ASSERT_TRUE((*file)->append(QByteArray(70000, 'x')));
    ASSERT_TRUE((*file)->finish());
    EXPECT_EQ((*file)->size(), 70004);
    EXPECT_EQ((*file)->readAll().value(), QByteArray("PK\x03\x04") + QByteArray(70000, 'x'));
    EXPECT_EQ(contents(inside).size(), 1);
    file->reset();
    EXPECT_TRUE(contents(inside).isEmpty());
}

// What a crashed run left is removed at the next start; a download still going on in this or
// another process, and files of any other kind, are not.
TEST(DownloadFile, LeftoversAreRemovedButNotALiveDownload) {
    QTemporaryDir folder;
    auto live = DownloadFile::create(folder.path());
    ASSERT_TRUE(live);
    ASSERT_TRUE((*live)->append("PK"));
    writeFile(folder.filePath(QStringLiteral("download-00000000000000aa.part")), "PK velho");
    writeFile(folder.filePath(QStringLiteral("download-00000000000000bb.part")), "");
    writeFile(folder.filePath(QStringLiteral("outro.zip")), "PK");

    EXPECT_EQ(DownloadFile::removeLeftovers(folder.path()), 2);
    EXPECT_EQ(contents(folder.path()),
              (QStringList{QFileInfo((*live)->path()).fileName(), QStringLiteral("outro.zip")}));
    ASSERT_TRUE((*live)->append("\x03\x04"));
    ASSERT_TRUE((*live)->finish());
    EXPECT_EQ((*live)->readAll().value(), QByteArray("PK\x03\x04"));
    EXPECT_EQ(DownloadFile::removeLeftovers(QStringLiteral("/nao/existe/esta/pasta")), 0);
}

TEST(DownloadFile, MoreThanTheDiskHoldsIsRefusedWithTheFullDiskText) {
    QTemporaryDir folder;
    auto file = DownloadFile::create(folder.path());
    ASSERT_TRUE(file);
    EXPECT_TRUE((*file)->expectMore(1024));
    const Result<void> refused = (*file)->expectMore(qint64(1) << 60);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              QStringLiteral("O disco esta cheio: nao ha espaco livre para baixar o pacote em %1. Libere "
                             "espaco no disco e tente de novo.")
                  .arg(QDir::toNativeSeparators(QDir(folder.path()).absolutePath())));
}

TEST(DownloadFile, AFolderThatCannotBeMadeFails) {
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("arquivo")), "x");
    const auto file = DownloadFile::create(folder.filePath(QStringLiteral("arquivo/dentro")));
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind, AppError::Kind::Storage);
}

// The pieces reach the disk on a worker, in order: with every worker held, appending writes
// nothing on this thread, and finishing waits for the worker without holding this thread.
TEST(DownloadWriter, WritesOnAWorkerInOrderAndFinishesWhenAllAreWritten) {
    QTemporaryDir folder;
    auto created = DownloadFile::create(folder.path());
    ASSERT_TRUE(created);
    std::shared_ptr<DownloadFile> file = std::move(*created);
    const QString path = file->path();
    QByteArray expected;
    QSemaphore gate;  // outlives the jobs that wait on it
    {
        DownloadWriter writer(file);
        const int busy = workerPool()->maxThreadCount();
        for (int i = 0; i < busy; ++i)
            workerPool()->start([&gate] { gate.acquire(); });
        for (int i = 0; i < 20; ++i) {
            const QByteArray piece(1000 + i, char('a' + i));
            expected += piece;
            ASSERT_TRUE(writer.append(piece));
        }
        EXPECT_EQ(QFileInfo(path).size(), 0);
        QTimer::singleShot(50, [&gate, busy] { gate.release(busy); });
        const Result<void> finished = runTask(writer.finish());
        ASSERT_TRUE(finished) << ::testing::PrintToString(finished.error());
        EXPECT_EQ(file->size(), expected.size());
        EXPECT_EQ(file->readAll().value(), expected);
        ASSERT_TRUE(writer.append("mais"));
        EXPECT_TRUE(runTask(writer.finish()));
    }
    EXPECT_EQ(file->readAll().value(), expected + "mais");
    // The file goes with its last owner, not with the writer, and the worker that wrote it
    // holds it no longer once finish() is done.
    file.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    workerPool()->waitForDone();
}

}  // namespace
