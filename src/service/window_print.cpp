#include "service/window_print.h"

#include <QPainter>
#include <QWidget>

#include <exception>

#include "platform/qt/page_fit.h"
#include "platform/qt/window_capture.h"

namespace tam {

std::string PrintWindowOnPage(QWidget& window, Dialogs& dialogs, const PrinterFactory& make) {
    using R = Dialogs::PrinterChoice::Result;
    try {
        const Dialogs::PrinterChoice choice = dialogs.ChoosePrinterSetup();
        if (choice.result == R::Cancelled) return "";
        if (choice.result == R::Failed) return choice.error;
        std::unique_ptr<QPagedPaintDevice> printer = OpenChosenPrinter(choice, make);
        if (!printer) return "The printer could not be opened.";
        // The window comes to the front again, and is printed as it draws itself: read back
        // from the screen it would carry the printer dialog, which is still there.
        window.raise();
        window.activateWindow();
        const QImage picture = GrabWindow(&window);
        if (picture.isNull()) return "The window could not be captured.";
        QPainter p;
        if (!p.begin(printer.get())) return "The printer could not start the page.";
        PrintPictureFitted(p, picture);
        if (!p.end()) return "The printer could not finish the page.";
        return FinishPrinting(*printer);
    } catch (const std::exception& e) {
        return e.what();
    }
}

} // namespace tam
