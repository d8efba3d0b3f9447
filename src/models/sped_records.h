#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/json/json_value.h"

// A SPED or SINTEGRA file built by the server. An empty `bytes` means the server sent no
// usable file; the caller decides what to tell the user.
struct SpedExportResult {
    QString filename = QStringLiteral("efd_saidas.txt");
    QByteArray bytes;  // "content_base64" decoded; empty when blank or undecodable
    JsonValue summary = JsonValue::emptyObject();
    QList<QString> warnings;  // non-blank, trimmed, in order

    // `defaultFilename` names the file when the reply carries no "filename".
    static SpedExportResult fromJson(const JsonValue& json,
                                     const QString& defaultFilename = QStringLiteral("efd_saidas.txt"));
};

// The SPED export settings kept on the server. The keys inside the maps belong to the
// export dialogs.
struct SpedConfig {
    JsonValue settings = JsonValue::emptyObject();
    JsonValue accountant = JsonValue::emptyObject();  // the accountant's register
    bool tablesReady = false;

    static SpedConfig fromJson(const JsonValue& json);
};
