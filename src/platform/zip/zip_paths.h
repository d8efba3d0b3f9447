#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// Rules for paths taken from archives and servers, and for outputs of one run that never
// share a name (the next free name of a file on disk is platform/free_paths.h's).

// The path as "/"-separated relative segments when it is safe to join under a base folder
// or to use as a ZIP entry name, else none. "\" counts as a separator. Refused: an empty
// path, a leading separator (absolute or UNC), a drive letter ("C:"), an empty segment
// ("a//b", a trailing "/") and a segment made of dots only ("." , "..", "...").
std::optional<QString> safeRelativePath(const QString& path);

// The relative paths used during one run, compared without regard to case and with "\"
// read as "/", so that no two outputs land on one file on a case-insensitive disk.
class UsedPathSet {
public:
    // Records the path; false (and nothing recorded) when an equal path was recorded before.
    bool claim(const QString& path);
    // Records and returns the first free one of the path with "-<tag>" before the extension
    // of its file name, then "-<tag>-2", "-<tag>-3"... ("-2", "-3"... without a tag): free in
    // this run and, when `taken` is given, not refused by it (a file on disk that is not the
    // caller's). The file name stays within the name limit (nameWithSuffix): the cut never
    // takes the tag or the number, so two documents never get one name.
    QString claimTagged(const QString& path, const QString& tag,
                        const std::function<bool(const QString&)>& taken = {});
    bool contains(const QString& path) const;

private:
    static QString key(const QString& path);
    QSet<QString> m_keys;
};
