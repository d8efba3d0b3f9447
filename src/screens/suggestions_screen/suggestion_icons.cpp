/*
 * Draws the board's line icons as vector shapes on a 24 by 24 grid and rasterises them at any size
 * and screen density. suggestionIconPixmap makes a transparent pixmap in device pixels, scales the
 * painter from the grid to the requested size and hands it to draw. draw sets one round-capped pen
 * in the given colour and picks the shapes by icon. Both thumbs share drawThumb, the downward one
 * being a mirrored copy, and the letter icons go through drawGlyph with the painter's current
 * font. suggestionIcon bundles a 1x and a 2x pixmap into one QIcon.
 */
#include "screens/suggestions_screen/suggestion_icons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace {

// Starts from the painter's font so the family follows the widget. The 17 pixels are grid units,
// since the painter is already scaled: at size 18 the letter is drawn about 12.75 pixels high.
// Centring in the full 24 by 24 box places any letter in the middle whatever its metrics.
void drawGlyph(QPainter& p, const QString& glyph, bool bold, bool italic) {
    QFont font = p.font();
    font.setPixelSize(17);
    font.setBold(bold);
    font.setItalic(italic);
    p.setFont(font);
    p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, glyph);
}

// The hand outline points up and is closed back to its start at (8, 20). The 3 by 10 rectangle on
// the left is drawn as a separate shape.
void drawThumb(QPainter& p) {
    QPainterPath hand;
    hand.moveTo(8, 20);
    hand.lineTo(8, 10);
    hand.lineTo(12, 3.5);
    hand.cubicTo(13.5, 3.5, 14.5, 4.5, 14, 6.5);
    hand.lineTo(13, 10);
    hand.lineTo(19, 10);
    hand.cubicTo(20.5, 10, 21.2, 11.5, 20.8, 12.8);
    hand.lineTo(18.5, 19);
    hand.cubicTo(18.2, 19.7, 17.6, 20, 17, 20);
    hand.closeSubpath();
    p.drawPath(hand);
    p.drawRect(QRectF(3, 10, 3, 10));
}

// Every icon on a 24 x 24 grid.
void draw(QPainter& p, SuggestionIcon icon, const QColor& colour) {
    // The width is in grid units, so it scales with the icon: 1.8 becomes 1.35 pixels at size 18.
    // Round caps and joins keep short strokes and corners soft at small sizes.
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
        case SuggestionIcon::Clock:
            p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
            p.drawPolyline(QList<QPointF>{{12, 7}, {12, 12}, {15.5, 14}});
            break;
        case SuggestionIcon::ThumbUp:
            drawThumb(p);
            break;
        case SuggestionIcon::ThumbDown:
            // Maps each grid y to 24 - y, mirroring around the middle line: the thumb's tip at y
            // 3.5 lands at 20.5. The transform stays on the painter after the break, but nothing
            // else is drawn with it.
            p.translate(0, 24);
            p.scale(1, -1);
            drawThumb(p);
            break;
        case SuggestionIcon::Comment: {
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(3.5, 4, 17, 12.5), 3, 3);
            p.drawPath(bubble);
            p.drawPolyline(QList<QPointF>{{8, 16.5}, {7, 20.5}, {12, 16.5}});
            break;
        }
        case SuggestionIcon::Search:
            p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
            p.drawLine(QPointF(15, 15), QPointF(20, 20));
            break;
        case SuggestionIcon::Sync:
            // Qt arc angles are in sixteenths of a degree. Two 150-degree arcs starting at 30 and
            // at 210 degrees leave two 30-degree gaps, and the arrow heads drawn next sit in those
            // gaps.
            p.drawArc(QRectF(4.5, 4.5, 15, 15), 30 * 16, 150 * 16);
            p.drawArc(QRectF(4.5, 4.5, 15, 15), 210 * 16, 150 * 16);
            p.drawPolyline(QList<QPointF>{{15.5, 4}, {18.5, 6}, {17, 9.5}});
            p.drawPolyline(QList<QPointF>{{8.5, 20}, {5.5, 18}, {7, 14.5}});
            break;
        case SuggestionIcon::Plus:
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case SuggestionIcon::Send: {
            QPainterPath plane;
            plane.moveTo(3.5, 4);
            plane.lineTo(21, 12);
            plane.lineTo(3.5, 20);
            plane.lineTo(6.5, 12);
            plane.closeSubpath();
            p.drawPath(plane);
            p.drawLine(QPointF(6.5, 12), QPointF(13, 12));
            break;
        }
        case SuggestionIcon::Image:
        // BrokenImage reuses the whole picture icon and only adds the diagonal stroke across it.
        case SuggestionIcon::BrokenImage:
            p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
            p.drawPolyline(QList<QPointF>{{5, 17}, {10, 11.5}, {13.5, 15}, {16, 12.5}, {19.5, 16}});
            p.drawEllipse(QPointF(15.5, 8.5), 1.3, 1.3);
            if (icon == SuggestionIcon::BrokenImage)
                p.drawLine(QPointF(3, 21), QPointF(21, 3));
            break;
        case SuggestionIcon::Delete:
            p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
            p.drawPolyline(QList<QPointF>{{9, 6.5}, {9.5, 4}, {14.5, 4}, {15, 6.5}});
            p.drawPolyline(QList<QPointF>{{6.5, 6.5}, {7.5, 20}, {16.5, 20}, {17.5, 6.5}});
            p.drawLine(QPointF(10.5, 10), QPointF(10.5, 16.5));
            p.drawLine(QPointF(13.5, 10), QPointF(13.5, 16.5));
            break;
        case SuggestionIcon::Bold:
            drawGlyph(p, QStringLiteral("B"), true, false);
            break;
        case SuggestionIcon::Italic:
            drawGlyph(p, QStringLiteral("I"), false, true);
            break;
        case SuggestionIcon::Heading:
            drawGlyph(p, QStringLiteral("H"), true, false);
            break;
        case SuggestionIcon::List:
            // The three rows sit at y 6.5, 12 and 17.5, each a dot followed by a line.
            for (int row = 0; row < 3; ++row) {
                const qreal y = 6.5 + row * 5.5;
                p.drawPoint(QPointF(5, y));
                p.drawLine(QPointF(9, y), QPointF(20, y));
            }
            break;
        case SuggestionIcon::Bulb: {
            QPainterPath bulb;
            bulb.moveTo(9, 16.5);
            bulb.cubicTo(9, 14, 6, 12.5, 6, 9);
            bulb.cubicTo(6, 5.5, 8.7, 3, 12, 3);
            bulb.cubicTo(15.3, 3, 18, 5.5, 18, 9);
            bulb.cubicTo(18, 12.5, 15, 14, 15, 16.5);
            bulb.closeSubpath();
            p.drawPath(bulb);
            p.drawLine(QPointF(9.5, 19), QPointF(14.5, 19));
            p.drawLine(QPointF(10.5, 21.5), QPointF(13.5, 21.5));
            break;
        }
    }
}

}  // namespace

QPixmap suggestionIconPixmap(SuggestionIcon icon, const QColor& colour, int size, qreal devicePixelRatio) {
    // The backing store is in device pixels: size 18 at ratio 2 gives a 36 by 36 pixmap that
    // reports 18 by 18 logical pixels. Filling with transparent leaves only the strokes visible.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid onto the logical size, for example a factor of 0.75 for an 18-pixel
    // icon.
    p.scale(size / 24.0, size / 24.0);
    draw(p, icon, colour);
    return pixmap;
}

QIcon suggestionIcon(SuggestionIcon icon, const QColor& colour, int size) {
    QIcon result;
    // Both pixmaps have the same logical size, so QIcon can pick the 2x one on high-density
    // screens.
    result.addPixmap(suggestionIconPixmap(icon, colour, size, 1.0));
    result.addPixmap(suggestionIconPixmap(icon, colour, size, 2.0));
    return result;
}
