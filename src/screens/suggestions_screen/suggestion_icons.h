#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The board's small line icons, drawn in one colour so they follow the palette.
enum class SuggestionIcon {
    Clock,
    ThumbUp,
    ThumbDown,
    Comment,
    Search,
    Sync,
    Plus,
    Send,
    Image,
    BrokenImage,
    Delete,
    Bold,
    Italic,
    Heading,
    List,
    Bulb,
};

QPixmap suggestionIconPixmap(SuggestionIcon icon, const QColor& colour, int size,
                             qreal devicePixelRatio = 1.0);
QIcon suggestionIcon(SuggestionIcon icon, const QColor& colour, int size = 18);
