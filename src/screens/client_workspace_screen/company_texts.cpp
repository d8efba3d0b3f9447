/*
 * Builds the display texts of companies and the rules that choose them by a typed filter.
 * formatCpfCnpj is the base: comboLabel, subtitle and matchesFilter all show or search the
 * document through it. matchingCompanies and matchingCount trim and lower-case the filter once and
 * pass that form to matchesFilter. serverSlug turns a server address into a key part for
 * lastSelectedCompanyKey.
 */
#include "screens/client_workspace_screen/company_texts.h"

#include <QRegularExpression>
#include <QStringList>

#include "document_validators/document_validators.h"
#include "platform/text_rules.h"

namespace CompanyTexts {

namespace {

// Accepts only '0' to '9', not the other Unicode digits that QChar::isDigit would accept.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
// Only upper-case ASCII letters pass, so a lower-case letter in the first twelve characters of a
// CNPJ keeps it from being formatted.
bool isUpperAlnum(QChar c) {
    return isAsciiDigit(c) || (c >= u'A' && c <= u'Z');
}

// The blank test trims, but the kept parts are joined untrimmed. For example, {"", "SP"} joined by
// "/" gives "SP" with no leading separator.
QString joinNonBlank(const QStringList& parts, const QString& separator) {
    QStringList kept;
    for (const QString& part : parts) {
        if (!trimText(part).isEmpty())
            kept.append(part);
    }
    return kept.join(separator);
}

}  // namespace

// Example: "12345678901" passes the eleven-digit test and becomes "123.456.789-01".
// "12345678000190" takes the fourteen-character branch and becomes "12.345.678/0001-90".
QString formatCpfCnpj(const QString& value) {
    const QString n = DocumentValidators::normalizeCpfCnpj(value);
    if (n.size() == 11 && std::all_of(n.begin(), n.end(), isAsciiDigit)) {
        return QStringLiteral("%1.%2.%3-%4").arg(n.mid(0, 3), n.mid(3, 3), n.mid(6, 3), n.mid(9, 2));
    }
    if (n.size() == 14 && std::all_of(n.begin(), n.begin() + 12, isUpperAlnum) && isAsciiDigit(n.at(12)) &&
        isAsciiDigit(n.at(13))) {
        return QStringLiteral("%1.%2.%3/%4-%5")
            .arg(n.mid(0, 2), n.mid(2, 3), n.mid(5, 3), n.mid(8, 4), n.mid(12, 2));
    }
    // A normalised value of any other length or content is returned as it is, without punctuation.
    if (!n.isEmpty())
        return n;
    return trimText(value).toUpper();
}

QString comboLabel(const PradelsoCompany& company) {
    return company.name.isEmpty() ? formatCpfCnpj(company.document) : company.name;
}

QString subtitle(const PradelsoCompany& company) {
    const QString place = joinNonBlank({company.city, company.state}, QStringLiteral("/"));
    return joinNonBlank({formatCpfCnpj(company.document), place}, QStringLiteral(" | "));
}

bool matchesFilter(const PradelsoCompany& company, const QString& filter) {
    const QString wanted = trimText(filter).toLower();
    // The fields are joined with spaces, so one filter can span two of them, for example a city
    // and its state.
    const QString joined = QStringList{company.name, company.document, formatCpfCnpj(company.document),
                                       company.city, company.state}
                               .join(u' ')
                               .toLower();
    if (joined.contains(wanted))
        return true;
    // Second pass: the filter and the stored document are both normalised the same way, so a
    // filter typed in another layout of the document can still match.
    const QString digits = DocumentValidators::normalizeCpfCnpj(wanted).toLower();
    if (digits.isEmpty())
        return false;
    return DocumentValidators::normalizeCpfCnpj(company.document).toLower().contains(digits);
}

QList<PradelsoCompany> matchingCompanies(const QList<PradelsoCompany>& companies, const QString& filter,
                                         qsizetype limit) {
    const QString wanted = trimText(filter).toLower();
    QList<PradelsoCompany> result;
    for (const PradelsoCompany& company : companies) {
        // The limit is checked before the next company is tested, so a limit of 0 gives an empty
        // list.
        if (limit >= 0 && result.size() >= limit)
            break;
        if (wanted.isEmpty() || matchesFilter(company, wanted))
            result.append(company);
    }
    return result;
}

qsizetype matchingCount(const QList<PradelsoCompany>& companies, const QString& filter) {
    const QString wanted = trimText(filter).toLower();
    if (wanted.isEmpty())
        return companies.size();
    // Counts with no limit, by the same test that matchingCompanies uses.
    return std::count_if(companies.begin(), companies.end(),
                         [&](const PradelsoCompany& company) { return matchesFilter(company, wanted); });
}

QString serverSlug(const QString& serverAddress) {
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9]+"));
    QString slug = trimText(serverAddress).toLower().replace(outside, QStringLiteral("_"));
    while (slug.startsWith(u'_'))
        slug.remove(0, 1);
    while (slug.endsWith(u'_'))
        slug.chop(1);
    // An address made only of symbols, or a blank one, falls back to "default".
    return slug.isEmpty() ? QStringLiteral("default") : slug;
}

QString lastSelectedCompanyKey(qint64 userId, const QString& serverAddress) {
    return QStringLiteral("workspace_last_company_%1_%2").arg(userId).arg(serverSlug(serverAddress));
}

QString timeLabel(const QDateTime& time) {
    return time.toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace CompanyTexts
