#pragma once

#ifdef _WIN32
#define OVRIN_APP_EXPORT extern "C" __declspec(dllexport)
#else
#define OVRIN_APP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Name of the entry point that the host resolves in data/app.so.
#define OVRIN_APP_ENTRY_NAME "ovrin_pradelso_main"

// Called by the host on the user-interface thread once the Qt application exists.
// argv holds the host's arguments less the program name, as UTF-8. Returns 0 when the
// application is up (the host then runs the event loop), non-zero to make the host exit.
using OvrinAppEntry = int (*)(int argc, const char* const* argv);

OVRIN_APP_EXPORT int ovrin_pradelso_main(int argc, const char* const* argv);
