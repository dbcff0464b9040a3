#pragma once
// The printer a user chose in the printer dialog, opened for drawing a page.

#include <QPagedPaintDevice>

#include <functional>
#include <memory>

#include "platform/dialogs.h"

namespace tam {

// Makes the device of a choice; tests print to PDF files. Null when it cannot be opened.
using PrinterFactory = std::function<std::unique_ptr<QPagedPaintDevice>(const Dialogs::PrinterChoice&)>;

// The chosen printer (a PDF file when the dialog printed to one), its copies and paper as chosen,
// or the device `make` gives when set; either in the orientation chosen. Null when it cannot be
// opened.
std::unique_ptr<QPagedPaintDevice> OpenChosenPrinter(const Dialogs::PrinterChoice& choice,
                                                     const PrinterFactory& make = {});

} // namespace tam
