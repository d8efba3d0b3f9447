/*
 * Builds names for downloads from company data, document rows and XML payloads.
 * xmlBatchRelativePath joins several of these: companyFolderName, then the year and month that
 * writtenDate reads from the row's issue date (or the given today), then either the payload's file
 * name or documentDownloadFilename. documentDownloadFilename cleans its series and number with
 * filenamePart.
 */
#include "screens/notes_screen/download_names.h"

#include <QRegularExpression>

#include "models/access_key.h"
#include "platform/windows_file_names.h"

namespace DownloadNames {

namespace {

// The calendar date written in an ISO-8601 date or date-time, in any of its forms: calendar
// (2025-03-05, 20250305, 2025-03), ordinal (2025-064, 2025064) or week (2025-W10-3,
// 2025W103, 2025-W10) dates, then after "T" or a blank a time of hours, minutes and seconds
// (extended or basic, the last with a fraction after "." or ",", 24:00 as the day's end) and
// a zone (Z, +hh, +hh:mm, +hhmm). An invalid date for anything else.
QDate writtenDate(const QString& text) {
    // Groups: 1 year; 2–3 and 4–5 month and day; 6 month alone; 7 ordinal day; 8–9 week and
    // weekday; 10–12 time; 13 fraction; 14–15 zone. Alternatives are tried in order, so "2025064"
    // fails the four-digit month-and-day form and matches as an ordinal date.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})(?:-(\\d{2})-(\\d{2})|(\\d{2})(\\d{2})|-(\\d{2})|-?(\\d{3})|-?W(\\d{2})(?:-?([1-7]))?)"
        "(?:[Tt ](\\d{2})(?::?(\\d{2})(?::?(\\d{2}))?)?(?:[.,](\\d+))?"
        "(?:[Zz]|[+-](\\d{2})(?::?(\\d{2}))?)?)?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const auto has = [&match](int group) { return match.capturedLength(group) > 0; };

    // The time is only checked, and the returned date is never shifted by it or by the zone. Hour
    // 24 needs zero minutes, seconds and fraction: "T24:00:00,000" passes, but "T24:00:01" gives
    // an invalid date. Absent groups read as 0.
    if (has(10)) {
        const int hour = number(10);
        const int minute = number(11);
        const int second = number(12);
        const bool zero = minute == 0 && second == 0 &&
                          match.captured(13).count(QLatin1Char('0')) == match.capturedLength(13);
        if (hour > 24 || (hour == 24 && !zero) || minute > 59 || second > 60)
            return {};
        if (has(14) && (number(14) > 23 || number(15) > 59))
            return {};
    }

    const int year = number(1);
    // QDate is invalid for an impossible day, so "2025-02-30" gives an invalid date here.
    if (has(2) || has(4))
        return QDate(year, number(has(2) ? 2 : 4), number(has(2) ? 3 : 5));
    if (has(6)) {
        const int month = number(6);
        return month >= 1 && month <= 12 ? QDate(year, month, 1) : QDate();
    }
    if (has(7)) {
        const int day = number(7);
        // Day 64 of 2025 is 1 January plus 63 days, which is 5 March.
        return day >= 1 && day <= QDate(year, 1, 1).daysInYear() ? QDate(year, 1, 1).addDays(day - 1)
                                                                 : QDate();
    }
    // Week 1 holds 4 January; 28 December always lies in the year's last week.
    const int week = number(8);
    const int weekday = has(9) ? number(9) : 1;
    if (week < 1 || week > QDate(year, 12, 28).weekNumber())
        return {};
    const QDate fourth(year, 1, 4);
    // For 2025-W10-3: 4 January 2025 is a Saturday (dayOfWeek 6), so 1 - 6 = -5 reaches Monday 30
    // December 2024. Nine weeks (63 days) and 2 more days give 5 March 2025. A week date without a
    // weekday means that week's Monday.
    return fourth.addDays(1 - fourth.dayOfWeek() + (week - 1) * 7 + (weekday - 1));
}

}  // namespace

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
    // Document "ab1" and name "Loja" give "AB1 - Loja".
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
    // Replaced runs can meet literal dashes, so runs are collapsed afterwards: " a -b/ " trims to
    // "a -b/", becomes "a--b-", then "a-b-", and the end dash goes, leaving "a-b".
    part.replace(other, QStringLiteral("-"));
    part.replace(dashes, QStringLiteral("-"));
    if (part.startsWith(QLatin1Char('-')))
        part.remove(0, 1);
    if (part.endsWith(QLatin1Char('-')))
        part.chop(1);
    return part.isEmpty() ? QStringLiteral("0") : part;
}

QString documentDownloadFilename(const FiscalDocumentRow& row, const QString& extension) {
    const QString key = AccessKey::fromText(row.accessKey).text();
    const QString kind =
        row.model.toUpper().contains(QLatin1String("NFC")) ? QStringLiteral("NFCE") : QStringLiteral("NFE");
    // "1/234" gives series "1" and number "234". Text without "/" is all series, and the number
    // then comes from sourceId. An empty seriesNumber gives series "0".
    const QStringList pieces = row.seriesNumber.split(QLatin1Char('/'));
    const QString series = filenamePart(pieces.value(0));
    const QString number =
        pieces.size() >= 2 ? filenamePart(pieces.at(1)) : filenamePart(QString::number(row.sourceId));
    // Model "NFC-e", series "1" and number "234" give "NFCE-1-234". "Entrada-" is prepended first,
    // so a purchase entry's PDF reads "DANFE-Entrada-NFCE-1-234".
    QString name = kind + QLatin1Char('-') + series + QLatin1Char('-') + number;
    if (row.sourceType == DocumentSource::PurchaseXmlEntry)
        name.prepend(QStringLiteral("Entrada-"));
    if (extension.toLower() == QLatin1String("pdf"))
        name.prepend(QStringLiteral("DANFE-"));
    // Series and number are the server's texts, of any length; the key tells documents apart.
    const QString end = (key.isEmpty() ? QString() : QLatin1Char('-') + key) + QLatin1Char('.') + extension;
    return fitNameBytes(name + end, end.size());
}

bool isNamelessXml(const QString& filename) {
    const QString trimmed = filename.trimmed();
    return trimmed.isEmpty() || trimmed.compare(DocumentXmlPayload().filename, Qt::CaseInsensitive) == 0;
}

QString xmlBatchRelativePath(const PradelsoCompany& company, const FiscalDocumentRow& row,
                             const DocumentXmlPayload& payload, const QDate& today) {
    // An impossible written day such as 2025-02-30 also falls back to today.
    QDate date = writtenDate(row.issueDate);
    if (!date.isValid())
        date = today;
    const QString year = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    const QString month =
        QStringLiteral("%1 - %2").arg(date.month(), 2, 10, QLatin1Char('0')).arg(monthName(date.month()));
    const QString fallback = documentDownloadFilename(row, QStringLiteral("xml"));
    const QString file = row.sourceType == DocumentSource::PurchaseXmlEntry
                             ? fallback
                             : safeFilename(payload.filename, fallback);
    return companyFolderName(company) + QLatin1Char('/') + year + QLatin1Char('/') + month +
           QLatin1Char('/') + file;
}

}  // namespace DownloadNames
