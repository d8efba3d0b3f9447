#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// What every picture of the screen gallery must hold, measured on the rendered picture:
// - every visible text reads against the pixels around it with a contrast of at least 4.5:1
//   (WCAG AA; 3:1 for large text), disabled controls aside;
// - every window over the main window (dialogs, drop-down lists) lies inside the screen;
// - every dialog has a title of its own;
// - every window shows the program's icon (the application's);
// - no strip that scrolls sideways hides part of its controls under its scroll bar.
namespace PictureChecks {

// WCAG's relative luminance of an sRGB colour, and the contrast ratio of two colours (1 to 21).
double luminance(const QColor& colour);
double contrastRatio(const QColor& a, const QColor& b);

// A text on the picture: which widget shows it, the text, where it stands on the picture, and
// whether it counts as large text.
struct TextSpot {
    QString widget;  // class name and object name, as "QLabel#summaryValue"
    QString text;
    QRect rect;
    bool large = false;
    // The colour the widget draws the text with, where the widget tells it (its palette).
    std::optional<QColor> colour;
};

// Every visible text of `window` and of the windows over it (in the order they are painted on
// the picture), less what a later window covers. `window` stands at the picture's origin.
QList<TextSpot> visibleTexts(QWidget* window);

// The most frequent colour of the rectangle (the text's background) and the one that stands
// out most against it (the text); the ratio between them.
struct Measure {
    QColor text;
    QColor background;
    double ratio = 1.0;
};
Measure measure(const QImage& picture, const QRect& rect);
// As above; when the widget's own text colour is known and the picture's text pixels are that
// colour blended into the background (the edges of thin, small glyphs), the ratio is taken with
// the text colour itself.
Measure measure(const QImage& picture, const QRect& rect, const std::optional<QColor>& textColour);

// One line per text below its threshold, naming the widget, its text and the colours.
QStringList contrastProblems(QWidget* window, const QImage& picture);
// One line per window over `window` that does not lie inside a screen of `screen` size.
QStringList fitProblems(QWidget* window, QSize screen);
// One line per dialog over `window` without a title of its own: the window manager shows the
// program's name over it instead.
QStringList titleProblems(QWidget* window);
// One line per window, `window` and those over it, whose icon is not the application's: the
// window manager shows it in the title bar and the task bar.
QStringList iconProblems(QWidget* window);
// One line per control (button, label, field, drop-down) in a scroll area that never scrolls up
// and down, in `window` or a window over it, whose lower part lies past the area's view: cut
// off, as by a sideways scroll bar laid over the row.
QStringList stripProblems(QWidget* window);

}  // namespace PictureChecks
