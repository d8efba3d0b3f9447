#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

#include "models/xml_save_choices.h"
#include "platform/app_error.h"
#include "platform/zip/zip_archive.h"
#include "screens/legacy_systems_screen/legacy_capability_context.h"
#include "screens/legacy_systems_screen/legacy_documents.h"
#include "screens/legacy_systems_screen/legacy_files.h"

// File routines of the legacy XML download: names, the options, and saving or unpacking
// the server's ZIP. No widgets; the unpacking may run on a worker thread.

// The options the download dialog edits; `remember` is never stored.
struct LegacyDownloadOptions {
    XmlBatchFormat format = XmlBatchFormat::compact;
    bool structured = true;
    XmlBatchDestination destination = XmlBatchDestination::automatic;
    QString folder;
    bool remember = true;

    // The three choices as the settings keep them: "zip" or "loose", "structured" or "flat",
    // "automatic" or "choose".
    QString formatCode() const;
    QString structureCode() const;
    QString destinationCode() const;
    // Stored texts read back: anything but "loose", "flat" and "choose" keeps the default.
    static LegacyDownloadOptions fromCodes(const QString& format, const QString& structure,
                                           const QString& destination, const QString& folder);
};

// The text used in file names: the selected legacy company, else the workspace company's
// document, trimmed; "sistema_antigo" when both are empty.
QString legacyFileDocument(const std::optional<QString>& selectedCompanyId, const QString& companyDocument);

// Where one XML goes inside the download: the payload's file name (else
// model_series_number.xml) made safe; structured, under "company/YYYY/MM" from the row's
// issue date (today when it does not read).
QString legacyXmlRelativePath(const LegacyNoteRow& row, const QString& filename, bool structured,
                              const std::optional<QString>& selectedCompanyId, QDate today);

// The entry name as a path safe to create under a folder on any system, else none (no "..",
// no absolute or drive path, no ":" anywhere, no segment left empty). "\" separates folders.
// Each segment Windows would refuse is made safe as a legacy name: its forbidden characters
// become a blank, a device name gets "_" after it, trailing dots and blanks go, a long one is
// cut (windowsSafeName).
std::optional<QString> legacyExtractablePath(const QString& entryName);

// The most one ZIP may unpack to, whatever the free space: far beyond a period's XMLs, which
// run to tens of kilobytes each.
inline constexpr qint64 kLegacyUnpackBound = qint64(16) * 1024 * 1024 * 1024;

// The free space of the disk `folder` is (or will be) on; none when it cannot be read.
std::optional<qint64> legacyFreeSpaceFor(const QString& folder);

// Unpacks the server's ZIP (opened from its file, or failed to open) into a new folder at
// `folder`, or at its next free name when something is there ("... (2)"), skipping every
// "manifest.json" and every entry whose name is unsafe or whose content inflates past its
// declared size. A ZIP whose entries declare more in all than the free space or
// kLegacyUnpackBound is refused before anything is written. Files written stay when a later
// step fails. Reports "Descompactando XML i/n". Gives the folder made.
Result<QString> extractLegacyZipTo(Result<ZipReader> reader, const QString& folder,
                                   const LegacyProgressReport& report);
// The same with the free space given (none: unknown, only the bound counts).
Result<QString> extractLegacyZipTo(Result<ZipReader> reader, const QString& folder,
                                   const LegacyProgressReport& report, std::optional<qint64> freeSpace);
