#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <optional>

// Icons drawn from the Material Icons font: Debian's fonts-material-design-icons-iconfont
// (installed by scripts/setup), or MaterialIcons-Regular.ttf in "fonts" beside the program.
// No icon depends on emoji or on a font that is not installed.
enum class MaterialIcon : char16_t {
    AddBusiness = 0xe729,
    ArrowDropDown = 0xe5c5,
    Assignment = 0xe85d,
    Badge = 0xea67,
    CheckCircle = 0xe86c,
    Code = 0xe86f,
    Close = 0xe5cd,
    Cloud = 0xe2bd,
    CloudDone = 0xe2bf,
    CloudOff = 0xe2c1,
    DarkMode = 0xe51c,
    Description = 0xe873,
    ErrorOutline = 0xe001,
    FactCheck = 0xf0c5,
    FolderOpen = 0xe2c8,
    HelpOutline = 0xe8fd,
    History = 0xe889,
    Lightbulb = 0xe0f0,
    LightMode = 0xe518,
    LocationOn = 0xe0c8,
    Logout = 0xe9ba,
    MoveToInbox = 0xe168,
    NewReleases = 0xe031,
    PersonAdd = 0xe7fe,
    Print = 0xe8ad,
    ReceiptLong = 0xef6e,
    Save = 0xe161,
    Schedule = 0xe8b5,
    Search = 0xe8b6,
    Send = 0xe163,
    Shield = 0xe9e0,
    SupportAgent = 0xf0e2,
    Sync = 0xe627,
    VerifiedUser = 0xe8e8,
    Visibility = 0xe8f4,
    VisibilityOff = 0xe8f5,
    Warning = 0xe002,
};

namespace MaterialIcons {

// Loads the font once; false when it is nowhere to be found.
bool ensureLoaded();
QFont font(int pixelSize);
QString glyph(MaterialIcon icon);
// True when the loaded font has a glyph for the icon.
bool hasGlyph(MaterialIcon icon);

// The icon in a fixed colour, or, without one, in the application palette's button text
// colour of the moment it is drawn, so that it follows the theme. Disabled icons are faded.
QIcon icon(MaterialIcon icon, std::optional<QColor> colour = std::nullopt);

}  // namespace MaterialIcons
