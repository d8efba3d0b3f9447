/*
 * Builds the ordered key/value context that the support chat receives. It draws on the operator,
 * the optional accounting identity and the optional selected company, and supplies the slug
 * function used for the session and contact keys. supportChatMetadata first works out a user
 * label, an office label and a contact id, then inserts entries in a fixed order, many of them
 * repeating one value under several spellings. supportToken trims and lowercases its input, keeps
 * only ASCII letters and digits, and turns each run of other characters into a single dash.
 */
#include "widgets/ovrin_support_chat/support_chat_context.h"

#include "platform/text_rules.h"

// Trace: "  Pradelso:12.345/0001 " is trimmed and lowercased, then gives "pradelso-12-345-0001".
// Accented letters such as "ç" fall outside a-z, so they act as separators.
QString supportToken(const QString& text) {
    const QString lower = trimText(text).toLower();
    QString token;
    token.reserve(lower.size());
    bool pendingDash = false;
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
            // A pending dash is written only in front of the next kept character, and never while
            // the token is still empty. Leading and trailing separators therefore vanish, so
            // ":a::b:" becomes "a-b".
            if (pendingDash && !token.isEmpty())
                token += QLatin1Char('-');
            pendingDash = false;
            token += c;
        } else {
            pendingDash = true;
        }
    }
    // Any input with no ASCII letter or digit, including an empty one, falls back to this fixed
    // token.
    return token.isEmpty() ? QStringLiteral("pradelso") : token;
}

OrderedMap<QString> supportChatMetadata(const SupportChatContext& context) {
    const PradelsoUser& user = context.user;
    const QString userId = QString::number(user.id);
    QString userLabel = trimText(user.name);
    // A name that is empty after trimming falls back to the id, so id 7 gives "Usuario 7".
    if (userLabel.isEmpty())
        userLabel = QStringLiteral("Usuario ") + userId;

    const QString tradeName = context.identity ? trimText(context.identity->tradeName) : QString();
    const QString officeDocument =
        context.identity ? trimText(context.identity->document).toUpper() : QString();
    const QString officeLabel = tradeName.isEmpty() ? QStringLiteral("Contabilidade nao configurada")
                                                    : QStringLiteral("Contabilidade ") + tradeName;
    // With an office document, the key is that document in upper case and is shared by every
    // operator of the office. Without one it is "usuario-<id>", which is per user.
    const QString contactId = officeDocument.isEmpty() ? QStringLiteral("usuario-") + userId : officeDocument;
    const QString supportContext = officeLabel + QStringLiteral(" - Operador ") + userLabel;

    // A plain pointer into the optional, or null, so each entry below tests it with one
    // expression.
    const PradelsoCompany* company = context.company ? &*context.company : nullptr;

    OrderedMap<QString> map;
    map.insert(QStringLiteral("module"), QStringLiteral("Ovrin Pradelso"));
    map.insert(QStringLiteral("modulo"), QStringLiteral("Ovrin Pradelso"));
    map.insert(QStringLiteral("support-context"), supportContext);
    map.insert(QStringLiteral("contexto"), supportContext);
    map.insert(QStringLiteral("company-name"), officeLabel);
    // Without an office document, "company-cnpj" gets a fixed literal, while the "contabilidade"
    // document entries stay empty.
    map.insert(QStringLiteral("company-cnpj"),
               officeDocument.isEmpty() ? QStringLiteral("00000000000100") : officeDocument);
    map.insert(QStringLiteral("pdv"), QStringLiteral("Modulo pradelso - Operador ") + userLabel);
    for (const char* key :
         {"operator", "operator-name", "user-name", "nome-usuario", "nome_usuario", "operador"}) {
        map.insert(QString::fromLatin1(key), userLabel);
    }
    // The session key adds the user id, but the contact key does not. Trace for document
    // "12.345/0001-00" and user 7: the session key is "pradelso-12-345-0001-00-7" and the contact
    // key is "pradelso-12-345-0001-00".
    map.insert(QStringLiteral("session-key"),
               supportToken(QStringLiteral("pradelso:") + contactId + QLatin1Char(':') + userId));
    map.insert(QStringLiteral("contact-key"), supportToken(QStringLiteral("pradelso:") + contactId));
    map.insert(QStringLiteral("usuario"), userLabel);
    map.insert(QStringLiteral("perfil"), trimText(user.profile));
    map.insert(QStringLiteral("contabilidade-nome"), tradeName);
    map.insert(QStringLiteral("contabilidade-documento"), officeDocument);
    map.insert(QStringLiteral("contabilidade_nome"), tradeName);
    map.insert(QStringLiteral("contabilidade_documento"), officeDocument);
    // The "cliente" entries are trimmed, and the document is uppercased. The "empresa_" entries
    // below carry the company fields exactly as stored.
    map.insert(QStringLiteral("cliente-nome"), company ? trimText(company->name) : QString());
    map.insert(QStringLiteral("cliente-documento"),
               company ? trimText(company->document).toUpper() : QString());
    map.insert(QStringLiteral("empresa_nome"), company ? company->name : QString());
    map.insert(QStringLiteral("empresa_documento"), company ? company->document : QString());
    map.insert(QStringLiteral("empresa_cidade"), company ? company->city : QString());
    map.insert(QStringLiteral("empresa_uf"), company ? company->state : QString());
    return map;
}
