#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "fiscal_xml/xml_records.h"
#include "models/fiscal_records.h"
#include "platform/app_error.h"

// Why a document failed, read without widgets or requests: the key that tells two rows failed
// the same way, the key that tells two items are the same fiscal product, and the items of an
// XML that an error text points at.
namespace ErrorDiagnostics {

// What the error dialog closes with.
enum class ErrorDialogAction {
    ok,
    selectSimilar,
    reprocessDocument,
    reprocessNewKey,
    reprocessSimilar,
    invalidate,
    confirmInvalidated,
};

// The items an error points at: the numbers read from its text, the XML's items with those
// numbers (document order) and a notice about missing items or a failed XML load.
struct DocumentErrorItemContext {
    QStringList itemNumbers;
    std::vector<FiscalXml::XmlItemInfo> items;
    QString message;

    bool hasItemReference() const { return !itemNumbers.isEmpty(); }
};

// `text` when it is not blank after trimming (returned untrimmed), else `fallback`.
QString ifEmpty(const QString& text, const QString& fallback);

// Upper-case ASCII letters and digits only; everything else dropped.
QString normalizeFiscalSignatureToken(const QString& text);

// The trimmed value of the first field whose last label part (without "@") is one of `names`
// and whose value is not blank; empty when none.
QString xmlFieldLastValue(const FiscalXml::XmlFields& fields, const QStringList& names);

// Code, description, NCM, CFOP, tax code (CST/CSOSN) and CEST, each normalised, empty ones
// dropped, joined by "|"; empty when none has a letter or digit.
QString xmlItemFiscalProductSignature(const FiscalXml::XmlItemInfo& item);

// The first error line that mentions a rejection (else the first line), lower-cased, blanks
// collapsed and without a leading "[n]" marker; empty when the row has no error text.
QString documentErrorSignature(const FiscalDocumentRow& row);

// The XML's items whose number is in the list, in document order; none for a blank XML or an
// empty list. A text that does not parse is the parser's error.
Result<std::vector<FiscalXml::XmlItemInfo>> xmlItemsForNumbers(const QString& xml,
                                                               const QStringList& itemNumbers);

// The context of `numbers` from the items found in the XML: the notice names the numbers no
// item carries, in their order.
DocumentErrorItemContext itemContextFor(QStringList numbers, std::vector<FiscalXml::XmlItemInfo> items);
// The context when the XML could not be fetched or read; `failure` is the error's own text.
DocumentErrorItemContext failedItemContext(QStringList numbers, const QString& failure);

// The dialog's parts that follow from the row and what was found.
inline constexpr int kMaxSimilarChips = 18;
QString errorDialogTitle(const FiscalDocumentRow& row);
// "Item apontado no erro: 2" or "Itens apontados no erro: 2, 5".
QString itemReferenceLine(const QStringList& itemNumbers);
// The first 18 rows' chips ("<model> <series_number>") and, past them, "+N nota(s)".
QStringList similarChipTexts(const QList<FiscalDocumentRow>& similar);

struct ErrorDialogButton {
    QString text;
    ErrorDialogAction action = ErrorDialogAction::ok;
};
// The buttons in their order, "OK" last. `fixesAllowed` false (received documents) leaves
// out every button that would change the document.
QList<ErrorDialogButton> errorDialogButtons(const FiscalDocumentRow& row, qsizetype similarCount,
                                            qsizetype regenerableCount, bool fixesAllowed);

// Everything the error dialog shows.
struct ErrorDetailsContent {
    FiscalDocumentRow row;
    QString title;
    QString message;  // the error text, or "Nenhuma mensagem de erro registrada."
    DocumentErrorItemContext itemContext;
    QList<FiscalDocumentRow> similarDocuments;  // the row itself included
    QList<ErrorDialogButton> buttons;
};

}  // namespace ErrorDiagnostics
