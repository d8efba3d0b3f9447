#pragma once

class QDialog;
class QPushButton;

// Keeps Enter for the one action a dialog names. Qt makes every push button of a dialog
// "auto-default", and the first of them in the tab order (often a file button) becomes the
// button an Enter in any text field presses. After this call:
// - an Enter that no field or focused button takes presses `action` when given (visible and
//   enabled), and nothing otherwise;
// - no other button is drawn or treated as the default when the dialog opens.
// A focused button still answers Enter itself. Call once the buttons exist; the rule lives
// as long as the dialog.
void keepEnterForAction(QDialog* dialog, QPushButton* action = nullptr);
