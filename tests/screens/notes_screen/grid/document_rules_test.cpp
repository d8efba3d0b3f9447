// The widget-free rules of the documents grid: which actions a row allows, the texts of its
// cells and tooltips, the orders of the columns and of the terminal choices.
#include <gtest/gtest.h>

#include "fiscal_xml/notes_text_formats.h"
#include "screens/notes_screen/document_actions.h"
#include "screens/notes_screen/grid/document_grid_rules.h"

namespace {

using namespace DocumentRules;
using namespace DocumentGridRules;

// An NFC-e sale rejected as a duplicate with another access key: every rule of the terminal
// renumbering holds for it.
// Aggregates in which every selected row qualifies for exactly the batch forms of `actions`.
SelectionAggregates everyRowQualifiesFor(std::initializer_list<DocumentAction> actions) {
    SelectionAggregates aggregates;
    for (DocumentAction action : actions)
        aggregates.set(action, true);
    return aggregates;
}

FiscalDocumentRow duplicateNfceSale() {
    FiscalDocumentRow row;
    row.uid = QStringLiteral("s1");
    row.sourceType = QStringLiteral("sale_fiscal_document");
    row.documentModel = QStringLiteral("65");
    row.statusKey = QStringLiteral("error");
    row.rawStatus = QStringLiteral("signed");
    row.number = 120;
    row.sefazRejectionCode = QStringLiteral("539");
    return row;
}

// Each case pairs an error text with the item numbers expected from it. A number counts only after
// "item" or "nItem", in any case, with an optional ":" or "=" and spaces between. Words such as
// "itens" or "cItem" do not count. Numbers keep their written digits, so "03" and "3" both appear,
// and a repeated "12" appears once, at its first place.
TEST(DocumentRulesTest, ErrorItemNumbers) {
    const struct {
        const char* text;
        QStringList numbers;
    } cases[] = {
        {"Erro nItem:3 no produto. Item 3 sem NCM", {"3"}},
        {"Rejeicao no item 2 e item 5", {"2", "5"}},
        {"itens 4 com erro", {}},
        {"cItem 7 invalido", {}},
        {"nItem=03 item 3", {"03", "3"}},
        {"NITEM = 12; ITEM: 4; Item 12", {"12", "4"}},
        {"item 5x", {}},  // no word boundary after the digits
        {"", {}},
    };
    // The streamed text names the failing case, since the table has no names of its own.
    for (const auto& c : cases)
        EXPECT_EQ(errorItemNumbers(QString::fromUtf8(c.text)), c.numbers) << c.text;
}

// Lower-casing applies to every letter, but accents are stripped only from the listed letters. So
// "Ü" becomes "u" and "ô" becomes "o", while "è" keeps its accent.
TEST(DocumentRulesTest, FoldKeepsLettersOutsideTheList) {
    EXPECT_EQ(foldFiscalMessage(QStringLiteral("INUTILIZAÇÃO Já Sé Ü ô è")),
              QStringLiteral("inutilizacao ja se u o è"));
}

// Parts are joined by a blank line, and empty parts are skipped. An empty row gives an empty
// string with no separators at all.
TEST(DocumentRulesTest, ErrorTextJoinsItsPartsInOrder) {
    FiscalDocumentRow row;
    row.errorMessage = QStringLiteral("Falha");
    row.queueMessage = QStringLiteral("Na fila");
    row.statusKey = QStringLiteral("error");
    row.rawStatus = QStringLiteral("signed");
    row.queueStatus = QStringLiteral("waiting");  // only for contingency
    EXPECT_EQ(documentErrorText(row), QStringLiteral("Falha\n\nNa fila\n\nStatus tecnico: signed"));
    // Each scenario starts from a default row, so fields set earlier do not leak into the next
    // expectation.
    row = {};
    row.statusKey = QStringLiteral("contingency");
    row.queueStatus = QStringLiteral("waiting");
    row.offlineStatus = QStringLiteral("offline");
    EXPECT_EQ(documentErrorText(row), QStringLiteral("Fila: waiting\n\nPDVOFF: offline"));
    EXPECT_EQ(documentErrorText(FiscalDocumentRow{}), QString());
}

// An authorized row with no messages has no error. Any queue message is enough to make one, and so
// is the contingency status alone.
TEST(DocumentRulesTest, HasDocumentError) {
    FiscalDocumentRow row;
    row.statusKey = QStringLiteral("authorized");
    EXPECT_FALSE(hasDocumentError(row));
    row.queueMessage = QStringLiteral("x");
    EXPECT_TRUE(hasDocumentError(row));
    row = {};
    row.statusKey = QStringLiteral("contingency");
    EXPECT_TRUE(hasDocumentError(row));
}

// The cases cover several rules. A blank protocol such as " " counts as missing, and codes are
// trimmed, so " 204 " still refuses. Purchase entries qualify only in error, and number 0 never
// qualifies. Duplicate text refuses only when it names the NFC-e model. The invalidated and
// entry_confirmed statuses are closed, while an unknown status is allowed.
TEST(DocumentRulesTest, InvalidateNumber) {
    const struct {
        const char* name;
        const char* status;
        const char* protocol;
        const char* source;
        qint64 number;
        const char* code;
        const char* error;
        bool allowed;
    } cases[] = {
        {"issued with protocol", "issued", "135250000001", "sale_fiscal_document", 10, "", "", true},
        {"authorized with protocol", "authorized", "135250000001", "sale_fiscal_document", 10, "", "", false},
        {"authorized without protocol", "authorized", " ", "sale_fiscal_document", 10, "", "", true},
        {"purchase entry without protocol", "authorized", "", "purchase_xml_entry", 10, "", "", false},
        {"purchase entry in error", "error", "", "purchase_xml_entry", 10, "", "", true},
        {"number 0", "error", "", "sale_fiscal_document", 0, "", "", false},
        {"error with 204", "error", "", "sale_fiscal_document", 10, " 204 ", "", false},
        {"error with 539", "error", "", "sale_fiscal_document", 10, "539", "", false},
        {"error with duplicate text", "error", "", "sale_fiscal_document", 10, "",
         "Rejeição: DUPLICIDADE de NFC-e", false},
        {"duplicate without model", "error", "", "sale_fiscal_document", 10, "", "duplicidade de evento",
         true},
        {"closed status", "invalidated", "", "sale_fiscal_document", 10, "", "", false},
        {"entry confirmed", "entry_confirmed", "", "sale_fiscal_document", 10, "", "", false},
        {"cancelled without protocol", "cancelled", "", "sale_fiscal_document", 10, "", "", true},
        {"unknown status", "whatever", "", "sale_fiscal_document", 10, "", "", true},
    };
    // Fields the table does not set stay at their defaults, so every case differs only in the
    // columns shown.
    for (const auto& c : cases) {
        FiscalDocumentRow row;
        row.statusKey = QString::fromUtf8(c.status);
        row.protocol = QString::fromUtf8(c.protocol);
        row.sourceType = QString::fromUtf8(c.source);
        row.number = c.number;
        row.sefazRejectionCode = QString::fromUtf8(c.code);
        row.errorMessage = QString::fromUtf8(c.error);
        EXPECT_EQ(canInvalidateNumberRow(row), c.allowed) << c.name;
    }
}

// The base sale qualifies, and each case changes one field of a fresh copy. That way a refusal
// points at that single field.
TEST(DocumentRulesTest, RequestPdvNumber) {
    EXPECT_TRUE(canRequestPdvNumber(duplicateNfceSale()));
    const struct {
        const char* name;
        void (*change)(FiscalDocumentRow&);
        bool allowed;
    } cases[] = {
        {"204 reporting a plain duplicate",
         [](FiscalDocumentRow& r) {
             // Code 204 with a plain duplicate message refuses a new number. The next cases show
             // that the message text, not the code alone, decides.
             r.sefazRejectionCode = "204";
             r.errorMessage = "Rejeicao 204: Duplicidade de NF-e";
         },
         false},
        {"204 with a different key",
         [](FiscalDocumentRow& r) {
             r.sefazRejectionCode = "204";
             // The message names 539 and a different access key, which allows a new number even
             // though the stored code is 204.
             r.errorMessage =
                 QStringLiteral("Rejeição 539: DUPLICIDADE de NF-e com diferença na Chave de Acesso");
         },
         true},
        {"204 naming chNFe",
         [](FiscalDocumentRow& r) {
             r.sefazRejectionCode = "204";
             // A chNFe reference in the queue message also allows it. This shows the queue message
             // is read as well as the error message.
             r.queueMessage = "Duplicidade de NFC-e [chNFe:123]";
         },
         true},
        {"with protocol", [](FiscalDocumentRow& r) { r.protocol = "1352"; }, false},
        {"cancelled sale", [](FiscalDocumentRow& r) { r.saleCancelled = true; }, false},
        {"NF-e model", [](FiscalDocumentRow& r) { r.documentModel = "55"; }, false},
        {"number 0", [](FiscalDocumentRow& r) { r.number = 0; }, false},
        {"raw status authorized", [](FiscalDocumentRow& r) { r.rawStatus = "authorized"; }, false},
        {"raw status xml_generated", [](FiscalDocumentRow& r) { r.rawStatus = "xml_generated"; }, true},
        {"return document", [](FiscalDocumentRow& r) { r.sourceType = "nfe_return"; }, false},
    };
    // The row is rebuilt for every case, so one case's change never carries into the next.
    for (const auto& c : cases) {
        FiscalDocumentRow row = duplicateNfceSale();
        c.change(row);
        EXPECT_EQ(canRequestPdvNumber(row), c.allowed) << c.name;
    }
}

// For a cancelled sale in error, the attempt is resolved by invalidating the number rather than by
// deleting it. Undoing the cancellation swaps both answers.
TEST(DocumentRulesTest, CancelledSaleInErrorIsInvalidatedNotDeleted) {
    FiscalDocumentRow row = duplicateNfceSale();
    // Code 539 alone refuses invalidation, so it is cleared to let the cancelled-sale rule decide.
    row.sefazRejectionCode.clear();
    row.saleCancelled = true;
    EXPECT_TRUE(canInvalidateNumberRow(row));
    EXPECT_TRUE(canConfirmInvalidated(row));
    EXPECT_FALSE(canDeleteAttempt(row));
    row.saleCancelled = false;
    EXPECT_TRUE(canDeleteAttempt(row));
    EXPECT_FALSE(canConfirmInvalidated(row));
}

// A reserved reservation row qualifies only when its error mentions invalidation after folding, so
// "INUTILIZAÇÃO" matches. A pending invalidation qualifies for a reservation, and for a sale only
// when that sale is cancelled. An open cancelled sale also qualifies, but an authorized one never
// does.
TEST(DocumentRulesTest, ConfirmInvalidated) {
    const struct {
        const char* status;
        const char* source;
        bool cancelled;
        const char* error;
        bool allowed;
    } cases[] = {
        {"reserved", "reservation", false, "Falha na INUTILIZAÇÃO", true},
        {"reserved", "reservation", false, "Falha de rede", false},
        {"reserved", "sale_fiscal_document", true, "inutilizar", false},
        {"pending_invalidation", "reservation", false, "", true},
        {"pending_invalidation", "sale_fiscal_document", false, "", false},
        {"pending_invalidation", "sale_fiscal_document", true, "", true},
        {"open", "sale_fiscal_document", true, "", true},
        {"authorized", "sale_fiscal_document", true, "", false},
    };
    for (const auto& c : cases) {
        FiscalDocumentRow row;
        row.statusKey = QString::fromUtf8(c.status);
        row.sourceType = QString::fromUtf8(c.source);
        row.saleCancelled = c.cancelled;
        row.errorMessage = QString::fromUtf8(c.error);
        EXPECT_EQ(canConfirmInvalidated(row), c.allowed) << c.status << " " << c.source << " " << c.error;
    }
}

// Deletion is refused for authorized rows and for reservations. Attaching external XML is allowed
// only for sale documents in error or open.
TEST(DocumentRulesTest, DeleteAttemptAndExternalXml) {
    const struct {
        const char* status;
        const char* source;
        bool canDelete;
        bool canAttach;
    } cases[] = {
        {"error", "sale_fiscal_document", true, true},        {"contingency", "nfe_return", true, false},
        {"issued", "sale_fiscal_document", true, false},      {"open", "sale_fiscal_document", true, true},
        {"authorized", "sale_fiscal_document", false, false}, {"error", "reservation", false, false},
    };
    for (const auto& c : cases) {
        FiscalDocumentRow row;
        row.statusKey = QString::fromUtf8(c.status);
        row.sourceType = QString::fromUtf8(c.source);
        EXPECT_EQ(canDeleteAttempt(row), c.canDelete) << c.status << " " << c.source;
        EXPECT_EQ(canAttachExternalXml(row), c.canAttach) << c.status << " " << c.source;
    }
}

// Reduces the entries to their captions, so the whole menu order can be compared in one
// expectation.
QStringList texts(const QList<DocumentMenuEntry>& entries) {
    QStringList out;
    for (const DocumentMenuEntry& entry : entries)
        out << entry.text;
    return out;
}

// The second argument picks "Marcar" or "Desmarcar" linha, and the third is the selection count.
// Here the row is unmarked with a count of 2, and every entry still shows its single-row text.
TEST(DocumentRulesTest, SingleRowMenu) {
    FiscalDocumentRow row = duplicateNfceSale();
    row.hasXml = true;
    const QList<DocumentMenuEntry> entries = documentMenuEntries(row, false, 2, {});
    EXPECT_EQ(texts(entries),
              (QStringList{"Ver DANFE", "Ver XML", "Eventos fiscais", "Ver erro", "Baixar XML", "Baixar PDF",
                           "Regerar XML e enviar", "Solicitar novo numero ao PDV", "Marcar linha",
                           "Inutilizar numeracao", "Confirmar inutilizada", "Tentar baixar XML",
                           "Inserir XML externo", "Excluir tentativa"}));
    // Collects each entry's enabled flag and the index of every entry that carries a divider
    // before it.
    QList<bool> enabled;
    QList<int> dividers;
    for (int i = 0; i < entries.size(); ++i) {
        enabled << entries[i].enabled;
        if (entries[i].dividerBefore)
            dividers << i;
        // The cast checks that each entry sits at the position equal to its DocumentAction value.
        // Reordering the enum therefore reorders the menu.
        EXPECT_EQ(static_cast<int>(entries[i].action), i) << "menu order is the action order";
    }
    // Code 539 refuses the invalidation and allows a new terminal number.
    EXPECT_EQ(enabled, (QList<bool>{false, true, true, true, true, false, false, true, true, false, false,
                                    true, true, true}));
    // Dividers fall before "Marcar linha" at index 8 and before "Tentar baixar XML" at index 11.
    EXPECT_EQ(dividers, (QList<int>{8, 11}));

    // Once the row is marked, the invalidation entry switches to its cancelled-sale text. Full
    // aggregates do not turn the reprocess entry on while only one row is selected.
    row.saleCancelled = true;
    const QList<DocumentMenuEntry> cancelled = documentMenuEntries(
        row, true, 1,
        everyRowQualifiesFor({DocumentAction::reprocess, DocumentAction::invalidate,
                              DocumentAction::requestPdvNumber, DocumentAction::deleteAttempt}));
    EXPECT_EQ(cancelled[8].text, "Desmarcar linha");
    EXPECT_EQ(cancelled[9].text, "Inutilizar venda cancelada");
    EXPECT_FALSE(cancelled[6].enabled) << "one selected row keeps its own rules";
}

// A marked row with three selected shows batch captions that carry the count. Each batch entry is
// enabled only when its action is in the aggregates, so invalidate and delete stay off here.
// "Confirmar inutilizada" has no batch form and keeps its single-row caption.
TEST(DocumentRulesTest, BatchMenuTakesTheAggregates) {
    const FiscalDocumentRow row = duplicateNfceSale();
    const QList<DocumentMenuEntry> entries = documentMenuEntries(
        row, true, 3, everyRowQualifiesFor({DocumentAction::reprocess, DocumentAction::requestPdvNumber}));
    EXPECT_EQ(entries[6].text, "Regerar XML selecionadas (3)");
    EXPECT_TRUE(entries[6].enabled);
    EXPECT_EQ(entries[7].text, "Solicitar novo numero ao PDV (3)");
    EXPECT_TRUE(entries[7].enabled);
    EXPECT_EQ(entries[9].text, "Inutilizar selecionadas (3)");
    EXPECT_FALSE(entries[9].enabled);
    EXPECT_EQ(entries[13].text, "Excluir tentativas selecionadas (3)");
    EXPECT_FALSE(entries[13].enabled);
    EXPECT_EQ(entries[10].text, "Confirmar inutilizada");
}

// An empty selection yields default aggregates, with no action qualifying. Row a keeps code 539,
// so it allows a new number but not invalidation. Row b is the reverse. Together they share only
// reprocess and deleteAttempt.
TEST(DocumentRulesTest, SelectionAggregatesNeedEveryRow) {
    EXPECT_EQ(selectionAggregates({}), SelectionAggregates{});
    FiscalDocumentRow a = duplicateNfceSale();
    a.canReprocess = true;
    FiscalDocumentRow b = a;
    b.sefazRejectionCode.clear();  // invalidatable, no new number
    const SelectionAggregates both = selectionAggregates({a, b});
    EXPECT_EQ(both, everyRowQualifiesFor({DocumentAction::reprocess, DocumentAction::deleteAttempt}));
    EXPECT_TRUE(selectionAggregates({b}).everyRowQualifies(DocumentAction::invalidate));
    // Only batch forms are aggregated: a rule every row passes is no batch of its own.
    EXPECT_FALSE(both.everyRowQualifies(DocumentAction::viewError));
}

// The status tooltip lists the status, an item hint, the queue status, a cancelled-sale note and
// the queue message, one per line. Listing items 2 and 5 gives the plural "os itens 2, 5".
TEST(DocumentRulesTest, Tooltips) {
    FiscalDocumentRow row;
    row.status = QStringLiteral("Erro");
    row.errorMessage = QStringLiteral("Falha no item 2 e item 5");
    row.queueStatus = QStringLiteral("failed");
    row.saleCancelled = true;
    row.queueMessage = QStringLiteral("Reenvio bloqueado");
    EXPECT_EQ(
        statusTooltip(row),
        QStringLiteral("Erro\nErro aponta os itens 2, 5. Use Ver erro para abrir os dados completos.\n"
                       "Fila: failed\n"
                       "Venda de origem cancelada. Nao reenfileira; resolva pela inutilizacao da numeracao.\n"
                       "Reenvio bloqueado"));
    // With an empty status the tooltip still starts with its line break. A single item takes the
    // singular wording "o item 7".
    row = {};
    row.errorMessage = QStringLiteral("nItem:7");
    EXPECT_EQ(statusTooltip(row),
              QStringLiteral("\nErro aponta o item 7. Use Ver erro para abrir os dados completos."));

    // When there is no label, the tooltip falls back to a fixed sentence and the cell shows "-".
    // The label is trimmed, and an error message equal to it appears only once.
    row = {};
    EXPECT_EQ(rowSefazRejectionTooltip(row), "Sem rejeicao SEFAZ registrada");
    EXPECT_EQ(rowSefazRejectionText(row), "-");
    row.sefazRejectionLabel = QStringLiteral(" 539 - Duplicidade ");
    row.errorMessage = QStringLiteral("539 - Duplicidade");
    row.queueMessage = QStringLiteral("Fila parada");
    EXPECT_EQ(rowSefazRejectionTooltip(row), "539 - Duplicidade\n\nFila parada");
    EXPECT_EQ(rowSefazRejectionText(row), "539 - Duplicidade");

    // The terminal label wins over the origin label. Both are trimmed, and "-" shows only when
    // both are empty.
    row = {};
    EXPECT_EQ(rowOriginText(row), "-");
    row.originLabel = QStringLiteral(" Interna ");
    EXPECT_EQ(rowOriginText(row), "Interna");
    row.pdvLabel = QStringLiteral(" PDV 2 ");
    EXPECT_EQ(rowOriginText(row), "PDV 2");
}

// Text compares case-insensitively, and a prefix sorts first. Digits are not compared as numbers,
// so "10" comes before "2".
TEST(DocumentGridRulesTest, TextAndDateOrders) {
    EXPECT_LT(compareText("10", "2"), 0);
    EXPECT_EQ(compareText("ABC", "abc"), 0);
    EXPECT_LT(compareText("ab", "abc"), 0);
    EXPECT_GT(compareText("b", "A"), 0);

    // Parsed dates compare as instants, with offsets such as "+0100" or "-03:00", a fraction after
    // "." or ",", a space or "T", trimming and compact "20250601" all handled. A date without a
    // time equals midnight. Whenever either side fails to parse, including a month of 13 or an
    // hour of 25, both sides compare as lower-cased text.
    const struct {
        const char* a;
        const char* b;
        int order;
    } dates[] = {
        {"2025-06-01", "2025-06-02", -1},
        {"2025-06-01T10:00:00Z", "2025-06-01T08:00:00-03:00", -1},  // 10:00 UTC before 11:00 UTC
        {"2025-06-01 10:00:00.5Z", "2025-06-01T10:00:00,4Z", 1},
        {"2025-06-01T10:00:00+0100", "2025-06-01T09:00Z", 0},
        {" 2025-06-01 ", "2025-06-01T00:00", 0},
        {"20250601", "2025-05-31", 1},
        {"ontem", "2025-06-01", 1},       // "o" after "2" as lower-cased text
        {"Z-sem data", "z-sem data", 0},  // both unparsable: lower-cased text
        {"2025-13-01", "2025-02-01", 1},  // no such month: text
        {"2025-06-01T25:00", "2025-06-01T24:00", 1},
    };
    for (const auto& c : dates) {
        const int order = compareDateText(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        // Only the sign of the result is checked, so any magnitude the function returns is
        // accepted.
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    }
}

// Clicking a new column sorts it ascending. Clicking the same column again goes from ascending to
// descending, and then to no sort with direction 0.
TEST(DocumentGridRulesTest, CycleSort) {
    using Sort = std::pair<std::optional<DocumentColumn>, int>;
    EXPECT_EQ(cycleSort(std::nullopt, 0, DocumentColumn::Number), Sort(DocumentColumn::Number, 1));
    EXPECT_EQ(cycleSort(DocumentColumn::Number, 1, DocumentColumn::Number), Sort(DocumentColumn::Number, -1));
    EXPECT_EQ(cycleSort(DocumentColumn::Number, -1, DocumentColumn::Number), Sort(std::nullopt, 0));
    EXPECT_EQ(cycleSort(DocumentColumn::Number, -1, DocumentColumn::Series), Sort(DocumentColumn::Series, 1));
}

// A name that is "pdv" or only digits becomes "PDV-" with three-digit padding, while "12345" is
// left as typed. The key uses a name's number without padding. Otherwise the key is the
// upper-cased text with spaces and dashes removed, as for "PDV 0" and "Loja Centro". Labels
// collapse spaces, and blank input gives empty strings.
TEST(DocumentGridRulesTest, PdvLabels) {
    const struct {
        const char* text;
        const char* label;
        const char* key;
    } cases[] = {
        {"pdv 1", "PDV-001", "PDV-1"},
        {"0001", "PDV-001", "PDV-1"},
        {"PDV 0012", "PDV-012", "PDV-12"},
        {"pdv-001", "PDV-001", "PDV-1"},
        {"Caixa 02", "Caixa 02", "PDV-2"},
        {"12345", "12345", "PDV-12345"},
        {"  ", "", ""},
        {"  Loja   Centro ", "Loja Centro", "LOJACENTRO"},
        {"PDV 0", "PDV-000", "PDV000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatPdvFilterLabel(c.text), c.label) << c.text;
        EXPECT_EQ(pdvFilterKey(c.text), c.key) << c.text;
    }
    // The last number in the text is taken. Text without digits, or digits too large for the
    // result, gives no number.
    EXPECT_EQ(pdvFilterNumber("Caixa 12 b 7"), 7);
    EXPECT_EQ(pdvFilterNumber("sem"), std::nullopt);
    EXPECT_EQ(pdvFilterNumber("99999999999999999999"), std::nullopt);
}

// Labels that share a key merge into one option, and empty labels are dropped. Configured
// terminals and the currently selected value "pdv:PDV-003" are added even though no row carries
// them. Numbered options come first by number (1, 2, 3, 10), followed by the unnumbered ones in
// text order.
TEST(DocumentGridRulesTest, OriginChoices) {
    QList<FiscalDocumentRow> rows;
    for (const char* label : {"PDV 1", "pdv-001", "001", "Caixa 2", "", "Balcao", "Loja"}) {
        FiscalDocumentRow row;
        row.pdvLabel = QString::fromUtf8(label);
        rows << row;
    }
    PdvFiscalConfiguration second, tenth;
    second.label = "PDV 2";
    tenth.label = "PDV 10";
    const auto options = originFilterOptions(rows, {second, tenth}, "pdv:PDV-003");
    QList<std::pair<QString, QString>> expected{
        {"PDV-001", "pdv:PDV-001"}, {"Caixa 2", "pdv:Caixa 2"}, {"PDV-003", "pdv:PDV-003"},
        {"PDV-010", "pdv:PDV-010"}, {"Balcao", "pdv:Balcao"},   {"Loja", "pdv:Loja"},
    };
    EXPECT_EQ(options, expected);
}

// The uid records each row's server position. Series "2", "10", "2", "1" sort as text, so "10"
// precedes "2". The tied "2" rows keep server order 0 then 2 in both directions, because
// descending does not reverse ties.
TEST(DocumentGridRulesTest, SortCacheKeepsServerOrderOnTies) {
    QList<FiscalDocumentRow> rows;
    for (const char* series : {"2", "10", "2", "1"}) {
        FiscalDocumentRow row;
        row.uid = QString::number(rows.size());
        row.series = series;
        rows << row;
    }
    DocumentSortCache cache;
    cache.reset(rows);
    EXPECT_EQ(cache.order(DocumentColumn::Series, 1), (std::vector<int>{3, 1, 0, 2}));
    EXPECT_EQ(cache.order(DocumentColumn::Series, -1), (std::vector<int>{0, 2, 1, 3}));
    // A missing column or a direction of 0 both return the server order.
    EXPECT_EQ(cache.order(std::nullopt, 0), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(cache.order(DocumentColumn::Series, 0), (std::vector<int>{0, 1, 2, 3}));
    // Asking for an order already computed does not sort again. After reset the cache is empty, so
    // the same request sorts once more.
    const int sorts = cache.sortsRun();
    cache.order(DocumentColumn::Series, 1);
    EXPECT_EQ(cache.sortsRun(), sorts) << "an order is sorted once per answer";
    cache.reset(rows);
    cache.order(DocumentColumn::Series, 1);
    EXPECT_EQ(cache.sortsRun(), sorts + 1);
}

// Dates become dd/MM/yyyy, and dateTime adds HH:mm only when minutes are present, so "T10" shows
// the date alone. Text already in dd/MM/yyyy passes through. Unpadded or empty input shows "-".
TEST(NotesTextFormatsTest, Dates) {
    const struct {
        const char* text;
        const char* date;
        const char* dateTime;
    } cases[] = {
        {"2025-06-01T10:20:30", "01/06/2025", "01/06/2025 10:20"},
        {"2025-06-01 10:20:30", "01/06/2025", "01/06/2025 10:20"},
        {"01/06/2025", "01/06/2025", "01/06/2025"},
        {"2025-6-1", "-", "-"},
        {"2025-06-01", "01/06/2025", "01/06/2025"},
        {"2025-06-01T10", "01/06/2025", "01/06/2025"},
        {"", "-", "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NotesTextFormats::date(c.text), c.date) << c.text;
        EXPECT_EQ(NotesTextFormats::dateTime(c.text), c.dateTime) << c.text;
    }
}

}  // namespace
