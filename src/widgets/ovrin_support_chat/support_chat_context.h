#pragma once

#include <QString>
#include <optional>

#include "models/account_records.h"
#include "models/ordered_map.h"
#include "monitor/accounting_identity/accounting_identity.h"

// Who is asking and about which client company: what the workspace knows at a redraw.
struct SupportChatContext {
    PradelsoUser user;
    std::optional<AccountingIdentity> identity;
    std::optional<PradelsoCompany> company;  // the selected company, if any
};

// The 27 context entries the chat agents see, in their fixed order; absent values are "".
// "company-name" and "company-cnpj" describe the accounting office, not the client.
OrderedMap<QString> supportChatMetadata(const SupportChatContext& context);

// Lower case, runs of anything but a-z and 0-9 as one "-", no "-" at the ends; "pradelso"
// when nothing is left.
QString supportToken(const QString& text);
