#pragma once

#include <QFileInfo>
#include <QString>

// Where make_fiscal_corpus puts the two listing replies of a corpus ZIP: beside it, named
// after it ("corpus.zip" -> "corpus.authorized.json" and "corpus.entries.json").
inline QString corpusListingPath(const QString& zipPath, const QString& statusView) {
    const QFileInfo zip(zipPath);
    return zip.dir().filePath(zip.completeBaseName() + QLatin1Char('.') + statusView +
                              QStringLiteral(".json"));
}
