#pragma once
// Enter in a window that is no dialog. Qt gives Return and Enter to a default button only inside a
// dialog; a plain window whose default button is named gets the same from here.

class QPushButton;
class QWidget;

namespace tam {

// Return or Enter (no modifier but the keypad's) that the focused control of `window` leaves to
// it, such as from an entry box, an option or a check box, clicks `button`; a focused button is
// clicked itself. Lasts as long as the window.
void EnterClicksDefaultButton(QWidget* window, QPushButton* button);

} // namespace tam
