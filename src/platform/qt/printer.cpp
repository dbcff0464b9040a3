#include "platform/qt/printer.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>

#include "platform/text_file.h"

namespace tam {

namespace {

// The memory a document is made in; a base of its writer, so made before it and gone after it.
struct PdfMemory {
    QBuffer memory;
};

// A print into a PDF file. Qt's PDF engine writing the file itself would take no notice of a
// failed write and answer the page done, leaving a broken file in place of the older one: the
// document is made here in memory and saved once complete.
class PdfFilePrinter final : private PdfMemory, public QPdfWriter {
public:
    PdfFilePrinter(const QPrinter& like, std::string path) : QPdfWriter(&memory), path_(std::move(path)) {
        memory.open(QIODevice::WriteOnly);
        setResolution(like.resolution());
        setPageLayout(like.pageLayout());
    }
    std::string Save() const {
        const SaveOutcome out = SaveTextFile(path_, memory.data().toStdString());
        return out.error.empty() ? "" : "The page was not printed into " + path_ + "\r\n" + out.error;
    }

private:
    std::string path_;
};

} // namespace

std::unique_ptr<QPagedPaintDevice> OpenChosenPrinter(const Dialogs::PrinterChoice& choice, const PrinterFactory& make) {
    std::unique_ptr<QPagedPaintDevice> dev;
    if (make) {
        dev = make(choice);
    } else {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!choice.printerName.empty()) printer->setPrinterName(QString::fromStdString(choice.printerName));
        // The printer set up for a file, never given its name: it lends the document its paper.
        if (!choice.outputFile.empty()) printer->setOutputFormat(QPrinter::PdfFormat);
        if (!printer->isValid()) return nullptr;
        printer->setCopyCount(std::max(choice.copies, 1));
        if (choice.paperWidthMm > 0 && choice.paperHeightMm > 0)
            printer->setPageSize(
                QPageSize(QSizeF(choice.paperWidthMm, choice.paperHeightMm), QPageSize::Millimeter));
        if (choice.outputFile.empty())
            dev = std::move(printer);
        else
            dev = std::make_unique<PdfFilePrinter>(*printer, choice.outputFile);
    }
    if (dev) dev->setPageOrientation(choice.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    return dev;
}

std::string FinishPrinting(QPagedPaintDevice& printer) {
    if (const auto* file = dynamic_cast<const PdfFilePrinter*>(&printer)) return file->Save();
    return "";
}

} // namespace tam
