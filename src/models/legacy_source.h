#pragma once

#include <QList>
#include <QString>
#include <cstddef>
#include <optional>

#include "models/code_table.h"

// The legacy system's two document sources. Their codes are what the server, the saved
// filter and the SPED requests carry; written and read only here.
enum class LegacySource { Nfe, Nfce };
// One past the last member above.
inline constexpr std::size_t kLegacySourceCount = static_cast<std::size_t>(LegacySource::Nfce) + 1;

// "tolvar_nfe" "NF-e", "tolvar_nfce" "NFC-e", in the order the page offers them.
const CodeTable<LegacySource>& legacySourceTable();

// "tolvar_nfe", "tolvar_nfce".
QString legacySourceCode(LegacySource source);
// None for a text that is no source's code (exact).
std::optional<LegacySource> legacySourceFromCode(const QString& code);
// "NF-e", "NFC-e".
QString legacySourceLabel(LegacySource source);
// Both, in the order the page offers them.
const QList<LegacySource>& legacySources();
