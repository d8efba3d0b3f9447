/*
 * Checks that each legacy source maps to its stored code and its label and back, that
 * legacySources lists the sources in this table's order, and that a code must match exactly to be
 * read.
 */
#include "models/legacy_source.h"

#include <gtest/gtest.h>

namespace {

// The codes are what the server and the saved filter hold: a changed text loses both.
TEST(LegacySource, EachSourceHasItsCodeAndLabelAndReadsBack) {
    const struct {
        LegacySource source;
        const char* code;
        const char* label;
    } cases[] = {
        {LegacySource::Nfe, "tolvar_nfe", "NF-e"},
        {LegacySource::Nfce, "tolvar_nfce", "NFC-e"},
    };
    QList<LegacySource> listed;
    for (const auto& c : cases) {
        EXPECT_EQ(legacySourceCode(c.source), c.code);
        EXPECT_EQ(legacySourceLabel(c.source), c.label);
        EXPECT_EQ(legacySourceFromCode(QString::fromLatin1(c.code)), c.source);
        listed << c.source;
    }
    EXPECT_EQ(legacySources(), listed);
    // Empty text, upper case and a leading space all read as no source, so the match is exact and
    // case-sensitive.
    for (const char* other : {"", "sat", "TOLVAR_NFE", " tolvar_nfce"})
        EXPECT_EQ(legacySourceFromCode(QString::fromLatin1(other)), std::nullopt) << other;
}

}  // namespace
