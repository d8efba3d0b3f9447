// The sample office's data: companies, products, documents, the legacy system and the
// suggestions board, made once when the stand-in starts.
#include <QFile>

#include "sample_office.h"

namespace {

// Builds a SampleParty from its address fields in declaration order. crt defaults to 3, so only
// callers that pass 1, such as the market and the bakery, get another value.
SampleParty party(QString document, QString name, QString ie, QString street, QString number,
                  QString district, QString city, QString cityCode, QString state, QString zipcode,
                  int crt = 3) {
    return SampleParty{std::move(document),
                       std::move(name),
                       std::move(ie),
                       std::move(street),
                       std::move(number),
                       std::move(district),
                       std::move(city),
                       std::move(cityCode),
                       std::move(state),
                       std::move(zipcode),
                       crt};
}

// Reads a whole fixture file and parses it. A file that cannot be opened yields nullopt, and every
// caller below turns that into an empty object or array, or skips the step, so a missing fixture
// never stops the office from being built.
std::optional<SampleJson> readJson(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return SampleJson::parse(file.readAll().toStdString());
}

// The products of a small supermarket under the Simples Nacional. Sold by the market and the
// convenience stores, bought from the suppliers (who are under the regime normal: icmsCst).
std::vector<SampleProduct> marketCatalogue() {
    // Fills one product. The PIS/COFINS rates, the CFOPs and the reform rates are not passed in
    // but derived from the CSTs, so each entry in the list below only states codes.
    auto product = [](qint64 id, QString sku, QString ean, QString name, QString ncm, QString cest,
                      QString unit, double price, QString icmsCst, double icmsRate, double reduction,
                      QString csosn, QString pisCst, QString reformCst, QString classTrib) {
        SampleProduct p;
        p.id = id;
        p.sku = std::move(sku);
        p.ean = std::move(ean);
        p.name = std::move(name);
        p.ncm = std::move(ncm);
        p.cest = std::move(cest);
        p.unit = std::move(unit);
        p.price = price;
        p.icmsCst = std::move(icmsCst);
        p.icmsRate = icmsRate;
        p.icmsReduction = reduction;
        p.csosn = std::move(csosn);
        p.pisCst = std::move(pisCst);
        // Only PIS CST 01 carries the 1.65 and 7.6 rates. Every entry below uses 04, 06 or 49, so
        // all of this catalogue's PIS and COFINS rates come out as zero.
        p.pisRate = p.pisCst == QLatin1String("01") ? 1.65 : 0;
        p.cofinsRate = p.pisCst == QLatin1String("01") ? 7.6 : 0;
        // CSOSN 500 selects the substitution CFOPs 5405 (inside the state) and 6404 (outside).
        // Every other CSOSN sells with 5102 and 6102.
        const bool substitution = p.csosn == QLatin1String("500");
        p.cfopInside = substitution ? QStringLiteral("5405") : QStringLiteral("5102");
        p.cfopOutside = substitution ? QStringLiteral("6404") : QStringLiteral("6102");
        p.ibsCbsCst = std::move(reformCst);
        p.classTrib = std::move(classTrib);
        // Products registered without a reform CST get no IBS or CBS rate at all. These are the
        // detergent, the flavoured milk drink, the bag and the cashew nuts.
        if (!p.ibsCbsCst.isEmpty()) {
            p.ibsUfRate = 0.1;
            p.cbsRate = 0.9;
        }
        return p;
    };
    // Each entry's position is the catalogue index that SampleLine, the purchases and the forced
    // lines refer to. Index i holds id 101 + i and SKU 1001 + i, so index 15 is the milk drink and
    // 16 the bag.
    std::vector<SampleProduct> list = {
        product(101, "1001", "7896006716112", "Arroz branco tipo 1 5 kg", "10063021", "", "PCT", 27.90, "20",
                20.5, 61.11, "102", "06", "200", "200003"),
        product(102, "1002", "7896006744115", "Feijao carioca tipo 1 1 kg", "07133319", "", "PCT", 8.49, "20",
                20.5, 61.11, "102", "06", "200", "200003"),
        product(103, "1003", "7891000315507", "Leite UHT integral 1 L", "04012010", "", "UN", 5.29, "40", 0,
                0, "102", "06", "200", "200034"),
        product(104, "1004", "", "Pao frances kg", "19059090", "", "KG", 14.90, "00", 20.5, 0, "102", "49",
                "200", "200034"),
        product(105, "1005", "7894900011517", "Refrigerante cola garrafa PET 2 L", "22021000", "0300700",
                "UN", 9.99, "60", 0, 0, "500", "04", "000", "000001"),
        product(106, "1006", "7891149103102", "Cerveja pilsen lata 350 ml", "22030000", "0302100", "UN", 3.79,
                "60", 0, 0, "500", "04", "000", "000001"),
        product(107, "1007", "7891000100103", "Biscoito recheado chocolate 140 g", "19053100", "1706200",
                "UN", 3.49, "60", 0, 0, "500", "49", "200", "200034"),
        product(108, "1008", "7896005800027", "Cafe torrado e moido 500 g", "09012100", "", "PCT", 18.90,
                "00", 20.5, 0, "102", "49", "200", "200003"),
        product(109, "1009", "7896035900019", "Acucar cristal 2 kg", "17019900", "", "PCT", 9.79, "20", 20.5,
                61.11, "102", "06", "200", "200003"),
        product(110, "1010", "7891107101621", "Oleo de soja 900 ml", "15079011", "", "UN", 7.49, "20", 20.5,
                61.11, "102", "06", "200", "200003"),
        product(111, "1011", "7891150064423", "Sabao em po 1 kg", "34022000", "1100100", "UN", 14.90, "60", 0,
                0, "500", "49", "000", "000001"),
        product(112, "1012", "7891022100433", "Detergente liquido 500 ml", "34022000", "1100500", "UN", 2.69,
                "60", 0, 0, "500", "49", "", ""),
        product(113, "1013", "7896104998386", "Papel higienico folha dupla 12 rolos", "48181000", "2000400",
                "PCT", 21.90, "60", 0, 0, "500", "49", "000", "000001"),
        product(114, "1014", "", "Queijo mussarela fatiado kg", "04069090", "", "KG", 44.90, "00", 20.5, 0,
                "102", "49", "200", "200034"),
        product(115, "1015", "7894900530001", "Agua mineral sem gas 500 ml", "22011000", "0300300", "UN",
                1.99, "60", 0, 0, "500", "04", "000", "000001"),
        product(116, "1016", "7891000053508", "Bebida lactea sabor morango 1 L", "22029000", "", "UN", 6.49,
                "00", 20.5, 0, "102", "49", "", ""),
        // Typed without its last digit at registration: the authority refuses the sales that carry it.
        product(117, "1017", "", "Sacola plastica personalizada", "3923219", "", "UN", 0.25, "00", 20.5, 0,
                "102", "49", "", ""),
        product(118, "1018", "", "Castanha de caju granel kg", "", "", "KG", 89.90, "00", 20.5, 0, "102",
                "49", "", ""),
    };
    // The selective tax on sugary drinks and beer.
    for (int i : {4, 5}) {
        // Indexes 4 and 5 are the cola (rate 2.0) and the beer (rate 4.0). This loop depends on
        // that order, so inserting a product earlier in the list would move the selective tax to
        // other goods.
        list[size_t(i)].isCst = QStringLiteral("000");
        list[size_t(i)].isClassTrib = QStringLiteral("000001");
        list[size_t(i)].isRate = i == 4 ? 2.0 : 4.0;
    }
    return list;
}

// Builds the bakery's products as copies of market items, so their tax codes always match the
// market's. Ids move up by 100 and the SKUs stay those of the market.
std::vector<SampleProduct> bakeryCatalogue() {
    std::vector<SampleProduct> market = marketCatalogue();
    std::vector<SampleProduct> list;
    // These market indexes are bread, milk, coffee, cola, water and biscuit, in that order. They
    // become bakery indexes 0 to 5, which the documents in buildBakery refer to.
    for (int i : {3, 2, 7, 4, 14, 6}) {
        SampleProduct product = market[size_t(i)];
        product.id += 100;
        list.push_back(product);
    }
    // The cake copies the bread (market index 3) and the espresso copies the ground coffee (index
    // 7), inheriting their ICMS, PIS and reform codes. Only identity, NCM, unit and price change,
    // and the two land at bakery indexes 6 and 7.
    SampleProduct cake = market[3];
    cake.id = 220;
    cake.sku = QStringLiteral("2020");
    cake.name = QStringLiteral("Bolo de rolo fatia");
    cake.ncm = QStringLiteral("19052090");
    cake.unit = QStringLiteral("UN");
    cake.price = 6.50;
    list.push_back(cake);
    SampleProduct coffee = market[7];
    coffee.id = 221;
    coffee.sku = QStringLiteral("2021");
    coffee.name = QStringLiteral("Cafe expresso copo 80 ml");
    coffee.ncm = QStringLiteral("21011110");
    coffee.unit = QStringLiteral("UN");
    coffee.price = 4.00;
    list.push_back(coffee);
    return list;
}

// Lines of a sale, the same for the same number, of products the authority accepts (their NCM
// in force); `forced` (a catalogue index) at `position`.
std::vector<SampleLine> linesFor(qint64 number, int count, const std::vector<SampleProduct>& catalogue,
                                 int forced = -1, int position = 0) {
    // An empty QString in this list compares equal to any empty NCM, so products without an NCM,
    // like the cashew nuts, are left out too.
    static const QStringList outOfForce = {QStringLiteral("19053100"), QStringLiteral("22029000"),
                                           QStringLiteral("3923219"), QString()};
    // Only the first 16 catalogue positions are candidates. In the market catalogue this keeps the
    // bag (16), the cashew nuts (17) and the inactive product buildTaxReview appends (18) out of
    // random lines. At least one candidate must remain, since the pick is taken modulo the pool
    // size.
    std::vector<int> pool;
    for (int i = 0; i < int(catalogue.size()) && i < 16; ++i) {
        if (!outOfForce.contains(catalogue[size_t(i)].ncm))
            pool.push_back(i);
    }
    std::vector<SampleLine> lines;
    // The seed depends only on the document number, so the same number always yields the same
    // lines, whatever order the documents are built in.
    quint64 seed = quint64(number) * 2654435761u + 97;
    for (int i = 0; i < count; ++i) {
        // One linear congruential step per line. The high bits choose the product and the middle
        // bits a quantity from 1 to 4.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        SampleLine line;
        line.product = pool[size_t((seed >> 33) % pool.size())];
        line.quantity = double(1 + (seed >> 20) % 4);
        // The forced product replaces the random one only at `position`; a position at or beyond
        // `count` leaves every line random. The generator advances regardless, so lines other than
        // the forced one match those of the unforced sale.
        if (i == position && forced >= 0)
            line.product = forced;
        lines.push_back(line);
    }
    return lines;
}

// Derives an eight-digit, zero-padded code from the number and a salt. Number 1 with salt 0 gives
// 7919 + 1234567 = 1242486, written as 01242486. The salt lets the same number give a different
// code per series, supplier or company.
QString cnfOf(qint64 number, int salt) {
    return QString::number((number * 7919 + salt * 104729 + 1234567) % 100000000)
        .rightJustified(8, QLatin1Char('0'));
}

}  // namespace

// Returns a moment on `day` of the month `monthsBack` months before today's. The day is clamped to
// the month's length, and in the current month to today, so no generated date lies after today.
// `minutes` wraps every 720 and becomes a fraction of the day: 37 gives 37/720, which timeOfDay
// turns into 08:37 on a past day.
QDateTime SampleOffice::dayIn(int monthsBack, int day, int minutes) const {
    const QDate first = QDate(m_today.year(), m_today.month(), 1).addMonths(-monthsBack);
    const int last = monthsBack == 0 ? m_today.day() : first.daysInMonth();
    const QDate date = first.addDays(std::clamp(day, 1, last) - 1);
    return timeOfDay(date, double(minutes % 720) / 720.0);
}

// On a past day the fraction spreads across twelve hours from 08:00, so 0.5 gives 14:00.
QDateTime SampleOffice::timeOfDay(const QDate& date, double fraction) const {
    // Today's documents were all issued before the stand-in started.
    if (date == m_started.date()) {
        // On the start day the fraction scales the seconds elapsed since midnight instead. With a
        // start at 10:00, a fraction of 0.5 gives 05:00, which is always before the clock.
        const int elapsed = QTime(0, 0).secsTo(m_started.time());
        return QDateTime(date, QTime(0, 0).addSecs(int(elapsed * fraction)));
    }
    return QDateTime(date, QTime(8, 0).addSecs(int(12 * 3600 * fraction)));
}

// Spreads `count` items evenly over day 1 to the month's last day, or to today in the current
// month. With today the 20th, count 14 and index 13, it gives 1 + 13 * 19 / 13 = 20. Index 0
// always gives day 1, and a single item lands on day 1.
int SampleOffice::spread(int monthsBack, int index, int count) const {
    const QDate first = QDate(m_today.year(), m_today.month(), 1).addMonths(-monthsBack);
    const int days = monthsBack == 0 ? m_today.day() : first.daysInMonth();
    return 1 + (count > 1 ? index * (days - 1) / (count - 1) : 0);
}

// The build order matters: buildLegacy draws its lines from the first company's catalogue, so the
// companies must exist before it runs.
SampleOffice::SampleOffice(std::string fixtureFolder, QString nfeSamples, QDate today)
    : m_fixtures(std::move(fixtureFolder)),
      m_writer(std::move(nfeSamples)),
      m_today(today),
      m_started(QDateTime::currentDateTime()) {
    buildCompanies();
    buildLegacy();
    buildSuggestions();
}

// Linear search by id; returns nullptr for an unknown id. The pointer points into m_companies and
// stays valid only while that vector is not resized.
SampleCompany* SampleOffice::company(qint64 id) {
    for (SampleCompany& company : m_companies) {
        if (company.id == id)
            return &company;
    }
    return nullptr;
}

// Serialises only the company's summary fields. A company that never set the certificate fields,
// like the bakery, sends whatever SampleCompany holds by default.
SampleJson SampleOffice::companyJson(const SampleCompany& company) const {
    return SampleJson::object({{"id", company.id},
                               {"name", company.party.name},
                               {"document", company.party.document},
                               {"city", company.party.city},
                               {"state", company.party.state},
                               {"access_level", company.accessLevel},
                               {"has_certificate", company.hasCertificate},
                               {"certificate_valid_until", company.certificateValidUntil}});
}

// The market must be pushed first because buildLegacy reads m_companies.front().catalogue. Each
// company is fully built before it is moved into the vector.
void SampleOffice::buildCompanies() {
    const QString yearAhead = m_today.addYears(1).toString(Qt::ISODate);
    SampleCompany market;
    market.id = 7;
    market.hasCertificate = true;
    // The market's certificate expires in eleven months and the stores' in a year. The bakery sets
    // no certificate fields and is the only company given the gestor access level.
    market.certificateValidUntil = m_today.addMonths(11).toString(Qt::ISODate);
    market.party = party("11222333000181", "Mercado Bom Preco Ltda", "032141840", "Rua da Aurora", "1200",
                         "Boa Vista", "Recife", "2611606", "PE", "50050000", 1);
    buildMarket(market);
    m_companies.push_back(std::move(market));

    SampleCompany bakery;
    bakery.id = 12;
    bakery.accessLevel = QStringLiteral("gestor");
    bakery.party = party("12ABC34501DE35", "Padaria Pao Quente ME", "098765432", "Rua do Amparo", "45",
                         "Amparo", "Olinda", "2609600", "PE", "53020190", 1);
    buildBakery(bakery);
    m_companies.push_back(std::move(bakery));

    SampleCompany stores;
    stores.id = 31;
    stores.hasCertificate = true;
    stores.certificateValidUntil = yearAhead;
    stores.party =
        party("06872214000134", "Conveniencias Rota Norte Ltda", "045678123", "Avenida Presidente Kennedy",
              "5000", "Centro", "Paulista", "2610707", "PE", "53401000", 3);
    buildConvenience(stores);
    m_companies.push_back(std::move(stores));
}

// Builds the market's documents in this order: sales on three terminals, back-office NF-e,
// returns, homologation tests, older problems and received purchases. Each series has deliberate
// gaps and special statuses. Terminals, SPED data and the tax review follow. Documents' customer
// and supplier fields are indexes into the two lists below (customer 2 is the other state's buyer,
// 3 the bakery).
void SampleOffice::buildMarket(SampleCompany& company) {
    company.catalogue = marketCatalogue();
    company.customers = {
        party("08364127000100", "Supermercado Boa Viagem Ltda", "045123987", "Avenida Conselheiro Aguiar",
              "3150", "Boa Viagem", "Recife", "2611606", "PE", "51020020"),
        party("10945566000140", "Restaurante Sabor da Terra Ltda", "067812345", "Rua do Sol", "88", "Carmo",
              "Olinda", "2609600", "PE", "53120010"),
        party("12387005000106", "Comercial Atacadista Joao Pessoa Ltda", "161234560",
              "Avenida Epitacio Pessoa", "2000", "Tambauzinho", "Joao Pessoa", "2507507", "PB", "58042000"),
        party("12ABC34501DE35", "Padaria Pao Quente ME", "098765432", "Rua do Amparo", "45", "Amparo",
              "Olinda", "2609600", "PE", "53020190", 1),
        party("04615220000180", "Hotel Praia Mar Ltda", "034561278", "Rua Beira Mar", "10",
              "Porto de Galinhas", "Ipojuca", "2607208", "PE", "55590000"),
        party("39053344705", "Joana Ferreira da Silva", "", "", "", "", "", "", "PE", ""),
        party("07194522608", "Carlos Eduardo Menezes", "", "", "", "", "", "", "PE", ""),
    };
    company.suppliers = {
        party("09734781000112", "Laticinios Garanhuns Ltda", "023456781", "Rodovia BR-423", "km 98",
              "Distrito Industrial", "Garanhuns", "2606002", "PE", "55292000"),
        party("19356248000118", "Bebidas Vale do Sao Francisco S/A", "034567892", "Avenida das Nacoes", "500",
              "Distrito Industrial", "Petrolina", "2611101", "PE", "56302000"),
        party("15540902000198", "Distribuidora Nordeste Alimentos Ltda", "045678903", "Rodovia BR-101 Sul",
              "4500", "Prazeres", "Jaboatao dos Guararapes", "2607901", "PE", "54335000"),
        party("21104635000109", "Higiene e Limpeza Distribuidora Ltda", "065432109",
              "Avenida Bezerra de Menezes", "1800", "Sao Gerardo", "Fortaleza", "2304400", "CE", "60325000"),
        party("30012587000110", "Moinho Recife S/A", "012345674", "Avenida Sul", "2100", "Afogados", "Recife",
              "2611606", "PE", "50770000"),
        party("07526557000100", "Atacadao Nordeste de Alimentos Ltda", "056789014",
              "Avenida Barreto de Menezes", "800", "Prazeres", "Jaboatao dos Guararapes", "2607901", "PE",
              "54310000"),
    };
    constexpr int kBag = 16;  // the bag whose NCM the authority does not know
    std::vector<SampleDocument>& docs = company.documents;
    // Shared by every sale through `sale`, growing by 37 per document so successive documents get
    // distinct times within their day.
    int minute = 0;

    // Completes a document once its status is known. It fills a missing cNF and access key, using
    // the supplier as issuer when `supplier` is not negative. It gives authorised, cancelled and
    // entry documents a protocol and an authorisation time three seconds after issue. Calling it
    // twice keeps the first cNF, key and protocol because it only fills empty ones.
    auto finish = [&](SampleDocument& d) {
        const SampleParty& issuer = d.supplier >= 0 ? company.suppliers[size_t(d.supplier)] : company.party;
        if (d.cNF.isEmpty())
            d.cNF = cnfOf(d.number, int(d.series.toInt()) + (d.supplier + 2) * 13);
        if (d.accessKey.isEmpty())
            d.accessKey = sampleAccessKey(stateCodeOf(issuer.state), d.issued.date(), issuer.document,
                                          d.model, d.series, d.number, d.cNF);
        if (d.statusKey == QLatin1String("authorized") || d.statusKey == QLatin1String("cancelled") ||
            d.statusKey.startsWith(QLatin1String("entry"))) {
            if (d.protocol.isEmpty())
                d.protocol = nextProtocol(d);
            d.authorizedAt = d.issued.addSecs(3);
        }
    };
    // A sale at a terminal (NFC-e) or at the back office (NF-e).
    auto sale = [&](const QString& model, const QString& series, qint64 number, int monthsBack, int day,
                    const QString& terminal) -> SampleDocument& {
        // Builds a sale and appends it to `docs`. The returned reference is the vector's last
        // element and becomes invalid at the next push_back, so each caller finishes one document
        // before creating the next. The uid of model 65, series 1, number 4501 is nfce-1-4501,
        // with sourceId 34501. NFC-e get 1 to 4 lines (1 + number % 4) and NF-e 3 to 5.
        SampleDocument d;
        d.uid =
            QStringLiteral("%1-%2-%3").arg(model == QLatin1String("65") ? "nfce" : "nfe", series).arg(number);
        d.sourceType = QStringLiteral("sale_fiscal_document");
        d.sourceId = 30000 + number;
        d.model = model;
        d.series = series;
        d.number = number;
        d.issued = dayIn(monthsBack, day, minute += 37);
        d.originKey = terminal.isEmpty() ? QStringLiteral("internal") : QStringLiteral("pdv");
        d.pdvLabel = terminal;
        d.rawStatus = QStringLiteral("authorized");
        d.queueStatus = QStringLiteral("done");
        d.lines = linesFor(number, model == QLatin1String("65") ? 1 + int(number % 4) : 3 + int(number % 3),
                           company.catalogue);
        docs.push_back(d);
        return docs.back();
    };
    // Marks a document as rejected by the authority and leaves it reprocessable. Code 778 produces
    // the message "Rejeicao 778: Informado NCM inexistente". Callers that must not offer
    // reprocessing reset canReprocess afterwards, as 1885 does.
    auto reject = [](SampleDocument& d, const QString& code, const QString& label, const QString& detail,
                     const QString& raw) {
        d.statusKey = QStringLiteral("error");
        d.rawStatus = raw;
        d.queueStatus = QStringLiteral("error");
        d.rejectionCode = code;
        d.rejectionLabel = label;
        d.errorMessage = QStringLiteral("Rejeicao ") + code + QStringLiteral(": ") + label;
        d.queueMessage = detail;
        d.canReprocess = true;
    };
    // Finishes the document first, so it already holds its authorisation protocol when the
    // cancellation event draws the next one. The event is dated thirty minutes after issue. The
    // later finish in each loop keeps that protocol because it only fills empty fields.
    auto cancel = [&](SampleDocument& d, const QString& reason) {
        finish(d);
        d.statusKey = QStringLiteral("cancelled");
        d.saleCancelled = true;
        d.events.push_back(SampleEvent{m_nextEventId++, QStringLiteral("110111"),
                                       QStringLiteral("Cancelamento"), 1, nextProtocol(d),
                                       d.issued.addSecs(1800), reason});
    };
    // %1 is the 1-based item number, so the bag forced at position 1 is reported as nItem:2.
    const QString bagMessage = QStringLiteral(
        "nItem:%1 - Sacola plastica personalizada com NCM 3923219 (8 digitos "
        "obrigatorios). Corrija o NCM do produto e regere o XML.");
    const QString ncmRejection = QStringLiteral("Informado NCM inexistente");
    const QString duplicate = QStringLiteral("Duplicidade de NF-e, com diferenca na Chave de Acesso");

    // Terminal "Caixa 01", NFC-e series 1: 4506, 4513 and 4514 never reached the authority.
    for (qint64 n = 4501; n <= 4523; ++n) {
        // Skipped numbers are simply never created, leaving holes in series 1 between neighbours
        // that exist.
        if (n == 4506 || n == 4513 || n == 4514)
            continue;
        // Numbers 4501 to 4509 fall in last month and 4510 to 4523 in this one. Spreading over 9
        // and 14 slots counts the skipped numbers too, so gaps keep their place in time. 4509 gets
        // spread(1, 8, 9), which is the last day of last month.
        const bool previous = n < 4510;
        SampleDocument& d = sale("65", "1", n, previous ? 1 : 0,
                                 previous ? spread(1, int(n - 4501), 9) : spread(0, int(n - 4510), 14),
                                 QStringLiteral("Caixa 01"));
        if (n == 4504)
            cancel(d, QStringLiteral("Cliente desistiu da compra apos a emissao do cupom."));
        if (n == 4508)
            d.hasXml = false;  // authorised in contingency, its XML never came back
        if (n == 4520)
            cancel(d, QStringLiteral("Cliente pediu o cancelamento logo apos a compra."));
        if (n == 4515 || n == 4516) {
            reject(d, QStringLiteral("539"), duplicate,
                   QStringLiteral(
                       "A SEFAZ ja tem a NFC-e 1/%1 com outra chave de acesso. Solicite novo numero ao PDV.")
                       .arg(n),
                   n == 4515 ? QStringLiteral("signed") : QStringLiteral("xml_generated"));
        }
        if (n == 4517 || n == 4519) {
            // The bag is forced at item 2 of 4517 and at item 3 of 4519; the other items of each
            // sale keep their seeded lines.
            const int position = n == 4517 ? 1 : 2;
            d.lines = linesFor(n, 3, company.catalogue, kBag, position);
            reject(d, QStringLiteral("778"), ncmRejection, bagMessage.arg(position + 1),
                   QStringLiteral("error"));
        }
        // Contingency is not one of finish's protocol statuses, so 4518 gets an access key but no
        // protocol.
        if (n == 4518) {
            d.statusKey = QStringLiteral("contingency");
            d.rawStatus = QStringLiteral("offline");
            d.queueStatus = QStringLiteral("pending");
            d.offlineStatus = QStringLiteral("Emitida em contingencia offline; aguardando transmissao");
            d.canReprocess = true;
        }
        if (n == 4521) {
            d.statusKey = QStringLiteral("open");
            d.rawStatus = QStringLiteral("open");
            d.queueStatus = QStringLiteral("waiting");
            d.queueMessage = QStringLiteral("Venda aberta no PDV sem transmissao ha mais de 24 horas.");
            d.hasXml = false;
        }
        // 4523 is a reserved number rather than a sale: its lines are cleared, it has no XML and
        // typeKey marks it as a numbering record.
        if (n == 4523) {
            d.sourceType = QStringLiteral("reservation");
            d.statusKey = QStringLiteral("reserved");
            d.rawStatus = QStringLiteral("reserved");
            d.queueStatus = QStringLiteral("");
            d.errorMessage =
                QStringLiteral("Numero reservado pelo PDV e nao usado; aguardando inutilizacao na SEFAZ.");
            d.typeKey = QStringLiteral("numbering");
            d.lines.clear();
            d.hasXml = false;
        }
        finish(d);
    }
    // Terminal "Caixa 02", NFC-e series 2: 1873 and 1878 are missing.
    for (qint64 n = 1871; n <= 1886; ++n) {
        if (n == 1873 || n == 1878)
            continue;
        const bool previous = n < 1876;
        SampleDocument& d = sale("65", "2", n, previous ? 1 : 0,
                                 previous ? spread(1, int(n - 1871), 5) : spread(0, int(n - 1876), 11),
                                 QStringLiteral("Caixa 02"));
        if (n == 1874)
            cancel(d, QStringLiteral("Erro de digitacao no valor do produto pelo operador."));
        if (n == 1877) {
            d.statusKey = QStringLiteral("excluded");
            d.rawStatus = QStringLiteral("deleted");
            d.queueMessage = QStringLiteral("Tentativa excluida: venda registrada duas vezes no PDV.");
        }
        // 1880 carries the bag as its first item, hence nItem:1 in its message.
        if (n == 1880) {
            d.lines = linesFor(n, 2, company.catalogue, kBag, 0);
            reject(d, QStringLiteral("778"), ncmRejection, bagMessage.arg(1), QStringLiteral("error"));
        }
        // 1882 and 1883 are both cancelled at the terminal before transmission; only 1883 also
        // loses its XML and is sent for invalidation.
        if (n == 1882) {
            d.statusKey = QStringLiteral("cancelled_internal");
            d.rawStatus = QStringLiteral("signed");
            d.saleCancelled = true;
            d.queueMessage = QStringLiteral("Venda cancelada no PDV antes da transmissao.");
        }
        if (n == 1883) {
            d.statusKey = QStringLiteral("pending_invalidation");
            d.rawStatus = QStringLiteral("signed");
            d.saleCancelled = true;
            d.queueMessage = QStringLiteral("Venda cancelada; numero enviado para inutilizacao.");
            d.hasXml = false;
        }
        // 1884 gets its protocol here directly, since finish gives none to an invalidated status.
        if (n == 1884) {
            d.statusKey = QStringLiteral("invalidated");
            d.rawStatus = QStringLiteral("invalidated");
            d.protocol = nextProtocol(d);
            d.hasXml = false;
            d.lines.clear();
        }
        if (n == 1885) {
            reject(d, QStringLiteral("204"), QStringLiteral("Duplicidade de NF-e"),
                   QStringLiteral("A mesma NFC-e ja foi autorizada; a tentativa repetida pode ser excluida."),
                   QStringLiteral("error"));
            // Set after reject, which always enables reprocessing, so this duplicate of an already
            // authorised NFC-e is not offered for reprocessing.
            d.canReprocess = false;
        }
        finish(d);
    }
    // Terminal "Caixa 03" (offline since two days), NFC-e series 3.
    for (qint64 n = 301; n <= 306; ++n) {
        // Caixa 03 keeps 301 to 306 in the current month. 305 and 306 stay in contingency,
        // matching the terminal listed as offline below.
        SampleDocument& d = sale("65", "3", n, 0, spread(0, int(n - 301), 6), QStringLiteral("Caixa 03"));
        if (n >= 305) {
            d.statusKey = QStringLiteral("contingency");
            d.rawStatus = QStringLiteral("offline");
            d.queueStatus = QStringLiteral("pending");
            d.offlineStatus = QStringLiteral("PDV offline; NFC-e em contingencia aguardando envio");
            d.canReprocess = true;
        }
        finish(d);
    }
    // Back office NF-e, series 1: 1206 is missing.
    for (qint64 n = 1201; n <= 1214; ++n) {
        if (n == 1206)
            continue;
        const bool previous = n < 1205;
        // 1201 to 1204 fall last month and 1205 to 1214 this month. Customers cycle through
        // indexes 0 to 4 by number % 5 unless a case below overrides them.
        SampleDocument& d = sale("55", "1", n, previous ? 1 : 0,
                                 previous ? spread(1, int(n - 1201), 4) : spread(0, int(n - 1205), 10), {});
        d.customer = int(n % 5);
        if (n == 1202)
            d.customer = 2;  // another state
        if (n == 1203)
            cancel(d, QStringLiteral("Pedido cancelado pelo cliente antes da saida da mercadoria."));
        if (n == 1204) {
            d.typeKey = QStringLiteral("remittance");
            d.natOp = QStringLiteral("Remessa de vasilhame");
            d.cfopOverride = QStringLiteral("5920");
            d.customer = 1;
        }
        // The correction letter is created without a protocol; the loop further down gives it one
        // before finish.
        if (n == 1205)
            d.events.push_back(SampleEvent{m_nextEventId++,
                                           QStringLiteral("110110"),
                                           QStringLiteral("Carta de correcao"),
                                           1,
                                           {},
                                           d.issued.addDays(1),
                                           QStringLiteral("Onde se le volumes 6, leia-se volumes 8.")});
        // 1207, 1208 and 1210 are reform documents. 1208 also replaces its lines with the cola,
        // the beer and the water, so it carries goods with the selective tax set in
        // marketCatalogue.
        if (n == 1207 || n == 1208 || n == 1210)
            d.reform = true;
        if (n == 1208)
            d.lines = {{4, 24}, {5, 48}, {14, 12}};
        // The single line is one package of rice (index 0); purpose 2 goes with the complement
        // type set above.
        if (n == 1209) {
            d.typeKey = QStringLiteral("complementary");
            d.natOp = QStringLiteral("Complemento de valor");
            d.purpose = 2;
            d.lines = {{0, 1}};
        }
        if (n == 1210)
            d.customer = 3;  // the bakery, another client of the office
        if (n == 1211) {
            d.lines = linesFor(n, 3, company.catalogue, kBag, 1);
            reject(d, QStringLiteral("778"), ncmRejection, bagMessage.arg(2), QStringLiteral("error"));
        }
        if (n == 1212) {
            d.statusKey = QStringLiteral("issued");
            d.rawStatus = QStringLiteral("sent");
            d.queueStatus = QStringLiteral("processing");
            d.queueMessage = QStringLiteral("Lote enviado; a SEFAZ ainda nao devolveu o recibo.");
        }
        // 1214 is a reserved, unused number: no customer (-1), no lines and no XML.
        if (n == 1214) {
            d.sourceType = QStringLiteral("reservation");
            d.statusKey = QStringLiteral("pending_invalidation");
            d.rawStatus = QStringLiteral("reserved");
            d.typeKey = QStringLiteral("numbering");
            d.queueMessage = QStringLiteral("Numero reservado e nao usado; pedido de inutilizacao enviado.");
            d.customer = -1;
            d.lines.clear();
            d.hasXml = false;
        }
        // Gives any event still without a protocol, here the 1205 correction letter, its number
        // before the document's own finish.
        for (SampleEvent& event : d.events) {
            if (event.protocol.isEmpty())
                event.protocol = nextProtocol(d);
        }
        finish(d);
    }
    // Returns to suppliers, NF-e series 2.
    for (qint64 n = 51; n <= 53; ++n) {
        // The first return is issued on day 20 of last month. 52 and 53 fall on day 1 and on
        // today, via spread over 2 slots. customer 100 + n % 2 sends 51 and 53 to 101 and 52 to
        // 100.
        SampleDocument& d = sale("55", "2", n, n == 51 ? 1 : 0, n == 51 ? 20 : spread(0, int(n - 52), 2), {});
        d.sourceType = QStringLiteral("nfe_return");
        d.typeKey = QStringLiteral("return_xml");
        d.natOp = QStringLiteral("Devolucao de compra para comercializacao");
        d.purpose = 4;
        d.cfopOverride = QStringLiteral("5202");
        d.customer = 100 + int(n % 2);  // back to the dairy or the drinks supplier
        // Each return sends back 12 milk cartons (index 2) and 2 kg of cheese (index 13).
        d.lines = {{2, 12}, {13, 2}};
        if (n == 52)
            reject(d, QStringLiteral("204"), QStringLiteral("Duplicidade de NF-e"),
                   QStringLiteral("A devolucao 2/52 ja foi autorizada com a chave informada."),
                   QStringLiteral("error"));
        finish(d);
    }
    // Homologation tests of a new terminal, hidden by the default environment filter.
    for (qint64 n = 1; n <= 3; ++n) {
        // All three fall on day 1 of this month; `production` false is what separates them from
        // the real series.
        SampleDocument& d = sale("65", "901", n, 0, 1, QStringLiteral("Caixa 04 (teste)"));
        d.production = false;
        finish(d);
    }
    // Problems outside the current and the previous month.
    {
        // Both use monthsBack 2, so they lie before the current and previous months. d is finished
        // before r is created, because `sale` returns a reference that the next push_back may
        // invalidate.
        SampleDocument& d = sale("65", "1", 4498, 2, 26, QStringLiteral("Caixa 01"));
        d.lines = linesFor(4498, 2, company.catalogue, kBag, 1);
        reject(d, QStringLiteral("778"), ncmRejection, bagMessage.arg(2), QStringLiteral("error"));
        finish(d);
        SampleDocument& r = sale("65", "1", 4499, 2, 27, QStringLiteral("Caixa 01"));
        r.sourceType = QStringLiteral("reservation");
        r.statusKey = QStringLiteral("pending_invalidation");
        r.rawStatus = QStringLiteral("reserved");
        r.typeKey = QStringLiteral("numbering");
        r.queueMessage = QStringLiteral("Numero reservado e nao usado; pedido de inutilizacao enviado.");
        r.lines.clear();
        r.hasXml = false;
        finish(r);
    }

    // Purchases: each supplier's NF-e, received (DF-e) and, once entered, on the issued list too.
    struct Purchase {
        // `supplier` indexes company.suppliers; `lines` holds pairs of market catalogue index and
        // quantity.
        int supplier;
        qint64 number;
        int monthsBack;
        int day;
        std::vector<SampleLine> lines;
        const char* entry;  // entry_confirmed, entry_open, or nullptr when not entered
        bool damaged;
    };
    // The 1-based position in this array becomes `index` below. That index chooses the
    // summary-only (6th), cancelled (7th) and unavailable-XML (8th) cases, so reordering the array
    // changes which purchase gets them.
    const Purchase purchases[] = {
        {0, 553201, 1, 4, {{2, 120}, {13, 10}, {15, 48}}, "entry_confirmed", false},
        {1, 104551, 1, 11, {{4, 96}, {5, 240}, {14, 144}}, "entry_confirmed", false},
        {2, 88120, 0, 2, {{0, 60}, {1, 80}, {7, 40}, {8, 50}, {9, 72}}, "entry_confirmed", false},
        {3, 31077, 0, 3, {{10, 36}, {11, 48}, {12, 24}}, "entry_open", false},
        {4, 7781, 1, 22, {{3, 40}, {7, 30}}, "entry_open", true},
        {5, 220340, 0, 6, {{0, 40}, {6, 120}, {15, 24}}, nullptr, false},
        {1, 104620, 0, 7, {{4, 48}}, nullptr, false},
        {0, 553388, 0, 8, {{2, 96}}, nullptr, false},
    };
    int index = 0;
    for (const Purchase& purchase : purchases) {
        SampleDocument d;
        d.supplier = purchase.supplier;
        d.model = QStringLiteral("55");
        d.series = QStringLiteral("1");
        d.number = purchase.number;
        // Uses `index` before it is incremented, giving minutes 90, 143, 196 and so on. 90 places
        // the first purchase at 09:30 on a past day.
        d.issued = dayIn(purchase.monthsBack, purchase.day, 90 + index * 53);
        d.natOp = QStringLiteral("Venda de mercadoria");
        d.lines = purchase.lines;
        d.sourceType = QStringLiteral("dfe");
        d.typeKey = QStringLiteral("entry");
        d.originKey = QStringLiteral("internal");
        d.rawStatus = QStringLiteral("authorized");
        // ++index runs here, so uid and sourceId are 1-based: the first purchase is dfe-1 with
        // sourceId 50001.
        d.uid = QStringLiteral("dfe-%1").arg(++index);
        d.sourceId = 50000 + index;
        // finish runs before the status overrides below, so the key, and any protocol, depend on
        // the status the document had before them.
        finish(d);
        if (index == 6) {  // only its summary reached the company so far
            d.statusKey = QStringLiteral("summary_only");
            d.hasXml = false;
        }
        if (index == 7) {
            d.statusKey = QStringLiteral("cancelled");
            d.events.push_back(SampleEvent{
                m_nextEventId++, QStringLiteral("110111"), QStringLiteral("Cancelamento"), 1, nextProtocol(d),
                d.issued.addSecs(5400), QStringLiteral("Pedido faturado em duplicidade pelo fornecedor.")});
        }
        if (index == 8) {
            d.statusKey = QStringLiteral("error");
            d.hasXml = false;
            d.errorMessage = QStringLiteral(
                "XML completo indisponivel: registre a Ciencia da Operacao para baixar o "
                "documento.");
        }
        // The received copy is stored first. The 6th to 8th purchases have no entry, so none of
        // their special statuses reach the issued list.
        company.received.push_back(d);
        if (purchase.entry) {
            // The entry keeps the received document's access key and lines but gets its own uid,
            // source, status and an issue time one day later.
            SampleDocument entry = d;
            entry.uid = QStringLiteral("entrada-%1").arg(index);
            entry.sourceType = QStringLiteral("purchase_xml_entry");
            entry.sourceId = 60000 + index;
            entry.statusKey = QString::fromLatin1(purchase.entry);
            entry.issued = d.issued.addDays(1);
            // The stored XML stops inside the ide element, so this entry's document cannot be read
            // as a complete nfeProc.
            if (purchase.damaged)  // cut off while it was imported
                entry.xmlOverride =
                    QStringLiteral(
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
                        "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"NFe") +
                    d.accessKey + QStringLiteral("\" versao=\"4.00\"><ide><cUF>26</cUF><nNF>7781</nNF>");
            docs.push_back(entry);
        }
    }

    // Each terminal's next number is one past the last number generated for its series above:
    // 4524, 1887 and 307. Caixa 03 was last seen two days ago, in line with its contingency NFC-e.
    company.terminals = {
        {QStringLiteral("Caixa 01"), QStringLiteral("65"), QStringLiteral("1"), 4524,
         QStringLiteral("online"), QStringLiteral("3.8.2+412"), QDateTime(m_today, QTime(7, 58))},
        {QStringLiteral("Caixa 02"), QStringLiteral("65"), QStringLiteral("2"), 1887,
         QStringLiteral("online"), QStringLiteral("3.8.2+412"), QDateTime(m_today, QTime(7, 55))},
        {QStringLiteral("Caixa 03"), QStringLiteral("65"), QStringLiteral("3"), 307,
         QStringLiteral("offline"), QStringLiteral("3.7.9+388"),
         QDateTime(m_today.addDays(-2), QTime(18, 3))},
    };
    company.spedSettings = SampleJson::object({{"sped_profile", "A"},
                                               {"efd_purpose", "0"},
                                               {"activity_indicator", "1"},
                                               {"default_source", "new"},
                                               {"simple_national_only", true}});
    // The same accountant object appears in buildBakery; the convenience stores get an empty one.
    company.spedAccountant = SampleJson::object({{"id", 5},
                                                 {"name", "Marina Albuquerque"},
                                                 {"cpf", "52998224725"},
                                                 {"crc", "PE-012345/O-1"},
                                                 {"crc_state", "PE"},
                                                 {"email", "marina@boavistacontabil.com.br"},
                                                 {"phone", "8132240000"},
                                                 {"office_document", "24561093000191"},
                                                 {"office_name", "Contabilidade Boa Vista Ltda"},
                                                 {"zipcode", "50030230"},
                                                 {"street", "Rua do Bom Jesus"},
                                                 {"number", "125"},
                                                 {"complement", "Sala 3"},
                                                 {"district", "Recife Antigo"},
                                                 {"city", "Recife"},
                                                 {"state", "PE"},
                                                 {"city_ibge_code", "2611606"}});
    // The NCMs are copied before buildTaxReview, which appends an inactive product to the
    // catalogue; that product's review entry is copied from the first one instead.
    std::vector<QString> ncm;
    for (const SampleProduct& product : company.catalogue)
        ncm.push_back(product.ncm);
    buildTaxReview(company, ncm);
}

// Builds the bakery with one counter terminal, a gap at 809 and one cancelled sale, three NF-e to
// the restaurant and two notes received from the mill. Each document is completed inline here
// rather than by a finish helper, so every one gets a key and a protocol.
void SampleOffice::buildBakery(SampleCompany& company) {
    company.catalogue = bakeryCatalogue();
    company.customers = {party("10945566000140", "Restaurante Sabor da Terra Ltda", "067812345", "Rua do Sol",
                               "88", "Carmo", "Olinda", "2609600", "PE", "53120010")};
    company.suppliers = {party("30012587000110", "Moinho Recife S/A", "012345674", "Avenida Sul", "2100",
                               "Afogados", "Recife", "2611606", "PE", "50770000")};
    int minute = 0;
    for (qint64 n = 801; n <= 818; ++n) {
        if (n == 809)
            continue;
        SampleDocument d;
        d.uid = QStringLiteral("nfce-1-%1").arg(n);
        d.sourceType = QStringLiteral("sale_fiscal_document");
        d.sourceId = 80000 + n;
        d.series = QStringLiteral("1");
        d.number = n;
        // Last month's numbers 801 to 808 fall on days 3, 6 and so on up to 24. This month's 810
        // to 818 fall on days 2 to 18, clamped to today by dayIn.
        d.issued =
            n < 809 ? dayIn(1, int(n - 800) * 3, minute += 41) : dayIn(0, int(n - 809) * 2, minute += 41);
        d.pdvLabel = QStringLiteral("Balcao");
        d.rawStatus = QStringLiteral("authorized");
        // Each sale has 1 to 3 lines. linesFor excludes the biscuit, so lines use the other seven
        // bakery products.
        d.lines = linesFor(n, 1 + int(n % 3), company.catalogue);
        // Salts 5, 6 and 7 separate the bakery's counter sales, NF-e and received notes; the
        // market uses salts built from series and supplier instead.
        d.cNF = cnfOf(n, 5);
        d.accessKey = sampleAccessKey(stateCodeOf(company.party.state), d.issued.date(),
                                      company.party.document, d.model, d.series, n, d.cNF);
        // Every counter sale is authorised here. 812 then draws a second protocol for its
        // cancellation event, dated ten minutes after issue.
        d.protocol = nextProtocol(d);
        d.authorizedAt = d.issued.addSecs(2);
        if (n == 812) {
            d.statusKey = QStringLiteral("cancelled");
            d.saleCancelled = true;
            d.events.push_back(SampleEvent{
                m_nextEventId++, QStringLiteral("110111"), QStringLiteral("Cancelamento"), 1, nextProtocol(d),
                d.issued.addSecs(600), QStringLiteral("Cupom emitido em duplicidade no balcao.")});
        }
        company.documents.push_back(d);
    }
    for (qint64 n = 21; n <= 23; ++n) {
        SampleDocument d;
        d.uid = QStringLiteral("nfe-1-%1").arg(n);
        d.sourceType = QStringLiteral("sale_fiscal_document");
        d.sourceId = 81000 + n;
        d.model = QStringLiteral("55");
        d.number = n;
        // Days 5, 10 and 15 at minute 300, which is 13:00; 21 falls last month and 22 and 23 this
        // month. Each NF-e sells 60 breads and 20 cakes.
        d.issued = dayIn(n == 21 ? 1 : 0, int(n - 20) * 5, 300);
        d.originKey = QStringLiteral("internal");
        d.customer = 0;
        d.rawStatus = QStringLiteral("authorized");
        d.lines = {{0, 60}, {6, 20}};
        d.reform = n == 23;
        d.cNF = cnfOf(n, 6);
        d.accessKey = sampleAccessKey(stateCodeOf(company.party.state), d.issued.date(),
                                      company.party.document, d.model, d.series, n, d.cNF);
        d.protocol = nextProtocol(d);
        d.authorizedAt = d.issued.addSecs(4);
        company.documents.push_back(d);
    }
    for (qint64 n = 9901; n <= 9902; ++n) {
        SampleDocument d;
        d.uid = QStringLiteral("dfe-%1").arg(n);
        d.sourceType = QStringLiteral("dfe");
        d.supplier = 0;
        d.model = QStringLiteral("55");
        d.number = n;
        // 9901 falls this month and 9902 last month, both on day 3 at 09:40. The key uses the
        // literal state code rather than stateCodeOf.
        d.issued = dayIn(int(n - 9901), 3, 100);
        d.typeKey = QStringLiteral("entry");
        d.originKey = QStringLiteral("internal");
        d.lines = {{0, 50}, {7, 10}};
        d.cNF = cnfOf(n, 7);
        d.accessKey = sampleAccessKey(QStringLiteral("26"), d.issued.date(), company.suppliers[0].document,
                                      d.model, d.series, n, d.cNF);
        d.protocol = nextProtocol(d);
        d.authorizedAt = d.issued.addSecs(4);
        company.received.push_back(d);
    }
    // The next number, 819, is one past the last counter sale built above.
    company.terminals = {{QStringLiteral("Balcao"), QStringLiteral("65"), QStringLiteral("1"), 819,
                          QStringLiteral("online"), QStringLiteral("3.8.0+401"),
                          QDateTime(m_today, QTime(6, 10))}};
    company.spedSettings = SampleJson::object({{"sped_profile", "C"},
                                               {"efd_purpose", "0"},
                                               {"activity_indicator", "1"},
                                               {"default_source", "new"}});
    company.spedAccountant = SampleJson::object({{"id", 5},
                                                 {"name", "Marina Albuquerque"},
                                                 {"cpf", "52998224725"},
                                                 {"crc", "PE-012345/O-1"},
                                                 {"crc_state", "PE"},
                                                 {"email", "marina@boavistacontabil.com.br"},
                                                 {"phone", "8132240000"},
                                                 {"office_document", "24561093000191"},
                                                 {"office_name", "Contabilidade Boa Vista Ltda"},
                                                 {"zipcode", "50030230"},
                                                 {"street", "Rua do Bom Jesus"},
                                                 {"number", "125"},
                                                 {"complement", "Sala 3"},
                                                 {"district", "Recife Antigo"},
                                                 {"city", "Recife"},
                                                 {"state", "PE"},
                                                 {"city_ibge_code", "2611606"}});
    std::vector<QString> ncm;
    for (const SampleProduct& product : company.catalogue)
        ncm.push_back(product.ncm);
    buildTaxReview(company, ncm);
}

// The convenience stores reuse the market's catalogue and build no documents here; their 52000
// sales come from makeBulk on demand. Setting crt to 3 also makes buildTaxReview mark the catalogs
// with the normal regime.
void SampleOffice::buildConvenience(SampleCompany& company) {
    company.catalogue = marketCatalogue();
    // Under the regime normal: ICMS on every sale.
    company.party.crt = 3;
    company.bulkCount = 52000;
    for (int terminal = 1; terminal <= 4; ++terminal) {
        // Next numbers are bulkCount / 4 + 2 = 13002, because each terminal's last bulk number is
        // 13001 once 5000 is skipped. Last-seen times run from 07:31 to 07:34.
        company.terminals.push_back(
            {QStringLiteral("Loja %1").arg(terminal, 2, 10, QLatin1Char('0')), QStringLiteral("65"),
             QString::number(terminal), qint64(company.bulkCount / 4 + 2), QStringLiteral("online"),
             QStringLiteral("3.8.2+412"), QDateTime(m_today, QTime(7, 30 + terminal))});
    }
    company.spedSettings = SampleJson::object({{"sped_profile", "A"},
                                               {"efd_purpose", "0"},
                                               {"activity_indicator", "1"},
                                               {"default_source", "new"}});
    company.spedAccountant = SampleJson::object();
    std::vector<QString> ncm;
    for (const SampleProduct& product : company.catalogue)
        ncm.push_back(product.ncm);
    buildTaxReview(company, ncm);
}

// Generates the bulk documents once, on demand. It returns at once for a company without bulkCount
// or with an already filled list. Reserving first avoids regrowth across the 52000 pushes.
void SampleOffice::makeBulk(SampleCompany& company) const {
    if (company.bulkCount <= 0 || !company.bulk.empty())
        return;
    company.bulk.reserve(size_t(company.bulkCount));
    for (int i = 0; i < company.bulkCount; ++i)
        company.bulk.push_back(bulkDocument(company, i));
}

// Index i goes to terminal i % 4 (series 1 to 4) with number i / 4 + 1. Numbers from 5000 upward
// move up by one: index 19996 becomes 5001 and index 19995 stays 4999, so 5000 is never used.
SampleDocument SampleOffice::bulkDocument(const SampleCompany& company, int index) const {
    SampleDocument d;
    const int terminal = index % 4;
    // Each terminal skips one number in the month.
    qint64 number = index / 4 + 1;
    if (number >= 5000)
        ++number;
    d.uid = QStringLiteral("loja-%1").arg(index);
    d.sourceType = QStringLiteral("sale_fiscal_document");
    d.sourceId = 1000000 + index;
    d.series = QString::number(terminal + 1);
    d.number = number;
    // Spreads the sales over one 14-hour slot per day, from the 1st to today, in 64-bit arithmetic
    // because span * index exceeds int. With today the 10th, span is 504000 s. Index 26000 of
    // 52000 then gives second 252000: day offset 5 (the 6th) at fraction 0.
    const qint64 span = qint64(m_today.day()) * 14 * 3600;
    const qint64 second = span * index / std::max(1, company.bulkCount);
    d.issued = timeOfDay(QDate(m_today.year(), m_today.month(), 1).addDays(second / (14 * 3600)),
                         double(second % (14 * 3600)) / (14 * 3600));
    d.pdvLabel = QStringLiteral("Loja %1").arg(terminal + 1, 2, 10, QLatin1Char('0'));
    d.rawStatus = QStringLiteral("authorized");
    // The index seeds the lines, so the same index always yields the same 1 to 3 lines.
    d.lines = linesFor(index, 1 + index % 3, company.catalogue);
    d.cNF = cnfOf(index, terminal);
    d.accessKey = sampleAccessKey(QStringLiteral("26"), d.issued.date(), company.party.document, d.model,
                                  d.series, number, d.cNF);
    // The protocol comes from the index, not from m_nextProtocol, so the method stays const and
    // bulk generation does not shift the office's protocol numbers.
    d.protocol = QStringLiteral("126") + d.issued.toString(QStringLiteral("yy")) +
                 QString::number(index + 1).rightJustified(10, QLatin1Char('0'));
    d.authorizedAt = d.issued.addSecs(2);
    // Every 500th sale (indexes 499, 999 and so on) is cancelled, without a cancellation event.
    if (index % 500 == 499) {
        d.statusKey = QStringLiteral("cancelled");
        d.saleCancelled = true;
    }
    return d;
}

// Each call consumes one counter value. The value is offset by 4000000 and padded to ten digits
// after 126 and the issue year's two digits, so counter value 1 ends in 0004000001. An invalid
// issue date falls back to today's year. The order of calls during construction decides which
// document gets which number.
QString SampleOffice::nextProtocol(const SampleDocument& document) {
    const QDate date = document.issued.isValid() ? document.issued.date() : m_today;
    return QStringLiteral("126") + date.toString(QStringLiteral("yy")) +
           QString::number(m_nextProtocol++ + 4000000).rightJustified(10, QLatin1Char('0'));
}

// Loads the tax-review fixtures shared by every company and builds one review entry per catalogue
// product from its codes. It then appends an inactive copy of the first entry. A missing products
// file falls back to an empty object and a missing audit file to an empty list.
void SampleOffice::buildTaxReview(SampleCompany& company, const std::vector<QString>& ncmCodes) {
    const std::optional<SampleJson> fixture =
        readJson(m_fixtures + "/GET/companies/_/tax-review/products.json");
    const SampleJson base = fixture.value_or(SampleJson::object());
    company.taxProfiles = base["tax_profiles"];
    company.reformProfiles = base["reform_profiles"];
    company.reviewSessions = base["review_sessions"];
    company.catalogs = base["catalogs"];
    // Only a company with crt 3, here the convenience stores, gets fiscal_regime set to normal;
    // the others keep the fixture's value.
    if (company.party.crt == 3)
        company.catalogs.set("fiscal_regime", "normal");
    const std::optional<SampleJson> audit = readJson(m_fixtures + "/GET/companies/_/tax-review/audit.json");
    company.auditEntries = audit ? (*audit)["items"] : SampleJson::array();
    for (size_t i = 0; i < company.catalogue.size(); ++i) {
        const SampleProduct& product = company.catalogue[i];
        SampleTaxProduct tax;
        tax.product = int(i);
        // Positions beyond ncmCodes fall back to the product's own NCM.
        tax.ncm = i < ncmCodes.size() ? ncmCodes[i] : product.ncm;
        tax.cest = product.cest;
        // Own bread and cakes follow the bakery rule, goods under substitution the resale one;
        // the rest still has no rule.
        if (product.name.startsWith(QLatin1String("Pao")) || product.name.startsWith(QLatin1String("Bolo")))
            tax.taxProfileId = 11;
        else if (product.csosn == QLatin1String("500") && product.sku != QLatin1String("1012"))
            tax.taxProfileId = 12;
        // The detergent (SKU 1012) was left without a tax profile despite CSOSN 500. In the market
        // catalogue classTrib 200034 covers milk, bread, biscuit and cheese, and 200003 covers
        // rice, beans, coffee, sugar and oil.
        if (product.classTrib == QLatin1String("200034"))
            tax.reformProfileId = 21;
        else if (product.classTrib == QLatin1String("200003"))
            tax.reformProfileId = 22;
        // Only the milk (SKU 1003) carries a benefit code, with desoneration rate 18 and reason 9.
        if (product.sku == QLatin1String("1003")) {
            tax.benefitCode = QStringLiteral("PE000012");
            tax.icmsDesonRate = 18;
            tax.icmsDesonReason = QStringLiteral("9");
        }
        // The bread and the cola show as already reviewed nine days before today at 09:41:07; all
        // other products stay unreviewed. The bakery keeps the market's SKUs, so its bread and
        // cola are reviewed as well.
        if (product.sku == QLatin1String("1004") || product.sku == QLatin1String("1005")) {
            tax.accountingReviewed = true;
            tax.accountingReviewedAt =
                m_today.addDays(-9).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 09:41:07");
            tax.accountingReviewedBy = QStringLiteral("Marina Albuquerque");
        }
        company.taxProducts.push_back(tax);
    }
    // A product deleted at the shop stays listed among the inactive ones.
    if (!company.taxProducts.empty()) {
        // The inactive entry copies the first product's review data but points at the product
        // appended right after it, at index catalogue.size(). That product's id is one past the
        // last: 119 in the market, 222 in the bakery.
        SampleTaxProduct old = company.taxProducts.front();
        old.active = false;
        old.product = int(company.catalogue.size());
        SampleProduct gone = company.catalogue.front();
        gone.id = company.catalogue.back().id + 1;
        gone.sku = QStringLiteral("9001");
        gone.name = QStringLiteral("Arroz parboilizado 5 kg (fora de linha)");
        company.catalogue.push_back(gone);
        company.taxProducts.push_back(old);
    }
}

// The legacy system holds the market (301) and company 302, both linked, each with its own notes.
// The third company is added only after the loop, so it has no documents and stays unlinked.
// Adding it inside the range-for could also invalidate the loop's reference.
void SampleOffice::buildLegacy() {
    m_legacyCompanies = {
        {QStringLiteral("301"),
         party("11222333000181", "Mercado Bom Preco Ltda", "032141840", "Rua da Aurora", "1200", "Boa Vista",
               "Recife", "2611606", "PE", "50050000", 1)},
        {QStringLiteral("302"), party("07526557000100", "Atacadao Nordeste de Alimentos Ltda", "056789014",
                                      "Avenida Barreto de Menezes", "800", "Prazeres",
                                      "Jaboatao dos Guararapes", "2607901", "PE", "54310000", 3)},
    };
    m_legacyLinked = {QStringLiteral("301"), QStringLiteral("302")};
    int minute = 0;
    for (const SampleLegacyCompany& owner : m_legacyCompanies) {
        const bool market = owner.id == QLatin1String("301");
        const SampleParty& issuer = owner.party;
        // The market gets 8 NF-e followed by 6 NFC-e (i 8 to 13); 302 gets 6 NF-e only.
        const int nfeCount = market ? 8 : 6;
        const int count = market ? 14 : 6;
        for (int i = 0; i < count; ++i) {
            const bool nfce = i >= nfeCount;
            // Three NF-e of last month; the rest of this month.
            const bool previous = i < 3;
            // NF-e from i 3 onward and all NFC-e are spread over this month by their own position.
            // For the market that is NF-e i 3 to 7 over 5 slots and NFC-e i 8 to 13 over 6.
            const int index = nfce ? i - nfeCount : i - 3;
            const int inMonth = nfce ? count - nfeCount : nfeCount - 3;
            SampleLegacyDocument legacy;
            legacy.companyId = owner.id;
            legacy.source = nfce ? QStringLiteral("tolvar_nfce") : QStringLiteral("tolvar_nfe");
            SampleDocument& d = legacy.document;
            d.model = nfce ? QStringLiteral("65") : QStringLiteral("55");
            d.series = nfce ? QStringLiteral("5") : QStringLiteral("1");
            // Market NF-e start at 3300 and 302's at 12040. NFC-e use 7700 + i, so the market's
            // run from 7708 to 7713.
            d.number = (nfce ? 7700 : (market ? 3300 : 12040)) + i;
            // The numbers of the invalidated range (3304 to 3306) are used by no other note.
            if (market && !nfce && i > 4)
                d.number += 2;
            // i 0 to 2 fall last month on day 1, the middle day and the last day, via spread(1, i,
            // 3).
            d.issued = previous ? dayIn(1, spread(1, i, 3), minute += 47)
                                : dayIn(0, spread(0, index, inMonth), minute += 47);
            // Lines always come from the market's catalogue, whatever the owner, seeded by the
            // note's number.
            d.lines = linesFor(d.number, nfce ? 2 : 4, m_companies.front().catalogue);
            d.customer = nfce ? -1 : i % 3;
            // All legacy notes share salt 31; the number alone tells their codes apart.
            d.cNF = cnfOf(d.number, 31);
            d.accessKey = sampleAccessKey(stateCodeOf(issuer.state), d.issued.date(), issuer.document,
                                          d.model, d.series, d.number, d.cNF);
            d.protocol = nextProtocol(d);
            d.authorizedAt = d.issued.addSecs(5);
            // The uid doubles as the legacy id: L-3300 for an NF-e, C-7708 for an NFC-e.
            d.uid = (nfce ? QStringLiteral("C-") : QStringLiteral("L-")) + QString::number(d.number);
            legacy.id = d.uid;
            // The old system's oddities: a cancelled note, an invalidated range and a note
            // without its XML.
            if (market && i == 2)
                d.statusKey = QStringLiteral("cancelled");
            // i 4 stands for the whole range 3304 to 3306, which is why the later NF-e are shifted
            // by two. It keeps no key, protocol, XML or lines.
            if (market && i == 4) {
                d.statusKey = QStringLiteral("invalidated");
                d.numberEnd = d.number + 2;
                d.accessKey.clear();
                d.protocol.clear();
                d.hasXml = false;
                d.lines.clear();
            }
            // i 11 is NFC-e 7711, which keeps its lines but loses key, protocol and XML.
            if (market && i == 11) {
                d.hasXml = false;
                d.accessKey.clear();
                d.protocol.clear();
            }
            // The last notes the old system issued already carry the reform's IBS/CBS (and IS).
            if ((market && (i == 6 || i == 7 || i == 12)) || (!market && i == 5))
                d.reform = true;
            // Pushed only after every change, because d refers into the local `legacy`, not into
            // the vector.
            m_legacyDocuments.push_back(legacy);
        }
    }
    // Known to the legacy system, but not linked to the office's user: access can be asked.
    m_legacyCompanies.push_back(
        {QStringLiteral("303"), party("12ABC34501DE35", "Padaria Pao Quente ME", "098765432", "Rua do Amparo",
                                      "45", "Amparo", "Olinda", "2609600", "PE", "53020190", 1)});
}

// Loads the suggestion list and then each suggestion's detail file by id. Without the list nothing
// is loaded and no redating happens; a missing detail file leaves empty events and attachments.
void SampleOffice::buildSuggestions() {
    const std::optional<SampleJson> list = readJson(m_fixtures + "/GET/suggestions.json");
    if (!list)
        return;
    for (const SampleJson& item : (*list)["items"].items()) {
        SampleSuggestion suggestion;
        suggestion.suggestion = item;
        suggestion.events = SampleJson::array();
        suggestion.attachments = SampleJson::array();
        // The id goes through integer(), so the detail file is named by the plain number, like
        // 42.json.
        const std::string id = std::to_string(item["id"].integer());
        if (const std::optional<SampleJson> detail =
                readJson(m_fixtures + "/GET/suggestions/show/" + id + ".json")) {
            suggestion.events = (*detail)["events"];
            suggestion.attachments = (*detail)["attachments"];
        }
        m_suggestions.push_back(std::move(suggestion));
    }
    redateSuggestions();
}

// Shifts every created_at on suggestions and their events by the same number of days, so the
// newest becomes yesterday. If the newest fixture date lies 40 days before yesterday, every date
// moves forward 40 days and the gaps between them stay the same.
void SampleOffice::redateSuggestions() {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // These pointers into m_suggestions stay valid because nothing is added to it while they are
    // in use.
    std::vector<SampleJson*> dated;
    for (SampleSuggestion& s : m_suggestions) {
        dated.push_back(&s.suggestion);
        for (SampleJson& event : s.events.items())
            dated.push_back(&event);
    }
    QDate newest;
    for (const SampleJson* item : dated) {
        // Entries whose created_at does not parse in this format are ignored here and left
        // unchanged below.
        const QDateTime at = QDateTime::fromString((*item)["created_at"].text(), format);
        if (at.isValid() && (!newest.isValid() || at.date() > newest))
            newest = at.date();
    }
    if (!newest.isValid())
        return;
    // The fixtures' days keep their distances; the last of them is the day before the start,
    // so that no time of day lies ahead of the clock.
    const qint64 shift = newest.daysTo(m_today.addDays(-1));
    // Only the date moves; each entry keeps its time of day.
    for (SampleJson* item : dated) {
        const QDateTime at = QDateTime::fromString((*item)["created_at"].text(), format);
        if (at.isValid())
            item->set("created_at", at.addDays(shift).toString(format));
    }
}
