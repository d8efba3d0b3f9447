#include "platform/legacy_services.h"

#include <QDir>
#include <QRegularExpression>

QString legacyDownloadBasePath(const QString& dataDirectory) {
    return QDir(dataDirectory).filePath(QStringLiteral("downloads"));
}

bool legacyValidEmail(const QString& text) {
    // \A and \z, not ^ and $: "$" would also accept a line break at the end. Unicode
    // properties make \s cover every blank, not only the ASCII ones.
    static const QRegularExpression pattern(QStringLiteral("\\A[^@\\s]+@[^@\\s]+\\.[^@\\s]+\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text.trimmed()).hasMatch();
}
