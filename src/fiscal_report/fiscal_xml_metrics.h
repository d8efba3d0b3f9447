#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <pugixml.hpp>

#include "fiscal_report/fiscal_report_records.h"
#include "fiscal_xml/fiscal_xml_document.h"
#include "fiscal_xml/xml_reading.h"
#include "models/fiscal_records.h"
#include "platform/app_error.h"

// The figures of one NF-e or NFC-e for the fiscal report: totals, items, one CFOP/CST group
// and one product group per item, and the indicative ICMS credit or debit of every item.
// Everything here is pure (text and row in, figures out, no shared state): documents may be
// read on several threads at once. Values are read by element name; nothing validates the
// document against a schema.
namespace FiscalReport {

// The figures of one document, amounts as doubles.
struct FiscalXmlMetrics {
    double productsTotal = 0;
    double invoiceTotal = 0;
    double icmsTotal = 0;
    double icmsDesonTotal = 0;
    double icmsCredit = 0;
    double icmsDebit = 0;
    double pisTotal = 0;
    double cofinsTotal = 0;
    double ibsTotal = 0;
    double cbsTotal = 0;
    double isTotal = 0;
    qint64 itemCount = 0;
    std::vector<ReportItemGroup> itemGroups;        // one per item, document order
    std::vector<ReportProductGroup> productGroups;  // one per item, document order
};

// The ICMS effect of one item: at most one of the amounts is not zero.
struct IcmsEffect {
    double credit = 0;
    double debit = 0;
    QString ruleLabel;
    bool operator==(const IcmsEffect&) const = default;
};

// How the figures of a document are read where a report's rules differ from the fiscal
// report's own (fiscalFigureRules). The legacy module's report takes each item's side from its
// CFOP, its CST only from the ICMS group, its totals groups whatever their prefix, and its
// fallbacks from its own row; everything else is read as here.
enum class CstRule {
    // Each ICMS group in turn, its CST else its CSOSN; without one, the first CST anywhere
    // below imposto (a service item).
    groupByGroup,
    // The first CST of the ICMS groups, else their first CSOSN; nothing outside ICMS.
    cstBeforeCsosn,
};

struct FigureRules {
    ReportDirection side;  // of every item, unless itemSide gives its own
    // An item's own side ("Cred." or "Deb.") by its CFOP, carried by its groups. Null: the
    // items take `side` and their groups leave the direction empty.
    QString (*itemSide)(const QString& cfop) = nullptr;
    CstRule cst = CstRule::groupByGroup;
    // ICMSTot and the reform totals groups, and the reform amounts in them, found by local name
    // (a prefix ignored); else by qualified name.
    bool totalsByLocalName = false;
    double productsFallback = 0;  // products value when neither vProd nor the items give one
    double invoiceFallback = 0;   // document value when vNF gives none
    qint64 itemCountWithoutItems = 0;
};

// The fiscal report's: the row's side, and its total_products, total and item_count as the
// fallbacks.
FigureRules fiscalFigureRules(const FiscalDocumentRow& row);

// The figures of the document's XML text. Fails, with the reading error, when the text
// cannot be read even after the repair of normalizeFiscalXml. Missing elements never fail.
Result<FiscalXmlMetrics> parseXmlMetrics(const QString& xml, const FiscalDocumentRow& row);
Result<FiscalXmlMetrics> parseXmlMetrics(const QString& xml, const FigureRules& rules);

// The same figures from the document's bytes as a file or ZIP entry holds them, as
// parseXmlMetrics(FiscalXml::decodeXmlBytes(bytes), row) gives them, without building the
// text unless the repair needs it.
Result<FiscalXmlMetrics> parseXmlMetricsOfBytes(const QByteArray& bytes, const FiscalDocumentRow& row);
Result<FiscalXmlMetrics> parseXmlMetricsOfBytes(const QByteArray& bytes, const FigureRules& rules);

// The same figures from bytes that nothing else holds, read without a copy (plainly written
// XML straight into the figures, any other parsed where it lies), when the first, strict
// reading takes them. Nothing otherwise, the bytes being spent: read them again and hand
// them to parseXmlMetricsOfBytes for the repair or its error.
std::optional<FiscalXmlMetrics> strictXmlMetricsOfOwnBytes(QByteArray bytes, const FiscalDocumentRow& row);

// The text parsed; when that fails, normalizeFiscalXml(xml) parsed, whose failure is returned.
Result<FiscalXml::FiscalXmlDocument> parseFiscalXmlDocument(const QString& xml);

// The repaired text: the first U+FEFF removed and the text trimmed; whatever stands before
// the first "<" and after the last ">" dropped; characters outside XML 1.0 (lone surrogates
// included) dropped; every "&" that starts no predefined entity nor a well-formed character
// reference ("&#" digits ";" or "&#x" hex digits ";") written as "&amp;".
QString normalizeFiscalXml(const QString& xml);

// Credit for a purchase entry ("purchase_xml_entry"), a type key "entry" or a type text
// containing "entrada" in any case; debit otherwise.
ReportDirection documentDirection(const FiscalDocumentRow& row);

// The ASCII digits 0-9 of a CFOP or CST, in order: every rule that reads a code's digits
// reads these ("\u0663102" gives "102").
std::string codeDigits(const QString& text);

// The indicative ICMS effect of an item by its CFOP, CST/CSOSN (only their codeDigits count),
// side and ICMS amount.
IcmsEffect icmsEffectFor(const QString& cfop, const QString& cst, const ReportDirection& direction,
                         double icmsAmount);

// The ICMS CST or CSOSN of an item's "imposto" element by the rule.
QString icmsCst(const pugi::xml_node& imposto, CstRule rule = CstRule::groupByGroup);

// The sum of moneyValue of the direct text of every element below the node whose local
// name, lower-cased, is one of the names lower-cased (nested matches all count).
double sumDescendantValues(const pugi::xml_node& node, std::initializer_list<const char*> names);

// A reform total ("vIBS", "vCBS", "vIS") of the document. vIBS and vCBS are read in the first
// IBSCBSTot (else gIBSCBSTot, else ISTot); vIS only in the first ISTot, since IBSCBSTot never
// holds it and its sum over the document would count the total beside the items. When that
// text is empty, the sum of the name over the whole document. `byLocalName` as
// FigureRules::totalsByLocalName.
double reformTotal(const pugi::xml_node& root, const char* name, bool byLocalName = false);

}  // namespace FiscalReport
