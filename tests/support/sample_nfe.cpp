/*
 * Writes NF-e and NFC-e XML, and the event XML that goes with them, by copying real sample
 * documents and rewriting their fields from a SampleInvoice and a product catalogue.
 * SampleNfeWriter loads the three samples once, on first use, under a mutex shared by every
 * instance. Each write copies the matching sample before editing it, so the loaded trees stay
 * untouched and every write starts from the same base. Item and total tax amounts both come from
 * sampleItemAmounts with the same flags, so the totals equal the sum of the rounded item values.
 * Without a protocol the result is a bare NFe; with one, it is the whole nfeProc carrying an
 * authorization.
 */
#include "sample_nfe.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>

namespace {

// The real samples the XMLs are written over.
constexpr const char* kNfeSample = "sped-da__mod55-nfe_5.xml";
constexpr const char* kNfceSample = "sped-da__nfce112_2.xml";
constexpr const char* kEventSample = "sped-da__proccce.xml";

// Rounds to cents, halves away from zero as std::round does: 12.3456 gives 12.35.
double round2(double value) {
    return std::round(value * 100.0) / 100.0;
}

// Amounts always carry two decimals, so 5 becomes "5.00".
std::string xmlAmount(double value) {
    return QString::number(round2(value), 'f', 2).toStdString();
}

// Rates are not rounded first; they are only formatted to two decimals.
std::string rate(double value) {
    return QString::number(value, 'f', 2).toStdString();
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// The time is formatted as given, with no conversion; only the offset is attached.
std::string isoTime(const QDateTime& time) {
    // The maker's documents carry Brasilia time with its offset.
    return utf8(time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("-03:00"));
}

// Reuses the first child of that name, or appends one at the end, so fields the template already
// holds keep their place.
pugi::xml_node child(pugi::xml_node parent, const char* name) {
    pugi::xml_node found = parent.child(name);
    return found ? found : parent.append_child(name);
}

// Clears any children first, so the element ends up holding this text alone.
void setText(pugi::xml_node parent, const char* name, const std::string& value) {
    pugi::xml_node node = child(parent, name);
    node.remove_children();
    node.text().set(value.c_str());
}

// Always appends, even when an element of that name exists, unlike setText.
pugi::xml_node add(pugi::xml_node parent, const char* name, const std::string& value) {
    pugi::xml_node node = parent.append_child(name);
    node.text().set(value.c_str());
    return node;
}

// child() returns only the first match, so the loop runs until none is left.
void removeAll(pugi::xml_node parent, const char* name) {
    while (pugi::xml_node found = parent.child(name))
        parent.remove_child(found);
}

// Rebuilds the party from scratch. An 11-digit document is written as CPF and any other non-empty
// one as CNPJ, while an empty one writes neither. The address block appears only when the street
// is set.
void writeParty(pugi::xml_node node, const SampleParty& party, const char* addressName) {
    node.remove_children();
    const QString digits = party.document;
    if (!digits.isEmpty())
        add(node, digits.size() == 11 ? "CPF" : "CNPJ", utf8(digits));
    add(node, "xNome", utf8(party.name));
    if (!party.street.isEmpty()) {
        pugi::xml_node address = node.append_child(addressName);
        add(address, "xLgr", utf8(party.street));
        add(address, "nro", utf8(party.number));
        add(address, "xBairro", utf8(party.district));
        add(address, "cMun", utf8(party.cityCode));
        add(address, "xMun", utf8(party.city));
        add(address, "UF", utf8(party.state));
        add(address, "CEP", utf8(party.zipcode));
        add(address, "cPais", "1058");
        add(address, "xPais", "Brasil");
    }
}

struct Writer : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// format_raw prints with no indentation or line breaks. Printing a node rather than a document
// gives no declaration, so one is prefixed.
QString serialized(const pugi::xml_node& root) {
    Writer writer;
    root.print(writer, "", pugi::format_raw);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + QString::fromStdString(writer.text);
}

}  // namespace

// Each amount is rounded to cents on its own: price 10.5 times quantity 3 gives 31.50. ICMS
// applies only outside the Simples Nacional and only for CST 00 or 20, on a base cut by the
// reduction percent: 100.00 with a 40% reduction and an 18% rate gives a base of 60.00 and ICMS of
// 10.80. PIS and COFINS both hinge on the PIS CST being 01. The reform taxes need the reform flag
// and an IBS/CBS CST, and IS also needs its own CST.
SampleItemAmounts sampleItemAmounts(const SampleProduct& product, const SampleLine& line, bool reform,
                                    bool simplesNacional) {
    SampleItemAmounts amounts;
    amounts.products = round2(product.price * line.quantity);
    if (!simplesNacional &&
        (product.icmsCst == QLatin1String("00") || product.icmsCst == QLatin1String("20"))) {
        amounts.icmsBase = round2(amounts.products * (1.0 - product.icmsReduction / 100.0));
        amounts.icms = round2(amounts.icmsBase * product.icmsRate / 100.0);
    }
    if (product.pisCst == QLatin1String("01")) {
        amounts.pis = round2(amounts.products * product.pisRate / 100.0);
        amounts.cofins = round2(amounts.products * product.cofinsRate / 100.0);
    }
    if (reform && !product.ibsCbsCst.isEmpty()) {
        amounts.ibsUf = round2(amounts.products * product.ibsUfRate / 100.0);
        amounts.ibsMun = round2(amounts.products * product.ibsMunRate / 100.0);
        amounts.cbs = round2(amounts.products * product.cbsRate / 100.0);
        if (!product.isCst.isEmpty())
            amounts.is = round2(amounts.products * product.isRate / 100.0);
    }
    return amounts;
}

// Adds up the item amounts already rounded, without rounding again, so each total matches the
// items written in the XML. A product index outside the catalogue makes at() throw
// std::out_of_range.
SampleItemAmounts sampleInvoiceAmounts(const SampleInvoice& invoice,
                                       const std::vector<SampleProduct>& catalogue) {
    SampleItemAmounts total;
    for (const SampleLine& line : invoice.lines) {
        const SampleItemAmounts item = sampleItemAmounts(catalogue.at(size_t(line.product)), line,
                                                         invoice.reform, invoice.issuer.crt == 1);
        total.products += item.products;
        total.icmsBase += item.icmsBase;
        total.icms += item.icms;
        total.pis += item.pis;
        total.cofins += item.cofins;
        total.ibsUf += item.ibsUf;
        total.ibsMun += item.ibsMun;
        total.cbs += item.cbs;
        total.is += item.is;
    }
    return total;
}

// Any state not in the table falls back to the same code as PE.
QString stateCodeOf(const QString& state) {
    static const std::pair<const char*, const char*> codes[] = {
        {"AL", "27"}, {"BA", "29"}, {"CE", "23"}, {"MG", "31"}, {"PB", "25"}, {"PE", "26"},
        {"PR", "41"}, {"RJ", "33"}, {"RN", "24"}, {"RS", "43"}, {"SC", "42"}, {"SP", "35"}};
    for (const auto& [name, code] : codes) {
        if (state == QLatin1String(name))
            return QLatin1String(code);
    }
    return QStringLiteral("26");
}

// Weights 2 to 9 cycle from the rightmost digit leftward, and the sum's remainder by 11 sets the
// digit, with remainders 0 and 1 giving 0. For "12": 2×2 + 1×3 = 7, the remainder is 7, and the
// digit is 11 − 7 = 4. Every character is taken as a digit.
QChar accessKeyCheckDigit(const QString& first43) {
    int sum = 0;
    int weight = 2;
    for (qsizetype i = first43.size() - 1; i >= 0; --i) {
        sum += (first43.at(i).unicode() - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    const int digit = rest < 2 ? 0 : 11 - rest;
    return QChar('0' + digit);
}

QString sampleAccessKey(const QString& stateCode, const QDate& issued, const QString& issuerDocument,
                        const QString& model, const QString& series, qint64 number, const QString& cNF) {
    // The fields take 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 = 43 characters when each fits its width.
    // rightJustified only pads, so a longer field lengthens the key instead of being cut. The
    // state code and model are used as given.
    const QString first43 = stateCode + issued.toString(QStringLiteral("yyMM")) +
                            issuerDocument.rightJustified(14, QLatin1Char('0')) + model +
                            series.rightJustified(3, QLatin1Char('0')) +
                            QString::number(number).rightJustified(9, QLatin1Char('0')) + QLatin1Char('1') +
                            cNF.rightJustified(8, QLatin1Char('0'));
    return first43 + accessKeyCheckDigit(first43);
}

struct SampleNfeWriter::Templates {
    pugi::xml_document nfe;
    pugi::xml_document nfce;
    pugi::xml_document event;
};

// The folder is only stored here; nothing is read until the first write.
SampleNfeWriter::SampleNfeWriter(QString samplesFolder) : m_folder(std::move(samplesFolder)) {}

SampleNfeWriter::~SampleNfeWriter() = default;

// Loads the three samples once per writer. m_loaded is set before the attempt, so a failed load is
// not retried. m_templates is kept only when all three parsed, so callers see every template or
// none. The static mutex is shared by all writers, so loading is serialized across instances.
const SampleNfeWriter::Templates* SampleNfeWriter::templates(QString* failure) const {
    static std::mutex loading;
    std::lock_guard lock(loading);
    if (!m_loaded) {
        m_loaded = true;
        auto loaded = std::make_unique<Templates>();
        bool ok = true;
        for (const auto& [name, document] :
             {std::pair{kNfeSample, &loaded->nfe}, std::pair{kNfceSample, &loaded->nfce},
              std::pair{kEventSample, &loaded->event}}) {
            const QString path = QDir(m_folder).filePath(QLatin1String(name));
            // The && short-circuits, so after one file fails the remaining ones are not read.
            ok = ok && document->load_file(QFile::encodeName(path).constData());
        }
        if (ok)
            m_templates = std::move(loaded);
    }
    // The failure text is filled on every call that finds no templates, not only the first.
    if (!m_templates && failure)
        *failure = QStringLiteral("Amostras de NF-e nao encontradas em ") + m_folder;
    return m_templates.get();
}

std::optional<QString> SampleNfeWriter::write(const SampleInvoice& invoice,
                                              const std::vector<SampleProduct>& catalogue,
                                              QString* failure) const {
    const Templates* loaded = templates(failure);
    if (!loaded)
        return std::nullopt;
    // Model 65 picks the NFC-e sample; any other model is written over the NF-e one.
    const bool nfce = invoice.model == QLatin1String("65");
    // CRT 1 switches the items to CSOSN groups and leaves ICMS out of the amounts.
    const bool simples = invoice.issuer.crt == 1;
    pugi::xml_document document;
    // reset from a document copies it, so the shared template is never edited.
    document.reset(nfce ? loaded->nfce : loaded->nfe);
    pugi::xml_node proc = document.child("nfeProc");
    proc.attribute("versao").set_value("4.00");
    pugi::xml_node nfe = proc.child("NFe");
    pugi::xml_node info = nfe.child("infNFe");
    info.attribute("Id").set_value(("NFe" + utf8(invoice.accessKey)).c_str());
    info.attribute("versao").set_value("4.00");

    const QString issuerState = invoice.issuer.state;
    // Interstate only when there is a recipient whose state is set and differs from the issuer's.
    // This sets idDest and selects the out-of-state CFOP.
    const bool interstate =
        invoice.recipient && !invoice.recipient->state.isEmpty() && invoice.recipient->state != issuerState;
    pugi::xml_node ide = info.child("ide");
    setText(ide, "cUF", utf8(stateCodeOf(issuerState)));
    setText(ide, "cNF", utf8(invoice.cNF));
    setText(ide, "natOp", utf8(invoice.natOp));
    setText(ide, "mod", utf8(invoice.model));
    setText(ide, "serie", utf8(invoice.series));
    setText(ide, "nNF", std::to_string(invoice.number));
    setText(ide, "dhEmi", isoTime(invoice.issued));
    // dhSaiEnt is rewritten only when the sample has it; it is never added.
    if (ide.child("dhSaiEnt"))
        setText(ide, "dhSaiEnt", isoTime(invoice.issued));
    setText(ide, "tpNF", invoice.outgoing ? "1" : "0");
    setText(ide, "idDest", interstate ? "2" : "1");
    setText(ide, "cMunFG", utf8(invoice.issuer.cityCode));
    // The check digit is copied from the key's last character, not recomputed.
    setText(ide, "cDV", utf8(invoice.accessKey.right(1)));
    setText(ide, "tpAmb", invoice.production ? "1" : "2");
    setText(ide, "finNFe", std::to_string(invoice.purpose));
    // Marks a final consumer when the document is an NFC-e or has no recipient.
    setText(ide, "indFinal", nfce || !invoice.recipient ? "1" : "0");
    setText(ide, "indPres", nfce ? "1" : "9");
    removeAll(ide, "NFref");

    pugi::xml_node issuerNode = info.child("emit");
    // writeParty empties emit first, so IE and CRT are appended after the name and address.
    writeParty(issuerNode, invoice.issuer, "enderEmit");
    add(issuerNode, "IE", utf8(invoice.issuer.ie));
    add(issuerNode, "CRT", std::to_string(invoice.issuer.crt));

    // Every dest in the sample is removed; a new one goes right after emit only when there is a
    // recipient.
    removeAll(info, "dest");
    if (invoice.recipient) {
        pugi::xml_node dest = info.insert_child_after("dest", issuerNode);
        writeParty(dest, *invoice.recipient, "enderDest");
        // A recipient with an IE is written as a contributor, with indIEDest 1 and its IE; one
        // without gets 9 and no IE.
        const bool contributor = !invoice.recipient->ie.isEmpty();
        add(dest, "indIEDest", contributor ? "1" : "9");
        if (contributor)
            add(dest, "IE", utf8(invoice.recipient->ie));
    }
    for (const char* name :
         {"retirada", "entrega", "autXML", "cobr", "compra", "exporta", "cana", "infRespTec"})
        removeAll(info, name);

    // Items are inserted just before total, in line order, with nItem counting from 1.
    removeAll(info, "det");
    pugi::xml_node total = info.child("total");
    int index = 0;
    for (const SampleLine& line : invoice.lines) {
        const SampleProduct& product = catalogue.at(size_t(line.product));
        const SampleItemAmounts amounts = sampleItemAmounts(product, line, invoice.reform, simples);
        pugi::xml_node det = info.insert_child_before("det", total);
        det.append_attribute("nItem").set_value(++index);
        pugi::xml_node prod = det.append_child("prod");
        add(prod, "cProd", utf8(product.sku));
        add(prod, "cEAN", utf8(product.ean.isEmpty() ? QStringLiteral("SEM GTIN") : product.ean));
        add(prod, "xProd", utf8(product.name));
        add(prod, "NCM", utf8(product.ncm));
        if (!product.cest.isEmpty())
            add(prod, "CEST", utf8(product.cest));
        // A CFOP set on the invoice overrides the product's. Otherwise the product supplies one
        // CFOP for sales within the state and one for interstate sales.
        const QString cfop = !invoice.cfopOverride.isEmpty() ? invoice.cfopOverride
                             : interstate                    ? product.cfopOutside
                                                             : product.cfopInside;
        add(prod, "CFOP", utf8(cfop));
        add(prod, "uCom", utf8(product.unit));
        add(prod, "qCom", utf8(QString::number(line.quantity, 'f', 4)));
        // The unit price keeps ten decimals, while vProd holds the rounded product of price and
        // quantity.
        add(prod, "vUnCom", utf8(QString::number(product.price, 'f', 10)));
        add(prod, "vProd", xmlAmount(amounts.products));
        add(prod, "cEANTrib", utf8(product.ean.isEmpty() ? QStringLiteral("SEM GTIN") : product.ean));
        add(prod, "uTrib", utf8(product.unit));
        add(prod, "qTrib", utf8(QString::number(line.quantity, 'f', 4)));
        add(prod, "vUnTrib", utf8(QString::number(product.price, 'f', 10)));
        add(prod, "indTot", "1");

        pugi::xml_node tax = det.append_child("imposto");
        // vTotTrib is a fixed 0.1845 share of the item value: 100.00 gives 18.45.
        add(tax, "vTotTrib", xmlAmount(amounts.products * 0.1845));
        pugi::xml_node icms = tax.append_child("ICMS");
        // The Simples group is named from the CSOSN, defaulting to 102, as in ICMSSN102; otherwise
        // the group is named from the CST, as in ICMS20.
        if (simples) {
            const std::string csosn = utf8(product.csosn.isEmpty() ? QStringLiteral("102") : product.csosn);
            pugi::xml_node group = icms.append_child(("ICMSSN" + csosn).c_str());
            add(group, "orig", "0");
            add(group, "CSOSN", csosn);
        } else {
            const std::string cst = utf8(product.icmsCst);
            pugi::xml_node group = icms.append_child(("ICMS" + cst).c_str());
            add(group, "orig", "0");
            add(group, "CST", cst);
            // Only CST 00 and 20 carry a base and values, matching what sampleItemAmounts
            // computes, and 20 also writes its reduction percent. Other CSTs get only orig and
            // CST.
            if (cst == "00" || cst == "20") {
                add(group, "modBC", "3");
                if (cst == "20")
                    add(group, "pRedBC", rate(product.icmsReduction));
                add(group, "vBC", xmlAmount(amounts.icmsBase));
                add(group, "pICMS", rate(product.icmsRate));
                add(group, "vICMS", xmlAmount(amounts.icms));
            }
        }
        // PIS and COFINS share this code, and both read the PIS CST. 01 writes the Aliq group with
        // base, rate and value; 04 and 06 write the NT group with only the CST. Anything else
        // writes the Outr group with zeros, using CST 49 when none is set.
        for (const auto& [groupName, prefix, value, percent] :
             {std::tuple{"PIS", std::string("PIS"), amounts.pis, product.pisRate},
              std::tuple{"COFINS", std::string("COFINS"), amounts.cofins, product.cofinsRate}}) {
            pugi::xml_node group = tax.append_child(groupName);
            const std::string cst = utf8(product.pisCst);
            if (cst == "01") {
                pugi::xml_node aliquot = group.append_child((prefix + "Aliq").c_str());
                add(aliquot, "CST", cst);
                add(aliquot, "vBC", xmlAmount(amounts.products));
                add(aliquot, ("p" + prefix).c_str(), rate(percent));
                add(aliquot, ("v" + prefix).c_str(), xmlAmount(value));
            } else if (cst == "04" || cst == "06") {
                add(group.append_child((prefix + "NT").c_str()), "CST", cst);
            } else {
                pugi::xml_node other = group.append_child((prefix + "Outr").c_str());
                add(other, "CST", cst.empty() ? "49" : cst);
                add(other, "vBC", "0.00");
                add(other, ("p" + prefix).c_str(), "0.00");
                add(other, ("v" + prefix).c_str(), "0.00");
            }
        }
        // The IS group, when present, is written before IBSCBS, and vIBS is the state part plus
        // the municipal part.
        if (invoice.reform && !product.ibsCbsCst.isEmpty()) {
            if (!product.isCst.isEmpty()) {
                pugi::xml_node selective = tax.append_child("IS");
                add(selective, "CSTIS", utf8(product.isCst));
                add(selective, "cClassTribIS", utf8(product.isClassTrib));
                add(selective, "vBCIS", xmlAmount(amounts.products));
                add(selective, "pIS", rate(product.isRate));
                add(selective, "vIS", xmlAmount(amounts.is));
            }
            pugi::xml_node reform = tax.append_child("IBSCBS");
            add(reform, "CST", utf8(product.ibsCbsCst));
            add(reform, "cClassTrib", utf8(product.classTrib));
            pugi::xml_node group = reform.append_child("gIBSCBS");
            add(group, "vBC", xmlAmount(amounts.products));
            pugi::xml_node uf = group.append_child("gIBSUF");
            add(uf, "pIBSUF", rate(product.ibsUfRate));
            add(uf, "vIBSUF", xmlAmount(amounts.ibsUf));
            pugi::xml_node city = group.append_child("gIBSMun");
            add(city, "pIBSMun", rate(product.ibsMunRate));
            add(city, "vIBSMun", xmlAmount(amounts.ibsMun));
            add(group, "vIBS", xmlAmount(amounts.ibsUf + amounts.ibsMun));
            pugi::xml_node cbs = group.append_child("gCBS");
            add(cbs, "pCBS", rate(product.cbsRate));
            add(cbs, "vCBS", xmlAmount(amounts.cbs));
        }
    }

    const SampleItemAmounts sum = sampleInvoiceAmounts(invoice, catalogue);
    total.remove_children();
    pugi::xml_node icmsTotal = total.append_child("ICMSTot");
    // vNF is the products value alone, with no tax added, and vTotTrib uses the same 0.1845 share
    // as the items; every other field is zero.
    const std::pair<const char*, double> totals[] = {{"vBC", sum.icmsBase},
                                                     {"vICMS", sum.icms},
                                                     {"vICMSDeson", 0},
                                                     {"vFCP", 0},
                                                     {"vBCST", 0},
                                                     {"vST", 0},
                                                     {"vFCPST", 0},
                                                     {"vFCPSTRet", 0},
                                                     {"vProd", sum.products},
                                                     {"vFrete", 0},
                                                     {"vSeg", 0},
                                                     {"vDesc", 0},
                                                     {"vII", 0},
                                                     {"vIPI", 0},
                                                     {"vIPIDevol", 0},
                                                     {"vPIS", sum.pis},
                                                     {"vCOFINS", sum.cofins},
                                                     {"vOutro", 0},
                                                     {"vNF", sum.products},
                                                     {"vTotTrib", sum.products * 0.1845}};
    for (const auto& [name, value] : totals)
        add(icmsTotal, name, xmlAmount(value));
    if (invoice.reform) {
        // ISTot appears only when some item carried IS, while IBSCBSTot is written for any reform
        // invoice, even when all its values are 0.
        if (sum.is > 0)
            add(total.append_child("ISTot"), "vIS", xmlAmount(sum.is));
        pugi::xml_node reform = total.append_child("IBSCBSTot");
        add(reform, "vBCIBSCBS", xmlAmount(sum.products));
        pugi::xml_node ibs = reform.append_child("gIBS");
        pugi::xml_node uf = ibs.append_child("gIBSUF");
        add(uf, "vDif", "0.00");
        add(uf, "vDevTrib", "0.00");
        add(uf, "vIBSUF", xmlAmount(sum.ibsUf));
        pugi::xml_node city = ibs.append_child("gIBSMun");
        add(city, "vDif", "0.00");
        add(city, "vDevTrib", "0.00");
        add(city, "vIBSMun", xmlAmount(sum.ibsMun));
        add(ibs, "vIBS", xmlAmount(sum.ibsUf + sum.ibsMun));
        add(ibs, "vCredPres", "0.00");
        add(ibs, "vCredPresCondSus", "0.00");
        pugi::xml_node cbs = reform.append_child("gCBS");
        add(cbs, "vDif", "0.00");
        add(cbs, "vDevTrib", "0.00");
        add(cbs, "vCBS", xmlAmount(sum.cbs));
        add(cbs, "vCredPres", "0.00");
        add(cbs, "vCredPresCondSus", "0.00");
        // vNFTot adds the reform taxes to the products value: 100.00 with IBS of 0.10 and CBS of
        // 0.90 gives 101.00.
        add(total, "vNFTot", xmlAmount(sum.products + sum.ibsUf + sum.ibsMun + sum.cbs + sum.is));
    }

    pugi::xml_node transport = info.child("transp");
    transport.remove_children();
    add(transport, "modFrete", "9");
    pugi::xml_node payment = info.child("pag");
    payment.remove_children();
    // A single payment entry, with the invoice's payment code, covers the whole products value.
    pugi::xml_node detail = payment.append_child("detPag");
    add(detail, "indPag", "0");
    add(detail, "tPag", utf8(invoice.paymentCode));
    add(detail, "vPag", xmlAmount(sum.products));
    // infAdic is created when the sample lacks it; its obsCont entries are removed, and infCpl
    // gets the invoice's text or a default.
    pugi::xml_node additional = child(info, "infAdic");
    removeAll(additional, "obsCont");
    setText(additional, "infCpl",
            utf8(invoice.additionalInfo.isEmpty()
                     ? QStringLiteral("Documento emitido pelo sistema de gestao da loja.")
                     : invoice.additionalInfo));

    // Only a sample that has infNFeSupl gets a QR code. The URL is built from the issuer's state
    // in lower case, and the code's last field is the cNF repeated five times.
    if (pugi::xml_node supplement = nfe.child("infNFeSupl")) {
        const std::string url = "http://nfce.sefaz." + utf8(issuerState.toLower()) + ".gov.br/nfce/";
        setText(supplement, "qrCode",
                url + "qrcode?p=" + utf8(invoice.accessKey) + "|2|" + (invoice.production ? "1" : "2") +
                    "|1|" + utf8(invoice.cNF + invoice.cNF + invoice.cNF + invoice.cNF + invoice.cNF));
        setText(supplement, "urlChave", url + "consulta");
    }
    // The signature's Reference URI is pointed at the new Id so that the two agree.
    if (pugi::xml_node reference = document.select_node("//*[local-name()='Reference']").node())
        reference.attribute("URI").set_value(("#NFe" + utf8(invoice.accessKey)).c_str());

    // With no protocol, the NFe element is printed alone. It gets its own xmlns only when it lacks
    // one, so the detached element still carries the namespace.
    if (invoice.protocol.isEmpty()) {
        if (!nfe.attribute("xmlns"))
            nfe.prepend_attribute("xmlns").set_value("http://www.portalfiscal.inf.br/nfe");
        return serialized(nfe);
    }
    // Otherwise the whole nfeProc is printed, with its infProt rewritten as an authorization of
    // this key.
    pugi::xml_node protocol = proc.child("protNFe").child("infProt");
    setText(protocol, "tpAmb", invoice.production ? "1" : "2");
    setText(protocol, "chNFe", utf8(invoice.accessKey));
    // dhRecbto falls back to the issue time when no authorization time is set.
    setText(protocol, "dhRecbto",
            isoTime(invoice.authorizedAt.isValid() ? invoice.authorizedAt : invoice.issued));
    setText(protocol, "nProt", utf8(invoice.protocol));
    setText(protocol, "cStat", "100");
    setText(protocol, "xMotivo", "Autorizado o uso da NF-e");
    return serialized(proc);
}

// Builds the event from the event sample, copied the same way as documents. With no templates it
// returns an empty string and reports nothing, since no failure pointer is passed. Code 110111
// writes a cancellation; any other code writes a correction letter.
QString SampleNfeWriter::writeEvent(const QString& accessKey, const QString& eventCode, int sequence,
                                    const QString& text, const QString& documentProtocol,
                                    const QString& eventProtocol, const QDateTime& at,
                                    const QString& issuerDocument) const {
    const Templates* loaded = templates(nullptr);
    if (!loaded)
        return {};
    const bool cancellation = eventCode == QLatin1String("110111");
    pugi::xml_document document;
    document.reset(loaded->event);
    pugi::xml_node proc = document.child("procEventoNFe");
    pugi::xml_node info = proc.child("evento").child("infEvento");
    // The Id is "ID", the event code, the key and the sequence padded to two digits, so sequence 1
    // ends in "01".
    const std::string id =
        "ID" + utf8(eventCode + accessKey) + QString::number(sequence).rightJustified(2, '0').toStdString();
    info.attribute("Id").set_value(id.c_str());
    // cOrgao comes from the key's first two characters, the state code that sampleAccessKey places
    // there.
    setText(info, "cOrgao", utf8(accessKey.left(2)));
    // tpAmb is always 1 here, whatever environment the document was written with.
    setText(info, "tpAmb", "1");
    setText(info, "CNPJ", utf8(issuerDocument));
    setText(info, "chNFe", utf8(accessKey));
    setText(info, "dhEvento", isoTime(at));
    setText(info, "tpEvento", utf8(eventCode));
    setText(info, "nSeqEvento", std::to_string(sequence));
    pugi::xml_node detail = info.child("detEvento");
    detail.remove_children();
    if (cancellation) {
        add(detail, "descEvento", "Cancelamento");
        add(detail, "nProt", utf8(documentProtocol));
        add(detail, "xJust", utf8(text));
    } else {
        add(detail, "descEvento", "Carta de Correcao");
        add(detail, "xCorrecao", utf8(text));
        add(detail, "xCondUso",
            "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de "
            "dezembro "
            "de 1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento "
            "fiscal.");
    }
    // As with documents, the signature Reference follows the new Id.
    if (pugi::xml_node reference = proc.select_node("//*[local-name()='Reference']").node())
        reference.attribute("URI").set_value(("#" + id).c_str());
    pugi::xml_node answer = proc.child("retEvento").child("infEvento");
    setText(answer, "tpAmb", "1");
    setText(answer, "cOrgao", utf8(accessKey.left(2)));
    setText(answer, "cStat", "135");
    setText(answer, "xMotivo", "Evento registrado e vinculado a NF-e");
    setText(answer, "chNFe", utf8(accessKey));
    setText(answer, "tpEvento", utf8(eventCode));
    setText(answer, "xEvento", cancellation ? "Cancelamento registrado" : "Carta de Correcao registrada");
    setText(answer, "nSeqEvento", std::to_string(sequence));
    // CNPJDest is removed from the answer rather than rewritten.
    removeAll(answer, "CNPJDest");
    // The registration time is 40 seconds after the event time.
    setText(answer, "dhRegEvento", isoTime(at.addSecs(40)));
    setText(answer, "nProt", utf8(eventProtocol));
    return serialized(proc);
}
