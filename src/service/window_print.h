#pragma once
// Printing a window on a page, for the windows with a "Print" of their own, in the program and in
// the library alike.

#include <string>

#include "platform/qt/printer.h"

class QWidget;

namespace tam {

// Asks `dialogs` for a printer and prints the window, in front and as it draws itself, fitted on
// the page: "" when printed or when the choice was cancelled, else the failure's description.
std::string PrintWindowOnPage(QWidget& window, Dialogs& dialogs, const PrinterFactory& make = {});

} // namespace tam
