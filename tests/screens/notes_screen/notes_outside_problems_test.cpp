// How the out-of-period warning and banner count and word the documents outside the period.
#include "screens/notes_screen/notes_outside_problems.h"

#include <gtest/gtest.h>

namespace {

// Builds a summary with only totals set, in the order given. This lets a test choose the order in
// which the kinds arrive.
FiscalOutsideSummary summaryOf(const QList<std::pair<QString, qint64>>& totals) {
    FiscalOutsideSummary summary;
    for (const auto& [key, total] : totals) {
        FiscalOutsideBucket bucket;
        bucket.total = total;
        summary.append({key, bucket});
    }
    return summary;
}

}  // namespace

// The environment is worded "ambiente Producao" or "Homologacao". The model and type parts follow,
// joined by ", ", and the label starts with a space. Empty fields give no part, and a type of
// blanks counts as empty.
TEST(NotesOutsideProblemsTest, ScopeLabelNamesWhatTheFilterNarrows) {
    const struct {
        const char* name;
        QString environment;
        QString model;
        QString type;
        QString expected;
    } cases[] = {
        {"first look", "production", "", "", " no ambiente Producao"},
        {"all three", "homologation", "55", "return_inbound",
         " no ambiente Homologacao, modelo NF-e, tipo Entrada devolucao"},
        {"none", "", "", "", ""},
        {"blank type", "", "65", "  ", " modelo NFC-e"},
    };
    for (const auto& c : cases) {
        NotesFilter filter;
        filter.environment = c.environment;
        filter.model = c.model;
        filter.type = c.type;
        EXPECT_EQ(NotesOutsideProblems::scopeLabel(filter), c.expected) << c.name;
    }
}

// A key with no label of its own, such as "outro", comes back unchanged.
TEST(NotesOutsideProblemsTest, TypeLabels) {
    const std::pair<const char*, const char*> labels[] = {
        {"sale", "Venda"},
        {"return_xml", "Devolucao"},
        {"return_inbound", "Entrada devolucao"},
        {"purchase_inbound", "Compra sem nota"},
        {"remittance", "Remessa"},
        {"complementary", "Complementar"},
        {"entry", "Entrada XML"},
        {"numbering", "Numeracao"},
        {"outro", "outro"},
    };
    for (const auto& [key, label] : labels)
        EXPECT_EQ(NotesOutsideProblems::typeLabel(key), label);
}

// The warning lists the known kinds in its own order whatever the reply's order; the total
// counts every kind, unknown ones too.
TEST(NotesOutsideProblemsTest, MessageListsKnownKindsInItsOwnOrder) {
    const FiscalOutsideSummary summary =
        summaryOf({{"open", 2}, {"other", 5}, {"reserved", 0}, {"error", 1}, {"pending_invalidation", 4}});
    NotesFilter filter;
    filter.model = QStringLiteral("65");
    // 2 + 5 + 0 + 1 + 4 = 12: "other" is counted even though the message never names it. The
    // message leaves out the zero "reserved" kind. A default-built filter's environment still
    // produces "ambiente Producao".
    EXPECT_EQ(NotesOutsideProblems::total(summary), 12);
    EXPECT_EQ(NotesOutsideProblems::message(summary, filter),
              "Existem 1 com erro, 2 abertas, 4 pendentes de inutilizacao fora do periodo consultado no "
              "ambiente Producao, modelo NFC-e. Essas notas podem precisar de acao fiscal mesmo fora do "
              "filtro atual.");
    // An empty summary totals zero.
    EXPECT_EQ(NotesOutsideProblems::total({}), 0);
}
