// The sample office's SPED Fiscal (EFD ICMS/IPI, outgoing documents) and SINTEGRA files, made
// from the documents of the period.
#include <QByteArray>
#include <QRegularExpression>
#include <set>

#include "sample_office.h"
#include "sample_route_helpers.h"

namespace {

// Formats with two decimals and a comma as the decimal separator, with no thousands grouping, so
// 1234.5 becomes "1234,50". Every money field of the EFD lines goes through here.
QString efdMoney(double value) {
    return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Day, month and four-digit year with no separators, the form the 0000 and C100 registers take.
QString efdDate(const QDate& date) {
    return date.toString(QStringLiteral("ddMMyyyy"));
}

// Keeps letters as well as digits, uppercased, so "ab-12.3" gives "AB123". Documents, phone
// numbers and postal codes lose their punctuation and spaces before they go into a register.
QString digitsOf(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            digits += c.toUpper();
    }
    return digits;
}

// One document going into a file, with whom it was issued by and to.
struct ExportDocument {
    // Points into the company's documents or into m_legacyDocuments and is not owned, so the
    // entries must not outlive the office state they were built from.
    const SampleDocument* document = nullptr;
    // The catalogue that line.product indexes for this document's lines: the company's own, or the
    // first company's for legacy documents.
    const std::vector<SampleProduct>* catalogue = nullptr;
    // Left empty for legacy documents and for documents with no customer. An empty participant
    // writes no 0150 record and leaves the participant field of C100 blank.
    std::optional<SampleParty> participant;
    // Sum of the line product amounts, worked out once by totalOf when the entry is made.
    double total = 0;
};

// Adds the products amount of each line, finding the product by its catalogue index. The catalogue
// passed in must be the one the lines' indices were written against.
double totalOf(const SampleDocument& d, const std::vector<SampleProduct>& catalogue) {
    double total = 0;
    for (const SampleLine& line : d.lines)
        total += sampleItemAmounts(catalogue[size_t(line.product)], line, false, true).products;
    return total;
}

// Only model "65" reads as NFC-e; every other model, an empty one included, is named NF-e.
QString modelName(const SampleDocument& d) {
    return d.model == QLatin1String("65") ? QStringLiteral("NFC-e") : QStringLiteral("NF-e");
}

}  // namespace

StandInReply SampleOffice::spedExport(SampleCompany* company, const SampleJson& body, bool legacy) {
    // Both dates must be ISO (yyyy-MM-dd); any other form gives an invalid date and the refusal
    // below.
    const QDate from = QDate::fromString(body["date_from"].text(), Qt::ISODate);
    const QDate to = QDate::fromString(body["date_to"].text(), Qt::ISODate);
    if (!from.isValid() || !to.isValid() || to < from)
        return refusal(QStringLiteral("Informe o periodo do SPED."));
    // A range that crosses a month or a year is refused, so from and to always share one month and
    // the file name's period can come from from alone.
    if (from.year() != to.year() || from.month() != to.month())
        return refusal(QStringLiteral("O SPED Fiscal e mensal: escolha um periodo dentro de um mesmo mes."));
    const SampleJson& accountant = body["accountant"];
    const SampleJson& settings = body["settings"];
    const SampleJson& legacyLogin = body["legacy"];
    // A legacy call forces the legacy source. Otherwise the body's source decides: "legacy" reads
    // only the legacy system, "both" reads both, and any other value, empty included, reads only
    // the company's own documents.
    const QString source = legacy ? QStringLiteral("legacy") : body["source"].text();
    const bool useLegacy = source == QLatin1String("legacy") || source == QLatin1String("both");
    const bool useNew = !legacy && source != QLatin1String("legacy");
    // The legacy login is checked only when legacy documents will be read; the user is compared
    // trimmed, the password exactly as sent.
    if (useLegacy && (legacyLogin["legacy_user"].text().trimmed() != QLatin1String(kLegacyUser) ||
                      legacyLogin["legacy_password"].text() != QLatin1String(kLegacyPassword)))
        return refusal(QStringLiteral("Usuario ou senha do sistema antigo invalidos."), 401);
    // Saving the configuration needs a company, so legacy calls never store it. Settings and
    // accountant are stored as sent, even when they are empty.
    if (company && body["save_config"].truthy()) {
        company->spedSettings = settings;
        company->spedAccountant = accountant;
    }

    std::vector<ExportDocument> documents;
    QStringList warnings;
    // Starts as the company's party; with no company it stays empty until a matching legacy
    // company fills it below.
    SampleParty owner;
    if (company)
        owner = company->party;
    if (useNew && company) {
        for (const SampleDocument& d : company->documents) {
            // Skips incoming documents (a supplier set or a purchase XML entry) and any document
            // not issued in production.
            if (d.supplier >= 0 || d.sourceType == QLatin1String("purchase_xml_entry") || !d.production)
                continue;
            const QDate date = d.issued.date();
            if (date < from || date > to)
                continue;
            // The number is an integer, so it gets its own arg call after the string pair. For
            // example, model 65, series 1 and number 42 give "NFC-e 1/42".
            const QString name = QStringLiteral("%1 %2/%3").arg(modelName(d), d.series).arg(d.number);
            // These statuses have no authorization, so the document is left out and reported in
            // warnings instead of failing the export.
            if (d.statusKey == QLatin1String("error") || d.statusKey == QLatin1String("contingency") ||
                d.statusKey == QLatin1String("open") || d.statusKey == QLatin1String("issued")) {
                warnings << name + QStringLiteral(" sem autorizacao nao entrou no arquivo.");
                continue;
            }
            // Any other status is skipped without a warning; only authorized, cancelled and
            // invalidated documents reach the file.
            if (d.statusKey != QLatin1String("authorized") && d.statusKey != QLatin1String("cancelled") &&
                d.statusKey != QLatin1String("invalidated"))
                continue;
            ExportDocument entry{&d, &company->catalogue, std::nullopt, totalOf(d, company->catalogue)};
            // Customer indices from 100 up refer to suppliers, shifted by 100, so customer 102
            // reads suppliers[2]. A negative index leaves the participant empty.
            if (d.customer >= 100)
                entry.participant = company->suppliers[size_t(d.customer - 100)];
            else if (d.customer >= 0)
                entry.participant = company->customers[size_t(d.customer)];
            documents.push_back(entry);
        }
    }
    if (useLegacy) {
        // An empty wanted document matches every legacy company; otherwise a company matches by
        // its document or by its id.
        const QString wanted = digitsOf(legacyLogin["legacy_company_document"].text());
        for (const SampleLegacyDocument& legacyDocument : m_legacyDocuments) {
            const SampleLegacyCompany* holder = nullptr;
            // A linear scan for the document's company; when several share the id, the last one
            // wins.
            for (const SampleLegacyCompany& c : m_legacyCompanies) {
                if (c.id == legacyDocument.companyId)
                    holder = &c;
            }
            if (!holder || (!wanted.isEmpty() && holder->party.document != wanted && holder->id != wanted))
                continue;
            const QDate date = legacyDocument.document.issued.date();
            if (date < from || date > to)
                continue;
            // Only the first matching legacy company becomes the owner, and only when no company
            // supplied one.
            if (owner.document.isEmpty())
                owner = holder->party;
            // Legacy documents are priced against the first company's catalogue and get no
            // participant.
            documents.push_back(
                ExportDocument{&legacyDocument.document, &m_companies.front().catalogue, std::nullopt,
                               totalOf(legacyDocument.document, m_companies.front().catalogue)});
        }
    }
    // The owner is still empty when there is no company and no legacy document of the wanted
    // company falls in the period, or when the company itself has no document.
    if (owner.document.isEmpty())
        return refusal(
            QStringLiteral("Nenhuma empresa do sistema antigo corresponde ao documento informado."));

    QStringList lines;
    // The tenth placeholder is filled by a second arg call, because the multi-argument arg takes
    // at most nine strings. Purpose, profile and activity default to "0", "A" and "1" when the
    // settings leave them empty.
    lines << QStringLiteral("|0000|019|%1|%2|%3|%4|%5||%6|%7|%8|||%9|%10|")
                 .arg(settings["efd_purpose"].text().isEmpty() ? QStringLiteral("0")
                                                               : settings["efd_purpose"].text(),
                      efdDate(from), efdDate(to), owner.name, owner.document, owner.state, owner.ie,
                      owner.cityCode,
                      settings["sped_profile"].text().isEmpty() ? QStringLiteral("A")
                                                                : settings["sped_profile"].text())
                 .arg(settings["activity_indicator"].text().isEmpty()
                          ? QStringLiteral("1")
                          : settings["activity_indicator"].text());
    lines << QStringLiteral("|0001|0|");
    lines << QStringLiteral("|0005|%1|%2|%3|%4||%5|||")
                 .arg(owner.name, owner.zipcode, owner.street, owner.number, owner.district);
    // Split into two strings joined with +, because the record has more than nine fields. CPF,
    // office document, zipcode, phone and city code go through digitsOf.
    lines << QStringLiteral("|0100|%1|%2|%3|%4|%5|%6|%7|%8|%9|")
                     .arg(accountant["name"].text(), digitsOf(accountant["cpf"].text()),
                          accountant["crc"].text(), digitsOf(accountant["office_document"].text()),
                          digitsOf(accountant["zipcode"].text()), accountant["street"].text(),
                          accountant["number"].text(), accountant["complement"].text(),
                          accountant["district"].text()) +
                 QStringLiteral("%1||%2|%3|")
                     .arg(digitsOf(accountant["phone"].text()), accountant["email"].text(),
                          digitsOf(accountant["city_ibge_code"].text()));
    // Both sets deduplicate: a participant appears once per document number and a product once per
    // catalogue index. std::set also keeps the 0200 records in index order.
    std::set<QString> participants;
    std::set<int> products;
    for (const ExportDocument& e : documents) {
        // insert().second is true only the first time a document number is seen, so each
        // participant writes a single 0150 record.
        if (e.participant && participants.insert(e.participant->document).second) {
            lines << QStringLiteral("|0150|%1|%2|01058|%3||%4|%5||%6|%7||%8|")
                         .arg(e.participant->document, e.participant->name, e.participant->document,
                              e.participant->ie, e.participant->cityCode, e.participant->street,
                              e.participant->number, e.participant->district);
        }
        for (const SampleLine& line : e.document->lines)
            products.insert(line.product);
    }
    // Product indices from every document, legacy ones included, are resolved against this one
    // catalogue.
    const std::vector<SampleProduct>& catalogue =
        company ? company->catalogue : m_companies.front().catalogue;
    for (const int index : products) {
        const SampleProduct& p = catalogue[size_t(index)];
        lines << QStringLiteral("|0200|%1|%2|%3||%4|00|%5||||").arg(p.sku, p.name, p.ean, p.unit, p.ncm);
    }
    // Counts every line so far plus itself. At this point only block 0 exists, so 0000, 0001,
    // 0005, 0100, two 0150 and three 0200 lines make it write 10.
    lines << QStringLiteral("|0990|%1|").arg(lines.size() + 1);
    // The indicator is 1 when there are no documents and 0 when block C carries data.
    lines << QStringLiteral("|C001|%1|").arg(documents.empty() ? 1 : 0);
    int nfe = 0;
    int nfce = 0;
    int cancelled = 0;
    for (const ExportDocument& e : documents) {
        const SampleDocument& d = *e.document;
        (d.model == QLatin1String("65") ? nfce : nfe) += 1;
        const bool isCancelled = d.statusKey == QLatin1String("cancelled");
        const bool isInvalidated = d.statusKey == QLatin1String("invalidated");
        // Only cancellations count as cancelled; invalidated numbers add to nfe or nfce but not
        // here.
        cancelled += isCancelled ? 1 : 0;
        // The situation code comes straight from the status: cancelled gives "02", invalidated
        // gives "05" and authorized gives "00".
        const QString situation = isCancelled     ? QStringLiteral("02")
                                  : isInvalidated ? QStringLiteral("05")
                                                  : QStringLiteral("00");
        // Cancelled and invalidated documents write a C100 holding only model, situation, series,
        // number and key, and skip the C190 grouping.
        if (isCancelled || isInvalidated) {
            lines << QStringLiteral("|C100|1|0||%1|%2|%3|%4|%5||||||||||||||||||||||")
                         .arg(d.model, situation, d.series)
                         .arg(d.number)
                         .arg(d.accessKey);
            continue;
        }
        // %6 takes the issue date twice and %7 the total twice. The integer number again needs its
        // own arg call between the groups of strings.
        lines << QStringLiteral(
                     "|C100|1|0|%1|%2|00|%3|%4|%5|%6|%6|%7|0|0,00|0,00|%7|9|0,00|0,00|0,00|0,00|0,00|0,00|"
                     "0,00|0,00|0,00|0,00|0,00|0,00|")
                     .arg(e.participant ? e.participant->document : QString(), d.model, d.series)
                     .arg(d.number)
                     .arg(d.accessKey, efdDate(d.issued.date()), efdMoney(e.total));
        // Yields one C190 per pair of CST and CFOP; std::map orders the records by CST and then by
        // CFOP.
        std::map<std::pair<QString, QString>, double> groups;
        for (const SampleLine& line : d.lines) {
            const SampleProduct& p = (*e.catalogue)[size_t(line.product)];
            // The CST is "0" followed by the product's CSOSN, or "0102" when the product has none.
            const QString cst = QStringLiteral("0") + (p.csosn.isEmpty() ? QStringLiteral("102") : p.csosn);
            // A document CFOP override replaces every product's inside-state CFOP. For example,
            // two lines with CSOSN 102 and CFOP 5102 worth 10 and 5.5 merge into one C190 of
            // "15,50".
            groups[{cst, d.cfopOverride.isEmpty() ? p.cfopInside : d.cfopOverride}] +=
                sampleItemAmounts(p, line, false, true).products;
        }
        for (const auto& [key, value] : groups)
            lines << QStringLiteral("|C190|%1|%2|0,00|%3|0,00|0,00|0,00|0,00|0,00|0,00||")
                         .arg(key.first, key.second, efdMoney(value));
    }
    // Counts the lines that start with "|C" (C001, C100 and C190) plus the C990 itself.
    lines << QStringLiteral("|C990|%1|")
                 .arg(lines.filter(QRegularExpression(QStringLiteral("^\\|C"))).size() + 1);
    lines << QStringLiteral("|9001|0|");
    // The total line count of the file, including this last line.
    lines << QStringLiteral("|9999|%1|").arg(lines.size() + 1);

    const QString period = from.toString(QStringLiteral("MMyyyy"));
    const QString file = QStringLiteral("efd_saidas_%1_%2.txt").arg(owner.document, period);
    // Lines are joined with CRLF and the file ends with one. Latin-1 encoding replaces any
    // character it cannot hold with '?'.
    const QByteArray content = lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
    SampleJson warningList = SampleJson::array();
    for (const QString& warning : warnings)
        warningList.append(warning);
    // The summary's lines value equals the 9999 count, because the list now holds that last line
    // too.
    return jsonReply(
        SampleJson::object({{"ok", true},
                            {"filename", file},
                            {"content_base64", QString::fromLatin1(content.toBase64())},
                            {"summary", SampleJson::object({{"documents", qint64(documents.size())},
                                                            {"nfe", nfe},
                                                            {"nfce", nfce},
                                                            {"cancelled", cancelled},
                                                            {"participants", qint64(participants.size())},
                                                            {"products", qint64(products.size())},
                                                            {"lines", qint64(lines.size())}})},
                            {"warnings", warningList}}));
}

StandInReply SampleOffice::sintegraExport(SampleCompany* company, const SampleJson& body, bool legacy) {
    const QDate from = QDate::fromString(body["date_from"].text(), Qt::ISODate);
    const QDate to = QDate::fromString(body["date_to"].text(), Qt::ISODate);
    // Only validity is checked. Unlike SPED, the range may cross months, and an inverted range
    // matches no documents.
    if (!from.isValid() || !to.isValid())
        return refusal(QStringLiteral("O SINTEGRA precisa de um periodo: escolha as datas no filtro."));
    const SampleJson& filters = body["filters"];
    // The model filter applies only to the company's own documents; the legacy path always takes
    // model 65 alone.
    const QString model = filters["model"].text();
    std::vector<ExportDocument> documents;
    // With no company the owner starts empty and only a matching legacy document sets it.
    SampleParty owner = company ? company->party : SampleParty{};
    if (legacy) {
        const SampleJson& login = body["legacy"];
        // Checked before any document is read, so a wrong login is refused even for an empty
        // period.
        if (login["legacy_user"].text().trimmed() != QLatin1String(kLegacyUser) ||
            login["legacy_password"].text() != QLatin1String(kLegacyPassword))
            return refusal(QStringLiteral("Usuario ou senha do sistema antigo invalidos."), 401);
        // Matching works as in the SPED export: an empty value takes every legacy company, and
        // otherwise a company matches by document or id.
        const QString wanted = digitsOf(login["legacy_company_document"].text());
        for (const SampleLegacyDocument& legacyDocument : m_legacyDocuments) {
            // Each company whose id is the document's company and that passes the wanted filter
            // adds the document.
            for (const SampleLegacyCompany& c : m_legacyCompanies) {
                if (c.id != legacyDocument.companyId ||
                    (!wanted.isEmpty() && c.party.document != wanted && c.id != wanted))
                    continue;
                // The legacy file is of the NFC-e only.
                const QDate date = legacyDocument.document.issued.date();
                if (date < from || date > to || legacyDocument.document.model != QLatin1String("65"))
                    continue;
                // Overwritten on every match, so when documents of several companies are kept, the
                // file is made out to the company of the last one.
                owner = c.party;
                documents.push_back(
                    ExportDocument{&legacyDocument.document, &m_companies.front().catalogue, std::nullopt,
                                   totalOf(legacyDocument.document, m_companies.front().catalogue)});
            }
        }
    } else if (company) {
        for (const SampleDocument& d : company->documents) {
            // The same exclusion of incoming and non-production documents as in the SPED export.
            if (d.supplier >= 0 || d.sourceType == QLatin1String("purchase_xml_entry") || !d.production)
                continue;
            // An empty model filter keeps every model.
            if (!model.isEmpty() && d.model != model)
                continue;
            const QDate date = d.issued.date();
            // Only authorized and cancelled documents enter; invalidated numbers, which SPED does
            // write, are left out here.
            if (date < from || date > to ||
                (d.statusKey != QLatin1String("authorized") && d.statusKey != QLatin1String("cancelled")))
                continue;
            ExportDocument entry{&d, &company->catalogue, std::nullopt, totalOf(d, company->catalogue)};
            // Only customers (indices 0 to 99) become participants; supplier indices from 100 up
            // and negative ones leave it empty.
            if (d.customer >= 0 && d.customer < 100)
                entry.participant = company->customers[size_t(d.customer)];
            documents.push_back(entry);
        }
    }
    // Empty when the legacy login matched nothing in the period, or when the call is neither
    // legacy nor made for a company.
    if (owner.document.isEmpty())
        return refusal(QStringLiteral("Nenhuma empresa corresponde ao documento informado."));
    // In register 10, name and city are cut to their widths (third argument true), while document
    // and state registration are only padded and can run longer.
    QStringList lines;
    // Register 10: the informant, the period, and "3 3 1" (layout, operations, finality).
    lines << QStringLiteral("10") + owner.document.leftJustified(14, QLatin1Char(' ')) +
                 owner.ie.leftJustified(14, QLatin1Char(' ')) +
                 owner.name.leftJustified(35, QLatin1Char(' '), true) +
                 owner.city.leftJustified(30, QLatin1Char(' '), true) + owner.state +
                 from.toString(QStringLiteral("yyyyMMdd")) + to.toString(QStringLiteral("yyyyMMdd")) +
                 QStringLiteral("331");
    // Register 11 cuts street, number and district to their widths; the zipcode is appended as
    // stored.
    lines << QStringLiteral("11%1%2%3%4")
                 .arg(owner.street.leftJustified(34, QLatin1Char(' '), true),
                      owner.number.leftJustified(5, QLatin1Char(' '), true),
                      owner.district.leftJustified(15, QLatin1Char(' '), true), owner.zipcode);
    int authorized = 0;
    int cancelled = 0;
    std::set<int> products;
    for (const ExportDocument& e : documents) {
        const SampleDocument& d = *e.document;
        const bool isCancelled = d.statusKey == QLatin1String("cancelled");
        (isCancelled ? cancelled : authorized) += 1;
        // Documents with no participant put fourteen zeros in the party field of registers 50 and
        // 54.
        const QString party = e.participant ? e.participant->document : QStringLiteral("00000000000000");
        // The total is written in cents, rounded and zero-padded to 13 digits, so 12.34 becomes
        // "0000000001234". The final character is S for cancelled and N otherwise.
        lines << QStringLiteral("50%1%2%3%4%5%6%7")
                         .arg(party.rightJustified(14, QLatin1Char('0')),
                              d.issued.date().toString(QStringLiteral("yyyyMMdd")), owner.state, d.model,
                              d.series.leftJustified(3, QLatin1Char(' ')),
                              QString::number(d.number).rightJustified(6, QLatin1Char('0')),
                              QString::number(qRound64(e.total * 100)).rightJustified(13, QLatin1Char('0'))) +
                     (isCancelled ? QStringLiteral("S") : QStringLiteral("N"));
        // Item numbers restart at 001 for each document.
        int item = 0;
        for (const SampleLine& line : d.lines) {
            const SampleProduct& p = (*e.catalogue)[size_t(line.product)];
            products.insert(line.product);
            lines << QStringLiteral("54%1%2%3%4%5")
                         .arg(party.rightJustified(14, QLatin1Char('0')), d.model,
                              QString::number(d.number).rightJustified(6, QLatin1Char('0')),
                              QString::number(++item).rightJustified(3, QLatin1Char('0')),
                              p.sku.leftJustified(14, QLatin1Char(' ')));
        }
    }
    // Product records read the first company's catalogue, whichever company the documents came
    // from.
    for (const int index : products) {
        const SampleProduct& p = m_companies.front().catalogue[size_t(index)];
        lines << QStringLiteral("75%1%2%3%4%5")
                     .arg(from.toString(QStringLiteral("yyyyMMdd")), to.toString(QStringLiteral("yyyyMMdd")),
                          p.sku.leftJustified(14, QLatin1Char(' ')), p.ncm.leftJustified(8, QLatin1Char(' ')),
                          p.name.leftJustified(53, QLatin1Char(' '), true));
    }
    // The count in register 90 includes itself and is zero-padded to eight digits.
    lines << QStringLiteral("90%1%2%3")
                 .arg(owner.document, owner.ie.leftJustified(14, QLatin1Char(' ')),
                      QString::number(lines.size() + 1).rightJustified(8, QLatin1Char('0')));
    // Uses the same CRLF join, trailing line break and Latin-1 encoding as the SPED file.
    const QByteArray content = lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
    return jsonReply(SampleJson::object(
        {{"ok", true},
         {"filename",
          QStringLiteral("sintegra_%1_%2.txt").arg(owner.document, from.toString(QStringLiteral("MMyyyy")))},
         {"content_base64", QString::fromLatin1(content.toBase64())},
         {"summary", SampleJson::object({{"documents", qint64(documents.size())},
                                         {"authorized", authorized},
                                         {"cancelled", cancelled}})},
         {"warnings", SampleJson::array()}}));
}
