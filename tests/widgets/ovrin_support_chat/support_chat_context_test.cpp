/*
 * Checks the ordered key list that supportChatMetadata builds from a user, an optional accounting
 * identity and an optional company, including the fallbacks used when parts are missing. Also
 * checks supportToken's rules for turning text into a key. The expected values show which fields
 * are trimmed or upper-cased and which pass through untouched.
 */
#include "widgets/ovrin_support_chat/support_chat_context.h"

#include <gtest/gtest.h>

namespace {

PradelsoUser user(qint64 id, const QString& name) {
    PradelsoUser result;
    result.id = id;
    result.name = name;
    // The padding checks that "perfil" comes out trimmed.
    result.profile = QStringLiteral(" contador ");
    return result;
}

TEST(SupportChatContext, FullContextInOrder) {
    SupportChatContext context;
    context.user = user(42, QStringLiteral("  Ana Lima "));
    context.identity = AccountingIdentity{QStringLiteral(" x1y2 "), QStringLiteral(" Escritorio Alfa ")};
    PradelsoCompany company;
    company.name = QStringLiteral(" Loja D'Avila ");
    company.document = QStringLiteral(" 11222333000181x ");
    company.city = QStringLiteral("Campinas");
    company.state = QStringLiteral("SP");
    context.company = company;

    // entries() is compared as a list, so key order matters too. The identity code " x1y2 "
    // becomes "X1Y2" in the document fields and "x1y2" in the keys. session-key is contact-key
    // plus "-42". cliente-* values are trimmed, while empresa_* values keep their spaces and case.
    const QList<std::pair<QString, QString>> expected = {
        {"module", "Ovrin Pradelso"},
        {"modulo", "Ovrin Pradelso"},
        {"support-context", "Contabilidade Escritorio Alfa - Operador Ana Lima"},
        {"contexto", "Contabilidade Escritorio Alfa - Operador Ana Lima"},
        {"company-name", "Contabilidade Escritorio Alfa"},
        {"company-cnpj", "X1Y2"},
        {"pdv", "Modulo pradelso - Operador Ana Lima"},
        {"operator", "Ana Lima"},
        {"operator-name", "Ana Lima"},
        {"user-name", "Ana Lima"},
        {"nome-usuario", "Ana Lima"},
        {"nome_usuario", "Ana Lima"},
        {"operador", "Ana Lima"},
        {"session-key", "pradelso-x1y2-42"},
        {"contact-key", "pradelso-x1y2"},
        {"usuario", "Ana Lima"},
        {"perfil", "contador"},
        {"contabilidade-nome", "Escritorio Alfa"},
        {"contabilidade-documento", "X1Y2"},
        {"contabilidade_nome", "Escritorio Alfa"},
        {"contabilidade_documento", "X1Y2"},
        {"cliente-nome", "Loja D'Avila"},
        {"cliente-documento", "11222333000181X"},
        {"empresa_nome", " Loja D'Avila "},
        {"empresa_documento", " 11222333000181x "},
        {"empresa_cidade", "Campinas"},
        {"empresa_uf", "SP"},
    };
    EXPECT_EQ(supportChatMetadata(context).entries(), expected);
}

TEST(SupportChatContext, WithoutIdentityCompanyOrName) {
    SupportChatContext context;
    context.user = user(42, QStringLiteral("   "));
    const OrderedMap<QString> map = supportChatMetadata(context);
    // A blank name and missing identity and company still give all 27 keys of the full case.
    // Company keys are present but empty.
    ASSERT_EQ(map.size(), 27);
    EXPECT_EQ(map.value(QStringLiteral("company-name")), QStringLiteral("Contabilidade nao configurada"));
    EXPECT_EQ(map.value(QStringLiteral("company-cnpj")), QStringLiteral("00000000000100"));
    EXPECT_EQ(map.value(QStringLiteral("contabilidade-documento")), QString());
    // With no identity, the user token "usuario-42" takes the identity's place, so 42 appears
    // twice.
    EXPECT_EQ(map.value(QStringLiteral("session-key")), QStringLiteral("pradelso-usuario-42-42"));
    EXPECT_EQ(map.value(QStringLiteral("contact-key")), QStringLiteral("pradelso-usuario-42"));
    for (const char* key :
         {"operator", "operator-name", "user-name", "nome-usuario", "nome_usuario", "operador", "usuario"}) {
        EXPECT_EQ(map.value(QString::fromLatin1(key)), QStringLiteral("Usuario 42")) << key;
    }
    EXPECT_EQ(map.value(QStringLiteral("pdv")), QStringLiteral("Modulo pradelso - Operador Usuario 42"));
    for (const char* key : {"cliente-nome", "cliente-documento", "empresa_nome", "empresa_documento",
                            "empresa_cidade", "empresa_uf"}) {
        EXPECT_TRUE(map.contains(QString::fromLatin1(key))) << key;
        EXPECT_EQ(map.value(QString::fromLatin1(key)), QString()) << key;
    }
}

// Input is lowercased, and each run of characters outside a-z and 0-9 becomes one hyphen. Edge
// hyphens are dropped, and an empty result becomes "pradelso". Example: "  --Ab__c!!9--  " gives
// "ab-c-9". A non-ASCII letter such as "ã" counts as a separator.
TEST(SupportToken, Cases) {
    const struct {
        const char* input;
        const char* token;
    } cases[] = {
        {"pradelso:X1Y2:42", "pradelso-x1y2-42"},
        {"  --Ab__c!!9--  ", "ab-c-9"},
        {"São Paulo", "s-o-paulo"},
        {"", "pradelso"},
        {"!!!", "pradelso"},
        {"\xEF\xBB\xBF abc", "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(supportToken(QString::fromUtf8(c.input)).toStdString(), c.token) << c.input;
    }
}

}  // namespace
