/*
 * Locates the real NF-e samples through the OVRIN_PRADELSO_TEST_DATA variable and reads them.
 * realSampleNames and realSampleBytes both go through realSamplesFolder, so every entry point
 * throws std::runtime_error with a readable message rather than returning an empty result.
 */
#include "real_nfe_samples.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace {

// Marked noreturn so each caller can use it as the failing branch, with no value after it.
[[noreturn]] void missing(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

}  // namespace

QString realSamplesFolder() {
    const QString root = qEnvironmentVariable("OVRIN_PRADELSO_TEST_DATA");
    if (root.isEmpty()) {
        missing(
            QStringLiteral("OVRIN_PRADELSO_TEST_DATA is not set: run the test through ctest, or set it "
                           "to the test data folder (tests/data, the one holding nfe/)"));
    }
    const QString folder = QDir(root).filePath(QStringLiteral("nfe"));
    if (!QDir(folder).exists())
        missing(QStringLiteral("the samples folder %1 is missing (OVRIN_PRADELSO_TEST_DATA=%2)")
                    .arg(folder, root));
    return folder;
}

QStringList realSampleNames() {
    const QString folder = realSamplesFolder();
    // Only regular files matching *.xml are listed, sorted by name, so tests walk the samples in a
    // stable order.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    if (names.isEmpty())
        missing(QStringLiteral("no XML sample in %1").arg(folder));
    return names;
}

QByteArray realSampleBytes(const QString& name) {
    QFile file(QDir(realSamplesFolder()).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        missing(QStringLiteral("cannot read the sample %1: %2").arg(file.fileName(), file.errorString()));
    return file.readAll();
}
