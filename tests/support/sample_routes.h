#pragma once

#include <string>

class StandInServer;

// The sample office (sample_office.h) behind a stand-in server: the sample login, the client
// companies with their documents, products and legacy system, the suggestions board and a
// postal-code service, answering every route the program calls and keeping what the user
// changes while the server runs. `fixtureFolder` keeps serving whatever the office does not
// answer; replies a test scripts still win over both.
inline constexpr const char* kSampleIdentifier = "contador@exemplo.com.br";
inline constexpr const char* kSamplePassword = "pradelso123";
inline constexpr const char* kSampleLegacyUser = "contador@exemplo.com.br";
inline constexpr const char* kSampleLegacyPassword = "legado123";

void addSampleRoutes(StandInServer& server, const std::string& fixtureFolder);
// Empty when the real NF-e samples the office writes its XMLs over can be read, else why not.
std::string sampleOfficeMissingSamples();
