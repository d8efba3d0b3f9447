/*
 * Builds the two looks as OvrinPradelsoTheme values and turns a theme into Qt terms. build() pairs
 * a palette with the seed scheme and the six control accents of the given brightness. lerp()
 * blends two themes field by field for the animated change. toQPalette() maps the palette and
 * scheme onto QPalette roles, and styleSheet() writes one rule per selector into a single
 * application sheet. Both read colours() first, so a theme without a palette still renders with
 * the light one.
 */
#include "theme/ovrin_pradelso_theme.h"

#include <QStringList>

namespace {

// The brightness, not the palette, picks the scheme and the accents, so callers pass a matching
// pair. The six accents follow the field order of ThemeAccents: focused border, outlined and text
// button text, segmented text, then the selected segment's background and text.
OvrinPradelsoTheme build(const OvrinPradelsoPalette& palette, ThemeBrightness brightness) {
    const bool light = brightness == ThemeBrightness::Light;
    OvrinPradelsoTheme theme;
    theme.brightness = brightness;
    theme.palette = palette;
    theme.scheme = light ? SeedColourScheme::light() : SeedColourScheme::dark();
    theme.accents = ThemeAccents{
        QColor::fromRgba(light ? 0xFFC5161D : 0xFFFF6B72), QColor::fromRgba(light ? 0xFF5F1E24 : 0xFFFFCDD2),
        QColor::fromRgba(light ? 0xFF7F1118 : 0xFFFFCDD2), QColor::fromRgba(light ? 0xFF4B5965 : 0xFFE4E4E7),
        QColor::fromRgba(light ? 0xFFFFE4E6 : 0xFF4A1218), QColor::fromRgba(light ? 0xFF991B1B : 0xFFFFCDD2),
    };
    return theme;
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

QString css(const QColor& c) {
    // Every channel is written as an integer, alpha included on its 0..255 scale, so an opaque
    // colour ends in 255 rather than 1.
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace

ThemeAccents ThemeAccents::lerp(const ThemeAccents& other, double t) const {
    return {lerpColour(focusedBorder, other.focusedBorder, t),
            lerpColour(outlinedButtonText, other.outlinedButtonText, t),
            lerpColour(textButtonText, other.textButtonText, t),
            lerpColour(segmentedText, other.segmentedText, t),
            lerpColour(segmentedSelectedBackground, other.segmentedSelectedBackground, t),
            lerpColour(segmentedSelectedText, other.segmentedSelectedText, t)};
}

OvrinPradelsoTheme OvrinPradelsoTheme::light() {
    return build(OvrinPradelsoPalette::light(), ThemeBrightness::Light);
}

OvrinPradelsoTheme OvrinPradelsoTheme::gray() {
    return build(OvrinPradelsoPalette::gray(), ThemeBrightness::Dark);
}

OvrinPradelsoTheme OvrinPradelsoTheme::byVariant(PradelsoThemeVariant variant) {
    // Any value other than Cinza, Claro included, gives the light theme.
    return variant == PradelsoThemeVariant::Cinza ? gray() : light();
}

OvrinPradelsoTheme OvrinPradelsoTheme::lerp(const OvrinPradelsoTheme& a, const OvrinPradelsoTheme& b,
                                            double t) {
    OvrinPradelsoTheme result;
    // Brightness cannot be blended, so it flips once: t = 0.49 keeps a's, t = 0.5 takes b's.
    result.brightness = t < 0.5 ? a.brightness : b.brightness;
    // Like any theme extension: a side without the palette keeps the other side's unchanged.
    if (a.palette) {
        result.palette = a.palette->lerp(b.palette, t);
    } else {
        // The result may stay empty when b has no palette either; colours() then gives the light
        // one.
        result.palette = b.palette;
    }
    result.scheme = a.scheme.lerp(b.scheme, t);
    result.accents = a.accents.lerp(b.accents, t);
    return result;
}

OvrinPradelsoPalette OvrinPradelsoTheme::colours() const {
    // A theme without a palette paints with light colours whatever its brightness, even over a
    // dark scheme.
    return palette.value_or(OvrinPradelsoPalette::light());
}

QFont OvrinPradelsoTheme::font(int pixelSize) {
    QFont font;
    // Tahoma on Windows; on Linux the Wine Tahoma (same metrics, same name, see
    // ThemeStyle::ensureTahoma), else the closest humanist sans faces.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Verdana"),
                      QStringLiteral("Liberation Sans")});
    // The hint lets the font matcher fall back to a sans face when none of the four families is
    // installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

QPalette OvrinPradelsoTheme::toQPalette() const {
    const OvrinPradelsoPalette p = colours();
    QPalette result;
    // QPalette::All sets the Active, Inactive and Disabled groups together, so a window out of
    // focus keeps the same colours.
    const auto all = [&result](QPalette::ColorRole role, const QColor& colour) {
        result.setColor(QPalette::All, role, colour);
    };
    all(QPalette::Window, p.background);
    all(QPalette::WindowText, p.text);
    all(QPalette::Base, p.surface);
    all(QPalette::AlternateBase, p.surfaceMuted);
    all(QPalette::Text, p.text);
    all(QPalette::Button, p.surface);
    all(QPalette::ButtonText, p.text);
    all(QPalette::BrightText, scheme.onPrimary);
    all(QPalette::PlaceholderText, p.textMuted);
    // Selection uses the soft accent with the normal text colour on it, the same pair as
    // selection-background-color and selection-color in styleSheet().
    all(QPalette::Highlight, p.accentSoft);
    all(QPalette::HighlightedText, p.text);
    all(QPalette::Link, scheme.primary);
    all(QPalette::LinkVisited, scheme.primary);
    all(QPalette::ToolTipBase, scheme.inverseSurface);
    all(QPalette::ToolTipText, scheme.inverseOnSurface);
    // These four roles feed the lines and edges the style draws. Mid is also the outline of an
    // unchecked box in PradelsoStyle.
    all(QPalette::Light, p.surface);
    all(QPalette::Midlight, p.surfaceMuted);
    all(QPalette::Mid, p.border);
    all(QPalette::Dark, p.border);
    all(QPalette::Shadow, scheme.shadow);
    // The Disabled group is overwritten only after the All calls, which set it too; in the other
    // order these colours would be lost. The fractions 0.38 for text and 0.12 for the fill match
    // those in styleSheet().
    const QColor disabledText = withAlpha(scheme.onSurface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        result.setColor(QPalette::Disabled, role, disabledText);
    }
    result.setColor(QPalette::Disabled, QPalette::Button, withAlpha(scheme.onSurface, 0.12));
    return result;
}

QString OvrinPradelsoTheme::styleSheet() const {
    // Every rule is built from the current palette, accents and scheme, so the text differs
    // between themes and between blend steps. ThemeStyle::apply compares this text with the sheet
    // already set to decide whether to restyle.
    const OvrinPradelsoPalette p = colours();
    const QColor brand = QColor::fromRgba(kBrandRed);
    const QColor white(Qt::white);
    const QColor disabledFill = withAlpha(scheme.onSurface, 0.12);
    const QColor disabledText = withAlpha(scheme.onSurface, 0.38);
    QStringList rules;
    // Each rule becomes one "selector { body }" line, kept in the order added. The order matters
    // only between rules of equal specificity.
    const auto rule = [&rules](const QString& selector, const QString& body) {
        rules << selector + QStringLiteral(" { ") + body + QStringLiteral(" }");
    };

    // Dialogs sit on the surface colour, not on the page background.
    rule("QDialog", QString("background-color: %1; color: %2;").arg(css(p.surface), css(p.text)));
    rule("QFrame[card=\"true\"]", QString("background-color: %1; border: 1px solid %2; border-radius: 8px;")
                                      .arg(css(p.surface), css(p.border)));

    // Buttons: filled is the brand red, outlined the default, text buttons have no edge.
    rule(
        "QPushButton",
        QString("min-height: 38px; padding: 0 24px; font-size: 13px; font-weight: normal; border-radius: 8px;"
                " background-color: transparent; color: %1; border: 1px solid %2;")
            .arg(css(accents.outlinedButtonText), css(p.border)));
    // Hover tints with the button's own text colour at 8% alpha, so the tint shows on either
    // palette.
    rule("QPushButton:hover",
         QString("background-color: %1;").arg(css(withAlpha(accents.outlinedButtonText, 0.08))));
    // Outlined buttons show focus by giving their edge the text colour.
    rule("QPushButton:focus", QString("border-color: %1;").arg(css(accents.outlinedButtonText)));
    rule("QPushButton[variant=\"filled\"]",
         QString("min-height: 40px; border: none; background-color: %1; color: %2;")
             .arg(css(brand), css(white)));
    // The hover colour is 8% of the way from brand to white in each channel: a channel of 200
    // becomes 200 + 55 × 0.08 = 204.4, kept as 204.
    rule("QPushButton[variant=\"filled\"]:hover",
         QString("background-color: %1;").arg(css(lerpColour(brand, white, 0.08))));
    // Keyboard focus must stay visible on a button without an edge.
    rule("QPushButton[variant=\"filled\"]:focus",
         QString("background-color: %1;").arg(css(lerpColour(brand, QColor(Qt::black), 0.15))));
    // Pressed goes further towards black than focus (25% against 15%), so the two states stay
    // distinct.
    rule("QPushButton[variant=\"filled\"]:pressed",
         QString("background-color: %1;").arg(css(lerpColour(brand, QColor(Qt::black), 0.25))));
    rule("QPushButton[variant=\"text\"]",
         QString("min-height: 40px; padding: 0 12px; border: none; background-color: transparent; color: %1;")
             .arg(css(accents.textButtonText)));
    // Hover and focus share one tint, since a text button has no edge to recolour.
    rule("QPushButton[variant=\"text\"]:hover, QPushButton[variant=\"text\"]:focus",
         QString("background-color: %1;").arg(css(withAlpha(accents.textButtonText, 0.10))));
    // The variant-qualified selectors give this rule the same weight as the variant rules above;
    // coming after them, it overrides their fill and text colour. The edge takes the fill colour,
    // so an outlined button shows no separate border.
    rule(
        "QPushButton:disabled, QPushButton[variant=\"filled\"]:disabled, "
        "QPushButton[variant=\"text\"]:disabled",
        QString("background-color: %1; color: %2; border-color: %1;")
            .arg(css(disabledFill), css(disabledText)));

    // Segmented buttons: checkable tool or push buttons side by side.
    rule("QToolButton[segmented=\"true\"], QPushButton[segmented=\"true\"]",
         QString("min-height: 38px; padding: 0 12px; font-size: 13px; background-color: %1; color: %2;"
                 " border: 1px solid %3;")
             .arg(css(p.surface), css(accents.segmentedText), css(p.border)));
    // A checked segment swaps to the accent pair; an unchecked one sits on the surface like the
    // input fields.
    rule("QToolButton[segmented=\"true\"]:checked, QPushButton[segmented=\"true\"]:checked",
         QString("background-color: %1; color: %2;")
             .arg(css(accents.segmentedSelectedBackground), css(accents.segmentedSelectedText)));

    // Input fields: filled with the surface, an edge in the border colour, the brand edge on focus.
    const QString inputs =
        "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QComboBox";
    // selection-color reuses %2, the text colour, so selected text keeps its colour on the soft
    // accent.
    rule(inputs, QString("background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                         " padding: 6px 10px; selection-background-color: %4; selection-color: %2;")
                     .arg(css(p.surface), css(p.text), css(p.border), css(p.accentSoft)));
    // Only the edge colour changes on focus. The width stays 1px, so the field does not shift.
    rule(
        "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,"
        " QDateEdit:focus, QComboBox:focus",
        QString("border-color: %1;").arg(css(accents.focusedBorder)));
    // Only line edits and combo boxes dim their text when disabled; the other inputs keep the text
    // colour set above.
    rule("QLineEdit:disabled, QComboBox:disabled", QString("color: %1;").arg(css(disabledText)));

    // The drop-down button of a combo box: no edge of its own (Fusion drew a black one
    // inside the rounded field).
    rule("QComboBox::drop-down",
         "subcontrol-origin: padding; subcontrol-position: center right; width: 22px; border: none;"
         " background: transparent;");
    // This is the frame of the combo box's pop-up list, drawn like a menu.
    rule("QComboBox QFrame",
         QString("background-color: %1; border: 1px solid %2;").arg(css(p.surface), css(p.border)));

    // Menus and drop-downs.
    rule("QMenu", QString("background-color: %1; color: %2; font-size: 13px; border: 1px solid %3;")
                      .arg(css(p.surface), css(p.text), css(p.border)));
    rule("QMenu::item", "padding: 6px 16px;");
    rule("QMenu::item:selected", QString("background-color: %1;").arg(css(p.accentSoft)));
    rule("QMenu::item:disabled", QString("color: %1;").arg(css(disabledText)));
    rule("QMenu::separator", QString("height: 1px; background: %1; margin: 4px 0;").arg(css(p.border)));
    // This descendant selector outweighs the plain QAbstractItemView rule below, so the combo list
    // keeps its font size and edge even though that rule comes later.
    rule("QComboBox QAbstractItemView",
         QString("background-color: %1; color: %2; font-size: 13px; selection-background-color: %3;"
                 " selection-color: %2; border: 1px solid %4;")
             .arg(css(p.surface), css(p.text), css(p.accentSoft), css(p.border)));

    // Lists and grids: tiles on the surface, the selected one in the soft accent.
    rule("QAbstractItemView",
         QString("background-color: %1; color: %2; alternate-background-color: %3;"
                 " selection-background-color: %4; selection-color: %2; gridline-color: %5;")
             .arg(css(p.surface), css(p.text), css(p.surfaceMuted), css(p.accentSoft), css(p.border)));
    // Sections draw only right and bottom edges, so neighbouring sections meet in a single line.
    rule("QHeaderView::section",
         QString("background-color: %1; color: %2; border: none; border-right: 1px solid %3;"
                 " border-bottom: 1px solid %3; padding: 6px 8px;")
             .arg(css(p.surfaceMuted), css(p.textMuted), css(p.border)));

    rule("QToolTip", QString("background-color: %1; color: %2; border: none; padding: 4px 8px;")
                         .arg(css(scheme.inverseSurface), css(scheme.inverseOnSurface)));
    return rules.join(QLatin1Char('\n'));
}
