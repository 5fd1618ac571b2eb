#pragma once
// Masked boxes (years, dates) that take typed characters from their first
// place while they are empty, wherever they were clicked.

class QLineEdit;
class QWidget;

namespace vellacor {

// A click past the last typed place of an empty masked box leaves the cursor
// where no character fits, and typing there is dropped silently; this box
// puts the cursor on its first place instead, on a click and before a key.
void typeFromFirstPlace(QLineEdit *box);

// The same for every masked box inside the window.
void typeMaskedBoxesFromFirstPlace(QWidget *window);

} // namespace vellacor
