#pragma once

#include <QString>
#include <optional>

#include <QCoroTask>

#include "platform/app_error.h"
#include "platform/json/json_node.h"
#include "platform/json/json_value.h"

class LocalDatabase;

// The accounting office this station belongs to: its document (CNPJ, or a CPF) and trade
// name. The document's check digits are not tested here.
struct AccountingIdentity {
    QString document;
    QString tradeName;

    // "document" trimmed and upper-cased, "trade_name" trimmed; a missing or null key gives "".
    static AccountingIdentity fromJson(const JsonValue& json);
    // {"document": ..., "trade_name": ...} in that order, values as held.
    JsonNode toJson() const;
    bool isComplete() const;

    friend bool operator==(const AccountingIdentity&, const AccountingIdentity&) = default;
};

// Keeps the identity in the settings key "accounting_identity" as compact JSON.
class AccountingIdentityStore {
public:
    static constexpr const char* kSettingKey = "accounting_identity";

    explicit AccountingIdentityStore(LocalDatabase& database);

    // The stored identity when it is complete; none without a row or when the stored value
    // is broken or incomplete. Database failures reach the caller.
    QCoro::Task<Result<std::optional<AccountingIdentity>>> load() const;
    QCoro::Task<Result<void>> save(AccountingIdentity identity) const;

private:
    LocalDatabase& m_database;
};
