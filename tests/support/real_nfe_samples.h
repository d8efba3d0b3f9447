#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The real NF-e and NFC-e samples of tests/data, in the "nfe" folder of the one
// OVRIN_PRADELSO_TEST_DATA names (CTest sets it). Each call throws std::runtime_error, which
// fails the test with its text, when the variable is unset or what it names is missing: a
// test never reads an empty sample nor walks an empty folder and passes.

// The folder of the samples.
QString realSamplesFolder();
// The file names of its XMLs, sorted; at least one.
QStringList realSampleNames();
// The bytes of one sample, by its file name.
QByteArray realSampleBytes(const QString& name);
