/*
 * Turns a company's A1 validity text into the colours and texts of a status pill.
 * certificateStatus reads the text through CertificateDates::parse, compares the expiry with the
 * given moment in local time, and picks a tone, a short label and a tooltip. background and
 * foreground then map that tone to fixed colours. parse handles a bare date itself and passes
 * every other text to parseIso. Both build the date with rolledDate, so out-of-range months and
 * days move forward or back instead of failing.
 */
#include "screens/client_workspace_screen/certificate_status.h"

#include <QRegularExpression>
#include <QTimeZone>

#include "platform/text_rules.h"

// Tone::None leaves the switch and gets the neutral colour returned after it.
QColor CertificateStatus::background() const {
    switch (tone) {
        case Tone::Valid:
            return QColor(0xE2F2EF);
        case Tone::Warning:
            return QColor(0xFFF4CE);
        case Tone::Danger:
            return QColor(0xFFE4DE);
        case Tone::None:
            break;
    }
    return QColor(0xF4F6F8);
}

QColor CertificateStatus::foreground() const {
    switch (tone) {
        case Tone::Valid:
            return QColor(0x0F766E);
        case Tone::Warning:
            return QColor(0x9A6700);
        case Tone::Danger:
            return QColor(0xB42318);
        case Tone::None:
            break;
    }
    return QColor(0x637381);
}

namespace CertificateDates {

namespace {

// QDate has no year 0: astronomical year 0 is 1 BC, which QDate numbers -1.
int qtYear(int astronomicalYear) {
    // Example: astronomical 0 becomes -1 and -44 becomes -45; positive years pass unchanged.
    return astronomicalYear <= 0 ? astronomicalYear - 1 : astronomicalYear;
}

// Year, month and day counted from January 1st, so months and days beyond the calendar
// (month 13, 30 February, day 0) land where the arithmetic puts them.
QDate rolledDate(int year, int month, int day) {
    // Example: month 13, day 1 gives January 1st of the next year. February 30th of a non-leap
    // year is February 1st plus 29 days, which is March 2nd. Day 0 is the last day of the month
    // before.
    return QDate(qtYear(year), 1, 1).addMonths(month - 1).addDays(day - 1);
}

std::optional<QDateTime> parseIso(const QString& text) {
    // Captures: 1 year (4 to 6 digits, optional sign), 2 month, 3 day, 4 to 6 hours, minutes and
    // seconds, 7 the fraction, 8 the whole zone part, 9 its sign, 10 and 11 its hours and minutes.
    // Separators are optional, so compact forms also match.
    static const QRegularExpression iso(
        QStringLiteral(R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:T(\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                       R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date = rolledDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int hours = m.captured(4).toInt();
    const int minutes = m.captured(5).toInt();
    const int seconds = m.captured(6).toInt();
    // The fraction is cut or padded to milliseconds: "5" becomes 500 and "123456" becomes 123.
    const int millis = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, u'0').toInt();
    // The time is added as an offset rather than built as a QTime, so out-of-range values roll
    // over. Example: T24:00 gives midnight of the next day. Absent parts capture as empty and
    // count as 0.
    const qint64 offsetMs = ((hours * 60LL + minutes) * 60 + seconds) * 1000 + millis;
    if (m.captured(8).isEmpty()) {
        // Without a zone the reading is taken as local time.
        return QDateTime(date, QTime(0, 0)).addMSecs(offsetMs);
    }
    // With a zone the reading is first treated as UTC and then shifted to the real instant: +03:00
    // subtracts 180 minutes, while a bare Z leaves it unchanged.
    QDateTime utc = QDateTime(date, QTime(0, 0), QTimeZone::utc()).addMSecs(offsetMs);
    if (!m.captured(9).isEmpty()) {
        const int zoneMinutes = m.captured(10).toInt() * 60 + m.captured(11).toInt();
        utc = utc.addSecs((m.captured(9) == u'+' ? -1 : 1) * zoneMinutes * 60LL);
    }
    return utc.toLocalTime();
}

}  // namespace

std::optional<QDateTime> parse(const QString& text) {
    const QString trimmed = trimText(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    // These are rejected before the pattern because rolledDate would turn the all-zero date into a
    // valid date in the year before.
    if (trimmed == u"0000-00-00" || trimmed == u"0000-00-00 00:00:00")
        return std::nullopt;
    static const QRegularExpression plainDate(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})$)"));
    const QRegularExpressionMatch plain = plainDate.match(trimmed);
    if (plain.hasMatch()) {
        const QDate date =
            rolledDate(plain.captured(1).toInt(), plain.captured(2).toInt(), plain.captured(3).toInt());
        if (!date.isValid())
            return std::nullopt;
        // A bare date stays valid for the whole day and expires at its last second.
        return QDateTime(date, QTime(23, 59, 59));
    }
    QString iso = trimmed;
    // Only the first blank is replaced, so "date time" becomes "dateTtime". A blank before the
    // zone is still allowed by the pattern.
    const qsizetype blank = iso.indexOf(u' ');
    if (blank >= 0)
        iso[blank] = u'T';
    return parseIso(iso);
}

QString shortDate(const QDateTime& time) {
    return time.date().toString(QStringLiteral("dd/MM/yyyy"));
}
QString timeLabel(const QDateTime& time) {
    return time.time().toString(QStringLiteral("HH:mm"));
}
QString dateTimeLabel(const QDateTime& time) {
    return shortDate(time) + u' ' + timeLabel(time);
}

}  // namespace CertificateDates

CertificateStatus certificateStatus(const PradelsoCompany& company, const QDateTime& now) {
    using Tone = CertificateStatus::Tone;
    // A validity text without the certificate flag is still evaluated, and so is the flag without
    // a text.
    if (!company.hasCertificate && company.certificateValidUntil.isEmpty()) {
        return {Tone::None, QStringLiteral("A1 nao informado"),
                QStringLiteral("Certificado A1 nao informado para este cliente.")};
    }
    const std::optional<QDateTime> parsed = CertificateDates::parse(company.certificateValidUntil);
    if (!parsed) {
        // Reached for an empty, zero or unreadable text when the flag is set, or for an unreadable
        // text.
        return {Tone::Warning, QStringLiteral("A1 sem validade"),
                QStringLiteral("Certificado A1 sem vencimento registrado.")};
    }
    const QDateTime expiry = parsed->toLocalTime();
    const QDateTime current = now.toLocalTime();
    const QString when = CertificateDates::dateTimeLabel(expiry);
    // Calendar days: counting hours between midnights would lose a day across a clock change.
    const qint64 days = current.date().daysTo(expiry.date());
    // Expiry is tested before the day count, so a certificate that expired earlier today reads as
    // expired, not as expiring today.
    if (expiry <= current) {
        return {Tone::Danger, QStringLiteral("A1 vencido"),
                QStringLiteral("Certificado A1 vencido em %1. Isso pode impedir inutilizacao, cancelamento, "
                               "consulta e emissao fiscal.")
                    .arg(when)};
    }
    if (days == 0) {
        return {Tone::Danger, QStringLiteral("A1 vence hoje"),
                QStringLiteral("Certificado A1 vence hoje (%1). Atualize antes de executar rotinas fiscais.")
                    .arg(when)};
    }
    // Example: an expiry 30 calendar days ahead gives the warning "A1 vence em 30d", while 31 days
    // ahead is shown as valid.
    if (days <= 30) {
        return {Tone::Warning, QStringLiteral("A1 vence em %1d").arg(days),
                QStringLiteral("Certificado A1 vence em %1 dias (%2). Programe a renovacao.")
                    .arg(days)
                    .arg(when)};
    }
    return {Tone::Valid, QStringLiteral("A1 ate ") + CertificateDates::shortDate(expiry),
            QStringLiteral("Certificado A1 valido ate %1.").arg(when)};
}
