#pragma once

#include <QString>

class QLabel;
class QWidget;

// A section heading for a dialog form: the text, plain, in bold (weight 700) with 8
// logical pixels of space below it. The caller adds it to a layout, which takes it over.
QLabel* sectionTitle(const QString& text, QWidget* parent = nullptr);
