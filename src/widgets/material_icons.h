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
    Archive = 0xe149,
    ArrowDropDown = 0xe5c5,
    Assignment = 0xe85d,
    AttachMoney = 0xe227,
    Badge = 0xea67,
    Block = 0xe14b,
    CalendarToday = 0xe935,
    CheckCircle = 0xe86c,
    CheckCircleOutline = 0xe92d,
    Checklist = 0xe6b1,
    Close = 0xe5cd,
    Cloud = 0xe2bd,
    CloudDone = 0xe2bf,
    CloudOff = 0xe2c1,
    Code = 0xe86f,
    ConfirmationNumber = 0xe638,
    DarkMode = 0xe51c,
    DeleteSweep = 0xe16c,
    Description = 0xe873,
    Download = 0xf090,
    ErrorOutline = 0xe001,
    ExpandMore = 0xe5cf,
    FactCheck = 0xf0c5,
    FilterAlt = 0xef4f,
    FilterAltOff = 0xeb32,
    FitScreen = 0xea10,
    Folder = 0xe2c7,
    FolderCopy = 0xebbd,
    FolderOpen = 0xe2c8,
    FolderZip = 0xeb2c,
    FormatListBulleted = 0xe241,
    FormatListNumbered = 0xe242,
    Fullscreen = 0xe5d0,
    FullscreenExit = 0xe5d1,
    HelpOutline = 0xe8fd,
    History = 0xe889,
    Info = 0xe88e,
    InfoOutline = 0xe88f,
    LightMode = 0xe518,
    Lightbulb = 0xe0f0,
    LocationOn = 0xe0c8,
    Logout = 0xe9ba,
    MoveToInbox = 0xe168,
    NewReleases = 0xe031,
    Note = 0xe745,
    Person = 0xe7fd,
    PersonAdd = 0xe7fe,
    PictureAsPdf = 0xe415,
    PointOfSale = 0xf17e,
    Print = 0xe8ad,
    RadioButtonChecked = 0xe837,
    RadioButtonUnchecked = 0xe836,
    ReceiptLong = 0xef6e,
    RuleFolder = 0xf1c9,
    Save = 0xe161,
    Schedule = 0xe8b5,
    Search = 0xe8b6,
    Send = 0xe163,
    SendTimeExtension = 0xea5b,
    Shield = 0xe9e0,
    SupportAgent = 0xf0e2,
    Sync = 0xe627,
    VerifiedUser = 0xe8e8,
    Visibility = 0xe8f4,
    VisibilityOff = 0xe8f5,
    VpnKey = 0xe0da,
    Warning = 0xe002,
    WarningAmber = 0xf083,
    ZoomIn = 0xe8ff,
    ZoomOut = 0xe900,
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
