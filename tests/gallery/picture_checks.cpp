/*
 * Checks a rendered picture of a window, and of the windows shown over it, for readable text
 * contrast, windows inside the screen, dialog titles, window icons and controls cut off in strips
 * that never scroll up and down. visibleTexts runs a Collector over each visible top-level window,
 * main window first. The Collector turns each text-bearing widget into a rectangle in that
 * window's coordinates and drops texts that are mostly clipped or covered by widgets painted
 * later. visibleTexts then shifts the rectangles to the main window's origin and drops those under
 * a later window. measure counts pixel colours in such a rectangle, and contrastProblems compares
 * the resulting ratio with 4.5 or 3; the other checks read window geometry, titles and icons from
 * QApplication's top-level widgets.
 */
#include "picture_checks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace PictureChecks {

namespace {

// Linearises one 8-bit sRGB channel: values up to 0.04045 of full scale are scaled linearly,
// larger ones follow the 2.4 power curve; 0 gives 0 and 255 gives 1.0.
double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Gives "QLabel" for an unnamed label and "QLabel#name" once an object name is set; every problem
// line uses this form.
QString widgetName(const QWidget* widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char('#') + widget->objectName();
    return name;
}

// WCAG's large text: 18 points, or 14 points bold (24 and 18.7 pixels).
bool isLarge(const QFont& font) {
    // Uses the pixel size the font actually resolves to, so point and pixel fonts compare alike;
    // 19 is 18.7 rounded up for bold text.
    const int pixels = QFontInfo(font).pixelSize();
    return pixels >= 24 || (font.bold() && pixels >= 19);
}

// Glyphs of a "Material" family are symbols, not words, so add skips them before any measuring.
bool isIconFont(const QFont& font) {
    return QFontInfo(font).family().contains(QLatin1String("Material"), Qt::CaseInsensitive);
}

// The tight rectangle of `text` laid out in `area` as the widget aligns it.
QRect textRect(const QFontMetrics& metrics, const QRect& area, int flags, const QString& text) {
    // boundingRect may reach past `area` when the text does not fit; the intersection keeps only
    // what the widget can show.
    return metrics.boundingRect(area, flags, text).intersected(area);
}

// The strip of `area` where an aligned single-line text stands, with room on both sides for a
// delegate's own inner margin (the fiscal documents grid keeps 8 px).
QRect alignedStrip(const QRect& area, Qt::Alignment alignment, const QFontMetrics& metrics,
                   const QString& text) {
    // Example: a 60 px amount, right aligned in a 200 px area, gives a strip 84 px wide whose left
    // is area.right() + 1 - 84. A text wider than the area less 24 px gets the whole area.
    constexpr int kMargin = 12;
    const int width = std::min(area.width(), metrics.horizontalAdvance(text) + 2 * kMargin);
    int left = area.left();
    if (alignment & Qt::AlignRight)
        left = area.right() + 1 - width;
    else if (alignment & Qt::AlignHCenter)
        left = area.left() + (area.width() - width) / 2;
    return {left, area.top(), width, area.height()};
}

// Gathers the TextSpots of one top-level window; each spot's rect is in m_top's coordinates, and
// visibleTexts reads `spots` once collect has run over the window's widgets.
class Collector {
public:
    explicit Collector(QWidget* top) : m_top(top) {}

    QList<TextSpot> spots;

    // `rect` is in `widget`'s own coordinates; texts that are only whitespace, rectangles under 2
    // px and icon fonts yield no spot.
    void add(QWidget* widget, QRect rect, const QString& text, const QFont& font,
             std::optional<QColor> colour = std::nullopt) {
        const QString shown = text.simplified();
        if (shown.isEmpty() || rect.width() < 2 || rect.height() < 2 || isIconFont(font))
            return;
        // Only what the widget shows: scrolled out or clipped by a parent counts as not shown,
        // and so does a text less than half in sight (a line cut to a sliver at a scroll area's
        // edge, an amount mostly past the view's side), whose strip holds its margin rather than
        // its letters; a text cut so is the layout's fault, not its colours'.
        const QRect whole = rect;
        rect = rect.intersected(widget->visibleRegion().boundingRect());
        // The products use qint64 so large areas cannot overflow. Example: a 100x20 text clipped
        // to 100x9 gives 1800 < 2000 and is dropped; clipped to 100x10 it gives 2000 and is kept.
        if (rect.width() < 2 || rect.height() < 2 ||
            2 * qint64(rect.width()) * rect.height() < qint64(whole.width()) * whole.height())
            return;
        // visibleRegion() leaves out what a widget raised over this one hides (the client list
        // drops over the tabs and chips as a child of the window). A text mostly hidden is the
        // covering widget's place, not this one's; of one partly hidden, the part left in
        // sight is measured.
        const QRect placed(widget->mapTo(m_top, rect.topLeft()), rect.size());
        // Subtracting the covering rectangles can split the text into several pieces, so the
        // region is walked piece by piece.
        const QRegion inSight = QRegion(placed) - coveredFromAbove(widget);
        QRect measured;
        qint64 shownArea = 0;
        // Sums all pieces for the half-in-sight test but keeps only the largest single piece, so
        // measure looks at one rectangle of uncovered pixels.
        for (const QRect& part : inSight) {
            shownArea += qint64(part.width()) * part.height();
            if (part.width() * part.height() > measured.width() * measured.height())
                measured = part;
        }
        if (measured.width() < 2 || measured.height() < 2 ||
            2 * shownArea < qint64(placed.width()) * placed.height())
            return;
        // The rect stored is the measured piece in m_top's coordinates, not the text's whole
        // extent.
        spots.append({widgetName(widget), shown, measured, isLarge(font), colour});
    }

    // Picks the text and its area by widget type; QHeaderView must be tested before
    // QAbstractItemView, which it derives from, or headers would be read as cells.
    void collect(QWidget* widget) {
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A label showing a pixmap, or with no text, has nothing to measure.
            if (!label->pixmap().isNull() || label->text().isEmpty())
                return;
            // Markup is turned into the plain text the label shows, so the metrics measure letters
            // and not tags.
            const bool rich = label->textFormat() == Qt::RichText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            const QString plain =
                rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
            const QRect area = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                              -label->margin(), -label->margin());
            // Word wrap is passed on so a wrapped label gets its full multi-line height rather
            // than one long line.
            const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
            add(label, textRect(label->fontMetrics(), area, flags, plain), plain, label->font(),
                label->palette().color(label->foregroundRole()));
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // The style's contents rectangle depends on the option's text, icon and icon size, so
            // they are filled in before asking for it.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            const QRect area =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            // The whole contents rectangle is measured, and ButtonText is passed as the colour to
            // check blends against.
            add(button, area, button->text(), button->font(), button->palette().color(QPalette::ButtonText));
        } else if (auto* tool = qobject_cast<QToolButton*>(widget)) {
            // An icon-only tool button shows no text.
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
                return;
            // No colour is passed here, so measure takes the darkest-standing pixel as it finds
            // it, with no blend correction.
            add(tool, tool->rect().adjusted(3, 3, -3, -3), tool->text(), tool->font());
        } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(check);
            option.text = check->text();
            add(check, check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check),
                check->text(), check->font());
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            option.text = radio->text();
            add(radio, radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio),
                radio->text(), radio->font());
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // An empty field shows its placeholder; otherwise displayText is what is painted,
            // masked in password modes.
            const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->displayText();
            QStyleOptionFrame option;
            option.initFrom(edit);
            const QRect area = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
            add(edit, textRect(edit->fontMetrics(), area, int(edit->alignment()), text), text, edit->font());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // The editable combo's QLineEdit child is collected on its own, which avoids measuring
            // the same text twice.
            if (combo->isEditable())
                return;  // its line edit shows the text
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const QRect area = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, combo);
            // An index of -1 means no item is chosen, and the placeholder is what shows.
            const QString text = combo->currentIndex() >= 0 ? combo->currentText() : combo->placeholderText();
            add(combo, textRect(combo->fontMetrics(), area, Qt::AlignLeft | Qt::AlignVCenter, text), text,
                combo->font());
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            // Each tab is a spot of its own, inset 4 px at the sides and 2 px at top and bottom.
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs, tabs->tabRect(i).adjusted(4, 2, -4, -2), tabs->tabText(i), tabs->font());
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            collectHeader(header);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            collectCells(view);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
            // Only the first 80 characters are kept for the message; the rect is the whole
            // viewport less 2 px, and the viewport is the widget whose visible region clips it.
            add(plain->viewport(), plain->viewport()->rect().adjusted(2, 2, -2, -2),
                plain->toPlainText().left(80), plain->font());
        } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
            add(rich->viewport(), rich->viewport()->rect().adjusted(2, 2, -2, -2),
                rich->toPlainText().left(80), rich->font());
        }
    }

private:
    // What the widgets painted after `widget` and over it cover, in the window's coordinates:
    // the later siblings of the widget and of each of its ancestors that fill their background.
    QRegion coveredFromAbove(const QWidget* widget) const {
        // Children are painted in list order, so siblings after `current` are drawn over it; the
        // walk climbs to m_top, adding such siblings of each ancestor as well.
        QRegion covered;
        for (const QWidget* current = widget; current && current != m_top;
             current = current->parentWidget()) {
            const QWidget* parent = current->parentWidget();
            if (!parent)
                break;
            const QObjectList& siblings = parent->children();
            for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(current)) + 1; i < siblings.size();
                 ++i) {
                const auto* above = qobject_cast<const QWidget*>(siblings.at(i));
                // Separate windows have their own turn, hidden widgets cover nothing, and widgets
                // that do not fill their background let the text show through.
                if (!above || above->isWindow() || !above->isVisible() || !fillsItsBackground(above))
                    continue;
                // Each cover is the sibling's full rectangle in m_top's coordinates, not its
                // visible region.
                covered += QRect(above->mapTo(m_top, QPoint()), above->size());
            }
        }
        return covered;
    }

    // Any scroll area is counted as opaque, alongside widgets with auto-filled backgrounds or
    // opaque paint events.
    static bool fillsItsBackground(const QWidget* widget) {
        return widget->autoFillBackground() || widget->testAttribute(Qt::WA_OpaquePaintEvent) ||
               qobject_cast<const QAbstractScrollArea*>(widget) != nullptr;
    }

    void collectHeader(QHeaderView* header) {
        // Only horizontal headers with a model are read; vertical headers yield no spots.
        if (!header->model() || header->orientation() != Qt::Horizontal)
            return;
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) <= 0)
                continue;
            // sectionViewportPosition is an x in the header's viewport, which is why the spot is
            // attributed to header->viewport().
            const QRect section(header->sectionViewportPosition(i), 0, header->sectionSize(i),
                                header->height());
            const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
            add(header->viewport(), section.adjusted(3, 2, -3, -2), text, header->font());
        }
    }

    // Reads only the model's top-level rows, in row order, assuming later rows lie lower in the
    // view; cell rects come from visualRect in viewport coordinates.
    void collectCells(QAbstractItemView* view) {
        const QAbstractItemModel* model = view->model();
        if (!model)
            return;
        const QRect shown = view->viewport()->rect();
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                const QRect cell = view->visualRect(index);
                // Cells above or beside the view are skipped; the first cell whose top lies below
                // the view ends the whole scan.
                if (!cell.intersects(shown)) {
                    if (cell.top() > shown.bottom())
                        return;  // rows below the view
                    continue;
                }
                QFont font = view->font();
                // A font from FontRole replaces the view's font for both the large-text test and
                // the strip width.
                if (const QVariant own = index.data(Qt::FontRole); own.isValid())
                    font = own.value<QFont>();
                // Where the text stands in its cell, when the model says how it is aligned: a
                // right-aligned amount in a cell cut by the view's edge may be wholly out of
                // sight while the cell's left part shows. Without it the delegate places the
                // text, and the whole cell is measured.
                const QString text = index.data().toString();
                // Without an alignment the cell less 3 px at the sides and 2 px at top and bottom
                // is measured.
                QRect area = cell.adjusted(3, 2, -3, -2);
                if (const QVariant alignment = index.data(Qt::TextAlignmentRole); alignment.isValid()) {
                    // A delegate may draw from the cell's very edge.
                    area = alignedStrip(cell.adjusted(1, 2, -1, -2), Qt::Alignment(alignment.toInt()),
                                        QFontMetrics(font), text);
                }
                add(view->viewport(), area, text, font);
            }
        }
    }

    // The top-level window: the frame of every spot's rect and where coveredFromAbove stops
    // climbing.
    QWidget* m_top;
};

// Whether `pixel` is `text` laid over `background` with a coverage of at least 80 %, as the
// anti-aliased stems of a thin, small glyph are: on every channel where the two differ, the pixel lies the
// same part of the way from the background to the text. A text drawn in another colour than
// the one its widget names is no blend, so it keeps its measured ratio.
bool isBlendOf(const QColor& pixel, const QColor& text, const QColor& background) {
    // One row per colour channel: the pixel, the widget's text colour and the background.
    const int channels[3][3] = {{pixel.red(), text.red(), background.red()},
                                {pixel.green(), text.green(), background.green()},
                                {pixel.blue(), text.blue(), background.blue()}};
    double low = 1.0;
    double high = 0.0;
    bool any = false;
    for (const auto& channel : channels) {
        const int span = channel[1] - channel[2];
        // Where text and background differ by under 24, a channel says nothing about coverage; the
        // pixel must still stay within 12 of the background there, or it is some other colour.
        if (std::abs(span) < 24) {
            if (std::abs(channel[0] - channel[2]) > 12)
                return false;
            continue;
        }
        // Coverage is how far the pixel lies from the background toward the text. Example:
        // background 255, text 0, pixel 40 gives -215 / -255 ≈ 0.84.
        const double coverage = double(channel[0] - channel[2]) / span;
        low = std::min(low, coverage);
        high = std::max(high, coverage);
        any = true;
    }
    // `any` rejects a text colour equal to the background. Every informative channel must lie
    // between 0.8 and 1.05, and the channels within 0.08 of one another.
    return any && low >= 0.8 && high <= 1.05 && high - low <= 0.08;
}

}  // namespace

// The weights sum to 1, so white gives 1.0 and black 0.
double luminance(const QColor& colour) {
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) +
           0.0722 * channel(colour.blue());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 terms keep the ratio finite: white on black gives 1.05 / 0.05 = 21, and equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QList<TextSpot> visibleTexts(QWidget* window) {
    // The windows in the order the picture paints them: the main window, then the others.
    QList<QWidget*> tops{window};
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible())
            tops.append(top);
    }
    QList<TextSpot> all;
    for (qsizetype i = 0; i < tops.size(); ++i) {
        QWidget* top = tops[i];
        // Other windows are placed by their offset from the main window's client area, which
        // stands at the picture's origin.
        const QPoint at = top == window ? QPoint() : top->geometry().topLeft() - window->geometry().topLeft();
        Collector collector(top);
        QList<QWidget*> widgets{top};
        // findChildren reaches into child windows too; the window() test leaves their widgets to
        // their own pass.
        widgets += top->findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            // Disabled controls are exempt (WCAG); hidden ones show nothing; a window of its own
            // has its turn.
            if (widget->window() == top && widget->isVisible() && widget->isEnabled())
                collector.collect(widget);
        }
        // Each spot is copied, so translating it leaves the collector's list untouched.
        for (TextSpot spot : collector.spots) {
            spot.rect.translate(at);
            bool covered = false;
            // Windows later in `tops` are painted over this one; touching any of them by one pixel
            // drops the whole spot.
            for (qsizetype j = i + 1; j < tops.size() && !covered; ++j)
                covered = spot.rect.intersects(tops[j]->geometry().translated(-window->geometry().topLeft()));
            if (!covered)
                all.append(spot);
        }
    }
    return all;
}

Measure measure(const QImage& picture, const QRect& rect) {
    Measure result;
    // A rectangle wholly off the picture returns the default Measure: ratio 1 and invalid colours.
    const QRect area = rect.intersected(picture.rect());
    if (area.isEmpty())
        return result;
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xFF000000u];
    }
    QRgb background = 0;
    int most = -1;
    // Among equally frequent colours, the one met first in the hash's unspecified order becomes
    // the background.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    result.background = QColor::fromRgb(background);
    result.text = result.background;
    // Only a strictly greater ratio replaces the start of 1.0, so a single-colour rectangle
    // reports its colour as both text and background.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrastRatio(QColor::fromRgb(it.key()), result.background);
        if (ratio > result.ratio) {
            result.ratio = ratio;
            result.text = QColor::fromRgb(it.key());
        }
    }
    return result;
}

Measure measure(const QImage& picture, const QRect& rect, const std::optional<QColor>& textColour) {
    Measure found = measure(picture, rect);
    // A missing colour or a pixel that is no blend keeps the measured ratio; otherwise the
    // widget's own colour is rated against the same background.
    if (!textColour || !isBlendOf(found.text, *textColour, found.background))
        return found;
    found.text = *textColour;
    found.ratio = contrastRatio(*textColour, found.background);
    return found;
}

QStringList contrastProblems(QWidget* window, const QImage& picture) {
    QStringList problems;
    for (const TextSpot& spot : visibleTexts(window)) {
        const Measure found = measure(picture, spot.rect, spot.colour);
        const double needed = spot.large ? 3.0 : 4.5;
        // The 1e-9 keeps a ratio that is exactly the threshold, less rounding, from being
        // reported.
        if (found.ratio + 1e-9 < needed) {
            problems
                << QStringLiteral(
                       "%1 \"%2\": contrast %3:1 (text %4 on %5), at least %6:1 needed (at %7,%8 %9x%10)")
                       .arg(spot.widget, spot.text.left(60))
                       .arg(found.ratio, 0, 'f', 2)
                       .arg(found.text.name(), found.background.name())
                       .arg(needed, 0, 'f', 1)
                       .arg(spot.rect.x())
                       .arg(spot.rect.y())
                       .arg(spot.rect.width())
                       .arg(spot.rect.height());
        }
    }
    return problems;
}

QStringList fitProblems(QWidget* window, QSize screen) {
    QStringList problems;
    // The screen is taken to start at the main window's client origin, the same frame as `placed`.
    const QRect shown(QPoint(), screen);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible())
            continue;
        // frameGeometry includes the window decorations, so a title bar past the screen edge
        // counts.
        const QRect placed = top->frameGeometry().translated(-window->geometry().topLeft());
        // contains needs the whole frame inside; a frame one pixel out is reported.
        if (!shown.contains(placed)) {
            problems << QStringLiteral("%1 \"%2\" at %3,%4 %5x%6 lies outside the %7x%8 screen")
                            .arg(widgetName(top), top->windowTitle())
                            .arg(placed.x())
                            .arg(placed.y())
                            .arg(placed.width())
                            .arg(placed.height())
                            .arg(screen.width())
                            .arg(screen.height());
        }
    }
    return problems;
}

QStringList titleProblems(QWidget* window) {
    QStringList problems;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Only visible QDialogs other than the main window are checked; other windows with empty
        // titles pass.
        if (top != window && top->isVisible() && qobject_cast<QDialog*>(top) && top->windowTitle().isEmpty())
            problems << QStringLiteral("%1 has no title of its own").arg(widgetName(top));
    }
    return problems;
}

QStringList iconProblems(QWidget* window) {
    QStringList problems;
    // Icons compare by cache key; in Qt a widget without an icon of its own returns the
    // application's, which then matches.
    const qint64 program = QApplication::windowIcon().cacheKey();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The main window is checked even when hidden, the others only while visible.
        if ((top == window || top->isVisible()) && top->windowIcon().cacheKey() != program)
            problems << QStringLiteral("%1 \"%2\" shows an icon of its own, not the program's")
                            .arg(widgetName(top), top->windowTitle());
    }
    return problems;
}

QStringList stripProblems(QWidget* window) {
    QStringList problems;
    QList<QWidget*> windows{window};
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible())
            windows.append(top);
    }
    for (QWidget* shown : windows) {
        for (QScrollArea* area : shown->findChildren<QScrollArea*>()) {
            // Only areas whose vertical bar is always off are checked, since the others can scroll
            // to a cut-off control.
            if (!area->isVisible() || !area->widget() ||
                area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                continue;
            const int bottom = area->viewport()->height();
            for (QWidget* control : area->widget()->findChildren<QWidget*>()) {
                const bool isControl = qobject_cast<QAbstractButton*>(control) ||
                                       qobject_cast<QLabel*>(control) || qobject_cast<QLineEdit*>(control) ||
                                       qobject_cast<QComboBox*>(control) ||
                                       qobject_cast<QAbstractSpinBox*>(control);
                if (!isControl || !control->isVisible())
                    continue;
                // The control's bottom edge in viewport coordinates less the viewport's height.
                // Example: a control at y 30, 24 px high, in a 48 px viewport gives 54 - 48 = 6 px
                // below.
                const int below = control->mapTo(area->viewport(), QPoint(0, control->height())).y() - bottom;
                if (below <= 0)
                    continue;
                QString text;
                if (auto* button = qobject_cast<QAbstractButton*>(control))
                    text = button->text();
                else if (auto* label = qobject_cast<QLabel*>(control))
                    text = label->text();
                // The count is capped at the control's height, so a control wholly below the view
                // reports all of it; the scroll bar remark is added only while the horizontal bar
                // shows.
                problems << QStringLiteral("%1 \"%2\" in %3: its lower %4 px are cut off%5")
                                .arg(widgetName(control), text, widgetName(area))
                                .arg(std::min(below, control->height()))
                                .arg(area->horizontalScrollBar()->isVisible()
                                         ? QStringLiteral(", under the scroll bar")
                                         : QString());
            }
        }
    }
    return problems;
}

}  // namespace PictureChecks
