/*
 * Tests how NcmStatus converts to and from the server's status codes and to the labels shown on
 * screen. A code outside the six known ones becomes Other, and the caller supplies the text to use
 * for Other, both when writing the code back and when labelling it.
 */
#include "models/ncm_status.h"

#include <gtest/gtest.h>

namespace {

TEST(NcmStatus, CodesReadExactlyAndOthersKeepTheServersText) {
    // Only the six lower-case codes match; any variation in case or spacing, and the empty text,
    // gives Other.
    const std::pair<const char*, NcmStatus> cases[] = {
        {"valid", NcmStatus::Valid},       {"invalid", NcmStatus::Invalid}, {"expired", NcmStatus::Expired},
        {"replaced", NcmStatus::Replaced}, {"empty", NcmStatus::Empty},     {"unknown", NcmStatus::Unknown},
        {"VALID", NcmStatus::Other},       {" expired", NcmStatus::Other},  {"", NcmStatus::Other},
    };
    for (const auto& [code, status] : cases) {
        EXPECT_EQ(ncmStatusOf(code), status) << code;
        // For Other, ncmStatusCode returns the text the caller passes in, so the server's original
        // text round-trips unchanged.
        EXPECT_EQ(ncmStatusCode(status, code), code) << code;
    }
    // For a known status the passed text is ignored and the status's own code comes back.
    EXPECT_EQ(ncmStatusCode(NcmStatus::Expired, "ignored"), "expired");
}

TEST(NcmStatusLabel, KnownCodesHaveTheirLabelAndAnyOtherTheCallersOwn) {
    // Unknown and Other have no label of their own and both take the caller's fallback.
    const std::pair<NcmStatus, const char*> cases[] = {
        {NcmStatus::Valid, "Valido"},         {NcmStatus::Empty, "Sem NCM"},
        {NcmStatus::Invalid, "Invalido"},     {NcmStatus::Expired, "Vencido"},
        {NcmStatus::Replaced, "Substituido"}, {NcmStatus::Unknown, "outro"},
        {NcmStatus::Other, "outro"},
    };
    for (const auto& [status, label] : cases)
        EXPECT_EQ(ncmStatusLabel(status, QStringLiteral("outro")), label) << label;
    // Where "valid" has no word of its own it is worded as any other status.
    EXPECT_EQ(ncmStatusLabel(NcmStatus::Valid, QStringLiteral("outro"), NcmValidWord::AsOther), "outro");
    // AsOther changes only the wording of Valid; the other statuses keep their own labels.
    EXPECT_EQ(ncmStatusLabel(NcmStatus::Expired, QStringLiteral("outro"), NcmValidWord::AsOther), "Vencido");
}

}  // namespace
