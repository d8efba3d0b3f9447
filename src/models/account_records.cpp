/*
 * Reads the company and user records from the server's JSON and decides, from a user's profile
 * alone, whether the application may be used.
 */
#include "models/account_records.h"

#include "models/json_conversions.h"

PradelsoCompany PradelsoCompany::fromJson(const JsonValue& json) {
    PradelsoCompany company;
    company.id = asInt(json["id"]);
    company.name = asText(json["name"]);
    company.document = asText(json["document"]);
    company.city = asText(json["city"]);
    company.state = asText(json["state"]);
    // The second argument is the value asText falls back to, matching the member's default.
    company.accessLevel = asText(json["access_level"], QStringLiteral("pradelso"));
    company.hasCertificate = asBool(json["has_certificate"]);
    company.certificateValidUntil = asText(json["certificate_valid_until"]);
    return company;
}

PradelsoUser PradelsoUser::fromJson(const JsonValue& json) {
    PradelsoUser user;
    user.id = asInt(json["id"]);
    user.name = asText(json["name"]);
    user.profile = asText(json["profile"]);
    user.email = asText(json["email"]);
    user.whatsapp = asText(json["whatsapp"]);
    return user;
}

bool PradelsoUser::canUsePradelsoApp() const {
    // Lower-casing first lets "Company_Admin" or "PRADELSO" pass; any other profile, empty
    // included, is refused.
    const QString lowered = profile.toLower();
    return lowered == QLatin1String("pradelso") || lowered == QLatin1String("company_admin") ||
           lowered == QLatin1String("global_manager");
}
