#include "models/ncm_status.h"

#include <gtest/gtest.h>

namespace {

TEST(NcmStatusLabel, KnownCodesHaveTheirLabelAndAnyOtherTheCallersOwn) {
    const std::pair<const char*, const char*> cases[] = {
        {"valid", "Valido"},    {"empty", "Sem NCM"},        {"invalid", "Invalido"},
        {"expired", "Vencido"}, {"replaced", "Substituido"}, {"unknown", "outro"},
        {"", "outro"},          {"VALID", "outro"},          {" expired", "outro"},
    };
    for (const auto& [status, label] : cases)
        EXPECT_EQ(ncmStatusLabel(status, QStringLiteral("outro")), label) << status;
}

}  // namespace
