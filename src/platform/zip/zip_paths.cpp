/*
 * Checks paths for safe relative use and tracks the names already used in a run. safeRelativePath
 * turns "\" into "/" and then rejects the path by its prefix and by each segment. UsedPathSet keys
 * each path with "\" read as "/" and case folded, so claim, contains and claimTagged all compare
 * paths the same way, and claimTagged claims the first candidate name that is free.
 */
#include "platform/zip/zip_paths.h"

#include <QStringList>
#include <algorithm>

#include "platform/windows_file_names.h"

namespace {

bool isDotsOnly(const QString& segment) {
    for (const QChar c : segment)
        if (c != QLatin1Char('.'))
            return false;
    return true;
}

// Only an ASCII letter before ':' counts, so "C:x" and "c:" are refused while a non-ASCII letter
// followed by ':' is not.
bool startsWithDriveLetter(const QString& path) {
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() &&
           path.at(0).unicode() < 128;
}

}  // namespace

std::optional<QString> safeRelativePath(const QString& path) {
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Examples: "\\server\share" becomes "//server/share" and fails on the leading slash, and
    // "C:\x" fails on the drive letter.
    if (slashed.isEmpty() || slashed.startsWith(QLatin1Char('/')) || startsWithDriveLetter(slashed))
        return std::nullopt;
    const QStringList segments = slashed.split(QLatin1Char('/'));
    // "a/./b" is refused on ".", and "a/b/" is refused because splitting it leaves an empty last
    // segment.
    for (const QString& segment : segments)
        if (segment.isEmpty() || isDotsOnly(segment))
            return std::nullopt;
    return slashed;
}

QString UsedPathSet::key(const QString& path) {
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return slashed.toCaseFolded();
}

bool UsedPathSet::claim(const QString& path) {
    const QString k = key(path);
    if (m_keys.contains(k))
        return false;
    m_keys.insert(k);
    return true;
}

bool UsedPathSet::contains(const QString& path) const {
    return m_keys.contains(key(path));
}

QString UsedPathSet::claimTagged(const QString& path, const QString& tag,
                                 const std::function<bool(const QString&)>& taken) {
    // Either separator may end the folder part. For "out\docs/report.pdf" the slash is at 8,
    // giving folder "out\docs/" and file "report.pdf"; with no separator, slash is -1, the folder
    // is empty and the whole path is the file.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString folder = path.left(slash + 1);
    const QString file = path.mid(slash + 1);
    const QString tagged = tag.isEmpty() ? QString() : QLatin1Char('-') + tag;
    // With tag "x" the candidates run "-x", "-x-2", "-x-3"; without a tag the bare name is never
    // tried here and numbering starts at "-2".
    for (int number = tag.isEmpty() ? 2 : 1;; ++number) {
        const QString suffix = number == 1 ? tagged : tagged + QLatin1Char('-') + QString::number(number);
        const QString candidate = folder + nameWithSuffix(file, suffix);
        if (contains(candidate) || (taken && taken(candidate)))
            continue;
        claim(candidate);
        return candidate;
    }
}
