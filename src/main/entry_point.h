#pragma once

#ifdef _WIN32
#define OVRIN_APP_EXPORT extern "C" __declspec(dllexport)
#else
#define OVRIN_APP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Names of the functions that the host resolves in data/app.so.
#define OVRIN_APP_ENTRY_NAME "ovrin_pradelso_main"
#define OVRIN_APP_REGISTER_PLUGIN_NAME "ovrin_pradelso_register_plugin"

// Plugin names, registered by the host in this order before the entry point runs.
#define OVRIN_PLUGIN_FILE_DIALOGS "file_dialogs"
#define OVRIN_PLUGIN_SCREEN_INFO "screen_info"
#define OVRIN_PLUGIN_WEB_VIEW "web_view"
#define OVRIN_PLUGIN_PDF_VIEW "pdf_view"
#define OVRIN_PLUGIN_WINDOW_MANAGER "window_manager"

// Called by the host on the user-interface thread once the Qt application exists.
// argv holds the host's arguments less the program name, as UTF-8 (the application reads
// none of them). Returns 0 when the application is up (the host then runs the event loop),
// non-zero to make the host exit with 1.
using OvrinAppEntry = int (*)(int argc, const char* const* argv);
// Hands a plugin to the library: `plugin` points to a FileDialogs, ScreenInfo, WebViewFactory,
// PdfViewFactory or WindowManager (by name) that the host keeps alive for the whole process.
using OvrinRegisterPlugin = void (*)(const char* name, void* plugin);

OVRIN_APP_EXPORT int ovrin_pradelso_main(int argc, const char* const* argv);
OVRIN_APP_EXPORT void ovrin_pradelso_register_plugin(const char* name, void* plugin);
