/*
 * Turns suggestion records and server strings into the board's visible texts. It holds the status
 * filter's fixed option list, and reformats server timestamps into day/month/year with hour and
 * minute, rolling out-of-range fields over instead of rejecting them. It also decides which
 * history events are likes and assembles the requester's contact lines in a fixed order.
 */
#include "screens/suggestions_screen/suggestion_board_texts.h"

#include <QDate>
#include <QRegularExpression>

#include "platform/text_rules.h"

const QList<SuggestionStatusOption>& suggestionStatusOptions() {
    // Function-local static: built on the first call, so the returned reference stays valid for
    // the rest of the program.
    static const QList<SuggestionStatusOption> options = {
        {QStringLiteral("all"), QStringLiteral("Todos")},
        {QStringLiteral("open"), QStringLiteral("Aberta")},
        {QStringLiteral("analyzing"), QStringLiteral("Em analise")},
        {QStringLiteral("planned"), QStringLiteral("Com previsao")},
        {QStringLiteral("completed"), QStringLiteral("Concluida")},
        {QStringLiteral("declined"), QStringLiteral("Nao sera feita")},
    };
    return options;
}

QString suggestionDateTimeLabel(const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("-");
    QString iso = text;
    const qsizetype blank = iso.indexOf(QLatin1Char(' '));
    // Only the first blank becomes 'T', so "2025-03-05 14:07" reads as "2025-03-05T14:07". A
    // second blank makes the match fail, and the text is returned unchanged.
    if (blank >= 0)
        iso[blank] = QLatin1Char('T');
    // ISO 8601 as servers write it: date, optional time with fraction, optional zone.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:T(\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]|[+-]\d\d(?::?\d\d)?)?)?$)"));
    const QRegularExpressionMatch match = pattern.match(iso);
    if (!match.hasMatch())
        return text;
    // Missing time groups capture nothing and toInt gives 0, so a date alone shows 00:00. Seconds,
    // fractions and zones are matched but never used.
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    // Out-of-range fields roll over into the next unit, as the server's own parser does.
    QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    const int minutes = hour * 60 + minute;
    // The regex allows hours up to 99, so at most 4 extra days are added. For example, 24:00 gives
    // 1440 minutes, which is the next day at 00:00.
    date = date.addDays(minutes / (24 * 60));
    // An invalid date, such as year 0, makes the function return the server text unchanged.
    if (!date.isValid())
        return text;
    // 14:07 gives 847 minutes, shown as "05/03/2025 14:07".
    const int minuteOfDay = minutes % (24 * 60);
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(minuteOfDay / 60, 2, 10, QLatin1Char('0'))
        .arg(minuteOfDay % 60, 2, 10, QLatin1Char('0'));
}

bool isLikeEvent(const PradelsoSuggestionEvent& event) {
    // The type is compared without regard to case. The label "curtida" also marks a like even when
    // the type is something else.
    const QString type = event.type.toLower();
    return type == QLatin1String("joined") || type == QLatin1String("like") ||
           type == QLatin1String("liked") || type == QLatin1String("unlike") ||
           event.typeLabel.toLower() == QLatin1String("curtida");
}

QStringList requesterLines(const OrderedMap<QString>& requester) {
    static const std::pair<const char*, const char*> order[] = {
        {"accounting_name", "Contabilidade: "},
        {"accounting_document", "CPF/CNPJ: "},
        {"user_name", "Usuario: "},
        {"contact_email", "E-mail: "},
        {"contact_whatsapp", "WhatsApp: "},
        {"company_name", "Cliente: "},
    };
    QStringList lines;
    for (const auto& [key, prefix] : order) {
        // Each value goes through trimText, and an empty result skips its line entirely, prefix
        // included.
        const QString value = trimText(requester.value(QString::fromLatin1(key)));
        if (!value.isEmpty())
            lines << QString::fromLatin1(prefix) + value;
    }
    return lines;
}

QString suggestionQueueLabel(qsizetype count) {
    return QStringLiteral("%1 sugestao(oes) na fila").arg(count);
}
