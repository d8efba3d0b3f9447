#pragma once

class QToolButton;

// The look of a period filter's date box (notes, fiscal report, legacy module): bordered on the
// theme's surface, muted while the period sends no dates ("Sem filtro"), in either theme and
// after a change of theme. Both states are drawn by this sheet: Fusion filled a disabled box
// with an opaque dark colour.
void styleDateBox(QToolButton* box);
