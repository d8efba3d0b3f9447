#pragma once

#include <string>

class StandInServer;

// The replies that make the stand-in a server one can use the application against: the
// sample login, the registration, the document check, company creation, access requests,
// the certificate upload and each suggestion's own detail. Everything else comes from the
// fixture folder. Scripted replies of a test still win over these.
inline constexpr const char* kSampleIdentifier = "contador@exemplo.com.br";
inline constexpr const char* kSamplePassword = "pradelso123";

void addSampleRoutes(StandInServer& server, const std::string& fixtureFolder);
