#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// Breaks `text` into lines of at most `width` pixels in `font`, at word boundaries where it
// can. With `maxLines` above 0 the last kept line takes the rest of the text, cut with an
// ellipsis. An empty text, or no width, is one line of the text as it is.
QStringList wrappedTextLines(const QString& text, const QFont& font, int width, int maxLines = 0);
