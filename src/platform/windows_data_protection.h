#pragma once

// The Windows data protection calls (DPAPI, current user's scope) behind SecretProtector,
// Qt-free so that the Windows cross-build checks them. Nothing here logs or keeps a secret.
#ifdef _WIN32

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace windows_data_protection {

// `plain` protected for the current Windows user, or none when the system refuses.
// A non-empty `entropy` binds the blob to it: unprotect then needs the same bytes.
std::optional<std::vector<unsigned char>> protect(std::string_view plain, std::string_view entropy = {});

// The bytes that `protect` was given, or none when the blob was damaged, protected for
// another user or with other entropy. The caller wipes the result when done (wipeBytes).
std::optional<std::vector<unsigned char>> unprotect(std::string_view blob, std::string_view entropy = {});

// Overwrites memory that held a secret; the compiler may not drop it.
void wipeBytes(void* data, std::size_t size);

}  // namespace windows_data_protection

#endif
