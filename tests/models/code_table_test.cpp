/*
 * Checks CodeTable on a local three-value enum, then the fiscal tables that use it. A table maps
 * each enum value to a code and a label. fromCode matches codes exactly, and options lists
 * code-label pairs in table order, with an optional leading empty-code entry, or in an order the
 * caller gives. The fiscal checks fix the codes and labels of document models and environments.
 */
#include "models/code_table.h"

#include <gtest/gtest.h>

#include "models/fiscal_codes.h"

namespace {

enum class Shade { Light, Dark, Grey };
// One past the last enumerator, so the count stays right only while Grey remains last.
constexpr std::size_t kShadeCount = static_cast<std::size_t>(Shade::Grey) + 1;

// The function-local static builds the table once, on first use; its rows list every value in enum
// order, as CodeRows requires.
const CodeTable<Shade>& shades() {
    static const CodeTable<Shade> table{CodeRows<Shade, kShadeCount>({
        {Shade::Light, "light", "Claro"},
        {Shade::Dark, "dark", "Escuro"},
        {Shade::Grey, "grey", "Cinza"},
    })};
    return table;
}

TEST(CodeTable, ReadsOnlyExactCodes) {
    for (const Shade shade : shades().values())
        EXPECT_EQ(shades().fromCode(shades().code(shade)), shade);
    // Labels, another letter case and surrounding spaces all fail, so fromCode neither trims nor
    // folds case.
    for (const char* other : {"", "Light", " dark", "grey ", "Cinza"})
        EXPECT_EQ(shades().fromCode(QString::fromLatin1(other)), std::nullopt) << other;
}

TEST(CodeTable, OptionsFollowTheTableOrAGivenOrder) {
    const CodeOptions all{{QStringLiteral("light"), QStringLiteral("Claro")},
                          {QStringLiteral("dark"), QStringLiteral("Escuro")},
                          {QStringLiteral("grey"), QStringLiteral("Cinza")}};
    EXPECT_EQ(shades().options(), all);

    CodeOptions withAll = all;
    // The label passed to options becomes a first entry with an empty code.
    withAll.prepend({QString(), QStringLiteral("Todos")});
    EXPECT_EQ(shades().options(QStringLiteral("Todos")), withAll);

    const CodeOptions picked{{QStringLiteral("grey"), QStringLiteral("Cinza")},
                             {QStringLiteral("light"), QStringLiteral("Claro")}};
    // The values come out in the order given, not in table order.
    EXPECT_EQ(shades().options({Shade::Grey, Shade::Light}), picked);
}

// The server, the saved filters and the request bodies carry these codes: a changed text loses
// them all.
TEST(FiscalCodes, ModelsAndEnvironmentsKeepTheirCodesAndLabels) {
    const CodeOptions models{{QStringLiteral("55"), QStringLiteral("NF-e")},
                             {QStringLiteral("65"), QStringLiteral("NFC-e")}};
    EXPECT_EQ(documentModels().options(), models);
    EXPECT_EQ(documentModelFromCode(QStringLiteral("65")), DocumentModel::Nfce);
    // "59" is not a listed model code, so it reads as no model.
    EXPECT_EQ(documentModelFromCode(QStringLiteral("59")), std::nullopt);

    const CodeOptions environments{{QStringLiteral("production"), QStringLiteral("Producao")},
                                   {QStringLiteral("homologation"), QStringLiteral("Homologacao")}};
    EXPECT_EQ(fiscalEnvironments().options(), environments);
    EXPECT_EQ(environmentFromCode(QStringLiteral("homologation")), FiscalEnvironment::Homologation);
    // A label is not a code, so "Producao" does not map back to production.
    EXPECT_EQ(environmentFromCode(QStringLiteral("Producao")), std::nullopt);
}

}  // namespace
