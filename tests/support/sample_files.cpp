/*
 * Builds test input files byte by byte. SampleZipWriter appends each entry's local header and data
 * to one buffer as add is called, and remembers where each entry began. finish then writes the
 * central directory and end record, which point back to those offsets. All add calls must come
 * before finish, because finish appends after whatever the buffer already holds. samplePdf lays
 * out numbered PDF objects, then a cross-reference table of their byte offsets, then a trailer.
 */
#include "sample_files.h"

#include <zlib.h>

#include <QtEndian>

namespace {

// Little-endian, as every ZIP header field is.
void put16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Raw deflate (no zlib header), as ZIP entries hold it; none when zlib fails.
std::optional<QByteArray> deflated(const QByteArray& data) {
    z_stream stream{};
    // A windowBits of -15 makes zlib write raw deflate data with no header or checksum, which is
    // the form an entry with method 8 holds.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // The buffer is sized with deflateBound so that one deflate call with Z_FINISH can finish the
    // whole stream; any result short of Z_STREAM_END counts as failure.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const auto written = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    out.truncate(qsizetype(written));
    return out;
}

// PDF string literal of Latin-1 text.
QByteArray pdfText(const QString& text) {
    QByteArray out = "(";
    // Backslash and parentheses delimit or escape a PDF literal string, so they get a backslash:
    // a(b becomes (a\(b).
    for (const char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

}  // namespace

SampleZipWriter::SampleZipWriter(QDate date) {
    // Packs the date in the DOS form the headers use: years since 1980 from bit 9 up, the month in
    // bits 5 to 8 and the day in bits 0 to 4. A year offset of 5, month 3 and day 15 give 2560 +
    // 96 + 15 = 2671.
    m_dosDate = quint16(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
}

void SampleZipWriter::add(const QString& name, const QByteArray& data) {
    Entry entry;
    entry.name = name.toUtf8();
    entry.crc = quint32(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    entry.size = quint32(data.size());
    // The local header's start, which finish writes into the central directory.
    entry.offset = quint32(m_bytes.size());
    const std::optional<QByteArray> packed = deflated(data);
    // When deflate fails, the entry stores the data unchanged with method 0, so its compressed
    // size equals its size.
    const QByteArray& stored = packed ? *packed : data;
    entry.method = packed ? 8 : 0;
    entry.compressedSize = quint32(stored.size());

    // Local header: signature, version, flags, method, time, date, CRC, both sizes, name length
    // and a zero extra length, then the name and the data.
    put32(m_bytes, 0x04034b50);
    put16(m_bytes, 20);
    put16(m_bytes, 0x0800);  // UTF-8 names
    put16(m_bytes, entry.method);
    put16(m_bytes, 0x6000);  // 12:00
    put16(m_bytes, m_dosDate);
    put32(m_bytes, entry.crc);
    put32(m_bytes, entry.compressedSize);
    put32(m_bytes, entry.size);
    put16(m_bytes, quint16(entry.name.size()));
    put16(m_bytes, 0);
    m_bytes += entry.name;
    m_bytes += stored;
    m_entries.push_back(entry);
}

QByteArray SampleZipWriter::finish() {
    const quint32 directoryStart = quint32(m_bytes.size());
    for (const Entry& entry : m_entries) {
        put32(m_bytes, 0x02014b50);
        put16(m_bytes, 20);
        put16(m_bytes, 20);
        put16(m_bytes, 0x0800);
        put16(m_bytes, entry.method);
        put16(m_bytes, 0x6000);
        put16(m_bytes, m_dosDate);
        put32(m_bytes, entry.crc);
        put32(m_bytes, entry.compressedSize);
        put32(m_bytes, entry.size);
        put16(m_bytes, quint16(entry.name.size()));
        put16(m_bytes, 0);
        put16(m_bytes, 0);
        put16(m_bytes, 0);
        put16(m_bytes, 0);
        put32(m_bytes, 0);
        put32(m_bytes, entry.offset);
        m_bytes += entry.name;
    }
    const quint32 directorySize = quint32(m_bytes.size()) - directoryStart;
    put32(m_bytes, 0x06054b50);
    put16(m_bytes, 0);
    put16(m_bytes, 0);
    // The entry count for this disk and the total are equal because the archive is a single part.
    put16(m_bytes, quint16(m_entries.size()));
    put16(m_bytes, quint16(m_entries.size()));
    put32(m_bytes, directorySize);
    put32(m_bytes, directoryStart);
    put16(m_bytes, 0);
    return m_bytes;
}

QByteArray samplePdf(const QString& title, const QStringList& lines) {
    constexpr int kLinesPerPage = 52;
    // Ceiling division with at least one page: 0 lines give 1 page, 52 give 1 and 53 give 2.
    const int pageCount = std::max<int>(1, int((lines.size() + kLinesPerPage - 1) / kLinesPerPage));
    // Objects: 1 catalog, 2 pages, 3 font, then a page and its content per page.
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray kids;
    for (int page = 0; page < pageCount; ++page)
        kids += QByteArray::number(4 + page * 2) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " + QByteArray::number(pageCount) +
                   " >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    for (int page = 0; page < pageCount; ++page) {
        QByteArray content = "BT /F1 13 Tf 40 800 Td " + pdfText(title) + " Tj ET\n";
        content += "BT /F1 9 Tf 40 782 Td 12 TL\n";
        // Only this page's slice is written, clamped to the end of the list: with 53 lines, page 2
        // shows index 52 alone.
        for (int i = page * kLinesPerPage; i < std::min<int>(int(lines.size()), (page + 1) * kLinesPerPage);
             ++i)
            content += pdfText(lines.at(i)) + " Tj T*\n";
        content += "ET\n";
        content += "BT /F1 8 Tf 480 30 Td " +
                   pdfText(QStringLiteral("Pagina %1 de %2").arg(page + 1).arg(pageCount)) + " Tj ET\n";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                   ">> /Contents " +
                       QByteArray::number(5 + page * 2) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                       "endstream";
    }
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The xref has one entry more than there are objects, because entry 0 is the free-list head
    // and objects are numbered from 1.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}
