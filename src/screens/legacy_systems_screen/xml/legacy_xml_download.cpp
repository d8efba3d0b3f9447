#include "screens/legacy_systems_screen/xml/legacy_xml_download.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>

#include "fiscal_report/fiscal_report_text.h"
#include "platform/zip/zip_archive.h"
#include "platform/zip/zip_paths.h"

namespace {

// Steps shared by the file name and the company folder: forbidden runs to one blank,
// blanks collapsed, dots and blanks trimmed from both ends.
QString cleanNamePart(const QString& text) {
    static const QRegularExpression forbidden(QStringLiteral("[<>:\"/\\\\|?*\\x{0000}-\\x{001F}]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression ends(QStringLiteral("^[.\\s]+|[.\\s]+$"));
    QString name = text;
    name.replace(forbidden, QStringLiteral(" "));
    name.replace(blanks, QStringLiteral(" "));
    name = name.trimmed();
    name.replace(ends, QString());
    return name;
}

bool isWindowsDeviceName(const QString& segment) {
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // "NUL.xml" is the device too: the part before the first dot decides.
    const QString stem = segment.section(QLatin1Char('.'), 0, 0).trimmed();
    return device.match(stem).hasMatch();
}

}  // namespace

QString LegacyTransferProgress::label() const {
    if (unit && !unit->trimmed().isEmpty()) {
        if (!total || *total < 1)
            return QStringLiteral("%1 %2").arg(current).arg(*unit);
        return QStringLiteral("%1 de %2 %3").arg(current).arg(*total).arg(*unit);
    }
    if (total && *total > 0)
        return QStringLiteral("%1 de %2")
            .arg(FiscalReport::bytesLabel(current), FiscalReport::bytesLabel(*total));
    return FiscalReport::bytesLabel(current);
}

std::optional<double> LegacyTransferProgress::fraction() const {
    if (!total || *total <= 0)
        return std::nullopt;
    return std::clamp(double(current) / double(*total), 0.0, 1.0);
}

QString safeFileName(const QString& text) {
    const QString name = cleanNamePart(text);
    return name.isEmpty() ? QStringLiteral("arquivo") : name;
}

QString legacyFileDocument(const std::optional<QString>& selectedCompanyId, const QString& companyDocument) {
    QString text =
        selectedCompanyId && !selectedCompanyId->trimmed().isEmpty() ? *selectedCompanyId : companyDocument;
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("sistema_antigo") : text;
}

QString legacyXmlRelativePath(const LegacyNoteRow& row, const QString& filename, bool structured,
                              const std::optional<QString>& selectedCompanyId, QDate today) {
    const QString raw = !filename.isEmpty()
                            ? filename
                            : QStringLiteral("%1_%2_%3.xml").arg(row.model, row.series).arg(row.number);
    const QString name = safeFileName(raw);
    if (!structured)
        return name;
    const QDate date = parseLegacyDate(row.issueDate).value_or(today);
    QStringList parts;
    if (selectedCompanyId && !selectedCompanyId->trimmed().isEmpty())
        parts << selectedCompanyId->trimmed();
    if (!row.companyName.trimmed().isEmpty())
        parts << row.companyName.trimmed();
    QString company = cleanNamePart(parts.join(QStringLiteral(" - ")));
    if (company.isEmpty())
        company = QStringLiteral("Empresa");
    return QStringLiteral("%1/%2/%3/%4")
        .arg(company)
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(name);
}

QString legacyDistinctXmlPath(const QString& relativePath, const QString& documentId) {
    const QString suffix = QStringLiteral("-") + safeFileName(documentId);
    if (relativePath.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        return relativePath.left(relativePath.size() - 4) + suffix + relativePath.right(4);
    return relativePath + suffix;
}

std::optional<QString> legacyExtractablePath(const QString& entryName) {
    if (entryName.contains(QLatin1Char(':')) || entryName.contains(QStringLiteral("..")))
        return std::nullopt;
    const std::optional<QString> relative = safeRelativePath(entryName);
    if (!relative)
        return std::nullopt;
    for (const QString& segment : relative->split(QLatin1Char('/'))) {
        if (segment.endsWith(QLatin1Char('.')) || segment.endsWith(QLatin1Char(' ')) ||
            isWindowsDeviceName(segment))
            return std::nullopt;
    }
    return relative;
}

Result<void> writeLegacyFile(const QString& path, const QByteArray& bytes) {
    const auto failure = [&path](const QString& detail) {
        return fail(
            AppError::storage(QStringLiteral("Nao foi possivel gravar o arquivo \"%1\".").arg(path), detail));
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return failure(QStringLiteral("cannot create the folder"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    if (file.write(bytes) != bytes.size())
        return failure(file.errorString());
    if (!file.commit())
        return failure(file.errorString());
    return {};
}

Result<QString> extractLegacyZipTo(const QByteArray& bytes, const QString& folder,
                                   const LegacyProgressReport& report) {
    if (!QDir().mkpath(folder)) {
        return fail(AppError::storage(QStringLiteral("Nao foi possivel criar a pasta \"%1\".").arg(folder),
                                      QStringLiteral("mkpath")));
    }
    auto reader = ZipReader::open(bytes);
    if (!reader)
        return fail(reader.error());

    QList<ZipEntry> kept;
    for (const ZipEntry& entry : reader->entries()) {
        if (!entry.name.toLower().endsWith(QStringLiteral("manifest.json")))
            kept << entry;
    }
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const qint64 n = kept.size();
    for (qint64 i = 1; i <= n; ++i) {
        const ZipEntry& entry = kept[i - 1];
        const std::optional<QString> relative = legacyExtractablePath(entry.name);
        if (!relative)
            continue;
        const QString target = QDir::cleanPath(base + QLatin1Char('/') + *relative);
        if (!target.startsWith(base + QLatin1Char('/')))
            continue;
        if (report) {
            report(
                {QStringLiteral("Descompactando XML %1/%2").arg(i).arg(n), i, n, QStringLiteral("arquivos")});
        }
        auto content = reader->readEntry(entry);
        // An entry that does not inflate, or inflates past what it declares, is not trusted.
        if (!content || content->size() > entry.size)
            continue;
        if (auto written = writeLegacyFile(target, *content); !written)
            return fail(written.error());
    }
    return base;
}
