/*
 * Wraps the system's data protection calls. The caller's bytes are lent to them as DATA_BLOBs and
 * the system allocates the output; takeOutput copies that output into a vector and frees it with
 * LocalFree, wiping it first after an unprotect. CRYPTPROTECT_UI_FORBIDDEN makes a call fail
 * instead of prompting, and empty entropy is passed as a null pointer.
 */
#include "platform/windows_data_protection.h"

#ifdef _WIN32

#include <windows.h>
// after windows.h, which it builds on
#include <dpapi.h>

namespace windows_data_protection {

namespace {

// Points into the caller's bytes without copying. The const_cast only fits DATA_BLOB's non-const
// field, and the size is cast to DWORD.
DATA_BLOB blobOf(std::string_view bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// The system's output, copied out and freed; wiped first when it holds a secret.
std::vector<unsigned char> takeOutput(DATA_BLOB& output, bool secret) {
    std::vector<unsigned char> bytes(output.pbData, output.pbData + output.cbData);
    if (secret)
        SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    return bytes;
}

}  // namespace

std::optional<std::vector<unsigned char>> protect(std::string_view plain, std::string_view entropy) {
    DATA_BLOB input = blobOf(plain);
    DATA_BLOB extra = blobOf(entropy);
    DATA_BLOB output{};
    if (!CryptProtectData(&input, L"ovrin-pradelso", entropy.empty() ? nullptr : &extra, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &output)) {
        return std::nullopt;
    }
    return takeOutput(output, false);
}

std::optional<std::vector<unsigned char>> unprotect(std::string_view blob, std::string_view entropy) {
    // An empty blob is refused before the system call is made.
    if (blob.empty())
        return std::nullopt;
    DATA_BLOB input = blobOf(blob);
    DATA_BLOB extra = blobOf(entropy);
    DATA_BLOB output{};
    if (!CryptUnprotectData(&input, nullptr, entropy.empty() ? nullptr : &extra, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &output)) {
        return std::nullopt;
    }
    return takeOutput(output, true);
}

void wipeBytes(void* data, std::size_t size) {
    if (data && size > 0)
        SecureZeroMemory(data, size);
}

}  // namespace windows_data_protection

#endif
