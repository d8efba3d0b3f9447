/*
 * Keeps the accounting office's identity as a JSON text in one local settings row. load turns a
 * missing row, unparsable text or an incomplete identity into none, and passes only database
 * errors up; save writes whatever identity it is given, without checking it.
 */
#include "monitor/accounting_identity/accounting_identity.h"

#include "local_database/local_database.h"
#include "models/json_conversions.h"
#include "platform/text_rules.h"

AccountingIdentity AccountingIdentity::fromJson(const JsonValue& json) {
    AccountingIdentity identity;
    // Upper-cased on every read, so a document stored in lower case comes back in upper case.
    identity.document = asText(json["document"]).toUpper();
    identity.tradeName = asText(json["trade_name"]);
    return identity;
}

JsonNode AccountingIdentity::toJson() const {
    return JsonNode::object(
        {{QStringLiteral("document"), document}, {QStringLiteral("trade_name"), tradeName}});
}

bool AccountingIdentity::isComplete() const {
    // Whitespace alone counts as empty: a trade name of "  " makes the identity incomplete.
    return !trimText(document).isEmpty() && !trimText(tradeName).isEmpty();
}

AccountingIdentityStore::AccountingIdentityStore(LocalDatabase& database) : m_database(database) {}

QCoro::Task<Result<std::optional<AccountingIdentity>>> AccountingIdentityStore::load() const {
    auto stored = co_await m_database.settingValue(QString::fromLatin1(kSettingKey));
    // The setting read gives an error, no row, or a row's text; only the error is passed on.
    if (!stored)
        co_return fail(stored.error());
    if (!stored->has_value())
        co_return std::optional<AccountingIdentity>();

    // Anything but a JSON object counts as an empty object, and so as no identity.
    const auto parsed = JsonValue::parse((*stored)->toUtf8());
    const JsonValue object = parsed ? asMap(*parsed) : JsonValue::emptyObject();
    const AccountingIdentity identity = AccountingIdentity::fromJson(object);
    if (!identity.isComplete())
        co_return std::optional<AccountingIdentity>();
    co_return std::optional<AccountingIdentity>(identity);
}

QCoro::Task<Result<void>> AccountingIdentityStore::save(AccountingIdentity identity) const {
    // An incomplete identity is written as is, and load will then report it as none.
    const QString text = QString::fromUtf8(identity.toJson().toJson());
    co_return co_await m_database.setSetting(QString::fromLatin1(kSettingKey), text);
}
