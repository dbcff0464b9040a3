#include "platform/qt/printer.h"

#include <QPageSize>
#include <QPrinter>

#include <algorithm>

namespace tam {

std::unique_ptr<QPagedPaintDevice> OpenChosenPrinter(const Dialogs::PrinterChoice& choice, const PrinterFactory& make) {
    std::unique_ptr<QPagedPaintDevice> dev;
    if (make) {
        dev = make(choice);
    } else {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!choice.printerName.empty()) printer->setPrinterName(QString::fromStdString(choice.printerName));
        if (!choice.outputFile.empty()) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(QString::fromStdString(choice.outputFile));
        }
        if (!printer->isValid()) return nullptr;
        printer->setCopyCount(std::max(choice.copies, 1));
        if (choice.paperWidthMm > 0 && choice.paperHeightMm > 0)
            printer->setPageSize(
                QPageSize(QSizeF(choice.paperWidthMm, choice.paperHeightMm), QPageSize::Millimeter));
        dev = std::move(printer);
    }
    if (dev) dev->setPageOrientation(choice.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    return dev;
}

} // namespace tam
