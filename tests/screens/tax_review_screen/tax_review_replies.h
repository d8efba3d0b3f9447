#pragma once

#include <string>
#include <vector>

// Product list replies of the tax review made in the test, in the server's shape.

// One product: id, name "Produto <id>", active, no alerts unless given.
inline std::string taxProductJson(long long id, bool active = true, const std::string& alerts = "[]",
                                  const std::string& sku = "") {
    return R"({"id":)" + std::to_string(id) + R"(,"name":"Produto )" + std::to_string(id) + R"(","sku":")" +
           sku + R"(","ncm_code":"22021000","ncm_status":"valid","is_active":)" +
           (active ? "true" : "false") + R"(,"alerts":)" + alerts + "}";
}

// A reply listing `items` (JSON objects) with an optional tail of further keys.
inline std::string taxProductsReply(const std::vector<std::string>& items, const std::string& extra = {}) {
    std::string body = R"({"ok":true,"items":[)";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            body += ",";
        body += items[i];
    }
    body += "]";
    return body + extra + "}";
}

// A reply listing products with these ids.
inline std::string taxProductsReply(const std::vector<long long>& ids, const std::string& extra = {}) {
    std::vector<std::string> items;
    for (long long id : ids)
        items.push_back(taxProductJson(id));
    return taxProductsReply(items, extra);
}

// `count` products with ids 1..count; every seventh inactive, every fifth with an alert.
inline std::string generatedTaxProducts(int count) {
    std::vector<std::string> items;
    items.reserve(static_cast<size_t>(count));
    for (int id = 1; id <= count; ++id) {
        const std::string alerts = id % 5 == 0 ? R"(["Produto sem regra tributaria aplicada."])" : "[]";
        items.push_back(taxProductJson(id, id % 7 != 0, alerts, "SKU" + std::to_string(id)));
    }
    return taxProductsReply(items, R"(,"summary":{"total":)" + std::to_string(count) + "}");
}
