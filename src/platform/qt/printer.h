#pragma once
// The printer a user chose in the printer dialog, opened for drawing a page.

#include <QPagedPaintDevice>

#include <functional>
#include <memory>
#include <string>

#include "platform/dialogs.h"

namespace tam {

// Makes the device of a choice; tests print to PDF files. Null when it cannot be opened.
using PrinterFactory = std::function<std::unique_ptr<QPagedPaintDevice>(const Dialogs::PrinterChoice&)>;

// The chosen printer, its copies and paper as chosen, or the device `make` gives when set; either
// in the orientation chosen. Null when it cannot be opened. Where the dialog printed into a PDF
// file, the device makes the document in memory, on the paper and at the resolution the printer
// would have used, and the file is not touched before FinishPrinting.
std::unique_ptr<QPagedPaintDevice> OpenChosenPrinter(const Dialogs::PrinterChoice& choice,
                                                     const PrinterFactory& make = {});

// Ends the job of a printer OpenChosenPrinter opened, once its painter has ended. A print into a
// PDF file is the save of a whole document: the file is saved now as every file is (whole or not
// at all, the older file kept on failure). "" when done, else the failure in the user's words.
std::string FinishPrinting(QPagedPaintDevice& printer);

} // namespace tam
