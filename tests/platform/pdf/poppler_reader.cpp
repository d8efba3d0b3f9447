/*
 * Writes a PDF to a uniquely named file and reads it back by running the poppler command-line
 * tools on that file. The constructor stores the path, and each query method spawns one tool
 * through run. run records a timeout or a nonzero exit as a non-fatal test failure but still
 * returns standard output, so a failed tool yields empty or partial text. pageCount parses the
 * pdfinfo output, layoutPages splits on form feeds, and words parses the bounding-box HTML.
 */
#include "poppler_reader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

PopplerReader::PopplerReader(const QByteArray& pdf) {
    // Static, so every reader in the test process shares one folder, which is removed at program
    // exit; the UUID keeps the file names apart.
    static QTemporaryDir folder;
    m_path = folder.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf"));
    QFile file(m_path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
}

QString PopplerReader::run(const QString& program, QStringList arguments) const {
    QProcess process;
    process.start(program, arguments);
    // A tool that is still running after sixty seconds counts as a failure, and the program name
    // is attached to the message.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PopplerReader::info() const {
    return run(QStringLiteral("pdfinfo"), {m_path});
}

int PopplerReader::pageCount() const {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
            .match(info());
    // Gives -1 when no Pages line is found, for example when pdfinfo failed and returned nothing.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString PopplerReader::fonts() const {
    return run(QStringLiteral("pdffonts"), {m_path});
}

QStringList PopplerReader::layoutPages() const {
    QStringList pages =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), m_path, QStringLiteral("-")})
            .split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so two pages give "A\fB\f". That splits into A, B
    // and an empty tail, and the tail is dropped.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString PopplerReader::plainText() const {
    return run(QStringLiteral("pdftotext"), {m_path, QStringLiteral("-")});
}

std::vector<PdfWord> PopplerReader::words() const {
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), m_path, QStringLiteral("-")});
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    // Starts at -1 so that the first <page tag makes it 0.
    int page = -1;
    for (const QRegularExpressionMatch& match : tag.globalMatch(html)) {
        if (match.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        QString text = match.captured(5);
        // &amp; is undone last, so "&amp;lt;" becomes "&lt;" and not "<".
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.push_back(PdfWord{page, match.captured(1).toDouble(), match.captured(2).toDouble(),
                                match.captured(3).toDouble(), match.captured(4).toDouble(), text});
    }
    return words;
}
