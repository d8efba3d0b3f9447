#pragma once

// The application's version, in plain preprocessor form so that both C++ and the Windows
// resource compiler read it (the executable's version block). Change the numbers and the
// texts together: app_version.h checks at compile time that they agree.
#define OVRIN_APP_VERSION_MAJOR 0
#define OVRIN_APP_VERSION_MINOR 1
#define OVRIN_APP_VERSION_PATCH 11
#define OVRIN_APP_BUILD 117

#define OVRIN_APP_VERSION_TEXT "0.1.11"
#define OVRIN_APP_VERSION_WITH_BUILD_TEXT "0.1.11+117"

#define OVRIN_APP_PRODUCT_NAME "Ovrin Pradelso"
#define OVRIN_APP_INTERNAL_NAME "OvrinPradelso"
#define OVRIN_APP_EXECUTABLE_NAME "OvrinPradelso.exe"
#define OVRIN_APP_COMPANY_NAME "Ovrin Software"
