/*
 * Reads the server's SPED export reply and its stored SPED settings into their records, each field
 * through the shared lenient conversions.
 */
#include "models/sped_records.h"

#include "models/json_conversions.h"

SpedExportResult SpedExportResult::fromJson(const JsonValue& json, const QString& defaultFilename) {
    SpedExportResult result;
    result.filename = asText(json["filename"], defaultFilename);
    const QString content = asText(json["content_base64"]);
    // Blank content skips decoding and leaves `bytes` empty, which callers take as no usable file.
    if (!content.isEmpty())
        result.bytes = base64Bytes(content);
    result.summary = asMap(json["summary"]);
    result.warnings = asTextList(json["warnings"]);
    return result;
}

SpedConfig SpedConfig::fromJson(const JsonValue& json) {
    SpedConfig config;
    config.settings = asMap(json["settings"]);
    config.accountant = asMap(json["accountant"]);
    config.tablesReady = asBool(json["tables_ready"]);
    return config;
}
