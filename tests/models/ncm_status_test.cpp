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
    // Where "valid" has no word of its own it is worded as any other status.
    EXPECT_EQ(ncmStatusLabel("valid", QStringLiteral("outro"), NcmValidWord::AsOther), "outro");
    EXPECT_EQ(ncmStatusLabel("expired", QStringLiteral("outro"), NcmValidWord::AsOther), "Vencido");
}

}  // namespace
