#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

// The files of the stand-in's sample data: ZIP packages and small PDF printouts. Written by
// hand (zlib for the deflate data) so that the program's own readers meet files they did
// not write themselves.

// A ZIP archive built in memory: deflated entries, UTF-8 names, one date for all.
class SampleZipWriter {
public:
    explicit SampleZipWriter(QDate date = QDate::currentDate());
    void add(const QString& name, const QByteArray& data);
    QByteArray finish();

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 offset = 0;
        quint16 method = 8;
    };
    QByteArray m_bytes;
    std::vector<Entry> m_entries;
    quint16 m_dosDate = 0;
};

// A plain A4 PDF with a title and lines of text (Helvetica, Latin-1), as many pages as the
// lines need; every page carries "Pagina N de M".
QByteArray samplePdf(const QString& title, const QStringList& lines);
