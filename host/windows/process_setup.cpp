/*
 * Windows console and COM set-up for the process: attachConsole prefers the parent's console and
 * opens a new one only under a debugger.
 */
#include "process_setup.h"

#ifdef _WIN32

#include <windows.h>
// after windows.h, which it builds on
#include <objbase.h>

#include <io.h>
#include <cstdio>
#include <iostream>

namespace host_windows {

void attachConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (IsDebuggerPresent())
        createDebugConsole();
}

void createDebugConsole() {
    if (!AllocConsole())
        return;
    if (!std::freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    // The C++ streams follow the reopened C streams.
    std::ios::sync_with_stdio();
    // Clears the error flags the streams may have picked up while there was no console.
    std::cout.clear();
    std::cerr.clear();
}

long initializeComApartment() {
    // The HRESULT comes back as a long, so a failure such as a thread already in another apartment
    // reaches the caller unchanged.
    return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void uninitializeComApartment() {
    CoUninitialize();
}

}  // namespace host_windows

#endif
