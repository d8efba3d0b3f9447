#pragma once

#include <QSet>
#include <QString>
#include <optional>

// Rules for paths taken from archives and servers, and for not overwriting files.

// The path as "/"-separated relative segments when it is safe to join under a base folder
// or to use as a ZIP entry name, else none. "\" counts as a separator. Refused: an empty
// path, a leading separator (absolute or UNC), a drive letter ("C:"), an empty segment
// ("a//b", a trailing "/") and a segment made of dots only ("." , "..", "...").
std::optional<QString> safeRelativePath(const QString& path);

// The path with " (n)" before the extension of its file name: "a/XMLs-x.zip", 2 gives
// "a/XMLs-x (2).zip". A name without extension gets the suffix at its end.
QString numberedPath(const QString& path, int number);

// The path itself when nothing exists there, else the first of numberedPath(path, 2),
// (path, 3)... that does not exist. Only a hint against a racing writer: pair it with an
// exclusive create.
QString nextFreePath(const QString& path);

// The relative paths used during one run, compared without regard to case and with "\"
// read as "/", so that no two outputs land on one file on a case-insensitive disk.
class UsedPathSet {
public:
    // Records the path; false (and nothing recorded) when an equal path was recorded before.
    bool claim(const QString& path);
    // Records and returns the first free one of the path with "-<tag>" before the extension
    // of its file name, then "-<tag>-2", "-<tag>-3"... ("-2", "-3"... without a tag). The file
    // name stays within the name limit (nameWithSuffix): the cut never takes the tag or the
    // number, so two documents never get one name.
    QString claimTagged(const QString& path, const QString& tag);
    bool contains(const QString& path) const;

private:
    static QString key(const QString& path);
    QSet<QString> m_keys;
};
