#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// The NF-e and NFC-e XMLs of the stand-in's sample data: each document's own XML, written over
// one of the real samples (its layout, transport, payment and signature blocks) with the
// document's key, number, parties, items, taxes and totals.

// A company, customer or supplier as an XML names it.
struct SampleParty {
    QString document;  // CNPJ (14, letters allowed) or CPF (11); empty for an unnamed consumer
    QString name;
    QString ie;
    QString street;
    QString number;
    QString district;
    QString city;
    QString cityCode;  // IBGE, 7 digits
    QString state;
    QString zipcode;
    int crt = 3;  // 1 Simples Nacional, 3 regime normal
};

// A product as the documents and the tax review know it.
struct SampleProduct {
    qint64 id = 0;
    QString sku;
    QString ean;
    QString name;
    QString ncm;
    QString cest;
    QString unit;
    double price = 0;
    QString icmsCst;  // regime normal: "00", "20", "40", "60"
    QString csosn;    // Simples Nacional: "102", "500"
    double icmsRate = 0;
    double icmsReduction = 0;  // % of the base taken off (CST 20)
    QString pisCst;            // "01", "04", "06", "49"
    double pisRate = 0;
    double cofinsRate = 0;
    QString cfopInside;  // sale inside the state
    QString cfopOutside;
    // Tax reform (IBS/CBS and the selective tax), empty when the product has none yet.
    QString ibsCbsCst;
    QString classTrib;
    double ibsUfRate = 0;
    double ibsMunRate = 0;
    double cbsRate = 0;
    QString isCst;
    QString isClassTrib;
    double isRate = 0;
};

struct SampleLine {
    int product = 0;  // index in the catalogue
    double quantity = 1;
};

// What one document's XML says.
struct SampleInvoice {
    QString model = QStringLiteral("55");  // "55" or "65"
    QString series = QStringLiteral("1");
    qint64 number = 0;
    QDateTime issued;
    bool production = true;
    bool outgoing = true;  // tpNF 1; false for a document the company received or entered
    QString natOp = QStringLiteral("Venda de mercadoria");
    int purpose = 1;  // finNFe: 1 normal, 2 complementary, 4 return
    SampleParty issuer;
    std::optional<SampleParty> recipient;
    std::vector<SampleLine> lines;
    bool reform = false;   // IBS/CBS (and IS where the product has it) on every item
    QString cfopOverride;  // every item with this CFOP (returns, remittances)
    QString cNF;           // 8 digits
    QString accessKey;     // 44 characters
    QString protocol;      // empty: the signed NF-e without authorisation
    QDateTime authorizedAt;
    QString paymentCode = QStringLiteral("01");
    QString additionalInfo;
};

// The amounts of one item and of one document, as the XML carries them.
struct SampleItemAmounts {
    double products = 0;
    double icmsBase = 0;
    double icms = 0;
    double pis = 0;
    double cofins = 0;
    double ibsUf = 0;
    double ibsMun = 0;
    double cbs = 0;
    double is = 0;
};
SampleItemAmounts sampleItemAmounts(const SampleProduct& product, const SampleLine& line, bool reform,
                                    bool simplesNacional);
SampleItemAmounts sampleInvoiceAmounts(const SampleInvoice& invoice,
                                       const std::vector<SampleProduct>& catalogue);

// The access key: cUF, yymm, issuer document, model, series, number, emission type, cNF and
// the mod-11 check digit (letters of an alphanumeric CNPJ count as their code minus 48).
QString sampleAccessKey(const QString& stateCode, const QDate& issued, const QString& issuerDocument,
                        const QString& model, const QString& series, qint64 number, const QString& cNF);
QChar accessKeyCheckDigit(const QString& first43);
// The two-digit IBGE code of a state ("PE" -> "26").
QString stateCodeOf(const QString& state);

// Writes XMLs over the real samples found in one folder. The samples are read on first use;
// without them every XML fails with a message naming the folder.
class SampleNfeWriter {
public:
    explicit SampleNfeWriter(QString samplesFolder);
    ~SampleNfeWriter();
    SampleNfeWriter(const SampleNfeWriter&) = delete;
    SampleNfeWriter& operator=(const SampleNfeWriter&) = delete;

    // Whether the samples could be read; else `failure` names the folder.
    bool ready(QString* failure) const { return templates(failure) != nullptr; }
    // The document's XML ("nfeProc" when authorised, else the signed "NFe"), or the failure.
    std::optional<QString> write(const SampleInvoice& invoice, const std::vector<SampleProduct>& catalogue,
                                 QString* failure = nullptr) const;
    // A fiscal event (cancellation 110111, correction letter 110110) of the document.
    QString writeEvent(const QString& accessKey, const QString& eventCode, int sequence, const QString& text,
                       const QString& documentProtocol, const QString& eventProtocol, const QDateTime& at,
                       const QString& issuerDocument) const;

private:
    struct Templates;
    const Templates* templates(QString* failure) const;

    QString m_folder;
    mutable std::unique_ptr<Templates> m_templates;
    mutable bool m_loaded = false;
};
