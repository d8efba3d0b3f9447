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

// `name` made safe: each run of < > : " / \ | ? * and control characters (U+0000 to U+001F)
// becomes the rule's replacement; the dots and blanks at the end go; a device name (CON,
// PRN, AUX, NUL, COM0-9, LPT0-9, COM or LPT with a superscript 1-3), in any case, alone or
// before an extension, gets "_" after it: "con.xml" gives "con_.xml". Empty when nothing is
// left, so "." and ".." too: the caller names its fallback.
QString windowsSafeName(const QString& name, const WindowsNameRule& rule = {});
