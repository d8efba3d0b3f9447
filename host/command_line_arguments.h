#pragma once

// How the host hands its command line to the application library: each argument after the
// program name as UTF-8. Qt-free, so that the Windows cross-build checks it too.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Arguments longer than this many UTF-16 units are cut to it before conversion.
inline constexpr std::size_t kMaxArgumentUnits = 0x7FFF;

// One argument from UTF-16 to UTF-8. Units after the first zero or past kMaxArgumentUnits are
// left out. Text that is not valid UTF-16 (an unpaired surrogate, also one left by the cut)
// gives an empty text rather than a replacement character, so that the argument is neither
// altered nor dropped and the count never changes. Windows converts with the system's strict
// converter, elsewhere with our own; both follow this rule.
std::string toUtf8(std::u16string_view text);

#ifdef _WIN32
// The process's arguments after the program name, split by the system's rules from
// GetCommandLineW and converted with toUtf8; empty when the command line cannot be split.
std::vector<std::string> commandLineArguments();
#endif
