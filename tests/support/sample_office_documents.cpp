// The sample office's fiscal documents: the lists with their filters, numbering and
// summaries, each document's XML, DANFE and events, the XML packages and the operations.
#include <QRegularExpression>
#include <algorithm>
#include <set>

#include "sample_files.h"
#include "sample_office.h"
#include "sample_route_helpers.h"

namespace {

// What identifies a terminal in the origin filter: "PDV-" and its number, else its compact label.
QString terminalKey(const QString& label) {
    // The pattern captures the last run of digits in the label, so "Caixa 03" yields "03", which
    // becomes "PDV-3" once read as a number; "PDV 3" gives the same key, so the two labels match.
    static const QRegularExpression digits(QStringLiteral("(\\d+)(?!.*\\d)"));
    const QRegularExpressionMatch match = digits.match(label);
    if (match.hasMatch())
        return QStringLiteral("PDV-") + QString::number(match.captured(1).toLongLong());
    // With no digit at all, the key is the label upper-cased with its spaces removed, e.g. "Loja
    // Centro" becomes "LOJACENTRO".
    QString compact = label.toUpper();
    compact.remove(QLatin1Char(' '));
    return compact;
}

// Maps a document's status key to the label shown in lists, searches and refusals; a key missing
// from the table comes back unchanged.
QString statusLabel(const SampleDocument& d) {
    // These two cases are checked before the general table, so an "error" or "cancelled" document
    // from the "dfe" source gets its own wording instead of "Rejeitada" or "Cancelada".
    if (d.sourceType == QLatin1String("dfe") && d.statusKey == QLatin1String("error"))
        return QStringLiteral("Manifestacao pendente");
    if (d.sourceType == QLatin1String("dfe") && d.statusKey == QLatin1String("cancelled"))
        return QStringLiteral("Cancelada pelo emitente");
    // The keys in this table are distinct, so the order of the pairs does not change any result.
    static const std::pair<const char*, const char*> labels[] = {
        {"authorized", "Autorizada"},
        {"cancelled", "Cancelada"},
        {"invalidated", "Inutilizada"},
        {"excluded", "Excluida"},
        {"reserved", "Reservado"},
        {"open", "Aberta"},
        {"error", "Rejeitada"},
        {"contingency", "Fila contingencia"},
        {"pending_invalidation", "Pendente inutilizacao"},
        {"issued", "Enviada"},
        {"cancelled_internal", "Cancelada no PDV"},
        {"entry_confirmed", "Entrada confirmada"},
        {"entry_open", "Entrada em aberto"},
        {"summary_only", "Resumo"},
    };
    for (const auto& [key, label] : labels) {
        if (d.statusKey == QLatin1String(key))
            return QLatin1String(label);
    }
    // An unknown status key, including an empty one, is shown as it stands.
    return d.statusKey;
}

// Maps a type key to its display label in the same way as statusLabel: a linear scan with the key
// itself as the fallback.
QString typeLabel(const QString& key) {
    static const std::pair<const char*, const char*> labels[] = {{"sale", "Venda"},
                                                                 {"return_xml", "Devolucao"},
                                                                 {"remittance", "Remessa"},
                                                                 {"purchase_inbound", "Compra sem nota"},
                                                                 {"complementary", "Complementar"},
                                                                 {"entry", "Entrada XML"},
                                                                 {"numbering", "Numeracao"}};
    for (const auto& [name, label] : labels) {
        if (key == QLatin1String(name))
            return QLatin1String(label);
    }
    return key;
}

// Formats with two decimals in the Brazilian Portuguese locale, so 1234.5 becomes "1.234,50".
QString money(double value) {
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(value, 'f', 2);
}

// True when the key equals any of the given strings; an empty list gives false.
bool isOneOf(const QString& key, std::initializer_list<const char*> keys) {
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == QLatin1String(k); });
}

// The two rejection codes this helper treats as duplicates: canInvalidate refuses both, and the
// reprocess operation sends code 539 on to request-pdv-number instead.
bool isDuplicateRejection(const SampleDocument& d) {
    return d.rejectionCode == QLatin1String("204") || d.rejectionCode == QLatin1String("539");
}

// The order of checks decides the result. A document with no number or with a duplicate rejection
// is always refused. The listed in-progress statuses are accepted even when a protocol is set, so
// "issued" with a protocol gives true. Only after that does a protocol or a purchase XML entry
// refuse. Any other status not listed at the end is accepted, so "authorized" with no protocol
// gives true.
bool canInvalidate(const SampleDocument& d) {
    if (d.number <= 0 || isDuplicateRejection(d))
        return false;
    if (isOneOf(d.statusKey,
                {"error", "open", "reserved", "pending_invalidation", "cancelled_internal", "issued"}))
        return true;
    // A protocol or a purchase XML entry reached here means the status was not one of the
    // in-progress ones above.
    if (!d.protocol.isEmpty() || d.sourceType == QLatin1String("purchase_xml_entry"))
        return false;
    return !isOneOf(d.statusKey, {"invalidated", "excluded", "entry_confirmed", "entry_open"});
}

// Documents with no supplier index that are not purchase XML entries count as issued by the
// company itself; numbering and the outside-period counts use only these.
bool isOwnIssue(const SampleDocument& d) {
    return d.supplier < 0 && d.sourceType != QLatin1String("purchase_xml_entry");
}

// The supplier index wins. Customer indices of 100 and above point into the supplier list, so
// customer 102 names suppliers[2]; lower indices point into the customer list. An index out of
// range falls through to the next test.
QString partyNameOf(const SampleCompany& company, const SampleDocument& d) {
    if (d.supplier >= 0 && size_t(d.supplier) < company.suppliers.size())
        return company.suppliers[size_t(d.supplier)].name;
    if (d.customer >= 100 && size_t(d.customer - 100) < company.suppliers.size())
        return company.suppliers[size_t(d.customer - 100)].name;
    if (d.customer >= 0 && size_t(d.customer) < company.customers.size())
        return company.customers[size_t(d.customer)].name;
    // A model-65 document with lines but no matching party is shown as "Consumidor final";
    // anything else gets an empty name.
    if (d.model == QLatin1String("65") && !d.lines.empty())
        return QStringLiteral("Consumidor final");
    return {};
}

}  // namespace

// --- The list query ----------------------------------------------------------------------------

struct SampleOffice::ListQuery {
    // Inclusive first issue date; left unset when date_from is missing or is not an ISO date.
    std::optional<QDate> from;
    // Inclusive last issue date, unset in the same cases as the first.
    std::optional<QDate> to;
    // A row must pass both statusView and statusFilter to be listed, but the summary counts in
    // listDocuments check statusFilter alone.
    QString statusView;
    QString statusFilter;
    // Compared exactly against the document's model code ("55" or "65"); empty accepts any model.
    QString model;
    // Either "production" or "homologation"; empty accepts both.
    QString environment;
    QString type;
    // "pdv", "internal", or "pdv:" followed by a terminal label that is compared through
    // terminalKey; any other value filters nothing.
    QString origin;
    QString series;
    // Compared with the last number of a document's range, so a range that only ends inside the
    // filter still matches.
    std::optional<qint64> numberFrom;
    std::optional<qint64> numberTo;
    // Matched as a substring of the protocol, so part of a protocol is enough.
    QString protocol;
    QString accessKey;
    // Folded at parse time so that it compares with the haystack that matchesSearch folds the same
    // way.
    QString search;
    // Caps how many rows are written, not how many are counted; only a positive number replaces
    // the default.
    qint64 limit = 1000;
    // Explicit document uids for the XML package; when set, the package ignores every other
    // filter.
    QStringList ids;

    // Builds a query from the URL. Each value is fully decoded and trimmed, and a date or number
    // that fails to parse leaves its field unset.
    static ListQuery of(const QUrlQuery& query) {
        const auto value = [&](const char* key) {
            return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded).trimmed();
        };
        ListQuery q;
        // An empty or malformed value gives an invalid QDate, so the optional field stays empty
        // rather than holding a bad bound.
        const QDate from = QDate::fromString(value("date_from"), Qt::ISODate);
        const QDate to = QDate::fromString(value("date_to"), Qt::ISODate);
        if (from.isValid())
            q.from = from;
        if (to.isValid())
            q.to = to;
        q.statusView = value("status_view");
        q.statusFilter = value("status_filter");
        q.model = value("model");
        q.environment = value("environment");
        q.type = value("type");
        q.origin = value("origin");
        q.series = value("series");
        // The same ok flag is reused; each toLongLong call overwrites it before it is tested.
        bool ok = false;
        if (const qint64 n = value("number_from").toLongLong(&ok); ok)
            q.numberFrom = n;
        if (const qint64 n = value("number_to").toLongLong(&ok); ok)
            q.numberTo = n;
        q.protocol = value("protocol");
        q.accessKey = value("access_key");
        q.search = fold(value("q"));
        if (const qint64 n = value("limit").toLongLong(&ok); ok && n > 0)
            q.limit = n;
        const QString ids = value("document_ids");
        // SkipEmptyParts drops the empty pieces from "a,,b" or from a trailing comma; the pieces
        // are not trimmed, so "a, b" keeps the space in " b".
        if (!ids.isEmpty())
            q.ids = ids.split(QLatin1Char(','), Qt::SkipEmptyParts);
        return q;
    }

    // Only the date part of the issue time is compared, so both bounds take in whole days: a
    // document at 23:59 on the last day is included.
    bool inPeriod(const SampleDocument& d) const {
        const QDate date = d.issued.date();
        return (!from || date >= *from) && (!to || date <= *to);
    }
    // Every filter but the period and the status.
    bool matchesScope(const SampleDocument& d) const {
        // Each empty filter accepts everything.
        if (!model.isEmpty() && d.model != model)
            return false;
        // The environment text is built from the production flag so that it uses the same spelling
        // as the query values.
        const QString env = d.production ? QStringLiteral("production") : QStringLiteral("homologation");
        if (!environment.isEmpty() && env != environment)
            return false;
        if (!type.isEmpty() && d.typeKey != type)
            return false;
        return true;
    }
    // Checks origin, series, number range, protocol and access key; the period, scope, status and
    // search are tested elsewhere.
    bool matchesFields(const SampleDocument& d) const {
        if (origin == QLatin1String("pdv") && d.originKey != QLatin1String("pdv"))
            return false;
        if (origin == QLatin1String("internal") && d.originKey != QLatin1String("internal"))
            return false;
        // Both sides go through terminalKey, so "pdv:Caixa 03" matches a document whose terminal
        // label is "PDV 3".
        if (origin.startsWith(QLatin1String("pdv:")) && terminalKey(d.pdvLabel) != terminalKey(origin.mid(4)))
            return false;
        if (!series.isEmpty() && d.series != series)
            return false;
        // For a range document numberEnd is above number; for a single one it is not, so max gives
        // the number itself. A document covering 10 to 20 matches number_from 15 because 20 ≥ 15,
        // and number_to 12 because 10 ≤ 12.
        const qint64 last = std::max(d.number, d.numberEnd);
        if (numberFrom && last < *numberFrom)
            return false;
        if (numberTo && d.number > *numberTo)
            return false;
        // Substring tests, so a partial protocol or access key still finds the document.
        if (!protocol.isEmpty() && !d.protocol.contains(protocol))
            return false;
        if (!accessKey.isEmpty() && !d.accessKey.contains(accessKey))
            return false;
        return true;
    }
    // Static, so it can test either status key. An empty key or "all" accepts any document.
    // "entries" selects purchase XML entries by source type, whatever their status. Any other key
    // must equal the document's status key.
    static bool hasStatus(const SampleDocument& d, const QString& key) {
        if (key.isEmpty() || key == QLatin1String("all"))
            return true;
        if (key == QLatin1String("entries"))
            return d.sourceType == QLatin1String("purchase_xml_entry");
        return d.statusKey == key;
    }
    // The haystack is rebuilt on every call from the party name, "series/number", access key,
    // protocol, terminal label, shown status label and both messages. Searching for a label seen
    // in the list, such as a status, therefore finds the row.
    bool matchesSearch(const SampleDocument& d, const SampleCompany& company) const {
        if (search.isEmpty())
            return true;
        const QString haystack =
            fold(partyNameOf(company, d) + QLatin1Char(' ') + d.series + QLatin1Char('/') +
                 QString::number(d.number) + QLatin1Char(' ') + d.accessKey + QLatin1Char(' ') + d.protocol +
                 QLatin1Char(' ') + d.pdvLabel + QLatin1Char(' ') + statusLabel(d) + QLatin1Char(' ') +
                 d.errorMessage + QLatin1Char(' ') + d.queueMessage);
        return haystack.contains(search);
    }
    // Both status keys must accept the document; an empty key accepts everything.
    bool matchesStatus(const SampleDocument& d) const {
        return hasStatus(d, statusView) && hasStatus(d, statusFilter);
    }
};

// Returns the received documents, or the bulk and the company's own documents together, newest
// issue time first, with a tie broken by the higher number. The result holds pointers into the
// company's vectors, so they stay usable only while those vectors do not grow.
std::vector<const SampleDocument*> SampleOffice::allDocuments(SampleCompany& company, bool received) {
    std::vector<std::pair<qint64, const SampleDocument*>> keyed;
    // Pairs each document with its issue time in milliseconds, so the sort compares integers
    // rather than date-times.
    const auto take = [&keyed](const std::vector<SampleDocument>& list) {
        for (const SampleDocument& d : list)
            keyed.emplace_back(d.issued.toMSecsSinceEpoch(), &d);
    };
    if (received) {
        take(company.received);
    } else {
        // makeBulk runs before the sizes are read, so the reservation counts the bulk as it will
        // be listed.
        makeBulk(company);
        keyed.reserve(company.bulk.size() + company.documents.size());
        take(company.bulk);
        take(company.documents);
    }
    // The sort is stable, so documents with equal time and number keep their gathering order, bulk
    // before the company's own documents.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second->number > b.second->number;
    });
    std::vector<const SampleDocument*> all;
    all.reserve(keyed.size());
    for (const auto& [key, d] : keyed)
        all.push_back(d);
    return all;
}

// Looks up a uid in the company's own documents, then in the received ones. Only after that does
// it try the bulk, whose uids have the form "loja-<index>", e.g. "loja-42" gives bulk[42]. A
// missing uid, a non-numeric index or an index out of range gives nullptr.
SampleDocument* SampleOffice::findDocument(SampleCompany& company, const QString& uid) {
    for (std::vector<SampleDocument>* list : {&company.documents, &company.received}) {
        for (SampleDocument& d : *list) {
            if (d.uid == uid)
                return &d;
        }
    }
    // The bulk is looked at only when the company has a bulk count and the uid has the bulk
    // prefix; makeBulk runs before it is indexed.
    if (company.bulkCount > 0 && uid.startsWith(QLatin1String("loja-"))) {
        makeBulk(company);
        bool ok = false;
        // mid(5) skips the five characters of "loja-".
        const int index = uid.mid(5).toInt(&ok);
        if (ok && index >= 0 && index < int(company.bulk.size()))
            return &company.bulk[size_t(index)];
    }
    return nullptr;
}

// Event ids are searched in the own and received documents only, not in the bulk. The result gives
// the document and its event together, or two nulls.
std::pair<SampleDocument*, SampleEvent*> SampleOffice::findEvent(SampleCompany& company, qint64 eventId) {
    for (std::vector<SampleDocument>* list : {&company.documents, &company.received}) {
        for (SampleDocument& d : *list) {
            for (SampleEvent& event : d.events) {
                if (event.id == eventId)
                    return {&d, &event};
            }
        }
    }
    return {nullptr, nullptr};
}

// A DANFE needs an XML, a protocol, and a status other than invalidated or excluded. A replacement
// XML that lacks the closing nfeProc tag also rules it out, e.g. an external XML pasted without
// its protocol wrapper.
bool SampleOffice::hasDanfe(const SampleDocument& d) {
    const bool authorised = !d.protocol.isEmpty() && !isOneOf(d.statusKey, {"invalidated", "excluded"});
    const bool damaged = !d.xmlOverride.isEmpty() && !d.xmlOverride.contains(QLatin1String("</nfeProc>"));
    return d.hasXml && authorised && !damaged;
}

// Appends one document as a JSON object to the reply buffer. The keys come in a fixed order and
// the text is built by hand, with no intermediate object.
void SampleOffice::writeDocumentRow(std::string& out, const SampleCompany& company,
                                    const SampleDocument& d) const {
    double total = 0;
    // Lines whose product index is outside the catalogue add nothing. A negative index also fails
    // this test, since it converts to a very large size_t.
    for (const SampleLine& line : d.lines) {
        if (size_t(line.product) < company.catalogue.size())
            total += sampleItemAmounts(company.catalogue[size_t(line.product)], line, false, true).products;
    }
    // Rounds the sum to cents, e.g. 12.3456 becomes 1234.56, then 1235, then 12.35.
    total = std::round(total * 100) / 100;
    // Written as "series/number", with "-end" for a range, e.g. "1/10-14".
    QString number = d.series + QLatin1Char('/') + QString::number(d.number);
    if (d.numberEnd > d.number)
        number += QLatin1Char('-') + QString::number(d.numberEnd);
    // "Normal" unless the document is under the reform; it is then "IBS/CBS", raised to
    // "IBS/CBS/IS" as soon as any line's catalogue product has a non-empty isCst.
    QString reformLabel = QStringLiteral("Normal");
    if (d.reform) {
        reformLabel = QStringLiteral("IBS/CBS");
        for (const SampleLine& line : d.lines) {
            if (size_t(line.product) < company.catalogue.size() &&
                !company.catalogue[size_t(line.product)].isCst.isEmpty())
                reformLabel = QStringLiteral("IBS/CBS/IS");
        }
    }
    // Written straight into the reply: a list may hold 50,000 of them.
    bool first = true;
    // The first key opens the object with "{\"" and every later key starts with a comma, so no
    // trailing comma appears; the closing brace is added at the end.
    const auto key = [&](const char* name) {
        out += first ? "{\"" : ",\"";
        first = false;
        out += name;
        out += "\":";
    };
    // The QString is turned into UTF-8 by toStdString before it is appended.
    const auto text = [&](const char* name, const QString& value) {
        key(name);
        SampleJson::appendString(out, value.toStdString());
    };
    const auto integer = [&](const char* name, qint64 value) {
        key(name);
        out += std::to_string(value);
    };
    const auto flag = [&](const char* name, bool value) {
        key(name);
        out += value ? "true" : "false";
    };
    const auto amount = [&](const char* name, double value) {
        key(name);
        SampleJson::appendNumber(out, value);
    };
    text("uid", d.uid);
    text("source_type", d.sourceType);
    integer("source_id", d.sourceId);
    // The issue time is always written with a fixed "-03:00" offset, whatever time spec the
    // QDateTime carries.
    text("issue_date", d.issued.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("-03:00"));
    // Model "65" is shown as NFC-e and any other model as NF-e; the raw code goes out again as
    // document_model.
    text("model", d.model == QLatin1String("65") ? QStringLiteral("NFC-e") : QStringLiteral("NF-e"));
    text("series_number", number);
    text("status", statusLabel(d));
    text("status_key", d.statusKey);
    text("raw_status", d.rawStatus);
    text("queue_status", d.queueStatus);
    text("queue_message", d.queueMessage);
    text("offline_status", d.offlineStatus);
    text("tax_reform_label", reformLabel);
    text("type", typeLabel(d.typeKey));
    text("origin_key", d.originKey);
    text("origin_label",
         d.originKey == QLatin1String("pdv") ? QStringLiteral("PDV") : QStringLiteral("Retaguarda"));
    text("pdv_label", d.pdvLabel);
    flag("sale_cancelled", d.saleCancelled);
    text("party_name", partyNameOf(company, d));
    text("access_key", d.accessKey);
    text("protocol", d.protocol);
    text("sefaz_rejection_code", d.rejectionCode);
    text("sefaz_rejection_label", d.rejectionLabel);
    text("error_message", d.errorMessage);
    text("document_model", d.model);
    text("environment", d.production ? QStringLiteral("production") : QStringLiteral("homologation"));
    text("series", d.series);
    integer("number", d.number);
    text("type_key", d.typeKey);
    // Both totals carry the same rounded product sum.
    amount("total_products", total);
    amount("total", total);
    flag("has_xml", d.hasXml);
    // Worked out from the document's current state on each call, not stored.
    flag("has_danfe", hasDanfe(d));
    flag("can_reprocess", d.canReprocess);
    integer("event_count", qint64(d.events.size()));
    integer("item_count", qint64(d.lines.size()));
    out += '}';
}

// Groups the company's own numbered documents in the period by model, environment and series, and
// records every number each one covers. It then walks each group from its first to its last
// number, reporting runs of missing numbers with their neighbours. Numbers inside justified ranges
// are counted apart.
SampleJson SampleOffice::numbering(const SampleCompany& company,
                                   const std::vector<const SampleDocument*>& inPeriod) const {
    // numbers is an ordered map, so begin and rbegin give the group's first and last numbers.
    struct Group {
        QString model;
        QString environment;
        QString series;
        std::map<qint64, const SampleDocument*> numbers;
        qint64 invalidated = 0;
        qint64 cancelledInternal = 0;
        qint64 authorized = 0;
        qint64 errors = 0;
    };
    std::vector<Group> groups;
    for (const SampleDocument* d : inPeriod) {
        // Received documents, purchase entries and documents without a number never take part in
        // the numbering.
        if (!isOwnIssue(*d) || d->number <= 0)
            continue;
        const QString environment =
            d->production ? QStringLiteral("production") : QStringLiteral("homologation");
        // A linear search over the groups found so far.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
            return g.model == d->model && g.environment == environment && g.series == d->series;
        });
        if (group == groups.end()) {
            // After push_back the iterator is taken again as the last element, because the earlier
            // one may no longer be valid.
            groups.push_back(Group{d->model, environment, d->series, {}, 0, 0, 0, 0});
            group = groups.end() - 1;
        }
        // A range document adds every number from number to numberEnd. For a single one the loop
        // runs once. emplace keeps the first document seen for a number, which is the newest given
        // the sorted input. Invalidated numbers are counted per number, so a range 10 to 14 adds
        // 5.
        for (qint64 n = d->number; n <= std::max(d->number, d->numberEnd); ++n) {
            group->numbers.emplace(n, d);
            if (d->statusKey == QLatin1String("invalidated"))
                ++group->invalidated;
        }
        // These three counts are per document, unlike the invalidated count above.
        if (d->statusKey == QLatin1String("cancelled_internal"))
            ++group->cancelledInternal;
        if (d->statusKey == QLatin1String("authorized"))
            ++group->authorized;
        if (d->statusKey == QLatin1String("error"))
            ++group->errors;
    }
    // Groups are emitted sorted by model, then environment, then series.
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return std::tie(a.model, a.environment, a.series) < std::tie(b.model, b.environment, b.series);
    });
    const auto endpoint = [](const SampleDocument* d, qint64 number) {
        return SampleJson::object({{"number", number},
                                   {"date", d->issued.date().toString(Qt::ISODate)},
                                   {"status_key", d->statusKey},
                                   {"type_label", typeLabel(d->typeKey)}});
    };
    SampleJson list = SampleJson::array();
    for (const Group& g : groups) {
        // Every group got at least one number when it was created, so the map is never empty here.
        const qint64 first = g.numbers.begin()->first;
        const qint64 last = g.numbers.rbegin()->first;
        const auto justified = [&](qint64 n) {
            return std::any_of(company.justified.begin(), company.justified.end(), [&](const SampleRange& r) {
                return r.model == g.model && r.environment == g.environment && r.series == g.series &&
                       n >= r.from && n <= r.to;
            });
        };
        SampleJson gaps = SampleJson::array();
        qint64 gapTotal = 0;
        qint64 justifiedTotal = 0;
        std::optional<qint64> runStart;
        // The last number is always in the map, so any open run is closed at last at the latest;
        // the extra step at last + 1 finds nothing missing.
        for (qint64 n = first; n <= last + 1; ++n) {
            const bool missing = n <= last && !g.numbers.count(n);
            // A justified number neither closes nor restarts a run. With 1 and 5 present and 3
            // justified, the gap is reported as 2 to 4, while gap_total grows by 2 and
            // justified_total by 1.
            if (missing && justified(n)) {
                ++justifiedTotal;
                continue;
            }
            if (missing) {
                ++gapTotal;
                if (!runStart)
                    runStart = n;
                continue;
            }
            // The first present number after a run closes it, so the run ends at n - 1.
            if (runStart) {
                // The number before the run can be absent when it was justified; the gap then has
                // no "previous" entry. The number after the run is always present.
                const auto before = g.numbers.find(*runStart - 1);
                const auto after = g.numbers.find(n);
                SampleJson gap = SampleJson::object({{"from", *runStart}, {"to", n - 1}});
                if (before != g.numbers.end())
                    gap.set("previous", endpoint(before->second, before->first));
                if (after != g.numbers.end())
                    gap.set("next", endpoint(after->second, after->first));
                gaps.append(gap);
                runStart.reset();
            }
        }
        list.append(SampleJson::object({{"document_model", g.model},
                                        {"environment", g.environment},
                                        {"series", g.series},
                                        {"first_number", first},
                                        {"last_number", last},
                                        {"covered_total", qint64(g.numbers.size())},
                                        {"gap_total", gapTotal},
                                        {"justified_total", justifiedTotal},
                                        {"invalidated", g.invalidated},
                                        {"cancelled_internal", g.cancelledInternal},
                                        {"authorized", g.authorized},
                                        {"errors", g.errors},
                                        {"gaps", gaps}}));
    }
    return list;
}

// Makes one pass over the sorted documents. The scope filter runs first. Own pending documents
// outside the period are counted for outside_summary. Every in-scope document in the period goes
// to the numbering, whatever the other filters say. Summary counts use statusFilter alone. Rows
// need both status keys and are cut off at the limit.
StandInReply SampleOffice::listDocuments(SampleCompany& company, bool received, const QUrlQuery& query) {
    const ListQuery q = ListQuery::of(query);
    const std::vector<const SampleDocument*> all = allDocuments(company, received);
    std::string items = "[";
    std::vector<const SampleDocument*> inPeriod;
    std::map<QString, qint64> counts;
    std::vector<QString> order;
    qint64 total = 0;
    qint64 entries = 0;
    qint64 available = 0;
    std::map<QString, qint64> outside;
    for (const SampleDocument* d : all) {
        if (!q.matchesScope(*d))
            continue;
        // Only own documents in the four pending statuses are counted outside the period; all
        // others outside it are just skipped.
        if (!q.inPeriod(*d)) {
            if (isOneOf(d->statusKey, {"error", "open", "reserved", "pending_invalidation"}) &&
                isOwnIssue(*d))
                ++outside[d->statusKey];
            continue;
        }
        // Collected before the field, search and status filters, so the numbering gaps do not
        // depend on them.
        inPeriod.push_back(d);
        if (!q.matchesFields(*d) || !q.matchesSearch(*d, company))
            continue;
        // The summary ignores statusView, so its counts stay the same when only the viewed status
        // changes.
        if (q.hasStatus(*d, q.statusFilter)) {
            ++total;
            // order keeps the first appearance of each status, so the summary keys follow the
            // newest document of each status.
            if (!counts.count(d->statusKey))
                order.push_back(d->statusKey);
            ++counts[d->statusKey];
            if (d->sourceType == QLatin1String("purchase_xml_entry"))
                ++entries;
        }
        if (!q.matchesStatus(*d))
            continue;
        // The post-increment tests the count before raising it. With a limit of 1000, rows 0 to
        // 999 are written, and available keeps counting every later match.
        if (available++ < q.limit) {
            // items starts as "[", so a length above 1 means a row is already there and needs a
            // separating comma.
            if (items.size() > 1)
                items += ',';
            writeDocumentRow(items, company, *d);
        }
    }
    SampleJson summary = SampleJson::object({{"total", total}});
    for (const QString& key : order)
        summary.set(key.toStdString(), counts[key]);
    if (!received)
        summary.set("entries", entries);
    items += ']';
    SampleJson reply = SampleJson::object(
        {{"ok", true}, {"total_available", QString::number(available)}, {"summary", summary}});
    if (!received) {
        SampleJson terminals = SampleJson::array();
        for (const SampleTerminal& t : company.terminals) {
            terminals.append(
                SampleJson::object({{"label", t.label},
                                    {"model", t.model},
                                    {"environment", t.environment},
                                    {"series", t.series},
                                    {"next_number", t.nextNumber},
                                    {"last_number", t.nextNumber - 1},
                                    {"status", t.status},
                                    {"version", t.version},
                                    {"last_seen_at", t.lastSeen.toString(Qt::ISODate) + "-03:00"}}));
        }
        reply.set("pdv_configurations", terminals);
        reply.set("numbering", numbering(company, inPeriod));
        SampleJson outsideSummary = SampleJson::object();
        // With no date bound every document is in the period, so outside would be empty anyway;
        // the summary is filled only when a bound was given.
        if (q.from || q.to) {
            for (const char* key : {"error", "open", "reserved", "pending_invalidation"}) {
                // operator[] inserts a zero for a missing key, and the n > 0 test leaves those out
                // of the reply.
                if (const qint64 n = outside[QLatin1String(key)]; n > 0)
                    outsideSummary.set(key, SampleJson::object({{"total", n}}));
            }
        }
        reply.set("outside_summary", outsideSummary);
    }
    // The rows go in front of the rest, as the maker's server sends them.
    std::string text = reply.dump();
    // Position 1 is just after the opening brace of the dumped object. The comma after the rows is
    // valid because the reply always has "ok" and further keys after it.
    text.insert(1, "\"items\":" + items + ",");
    return StandInReply::json(std::move(text));
}

// --- Each document's files ------------------------------------------------------------------

SampleInvoice SampleOffice::invoiceOf(const SampleCompany& company, const SampleDocument& d) const {
    // Builds the invoice from the document. A supplier's document is issued by that supplier to
    // the company. Otherwise the company issues it to the customer the index resolves to, as in
    // partyNameOf. The recipient stays unset when no index fits.
    SampleInvoice invoice;
    invoice.model = d.model;
    invoice.series = d.series;
    invoice.number = d.number;
    invoice.issued = d.issued;
    invoice.production = d.production;
    invoice.natOp = d.natOp;
    invoice.purpose = d.purpose;
    invoice.lines = d.lines;
    invoice.reform = d.reform;
    invoice.cfopOverride = d.cfopOverride;
    invoice.cNF = d.cNF;
    invoice.accessKey = d.accessKey;
    // Only the authorized-like statuses carry their protocol into the invoice; an invalidated or
    // errored document is written with no protocol even if one is stored.
    invoice.protocol =
        isOneOf(d.statusKey, {"authorized", "cancelled", "entry_confirmed", "entry_open", "summary_only"})
            ? d.protocol
            : QString();
    invoice.authorizedAt = d.authorizedAt;
    // Model 65 gets payment code "17" and every other model "15".
    invoice.paymentCode = d.model == QLatin1String("65") ? QStringLiteral("17") : QStringLiteral("15");
    if (d.supplier >= 0 && size_t(d.supplier) < company.suppliers.size()) {
        invoice.issuer = company.suppliers[size_t(d.supplier)];
        invoice.recipient = company.party;
    } else {
        invoice.issuer = company.party;
        if (d.customer >= 100 && size_t(d.customer - 100) < company.suppliers.size())
            invoice.recipient = company.suppliers[size_t(d.customer - 100)];
        else if (d.customer >= 0 && size_t(d.customer) < company.customers.size())
            invoice.recipient = company.customers[size_t(d.customer)];
    }
    // An issuer whose crt is 1 gets this fixed additional-information text.
    if (invoice.issuer.crt == 1)
        invoice.additionalInfo = QStringLiteral(
            "Documento emitido por ME ou EPP optante pelo Simples Nacional. Nao "
            "gera direito a credito fiscal de IPI.");
    return invoice;
}

std::optional<QString> SampleOffice::xmlOf(const SampleCompany& company, const SampleDocument& d,
                                           QString* failure) const {
    // A stored replacement XML is returned verbatim, without running the writer.
    if (!d.xmlOverride.isEmpty())
        return d.xmlOverride;
    if (d.ncmFixes.empty())
        return m_writer.write(invoiceOf(company, d), company.catalogue, failure);
    // Corrections go into a copy of the catalogue, so the company's products are not changed by
    // producing an XML.
    std::vector<SampleProduct> fixed = company.catalogue;
    // The product indices are the ones the reprocess operation took from the document's lines.
    for (const auto& [product, ncm] : d.ncmFixes)
        fixed[size_t(product)].ncm = ncm;
    return m_writer.write(invoiceOf(company, d), fixed, failure);
}

QString SampleOffice::documentFilename(const SampleDocument& d) const {
    // Access key plus "-procNFe.xml" when a protocol exists, else "-nfe.xml".
    return d.accessKey + (d.protocol.isEmpty() ? QStringLiteral("-nfe.xml") : QStringLiteral("-procNFe.xml"));
}

QByteArray SampleOffice::danfeOf(const SampleCompany& company, const SampleDocument& d) const {
    // Builds the DANFE as text lines and turns them into a PDF with samplePdf; the issuer and
    // recipient come from invoiceOf.
    const SampleInvoice invoice = invoiceOf(company, d);
    const bool nfce = d.model == QLatin1String("65");
    QStringList lines;
    const SampleParty& issuer = invoice.issuer;
    // The number is padded to nine digits, so 45 is printed as "000000045".
    lines << issuer.name << QStringLiteral("CNPJ %1  IE %2").arg(issuer.document, issuer.ie)
          << QStringLiteral("%1, %2 - %3 - %4/%5")
                 .arg(issuer.street, issuer.number, issuer.district, issuer.city, issuer.state)
          << QString()
          << QStringLiteral("%1 No %2  Serie %3  Emissao %4")
                 .arg(nfce ? QStringLiteral("NFC-e") : QStringLiteral("NF-e"))
                 .arg(d.number, 9, 10, QLatin1Char('0'))
                 .arg(d.series, d.issued.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")))
          << QStringLiteral("Natureza da operacao: ") + invoice.natOp
          << QStringLiteral("Chave de acesso: ") + d.accessKey
          << QStringLiteral("Protocolo de autorizacao: %1 %2")
                 .arg(d.protocol, d.authorizedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    // Cancelled and homologation documents get their warning lines right after the header.
    if (d.statusKey == QLatin1String("cancelled"))
        lines << QStringLiteral("*** NOTA CANCELADA ***");
    if (!d.production)
        lines << QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
    lines << QString();
    // With no recipient, as for an anonymous consumer sale, the unidentified-consumer line is
    // printed.
    if (invoice.recipient)
        lines << QStringLiteral("Destinatario: %1  %2")
                     .arg(invoice.recipient->name, invoice.recipient->document);
    else
        lines << QStringLiteral("CONSUMIDOR NAO IDENTIFICADO");
    lines << QString()
          << QStringLiteral("Item  Codigo  Descricao                               Qtd  Un   Valor");
    int item = 0;
    double sum = 0;
    // Each item line has a three-digit item number and the product name cut or padded to 38
    // characters. The total is the unrounded sum, which money rounds to two decimals when printed.
    for (const SampleLine& line : d.lines) {
        const SampleProduct& product = company.catalogue[size_t(line.product)];
        const double value = sampleItemAmounts(product, line, false, true).products;
        sum += value;
        lines << QStringLiteral("%1  %2  %3  %4 %5  %6")
                     .arg(++item, 3, 10, QLatin1Char('0'))
                     .arg(product.sku, product.name.leftJustified(38, QLatin1Char(' '), true))
                     .arg(QString::number(line.quantity, 'f', 3), product.unit, money(value));
    }
    lines << QString() << QStringLiteral("Valor total R$ ") + money(sum);
    if (nfce)
        lines << QStringLiteral("Consulte pela chave de acesso em http://nfce.sefaz.pe.gov.br/nfce/consulta");
    return samplePdf(
        nfce ? QStringLiteral("DANFE NFC-e - Documento Auxiliar da Nota Fiscal de Consumidor Eletronica")
             : QStringLiteral("DANFE - Documento Auxiliar da Nota Fiscal Eletronica"),
        lines);
}

// Builds a zip of document XMLs with a manifest. The documents are either the ones named in
// document_ids, each reported in the manifest when missing or without an XML, or those passing
// every list filter. Each XML that fails to generate gets a manifest entry with the writer's
// message instead of a file.
StandInReply SampleOffice::xmlPackage(SampleCompany& company, bool received, const QUrlQuery& query) {
    const ListQuery q = ListQuery::of(query);
    std::vector<const SampleDocument*> chosen;
    SampleJson manifest = SampleJson::array();
    // With explicit ids, dates, statuses and the limit are all ignored.
    if (!q.ids.isEmpty()) {
        for (const QString& uid : q.ids) {
            const SampleDocument* d = findDocument(company, uid);
            if (d && d->hasXml) {
                chosen.push_back(d);
            } else {
                manifest.append(SampleJson::object(
                    {{"uid", uid},
                     {"filename", ""},
                     {"error", d ? "XML nao disponivel para esta nota." : "Nota nao encontrada."}}));
            }
        }
    } else {
        qint64 taken = 0;
        for (const SampleDocument* d : allDocuments(company, received)) {
            if (!q.matchesScope(*d) || !q.inPeriod(*d) || !q.matchesFields(*d) ||
                !q.matchesSearch(*d, company) || !q.matchesStatus(*d))
                continue;
            // Every matching document takes a slot, even one without an XML. With a limit of 10
            // and three matches lacking an XML, only seven files come out, and those three get no
            // manifest entry.
            if (taken++ >= q.limit)
                break;
            if (d->hasXml)
                chosen.push_back(d);
        }
    }
    SampleZipWriter zip(m_today);
    std::vector<std::pair<QString, QByteArray>> files;
    for (const SampleDocument* d : chosen) {
        QString failure;
        const std::optional<QString> xml = xmlOf(company, *d, &failure);
        if (!xml) {
            manifest.append(SampleJson::object({{"uid", d->uid}, {"filename", ""}, {"error", failure}}));
            continue;
        }
        const QString name = documentFilename(*d);
        manifest.append(SampleJson::object({{"uid", d->uid}, {"filename", name}, {"error", ""}}));
        files.emplace_back(name, xml->toUtf8());
    }
    // The manifest is added before the XML files, so it is the first entry in the archive.
    zip.add(QStringLiteral("manifest.json"),
            QByteArray::fromStdString(SampleJson::object({{"items", manifest}}).dump()));
    for (const auto& [name, bytes] : files)
        zip.add(name, bytes);
    StandInReply reply;
    reply.body = zip.finish().toStdString();
    reply.contentType = "application/zip";
    return reply;
}

// --- Changes to one document ------------------------------------------------------------------

StandInReply SampleOffice::documentOperation(SampleCompany& company, SampleDocument& d,
                                             const QString& operation, const SampleJson& body) {
    // The reason is trimmed, so surrounding spaces do not count toward the 15-character minimum.
    const QString reason = body["reason"].text().trimmed();
    // A short name for replies, e.g. "NFC-e 1/45".
    const QString name =
        QStringLiteral("%1 %2/%3")
            .arg(d.model == QLatin1String("65") ? QStringLiteral("NFC-e") : QStringLiteral("NF-e"), d.series)
            .arg(d.number);
    const auto shortReason = [] {
        return refusal(QStringLiteral("A justificativa deve ter pelo menos 15 caracteres."));
    };
    // Turns the document into an invalidated number with the given protocol. It clears every
    // message and rejection, marks the queue done, and removes the XML and the reprocess option.
    // It appends an event with the next event id and a sequence one past the current event count.
    const auto settle = [&](const QString& protocol, const QString& label, const QString& text) {
        d.statusKey = QStringLiteral("invalidated");
        d.rawStatus = QStringLiteral("invalidated");
        d.protocol = protocol;
        d.errorMessage.clear();
        d.queueMessage.clear();
        d.rejectionCode.clear();
        d.rejectionLabel.clear();
        d.queueStatus = QStringLiteral("done");
        d.canReprocess = false;
        d.hasXml = false;
        d.events.push_back(SampleEvent{m_nextEventId++, QStringLiteral("inutilizacao"), label,
                                       int(d.events.size()) + 1, protocol,
                                       QDateTime(m_today, QTime::currentTime()), text});
    };

    // Eligibility is checked before the reason length, so an ineligible document is refused with
    // its status even when the reason is short.
    if (operation == QLatin1String("invalidate")) {
        if (!canInvalidate(d))
            return refusal(QStringLiteral("A %1 (%2) nao pode ser inutilizada.").arg(name, statusLabel(d)));
        if (reason.size() < 15)
            return shortReason();
        const QString protocol = nextProtocol(d);
        settle(protocol, QStringLiteral("Inutilizacao de numeracao"), reason);
        return done(QStringLiteral("Numeracao %1 inutilizada. Protocolo %2.").arg(name, protocol));
    }
    // Records an invalidation already done elsewhere. A pending invalidation needs a reservation
    // source or a cancelled sale. A reserved number needs a reservation source. Any other status
    // needs a cancelled sale that canInvalidate accepts. No minimum reason length applies here.
    if (operation == QLatin1String("confirm-invalidated")) {
        const QString protocol = body["protocol"].text().trimmed();
        const bool eligible = d.statusKey == QLatin1String("pending_invalidation")
                                  ? (d.sourceType == QLatin1String("reservation") || d.saleCancelled)
                              : d.statusKey == QLatin1String("reserved")
                                  ? d.sourceType == QLatin1String("reservation")
                                  : d.saleCancelled && canInvalidate(d);
        if (!eligible)
            return refusal(QStringLiteral("A %1 nao esta aguardando inutilizacao.").arg(name));
        // Anchored at both ends, so exactly 15 digits are accepted; the text was trimmed first, so
        // surrounding spaces are tolerated.
        static const QRegularExpression digits(QStringLiteral("^\\d{15}$"));
        if (!digits.match(protocol).hasMatch())
            return refusal(QStringLiteral("Informe o protocolo de inutilizacao da SEFAZ com 15 digitos."));
        settle(protocol, QStringLiteral("Inutilizacao confirmada"), reason);
        return done(QStringLiteral("Inutilizacao da %1 confirmada com o protocolo %2.").arg(name, protocol));
    }
    // Every refusal below returns before any field changes, so a refused reprocess leaves the
    // document as it was.
    if (operation == QLatin1String("reprocess")) {
        if (!d.canReprocess)
            return refusal(QStringLiteral("A %1 nao tem XML para regerar.").arg(name));
        // This rejection cannot be cleared by generating the XML again; the reply points to asking
        // the terminal for a new number.
        if (d.rejectionCode == QLatin1String("539")) {
            return refusal(QStringLiteral("Rejeicao 539: %1. A %2 precisa de novo numero do PDV.")
                               .arg(d.rejectionLabel, name));
        }
        // The XML is made again from the products as they are registered now.
        std::vector<std::pair<int, QString>> fixes;
        // Each line's product is checked against every tax entry for it. An NCM that ncmInfo does
        // not report as "valid" refuses, naming the 1-based item. A valid NCM that differs from
        // the catalogue is recorded as a fix, once per line that uses the product.
        for (size_t i = 0; i < d.lines.size(); ++i) {
            const int product = d.lines[i].product;
            for (const SampleTaxProduct& tax : company.taxProducts) {
                if (tax.product != product)
                    continue;
                const QString status = ncmInfo(tax.ncm)["status"].text();
                if (status != QLatin1String("valid"))
                    return refusal(
                        QStringLiteral(
                            "Rejeicao 778: Informado NCM inexistente (nItem:%1, NCM %2). Corrija o "
                            "NCM do produto antes de regerar.")
                            .arg(i + 1)
                            .arg(tax.ncm.isEmpty() ? QStringLiteral("vazio") : tax.ncm));
                if (tax.ncm != company.catalogue[size_t(product)].ncm)
                    fixes.emplace_back(product, tax.ncm);
            }
        }
        // A new key shifts cNF by 7777777 modulo 10^8 and pads it to eight digits, e.g. "95000000"
        // becomes "02777777". The first 35 characters of the key are kept, the new cNF makes 43,
        // and a freshly computed check digit completes the key.
        if (body["mode"].text() == QLatin1String("new_key")) {
            d.cNF = QString::number((d.cNF.toLongLong() + 7777777) % 100000000)
                        .rightJustified(8, QLatin1Char('0'));
            d.accessKey = d.accessKey.left(35) + d.cNF;
            d.accessKey = d.accessKey.left(43) + accessKeyCheckDigit(d.accessKey.left(43));
        }
        // Replaces any earlier fixes; xmlOf applies them to a copy of the catalogue whenever this
        // document's XML is produced.
        d.ncmFixes = fixes;
        d.statusKey = QStringLiteral("authorized");
        d.rawStatus = QStringLiteral("authorized");
        d.queueStatus = QStringLiteral("done");
        d.offlineStatus.clear();
        d.errorMessage.clear();
        d.queueMessage.clear();
        d.rejectionCode.clear();
        d.rejectionLabel.clear();
        d.canReprocess = false;
        d.hasXml = true;
        d.protocol = nextProtocol(d);
        d.authorizedAt = QDateTime(m_today, QTime::currentTime());
        return done((d.model == QLatin1String("65") ? QStringLiteral("NFC-e") : QStringLiteral("NF-e")) +
                    QStringLiteral(" regerada e reenfileirada. Autorizada com o protocolo ") + d.protocol +
                    QLatin1Char('.'));
    }
    // Only a model-65 sale document is eligible. It must have a number, no protocol and no
    // cancelled sale, be in an error, generated or signed raw state, and carry rejection 539. The
    // terminal for its model and series must be online, or the reply is 409.
    if (operation == QLatin1String("request-pdv-number")) {
        const bool eligible = d.sourceType == QLatin1String("sale_fiscal_document") &&
                              d.model == QLatin1String("65") && d.number > 0 && d.protocol.isEmpty() &&
                              !d.saleCancelled &&
                              isOneOf(d.rawStatus, {"error", "xml_generated", "signed"}) &&
                              d.rejectionCode == QLatin1String("539");
        if (!eligible)
            return refusal(QStringLiteral("A %1 nao foi rejeitada por duplicidade de numero.").arg(name));
        // The first terminal with the same model and series is used.
        auto terminal =
            std::find_if(company.terminals.begin(), company.terminals.end(),
                         [&](const SampleTerminal& t) { return t.model == d.model && t.series == d.series; });
        if (terminal == company.terminals.end() || terminal->status != QLatin1String("online"))
            return refusal(
                QStringLiteral("O PDV da serie %1 esta offline; tente quando ele voltar.").arg(d.series),
                409);
        // The copy keeps everything not reset below, including lines, issue time and events. It
        // takes the terminal's next number, which is then advanced. It gets a new uid, a source id
        // 100000 higher, cNF shifted by 3333333 modulo 10^8, and an access key rebuilt from the
        // company's state, issue date and document.
        SampleDocument renumbered = d;
        renumbered.number = terminal->nextNumber++;
        renumbered.uid = QStringLiteral("nfce-%1-%2").arg(d.series).arg(renumbered.number);
        renumbered.sourceId = d.sourceId + 100000;
        renumbered.cNF = QString::number((d.cNF.toLongLong() + 3333333) % 100000000).rightJustified(8, '0');
        renumbered.accessKey =
            sampleAccessKey(stateCodeOf(company.party.state), renumbered.issued.date(),
                            company.party.document, d.model, d.series, renumbered.number, renumbered.cNF);
        renumbered.statusKey = QStringLiteral("authorized");
        renumbered.rawStatus = QStringLiteral("authorized");
        renumbered.queueStatus = QStringLiteral("done");
        renumbered.errorMessage.clear();
        renumbered.queueMessage.clear();
        renumbered.rejectionCode.clear();
        renumbered.rejectionLabel.clear();
        renumbered.canReprocess = false;
        renumbered.hasXml = true;
        renumbered.protocol = nextProtocol(renumbered);
        renumbered.authorizedAt = QDateTime(m_today, QTime::currentTime());
        // The original is changed before push_back, because growing company.documents can move the
        // element that d refers to; d is not used after it.
        d.statusKey = QStringLiteral("excluded");
        d.rawStatus = QStringLiteral("renumbered");
        d.canReprocess = false;
        d.queueMessage = QStringLiteral("Venda renumerada pelo PDV como NFC-e %1/%2.")
                             .arg(d.series)
                             .arg(renumbered.number);
        company.documents.push_back(renumbered);
        return done(QStringLiteral("Solicitacao enviada ao PDV. A venda saiu como NFC-e %1/%2.")
                        .arg(d.series)
                        .arg(renumbered.number));
    }
    // Refused when the document is a cancelled sale that canInvalidate accepts in one of the
    // in-progress statuses. Otherwise only sale or return documents in error, open, contingency or
    // issued state can be excluded, and only with a reason of at least 15 characters. A cancelled
    // sale in contingency is still allowed, since contingency is not in the first list.
    if (operation == QLatin1String("delete-attempt")) {
        const bool eligible = !(d.saleCancelled && canInvalidate(d) &&
                                isOneOf(d.statusKey, {"error", "open", "reserved", "pending_invalidation",
                                                      "cancelled_internal", "issued"})) &&
                              isOneOf(d.statusKey, {"error", "open", "contingency", "issued"}) &&
                              isOneOf(d.sourceType, {"sale_fiscal_document", "nfe_return"});
        if (!eligible)
            return refusal(
                QStringLiteral("A tentativa da %1 nao pode ser excluida (%2).").arg(name, statusLabel(d)));
        if (reason.size() < 15)
            return shortReason();
        d.statusKey = QStringLiteral("excluded");
        d.rawStatus = QStringLiteral("deleted");
        d.canReprocess = false;
        d.queueMessage = QStringLiteral("Tentativa excluida: ") + reason;
        return done(QStringLiteral("Tentativa fiscal da %1 excluida.").arg(name));
    }
    // Only sale documents still in error, open or contingency can receive an XML, by recovery or
    // by upload.
    const bool attachable = d.sourceType == QLatin1String("sale_fiscal_document") &&
                            isOneOf(d.statusKey, {"error", "open", "contingency"});
    // A supplied access key must equal the document's; then only a contingency document is found,
    // and it is authorized with the authorization time set two hours after issue.
    if (operation == QLatin1String("recover-xml")) {
        if (!attachable)
            return refusal(QStringLiteral("A %1 ja tem seu XML.").arg(name));
        const QString key = body["access_key"].text().trimmed();
        if (!key.isEmpty() && key != d.accessKey)
            return refusal(
                QStringLiteral("Rejeicao 217: NF-e nao consta na base de dados da SEFAZ (chave %1).")
                    .arg(key),
                404);
        // Only a note that reached the authority while the terminal was offline is there.
        if (d.statusKey != QLatin1String("contingency"))
            return refusal(QStringLiteral("Rejeicao 217: NF-e nao consta na base de dados da SEFAZ."), 404);
        d.statusKey = QStringLiteral("authorized");
        d.rawStatus = QStringLiteral("authorized");
        d.queueStatus = QStringLiteral("done");
        d.offlineStatus.clear();
        d.canReprocess = false;
        d.hasXml = true;
        d.protocol = nextProtocol(d);
        d.authorizedAt = d.issued.addSecs(7200);
        return done(QStringLiteral("XML da %1 recuperado na SEFAZ. Protocolo %2.").arg(name, d.protocol));
    }
    if (operation == QLatin1String("external-xml")) {
        if (!attachable)
            return refusal(QStringLiteral("A %1 nao aceita XML externo.").arg(name));
        const QString xml = body["xml"].text().trimmed();
        // The key pattern wants 44 digits or capital letters inside chNFe, the protocol pattern 15
        // digits inside nProt; the first match of each is used.
        static const QRegularExpression keyPattern(QStringLiteral("<chNFe>\\s*([0-9A-Z]{44})\\s*</chNFe>"));
        static const QRegularExpression protocolPattern(QStringLiteral("<nProt>\\s*(\\d{15})\\s*</nProt>"));
        const QRegularExpressionMatch key = keyPattern.match(xml);
        const QRegularExpressionMatch protocol = protocolPattern.match(xml);
        if (!xml.startsWith(QLatin1Char('<')) || !xml.contains(QLatin1String("<infNFe")))
            return refusal(QStringLiteral("O arquivo informado nao e o XML de uma NF-e."));
        if (!key.hasMatch() || !protocol.hasMatch())
            return refusal(QStringLiteral("O XML informado nao tem o protocolo de autorizacao da SEFAZ."));
        // The number is read from key positions 25 to 33 and the series from 22 to 24, both
        // compared as numbers, so series "001" in the key matches series "1" on the document.
        if (key.captured(1).mid(25, 9).toLongLong() != d.number ||
            key.captured(1).mid(22, 3).toInt() != d.series.toInt())
            return refusal(QStringLiteral("O XML informado e de outra nota (chave %1), nao da %2.")
                               .arg(key.captured(1), name));
        // The pasted XML replaces the generated one, and its key and protocol replace the
        // document's; hasDanfe still requires the closing nfeProc tag in it.
        d.xmlOverride = xml;
        d.accessKey = key.captured(1);
        d.protocol = protocol.captured(1);
        d.statusKey = QStringLiteral("authorized");
        d.rawStatus = QStringLiteral("authorized");
        d.queueStatus = QStringLiteral("done");
        d.errorMessage.clear();
        d.queueMessage.clear();
        d.rejectionCode.clear();
        d.rejectionLabel.clear();
        d.offlineStatus.clear();
        d.canReprocess = false;
        d.hasXml = true;
        return done(QStringLiteral("XML externo inserido na %1.").arg(name));
    }
    // Any other operation name is answered with 404.
    return refusal(QStringLiteral("Rota nao encontrada no servidor de testes."), 404);
}

// Justifies or invalidates a range of numbers for one model, environment and series. The range
// must be valid, hold at most 1000 numbers and come with a reason of at least 15 characters. It
// must not overlap any own document in that group other than an excluded one.
StandInReply SampleOffice::rangeOperation(SampleCompany& company, bool invalidate, const SampleJson& body) {
    const QString model = body["model"].text();
    // Only an empty environment falls back to "production"; any other text is used as given in the
    // overlap test and the stored range.
    const QString environment =
        body["environment"].text().isEmpty() ? QStringLiteral("production") : body["environment"].text();
    const QString series = body["series"].text().trimmed();
    const qint64 from = body["number_from"].integer();
    const qint64 to = body["number_to"].integer();
    const QString reason = body["reason"].text().trimmed();
    if (model != QLatin1String("55") && model != QLatin1String("65"))
        return refusal(QStringLiteral("Informe o modelo da faixa (NF-e ou NFC-e)."));
    // A single number is written as from equal to to.
    if (series.isEmpty() || from <= 0 || to < from)
        return refusal(QStringLiteral("Informe a serie e uma faixa valida de numeros."));
    // to - from counts one less than the numbers in the range, so 1 to 1000 passes and 1 to 1001
    // is refused.
    if (to - from >= 1000)
        return refusal(QStringLiteral("A SEFAZ aceita no maximo 1000 numeros por pedido de inutilizacao."));
    if (reason.size() < 15)
        return refusal(QStringLiteral("A justificativa deve ter pelo menos 15 caracteres."));
    // The bulk is filled first so that its numbers are checked too; received documents are not
    // searched.
    makeBulk(company);
    for (const std::vector<SampleDocument>* list : {&company.documents, &company.bulk})
        for (const SampleDocument& d : *list) {
            const bool sameGroup = d.model == model && d.series == series &&
                                   (d.production ? QStringLiteral("production")
                                                 : QStringLiteral("homologation")) == environment &&
                                   isOwnIssue(d);
            // The overlap test matches the number filter: a document covering 5 to 8 blocks a
            // range 8 to 10.
            if (sameGroup && d.number <= to && std::max(d.number, d.numberEnd) >= from &&
                !isOneOf(d.statusKey, {"excluded"})) {
                return refusal(QStringLiteral("A faixa inclui o numero %1/%2, ja usado (%3).")
                                   .arg(series)
                                   .arg(d.number)
                                   .arg(statusLabel(d)));
            }
        }
    // Shown as "7" or "7 a 9".
    const QString range = from == to ? QString::number(from) : QStringLiteral("%1 a %2").arg(from).arg(to);
    const QString label = (model == QLatin1String("65") ? QStringLiteral("NFC-e") : QStringLiteral("NF-e")) +
                          QStringLiteral(" serie ") + series;
    if (!invalidate) {
        // Justified ranges are not checked against earlier ones; numbering counts every number
        // inside any of them.
        company.justified.push_back(SampleRange{model, environment, series, from, to});
        return done(QStringLiteral("Quebra %1 da %2 justificada.").arg(range, label));
    }
    SampleDocument d;
    // e.g. "inut-65-1-7-9" for series 1, numbers 7 to 9.
    d.uid = QStringLiteral("inut-%1-%2-%3-%4").arg(model, series).arg(from).arg(to);
    d.sourceType = QStringLiteral("invalidation");
    d.model = model;
    d.series = series;
    d.number = from;
    d.numberEnd = to;
    d.production = environment == QLatin1String("production");
    // Dated by the numbers around the range, so that the period that shows the gap shows it closed.
    d.issued = QDateTime(m_today, QTime::currentTime());
    // Only the company's own documents are scanned, matching model and series but not environment,
    // and the last one in the list numbered from - 1 sets the time.
    for (const SampleDocument& other : company.documents) {
        if (other.model == model && other.series == series && other.number == from - 1)
            d.issued = other.issued.addSecs(60);
    }
    d.statusKey = QStringLiteral("invalidated");
    d.rawStatus = QStringLiteral("invalidated");
    d.typeKey = QStringLiteral("numbering");
    d.originKey = QStringLiteral("internal");
    d.hasXml = false;
    // The protocol is requested after the model, series and numbers are set on the new document.
    d.protocol = nextProtocol(d);
    d.events.push_back(SampleEvent{m_nextEventId++, QStringLiteral("inutilizacao"),
                                   QStringLiteral("Inutilizacao de numeracao"), 1, d.protocol,
                                   QDateTime(m_today, QTime::currentTime()), reason});
    // The new document covers from to to, so the numbering fills those numbers and counts each as
    // invalidated.
    company.documents.push_back(d);
    return done(QStringLiteral("Faixa %1 da %2 inutilizada. Protocolo %3.").arg(range, label, d.protocol));
}
