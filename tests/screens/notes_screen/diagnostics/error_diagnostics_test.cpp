// The pure parts of "Ver erro": error and product signatures, the field lookup, the items an
// error points at in real NF-e files, and the dialog's chips and buttons.
#include <gtest/gtest.h>

#include "real_nfe_samples.h"
#include "screens/notes_screen/diagnostics/error_diagnostics.h"

using namespace ErrorDiagnostics;
using FiscalXml::XmlFieldInfo;
using FiscalXml::XmlItemInfo;

namespace {

// Decodes a bundled real NF-e sample as UTF-8 from its bytes; tests that need its content assert
// it is non-empty before using it.
QString testXml(const char* name) {
    return QString::fromUtf8(realSampleBytes(QString::fromLatin1(name)));
}

// Only the uid and the two message texts are set, so the signature under test can depend on
// nothing but the error and the queue message.
FiscalDocumentRow errorRow(QString error, QString queue = {}) {
    FiscalDocumentRow row;
    row.uid = QStringLiteral("u");
    row.errorMessage = std::move(error);
    row.queueMessage = std::move(queue);
    return row;
}

// The cases fix the rules: the text is lowercased, a leading bracketed marker is dropped, runs of
// white space (tab and no-break space included) become one blank, a line containing "rejei" wins
// over the first line, otherwise the first non-blank line is used, and the queue message is read
// when the error is empty.
TEST(DocumentErrorSignature, SameRejectionDespiteCaseSpacingAndMarker) {
    struct Case {
        const char* name;
        QString error;
        QString queue;
        QString expected;
    };
    // Shared expectation: every spacing, marker and line variant below must collapse to this exact
    // text.
    const QString base = QStringLiteral("rejeicao 539: duplicidade de nf-e");
    const Case cases[] = {
        {"plain", QStringLiteral("Rejeicao 539: Duplicidade de NF-e"), {}, base},
        {"bracketed number and blanks", QStringLiteral("[12]   Rejeicao 539: Duplicidade de NF-e"), {}, base},
        {"marker without blank", QStringLiteral("[7]Rejeicao 539: Duplicidade de NF-e"), {}, base},
        {"double blanks and tab", QStringLiteral("rejeicao  539:\tduplicidade de nf-e"), {}, base},
        {"no-break space is white space", QStringLiteral("Rejeicao\u00a0539: Duplicidade de NF-e"), {}, base},
        {"rejection line chosen over the first",
         QStringLiteral("Falha no envio\r\n\r\n  Rejeicao 539: Duplicidade de NF-e  "),
         {},
         base},
        {"accented rejection still matches 'rejei'",
         QStringLiteral("Lote 3\nRejeição 204"),
         {},
         QStringLiteral("rejeição 204")},
        {"no rejection: first line",
         QStringLiteral("Timeout na SEFAZ\nTente de novo"),
         {},
         QStringLiteral("timeout na sefaz")},
        {"queue message counts",
         {},
         QStringLiteral("Rejeicao 778: NCM invalido"),
         QStringLiteral("rejeicao 778: ncm invalido")},
        {"marker kept when not leading",
         QStringLiteral("Lote [12] Rejeicao 1"),
         {},
         QStringLiteral("lote [12] rejeicao 1")},
        {"blank lines only", QStringLiteral("\r\n \n"), {}, QString()},
        {"nothing", {}, {}, QString()},
    };
    // Streaming the case name makes a failing expectation say which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(documentErrorSignature(errorRow(c.error, c.queue)), c.expected) << c.name;
}

// Trims the input, keeps only ASCII letters and digits, and uppercases them. Accented letters are
// dropped rather than folded, so "Espaçador ação" gives "ESPAADORAO", and a text of only white
// space gives an empty token.
TEST(NormalizeFiscalSignatureToken, KeepsUpperCaseAsciiLettersAndDigits) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral(" 123-a "), QStringLiteral("123A")},
        {QStringLiteral("Refrigerante 2L"), QStringLiteral("REFRIGERANTE2L")},
        {QStringLiteral("2202.10.00"), QStringLiteral("22021000")},
        {QStringLiteral("Espaçador ação"), QStringLiteral("ESPAADORAO")},
        {QStringLiteral("\t\u00a0"), QString()},
        {QString(), QString()},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(normalizeFiscalSignatureToken(input), expected) << input.toStdString();
}

// The lookup compares the last dot-separated part of each label, case-sensitively, with the wanted
// names, and returns the first match whose trimmed value is non-blank. "@CEST" still matches
// "CEST", and "cst" matches nothing.
TEST(XmlFieldLastValue, FirstNonBlankFieldByLastLabelPart) {
    const FiscalXml::XmlFields fields{
        {QStringLiteral("ICMS.ICMS00.orig"), QStringLiteral("0")},
        {QStringLiteral("ICMS.ICMS00.CST"), QStringLiteral("  ")},
        {QStringLiteral("ICMS.ICMSSN102.CSOSN"), QStringLiteral(" 102 ")},
        {QStringLiteral("PIS.PISAliq.CST"), QStringLiteral("01")},
        {QStringLiteral("@CEST"), QStringLiteral("0300700")},
    };
    // Fields are walked in their own order, not the order of the names. The blank ICMS00.CST is
    // skipped and " 102 " comes before the PIS "01", so "102" wins although CST is listed first.
    EXPECT_EQ(xmlFieldLastValue(fields, {QStringLiteral("CST"), QStringLiteral("CSOSN")}), "102");
    // With only CST wanted, the blank ICMS CST is passed over and the PIS value is the first
    // non-blank one.
    EXPECT_EQ(xmlFieldLastValue(fields, {QStringLiteral("CST")}), "01");
    EXPECT_EQ(xmlFieldLastValue(fields, {QStringLiteral("CEST")}), "0300700");
    EXPECT_EQ(xmlFieldLastValue(fields, {QStringLiteral("cst")}), "");
    EXPECT_EQ(xmlFieldLastValue({}, {QStringLiteral("CST")}), "");
}

// The signature joins with "|" the normalized code, description, NCM, CFOP and tax code, then CEST
// from the product fields. The tax code is the first non-blank CST or CSOSN, so the ICMS "00" is
// chosen, not the PIS "01".
TEST(XmlItemFiscalProductSignature, PartsInOrderWithoutEmptyOnes) {
    XmlItemInfo item;
    item.code = QStringLiteral(" 123-a ");
    item.description = QStringLiteral("Refrigerante 2L");
    item.ncm = QStringLiteral("2202.10.00");
    item.cfop = QStringLiteral("5102");
    item.taxFields = {{QStringLiteral("ICMS.ICMS00.CST"), QStringLiteral("00")},
                      {QStringLiteral("PIS.PISAliq.CST"), QStringLiteral("01")}};
    EXPECT_EQ(xmlItemFiscalProductSignature(item), "123A|REFRIGERANTE2L|22021000|5102|00");

    // Adding a CEST appends one more part, normalized like the others: "03.007.00" becomes
    // "0300700".
    item.productFields = {{QStringLiteral("CEST"), QStringLiteral("03.007.00")}};
    EXPECT_EQ(xmlItemFiscalProductSignature(item), "123A|REFRIGERANTE2L|22021000|5102|00|0300700");

    // " -- " normalizes to nothing and no other part is set, so the result is empty rather than a
    // string of bare separators.
    XmlItemInfo bare;
    bare.description = QStringLiteral(" -- ");
    EXPECT_EQ(xmlItemFiscalProductSignature(bare), "");
}

// Numbers are asked for as 3, 1, 9, but the items come back in document order (1 then 3). Number 9
// is not in the file and is skipped without an error.
TEST(XmlItemsForNumbers, ItemsOfARealNfeInDocumentOrder) {
    const QString xml = testXml("bfr__nfe_mei.xml");
    ASSERT_FALSE(xml.isEmpty());
    const auto items =
        xmlItemsForNumbers(xml, {QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("9")});
    ASSERT_TRUE(items.has_value()) << items.error().message.toStdString();
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].number, "1");
    EXPECT_EQ((*items)[0].code, "5");
    EXPECT_EQ((*items)[1].number, "3");
    EXPECT_EQ((*items)[1].code, "7");
    // The ICMS group comes first: the simple-regime code, not the PIS CST.
    EXPECT_EQ(xmlItemFiscalProductSignature((*items)[0]),
              "5|CAPADEBANCOEMBORRACHADAFACTORPRETA|94012000|6101|102");
}

// Blank XML and an empty number list both succeed with an empty list. XML that is cut off before
// its tags close is the case that fails.
TEST(XmlItemsForNumbers, BlankXmlOrNoNumbersGiveNothingAndBrokenXmlFails) {
    EXPECT_TRUE(xmlItemsForNumbers(QStringLiteral("  \n"), {QStringLiteral("1")})->empty());
    EXPECT_TRUE(xmlItemsForNumbers(testXml("bfr__nfe_mei.xml"), {})->empty());
    const auto broken = xmlItemsForNumbers(QStringLiteral("<NFe><det nItem=\"1\">"), {QStringLiteral("1")});
    EXPECT_FALSE(broken.has_value());
}

// Asks for 9, 2 and 12 while the sample holds only item 2. The context keeps the one found item,
// and its message lists the missing numbers in the order they were asked: "9, 12".
TEST(ItemContext, NamesTheMissingNumbersInTheirOrder) {
    const QString xml = testXml("bfr__nfe_mei.xml");
    const QStringList numbers{QStringLiteral("9"), QStringLiteral("2"), QStringLiteral("12")};
    auto items = xmlItemsForNumbers(xml, numbers);
    ASSERT_TRUE(items.has_value());
    const DocumentErrorItemContext context = itemContextFor(numbers, std::move(*items));
    EXPECT_TRUE(context.hasItemReference());
    ASSERT_EQ(context.items.size(), 1u);
    EXPECT_EQ(context.items[0].number, "2");
    EXPECT_EQ(context.message, "Nao encontrei no XML os itens: 9, 12.");

    // When every asked number has an item, the message is empty.
    const DocumentErrorItemContext complete = itemContextFor({QStringLiteral("2")}, context.items);
    EXPECT_EQ(complete.message, "");

    // A load failure gives no items and a message that appends the error text to a fixed prefix.
    const DocumentErrorItemContext failed = failedItemContext({QStringLiteral("2")}, QStringLiteral("boom"));
    EXPECT_TRUE(failed.items.empty());
    EXPECT_EQ(failed.message, "Nao foi possivel carregar o XML para detalhar o item do erro: boom");
    // A default context refers to no item.
    EXPECT_FALSE(DocumentErrorItemContext{}.hasItemReference());
}

TEST(ErrorDialogTexts, ReferenceLineAndChips) {
    // One number gives the singular line; two or more give the plural line with comma-separated
    // numbers.
    EXPECT_EQ(itemReferenceLine({QStringLiteral("2")}), "Item apontado no erro: 2");
    EXPECT_EQ(itemReferenceLine({QStringLiteral("2"), QStringLiteral("5")}), "Itens apontados no erro: 2, 5");

    QList<FiscalDocumentRow> rows;
    // Twenty rows, so the chip list has to cut off.
    for (int i = 1; i <= 20; ++i) {
        FiscalDocumentRow row;
        row.model = QStringLiteral("NFC-e");
        row.seriesNumber = QStringLiteral("1/%1").arg(i);
        rows.append(row);
    }
    const QStringList chips = similarChipTexts(rows);
    // At most 18 rows get their own "model series/number" chip, and one more chip counts the rest.
    // With 20 rows that is 18 + 1 = 19 chips, the last one "+2 nota(s)"; with exactly 18 rows no
    // count chip is added.
    ASSERT_EQ(chips.size(), 19);
    EXPECT_EQ(chips.first(), "NFC-e 1/1");
    EXPECT_EQ(chips[17], "NFC-e 1/18");
    EXPECT_EQ(chips.last(), "+2 nota(s)");
    EXPECT_EQ(similarChipTexts(rows.mid(0, 18)).size(), 18);

    // A value with any non-blank character is returned as it is, blanks kept. Only an all-white
    // value is replaced by the fallback.
    EXPECT_EQ(ifEmpty(QStringLiteral("  x "), QStringLiteral("f")), "  x ");
    EXPECT_EQ(ifEmpty(QStringLiteral(" \t"), QStringLiteral("f")), "f");
}

// The buttons depend on the row state, the count of similar rows, how many of those can be
// regenerated, and whether fixes are allowed. OK is always last.
TEST(ErrorDialogButtons, FollowTheRowAndTheSimilarRows) {
    using A = ErrorDialogAction;
    FiscalDocumentRow reprocessable;
    reprocessable.statusKey = DocumentStatus::Error;
    reprocessable.errorMessage = QStringLiteral("Rejeicao 778: NCM invalido");
    reprocessable.number = 123;
    reprocessable.canReprocess = true;
    FiscalDocumentRow pending;
    pending.statusKey = DocumentStatus::PendingInvalidation;
    pending.sourceType = DocumentSource::Reservation;
    pending.number = 5;
    FiscalDocumentRow cancelledSale = reprocessable;
    cancelledSale.canReprocess = false;
    cancelledSale.saleCancelled = true;

    struct Case {
        const char* name;
        FiscalDocumentRow row;
        qsizetype similar;
        qsizetype regenerable;
        bool fixes;
        QStringList expected;
    };
    // The cases show these rules. A similar count above 1 puts "Selecionar N" first. "Regerar N
    // iguais" appears only when more than one row can be regenerated, so the
    // 2-similar/1-regenerable case lacks it. A cancelled sale or a pending invalidation gets the
    // invalidation buttons instead of regeneration. Without fixes, only the selection button and
    // OK remain.
    const Case cases[] = {
        {"alone, reprocessable",
         reprocessable,
         1,
         1,
         true,
         {"Regerar XML e enviar", "Nova chave mesmo numero", "Inutilizar numeracao", "OK"}},
        {"three similar",
         reprocessable,
         3,
         3,
         true,
         {"Selecionar 3 com mesmo produto", "Regerar XML e enviar", "Nova chave mesmo numero",
          "Regerar 3 iguais", "Inutilizar numeracao", "OK"}},
        {"one regenerable of two",
         reprocessable,
         2,
         1,
         true,
         {"Selecionar 2 com mesmo produto", "Regerar XML e enviar", "Nova chave mesmo numero",
          "Inutilizar numeracao", "OK"}},
        {"cancelled sale",
         cancelledSale,
         1,
         0,
         true,
         {"Inutilizar venda cancelada", "Confirmar inutilizada", "OK"}},
        {"pending invalidation",
         pending,
         1,
         0,
         true,
         {"Inutilizar numeracao", "Confirmar inutilizada", "OK"}},
        {"received documents: no fixes",
         reprocessable,
         3,
         3,
         false,
         {"Selecionar 3 com mesmo produto", "OK"}},
    };
    for (const Case& c : cases) {
        const QList<ErrorDialogButton> buttons = errorDialogButtons(c.row, c.similar, c.regenerable, c.fixes);
        QStringList texts;
        for (const ErrorDialogButton& button : buttons)
            texts << button.text;
        EXPECT_EQ(texts, c.expected) << c.name;
        // The action of the last button is checked as well as its text, so OK must close the
        // dialog with the ok action.
        EXPECT_EQ(buttons.last().action, A::ok) << c.name;
    }
}

}  // namespace
