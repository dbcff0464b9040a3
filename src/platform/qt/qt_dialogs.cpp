#include "platform/qt/qt_dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace tam {

MsgResult QtDialogs::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
    QMessageBox box(parent_);
    box.setWindowTitle(QString::fromStdString(title.empty() ? "VNA Control" : title));
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: break;
    }
    using SB = QMessageBox::StandardButton;
    switch (buttons) {
    case MsgButtons::OK: box.setStandardButtons(SB::Ok); break;
    case MsgButtons::OKCancel: box.setStandardButtons(SB::Ok | SB::Cancel); break;
    case MsgButtons::AbortRetryIgnore: box.setStandardButtons(SB::Abort | SB::Retry | SB::Ignore); break;
    case MsgButtons::YesNoCancel: box.setStandardButtons(SB::Yes | SB::No | SB::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(SB::Yes | SB::No); break;
    case MsgButtons::RetryCancel: box.setStandardButtons(SB::Retry | SB::Cancel); break;
    }
    switch (box.exec()) {
    case SB::Ok: return MsgResult::OK;
    case SB::Abort: return MsgResult::Abort;
    case SB::Retry: return MsgResult::Retry;
    case SB::Ignore: return MsgResult::Ignore;
    case SB::Yes: return MsgResult::Yes;
    case SB::No: return MsgResult::No;
    default: return MsgResult::Cancel;
    }
}

std::string QtDialogs::InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) {
    bool ok = false;
    QString r = QInputDialog::getText(parent_, QString::fromStdString(title), QString::fromStdString(prompt),
                                      QLineEdit::Normal, QString::fromStdString(defaultText), &ok);
    return ok ? r.toStdString() : std::string();
}

QString QtDialogs::ToQtFilter(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        QString pat = parts[i + 1];
        pat.replace(';', ' ');
        out << (desc.contains('(') ? desc : desc + " (" + pat + ")");
    }
    return out.join(";;");
}

static QString StartPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return QString::fromStdString(name);
    QString d = QString::fromStdString(dir);
    return name.empty() ? d : d + "/" + QString::fromStdString(name);
}

std::string QtDialogs::FileOpen(const std::string& title, const std::string& filter, const std::string& initialDir,
                                const std::string& fileName) {
    return QFileDialog::getOpenFileName(parent_, QString::fromStdString(title), StartPath(initialDir, fileName),
                                        ToQtFilter(filter))
        .toStdString();
}

std::string QtDialogs::FileSave(const std::string& title, const std::string& filter, const std::string& initialDir,
                                const std::string& fileName) {
    return QFileDialog::getSaveFileName(parent_, QString::fromStdString(title), StartPath(initialDir, fileName),
                                        ToQtFilter(filter))
        .toStdString();
}

// The Qt filter entry (counted from 1) of a filter list, or an empty text when there is none.
static QString FilterEntry(const QString& qtFilter, int index) {
    const QStringList entries = qtFilter.split(";;");
    return index >= 1 && index <= entries.size() ? entries[index - 1] : QString();
}

std::string QtDialogs::ChooseFileToOpen(const FileRequest& r) {
    const QString filter = ToQtFilter(r.filter);
    QString selected = FilterEntry(filter, r.filterIndex);
    return QFileDialog::getOpenFileName(parent_, QString::fromStdString(r.title), StartPath(r.initialDir, r.fileName),
                                        filter, &selected)
        .toStdString();
}

std::string QtDialogs::ChooseFileToSave(const FileRequest& r, int* chosenFilter) {
    const QString filter = ToQtFilter(r.filter);
    QString selected = FilterEntry(filter, r.filterIndex);
    const QFileDialog::Options options =
        r.confirmOverwrite ? QFileDialog::Options() : QFileDialog::Options(QFileDialog::DontConfirmOverwrite);
    const QString name = QFileDialog::getSaveFileName(parent_, QString::fromStdString(r.title),
                                                      StartPath(r.initialDir, r.fileName), filter, &selected, options);
    if (chosenFilter) {
        const int at = filter.split(";;").indexOf(selected);
        *chosenFilter = at >= 0 ? at + 1 : r.filterIndex;
    }
    return name.toStdString();
}

std::optional<int32_t> QtDialogs::ChooseColour(int32_t initial) {
    QColor c(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
    QColor r = QColorDialog::getColor(c, parent_);
    if (!r.isValid()) return std::nullopt;
    return r.red() + 256 * r.green() + 65536 * r.blue();
}

bool QtDialogs::ChoosePrinter() {
    QPrinter printer;
    QPrintDialog dlg(&printer, parent_);
    return dlg.exec() == QDialog::Accepted;
}

Dialogs::PrinterChoice QtDialogs::ChoosePrinterSetup() {
    PrinterChoice c;
    QPrinter printer;
    if (!printer.isValid()) {
        c.result = PrinterChoice::Result::Failed;
        c.error = "No printer is installed.";
        return c;
    }
    QPrintDialog dlg(&printer, parent_);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dlg.exec() != QDialog::Accepted) return c;
    // Everything the user set in the dialog travels with the choice, so that the page is printed
    // where and how it was asked for (a PDF file is the only "printer" of many machines).
    c.result = PrinterChoice::Result::Chosen;
    c.printerName = printer.printerName().toStdString();
    if (printer.outputFormat() == QPrinter::PdfFormat) c.outputFile = printer.outputFileName().toStdString();
    c.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    c.copies = printer.copyCount();
    const QSizeF paper = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    c.paperWidthMm = paper.width();
    c.paperHeightMm = paper.height();
    return c;
}

} // namespace tam
