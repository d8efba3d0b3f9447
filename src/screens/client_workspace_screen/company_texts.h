#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "models/account_records.h"

// The company texts of the client workspace and the rules that pick companies by a typed
// filter. Pure functions.
namespace CompanyTexts {

// A CPF as 000.000.000-00 and a CNPJ (also alphanumeric) as 00.000.000/0000-00; anything
// else normalised, or trimmed and upper-cased when normalising leaves nothing.
QString formatCpfCnpj(const QString& value);
// The name, or the formatted document when the name is empty.
QString comboLabel(const PradelsoCompany& company);
// "<formatted document> | <city>/<state>", leaving out the blank parts.
QString subtitle(const PradelsoCompany& company);
// The filter is trimmed and lower-cased here. An empty filter matches nothing: callers
// treat it as "all companies" themselves.
bool matchesFilter(const PradelsoCompany& company, const QString& filter);
// The companies offered for a filter: all for an empty one, else the matching ones, in list
// order, at most `limit` of them (a negative limit means no limit).
QList<PradelsoCompany> matchingCompanies(const QList<PradelsoCompany>& companies, const QString& filter,
                                         qsizetype limit = -1);
qsizetype matchingCount(const QList<PradelsoCompany>& companies, const QString& filter);

// The remembered-company settings key of a user on a server address.
QString serverSlug(const QString& serverAddress);
QString lastSelectedCompanyKey(qint64 userId, const QString& serverAddress);

// "HH:mm:ss".
QString timeLabel(const QDateTime& time);

}  // namespace CompanyTexts
