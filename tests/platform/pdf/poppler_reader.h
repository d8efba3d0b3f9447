#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// Reads a PDF back with the poppler command-line tools (pdfinfo, pdffonts, pdftotext), the
// way a user's viewer would see it.
struct PdfWord {
    int page = 0;  // from 0
    double xMin = 0;
    double yMin = 0;  // from the top of the page
    double xMax = 0;
    double yMax = 0;
    QString text;
};

class PopplerReader {
public:
    explicit PopplerReader(const QByteArray& pdf);

    QString info() const;
    int pageCount() const;
    QString fonts() const;
    // `pdftotext -layout`, one text per page.
    QStringList layoutPages() const;
    // `pdftotext` in reading order, all pages.
    QString plainText() const;
    std::vector<PdfWord> words() const;

private:
    QString run(const QString& program, QStringList arguments) const;

    QString m_path;
};
