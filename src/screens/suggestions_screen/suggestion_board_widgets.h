#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "screens/suggestions_screen/suggestion_icons.h"
#include "theme/ovrin_pradelso_palette.h"

class QVBoxLayout;

// The small pieces shared by the board's list, header and detail panel. All texts are plain.

// The gray theme is the dark one.
bool isDarkPalette(const OvrinPradelsoPalette& palette);

// The brand accent of the board (type labels, badge text, selection border).
QColor suggestionAccent(bool dark);

// A label that never reads its text as markup.
QLabel* plainLabel(const QString& text, int pixelSize, QWidget* parent, bool bold = false);

// A pill with a status label; the same colours for every status.
class SuggestionStatusBadge : public QLabel {
    Q_OBJECT
public:
    explicit SuggestionStatusBadge(const QString& label, QWidget* parent = nullptr);
};

// An icon and a short muted text, as wide as its content.
class SuggestionSmallInfo : public QWidget {
    Q_OBJECT
public:
    SuggestionSmallInfo(SuggestionIcon icon, const QString& text, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* m_text = nullptr;
};

// The description rendered from its markup: one child per line. Every piece of the text is
// escaped before the bold and italic runs are put into the label's formatting.
class FormattedSuggestionText : public QWidget {
    Q_OBJECT
public:
    explicit FormattedSuggestionText(const QString& text, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }

private:
    QString m_text;
};
