#include "screens/notes_screen/download_names.h"

#include <QRegularExpression>

#include "platform/windows_file_names.h"

namespace DownloadNames {

namespace {

const QString kPurchaseEntry = QStringLiteral("purchase_xml_entry");

// The calendar date written at the start of a server date or date-time, or an invalid date.
QDate writtenDate(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ]\\d{2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?"
                       "(?:Z|[+-]\\d{2}:?\\d{2})?)?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

}  // namespace

QString safeFilename(const QString& text, const QString& fallback) {
    const QString safe = windowsSafeName(text);
    return safe.isEmpty() ? fallback : safe;
}

QString safeFolderName(const QString& text) {
    return safeFilename(text, QStringLiteral("pasta"));
}

QString companyFolderName(const PradelsoCompany& company) {
    QStringList parts;
    const QString document = company.document.trimmed().toUpper();
    const QString name = company.name.trimmed();
    if (!document.isEmpty())
        parts << document;
    if (!name.isEmpty())
        parts << name;
    const QString joined = parts.isEmpty() ? QStringLiteral("Empresa") : parts.join(QStringLiteral(" - "));
    return safeFolderName(joined);
}

QString monthName(int month) {
    static const char* const names[] = {"Janeiro",  "Fevereiro", "Marco",    "Abril",
                                        "Maio",     "Junho",     "Julho",    "Agosto",
                                        "Setembro", "Outubro",   "Novembro", "Dezembro"};
    if (month < 1 || month > 12)
        return QString::number(month);
    return QString::fromLatin1(names[month - 1]);
}

QString filenamePart(const QString& text) {
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]+"));
    static const QRegularExpression dashes(QStringLiteral("-{2,}"));
    QString part = text.trimmed();
    part.replace(other, QStringLiteral("-"));
    part.replace(dashes, QStringLiteral("-"));
    if (part.startsWith(QLatin1Char('-')))
        part.remove(0, 1);
    if (part.endsWith(QLatin1Char('-')))
        part.chop(1);
    return part.isEmpty() ? QStringLiteral("0") : part;
}

QString documentDownloadFilename(const FiscalDocumentRow& row, const QString& extension) {
    static const QRegularExpression notAlphanumeric(QStringLiteral("[^A-Za-z0-9]"));
    QString key = row.accessKey;
    key.remove(notAlphanumeric);
    const QString kind =
        row.model.toUpper().contains(QLatin1String("NFC")) ? QStringLiteral("NFCE") : QStringLiteral("NFE");
    const QStringList pieces = row.seriesNumber.split(QLatin1Char('/'));
    const QString series = filenamePart(pieces.value(0));
    const QString number =
        pieces.size() >= 2 ? filenamePart(pieces.at(1)) : filenamePart(QString::number(row.sourceId));
    QString name = kind + QLatin1Char('-') + series + QLatin1Char('-') + number;
    if (row.sourceType == kPurchaseEntry)
        name.prepend(QStringLiteral("Entrada-"));
    if (!key.isEmpty())
        name += QLatin1Char('-') + key;
    if (extension.toLower() == QLatin1String("pdf"))
        name.prepend(QStringLiteral("DANFE-"));
    return name + QLatin1Char('.') + extension;
}

QString xmlBatchRelativePath(const PradelsoCompany& company, const FiscalDocumentRow& row,
                             const DocumentXmlPayload& payload, const QDate& today) {
    QDate date = writtenDate(row.issueDate);
    if (!date.isValid())
        date = today;
    const QString year = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    const QString month =
        QStringLiteral("%1 - %2").arg(date.month(), 2, 10, QLatin1Char('0')).arg(monthName(date.month()));
    const QString fallback = documentDownloadFilename(row, QStringLiteral("xml"));
    const QString file =
        row.sourceType == kPurchaseEntry ? fallback : safeFilename(payload.filename, fallback);
    return companyFolderName(company) + QLatin1Char('/') + year + QLatin1Char('/') + month +
           QLatin1Char('/') + file;
}

}  // namespace DownloadNames
