#pragma once

#include <QChar>
#include <QString>

// The rules Windows sets for a file or folder name, applied on every system: a name written
// on Linux copies to Windows, and one written on Windows never stops a save partway.
struct WindowsNameRule {
    // What each run of forbidden characters becomes: "_" in the fiscal documents' names, a
    // blank in the legacy systems' names.
    QChar replacement = u'_';
    // Trim the ends and make every run of white space one blank.
    bool tidyBlanks = true;
    // Also remove the dots and blanks at the start.
    bool trimLeadingDots = false;
};

// The longest name, in UTF-8 bytes, that the names made here take. File systems take 255
// (bytes on Linux, UTF-16 units on Windows), but every file is first written under a
// temporary name beside it that adds up to 22 bytes (".<name>.<random>.tmp", the ZIP
// writer's and QSaveFile's own), and a download may add " (2)" or ".part" before that.
inline constexpr qsizetype kMaxNameBytes = 224;

// `name` made safe: each run of < > : " / \ | ? * and control characters (U+0000 to U+001F)
// becomes the rule's replacement; the dots and blanks at the end go; a device name (CON,
// PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9, COM or LPT with a superscript 1-3), in any
// case, alone or before an extension, gets "_" after it: "con.xml" gives "con_.xml". Longer
// than kMaxNameBytes, it is cut at the end of a character before its extension (up to ten
// ASCII letters and digits after the last dot), which stays. Empty when nothing is left, so
// "." and ".." too: the caller names its fallback.
QString windowsSafeName(const QString& name, const WindowsNameRule& rule = {});

// windowsSafeName of `head` followed by `end` as one name (what ends the head is no end of the
// name: a "/" there becomes the replacement, a dot stays), where `end`, safe already (a date,
// a report's suffix, an extension), is never cut: a long name is cut in the head.
QString windowsSafeNameEndingWith(const QString& head, const QString& end, const WindowsNameRule& rule = {});

// windowsSafeName of the text, or `fallback` when nothing is left: the name of a file the
// program writes from outside text (a server's file name, a document's label).
QString safeFilename(const QString& text, const QString& fallback = QStringLiteral("arquivo.bin"));

// `name` within kMaxNameBytes: when longer, the part before its last `keptEnd` UTF-16 units
// (what tells it apart: a key, a uid, a date, the extension) is cut at the end of a
// character, and the dots and blanks the cut leaves at the very end go. When the kept end
// alone is too long, its own end is kept. The result is as safe as `name`.
QString fitNameBytes(const QString& name, qsizetype keptEnd = 0);

// A safe file name with `suffix` put before its extension (as windowsSafeName reads it):
// "nota.xml" and "-7" give "nota-7.xml"; cut in the stem to fit, never in the suffix.
QString nameWithSuffix(const QString& name, const QString& suffix);

// How outside text (a company's document, a label) becomes a piece of a file name. Each kind
// of file keeps its own set of characters, which its users already know from the names on
// their disks, but every piece is made by this one routine.
struct NamePartRule {
    enum class Keeps {
        // A-Z, a-z, 0-9, "_" and "-": no dot, blank or separator is left.
        AsciiWordCharacters,
        // Everything but < > : " / \ | ? * and control characters (U+0000 to U+001F).
        WindowsNameCharacters,
    };
    Keeps keeps = Keeps::AsciiWordCharacters;
    // After the replacement: the ends trimmed of blanks (as trimText), then each run of blanks
    // made one "_".
    bool blanksToUnderscore = false;
    // Runs of "_" made one, then one "_" taken off each end.
    bool joinUnderscores = false;
    // What a piece with nothing left becomes.
    QString fallback;
};

// Each run of characters the rule does not keep becomes one "_"; then the rule's tidying.
QString safeNamePart(const QString& text, const NamePartRule& rule);
