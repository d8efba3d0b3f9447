/*
 * Counts and words the documents that need fiscal action outside the queried period. total() adds
 * up every bucket of the summary. message() looks up four known bucket keys in a fixed order,
 * keeps those above zero and appends scopeLabel(). scopeLabel() describes the filter's
 * environment, model and type, and uses typeLabel() for the type.
 */
#include "screens/notes_screen/notes_outside_problems.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <utility>

#include "models/fiscal_codes.h"
#include "platform/text_rules.h"

namespace NotesOutsideProblems {

// Adds bucket.total for every key of the summary, including keys that message() never names.
qint64 total(const FiscalOutsideSummary& summary) {
    qint64 sum = 0;
    for (const auto& [key, bucket] : summary)
        sum += bucket.total;
    return sum;
}

// A linear search over a static list that is built on the first call; a key that is not in the
// list comes back unchanged.
QString typeLabel(const QString& typeKey) {
    static const QList<std::pair<QString, QString>> labels{
        {QStringLiteral("sale"), QStringLiteral("Venda")},
        {QStringLiteral("return_xml"), QStringLiteral("Devolucao")},
        {QStringLiteral("return_inbound"), QStringLiteral("Entrada devolucao")},
        {QStringLiteral("purchase_inbound"), QStringLiteral("Compra sem nota")},
        {QStringLiteral("remittance"), QStringLiteral("Remessa")},
        {QStringLiteral("complementary"), QStringLiteral("Complementar")},
        {QStringLiteral("entry"), QStringLiteral("Entrada XML")},
        {QStringLiteral("numbering"), QStringLiteral("Numeracao")},
    };
    for (const auto& [key, label] : labels) {
        if (key == typeKey)
            return label;
    }
    return typeKey;
}

QString scopeLabel(const NotesFilter& filter) {
    QStringList parts;
    // The environment and the model are named only when their codes parse; a code that does not
    // parse adds no part.
    if (const std::optional<FiscalEnvironment> environment = environmentFromCode(filter.environment))
        parts << QStringLiteral("no ambiente %1").arg(environmentLabel(*environment));
    if (const std::optional<DocumentModel> model = documentModelFromCode(filter.model))
        parts << QStringLiteral("modelo %1").arg(documentModelLabel(*model));
    if (!trimText(filter.type).isEmpty())
        parts << QStringLiteral("tipo %1").arg(typeLabel(filter.type));
    // With two parts the result is a single blank, then the parts joined by ", "; with no parts it
    // is an empty QString, so the sentence in message() closes with no extra blank.
    return parts.isEmpty() ? QString() : QStringLiteral(" ") + parts.join(QStringLiteral(", "));
}

QString message(const FiscalOutsideSummary& summary, const NotesFilter& filter) {
    // Gives the total of the first bucket with that key, or 0 when the key is absent.
    auto bucketTotal = [&summary](const QString& key) -> qint64 {
        for (const auto& [bucketKey, bucket] : summary) {
            if (bucketKey == key)
                return bucket.total;
        }
        return 0;
    };
    static const QList<std::pair<QString, QString>> words{
        {QStringLiteral("error"), QStringLiteral("%1 com erro")},
        {QStringLiteral("open"), QStringLiteral("%1 abertas")},
        {QStringLiteral("reserved"), QStringLiteral("%1 reservadas")},
        {QStringLiteral("pending_invalidation"), QStringLiteral("%1 pendentes de inutilizacao")},
    };
    QStringList parts;
    // The kinds are worded in the list's order. Example: error 2 and reserved 5 give "2 com erro,
    // 5 reservadas". A count of zero is left out, and if every count is zero, %1 becomes empty.
    for (const auto& [key, count] : words) {
        const qint64 documents = bucketTotal(key);
        if (documents > 0)
            parts << count.arg(documents);
    }
    // The scope comes with its own leading blank, or is empty.
    return QStringLiteral(
               "Existem %1 fora do periodo consultado%2. Essas notas podem precisar de acao fiscal mesmo "
               "fora do filtro atual.")
        .arg(parts.join(QStringLiteral(", ")), scopeLabel(filter));
}

}  // namespace NotesOutsideProblems
