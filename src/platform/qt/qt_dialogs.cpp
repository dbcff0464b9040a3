/*
 * Answers the program's dialog requests with Qt's standard dialogs, each run modally over the
 * window Owner picks. Message boxes translate the shared button and icon choices into QMessageBox
 * ones and the pressed button back. File dialogs take pipe-separated filter lists, converted by
 * ToQtFilter, with filter entries counted from 1. The printer setup copies what the user set into
 * a PrinterChoice, since the QPrinter it was set on is gone when the method returns.
 */
#include "platform/qt/qt_dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace tam {

// Order matters: an open modal dialog wins over the active window, and parent_ (possibly null,
// giving an ownerless box) is used only when no visible window is active.
QWidget* QtDialogs::Owner() const {
    // A box belongs to the window that asks, which is the one in front (a modal one first), so
    // that the window manager keeps it over that window and gives the focus back to it.
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    // An active window that is hidden would leave the box over nothing visible, so it is passed
    // over.
    if (QWidget* w = QApplication::activeWindow(); w && w->isVisible()) return w;
    return parent_;
}

MsgResult QtDialogs::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
    QMessageBox box(Owner());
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
    // exec() returns the pressed standard button; anything not listed, such as Cancel or a box
    // closed without a button, is reported as Cancel.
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

// A cancelled entry and an accepted empty entry both give an empty string, so callers cannot tell
// them apart.
std::string QtDialogs::InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) {
    bool ok = false;
    QString r = QInputDialog::getText(Owner(), QString::fromStdString(title), QString::fromStdString(prompt),
                                      QLineEdit::Normal, QString::fromStdString(defaultText), &ok);
    return ok ? r.toStdString() : std::string();
}

// Parts are read in description/pattern pairs; a trailing description without a pattern is
// dropped, and an empty input gives an empty filter.
QString QtDialogs::ToQtFilter(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        QString pat = parts[i + 1];
        // Qt separates the patterns of one entry with spaces, so "*.cal;*.txt" becomes "*.cal
        // *.txt".
        pat.replace(';', ' ');
        // A description that already shows its patterns in parentheses is kept as is, so they are
        // not repeated.
        out << (desc.contains('(') ? desc : desc + " (" + pat + ")");
    }
    return out.join(";;");
}

// With no directory the bare name is used, resolved by the dialog against its own default
// directory.
static QString StartPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return QString::fromStdString(name);
    QString d = QString::fromStdString(dir);
    return name.empty() ? d : d + "/" + QString::fromStdString(name);
}

std::string QtDialogs::FileOpen(const std::string& title, const std::string& filter, const std::string& initialDir,
                                const std::string& fileName) {
    return QFileDialog::getOpenFileName(Owner(), QString::fromStdString(title), StartPath(initialDir, fileName),
                                        ToQtFilter(filter))
        .toStdString();
}

std::string QtDialogs::FileSave(const std::string& title, const std::string& filter, const std::string& initialDir,
                                const std::string& fileName) {
    return QFileDialog::getSaveFileName(Owner(), QString::fromStdString(title), StartPath(initialDir, fileName),
                                        ToQtFilter(filter))
        .toStdString();
}

// The Qt filter entry (counted from 1) of a filter list, or an empty text when there is none.
static QString FilterEntry(const QString& qtFilter, int index) {
    // For example, index 2 of "A (*.a);;B (*.b)" gives "B (*.b)"; 0, negative or beyond the count
    // give an empty text.
    const QStringList entries = qtFilter.split(";;");
    return index >= 1 && index <= entries.size() ? entries[index - 1] : QString();
}

// The entry given by filterIndex is passed as the initially selected filter; an empty one leaves
// the dialog's own choice.
std::string QtDialogs::ChooseFileToOpen(const FileRequest& r) {
    const QString filter = ToQtFilter(r.filter);
    QString selected = FilterEntry(filter, r.filterIndex);
    return QFileDialog::getOpenFileName(Owner(), QString::fromStdString(r.title), StartPath(r.initialDir, r.fileName),
                                        filter, &selected)
        .toStdString();
}

// A dialog object is built rather than the static call, so the filter can be preselected,
// overwrite confirmation switched off and the default suffix changed while it is open.
std::string QtDialogs::ChooseFileToSave(const FileRequest& r, int* chosenFilter) {
    const QString filter = ToQtFilter(r.filter);
    const QStringList entries = filter.split(";;");
    QFileDialog dlg(Owner(), QString::fromStdString(r.title), QString::fromStdString(r.initialDir), filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!r.confirmOverwrite) dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (!r.fileName.empty()) dlg.selectFile(QString::fromStdString(r.fileName));
    const QString preselected = FilterEntry(filter, r.filterIndex);
    if (!preselected.isEmpty()) dlg.selectNameFilter(preselected);
    // The extension goes on inside the dialog, so its question before overwriting names the file
    // that is written.
    auto suffixFor = [&](const QString& entry) {
        // A filter text not found in entries gives indexOf -1, so ExtensionToAdd receives index 0.
        dlg.setDefaultSuffix(QString::fromStdString(ExtensionToAdd(r, entries.indexOf(entry) + 1)));
    };
    suffixFor(dlg.selectedNameFilter());
    // Connected after the first call, so the suffix follows every filter the user picks, not only
    // the preselected one.
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, suffixFor);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return "";
    const int at = entries.indexOf(dlg.selectedNameFilter());
    // A selected filter not in the list falls back to the index the caller asked for.
    const int chosen = at >= 0 ? at + 1 : r.filterIndex;
    if (chosenFilter) *chosenFilter = chosen;
    return WithExtension(dlg.selectedFiles().first().toStdString(), r, chosen);
}

std::optional<int32_t> QtDialogs::ChooseColour(int32_t initial) {
    // The colour is packed with red in the lowest byte, green in the next and blue in the third;
    // for example 0x00FF00 is pure green.
    QColor c(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
    QColor r = QColorDialog::getColor(c, Owner());
    if (!r.isValid()) return std::nullopt;
    // Packed back the same way, so for example red 255, green 0, blue 0 gives 255.
    return r.red() + 256 * r.green() + 65536 * r.blue();
}

// Only whether the user accepted is reported; the printer that was set up is discarded.
bool QtDialogs::ChoosePrinter() {
    QPrinter printer;
    QPrintDialog dlg(&printer, Owner());
    return dlg.exec() == QDialog::Accepted;
}

Dialogs::PrinterChoice QtDialogs::ChoosePrinterSetup() {
    PrinterChoice c;
    QPrinter printer;
    // Checked before the dialog is shown, so a machine without a usable printer gets an error
    // instead of an empty dialog.
    if (!printer.isValid()) {
        c.result = PrinterChoice::Result::Failed;
        c.error = "No printer is installed.";
        return c;
    }
    QPrintDialog dlg(&printer, Owner());
    // A page range is not offered, since none is carried back in the choice.
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    // On cancel the choice is returned with result still as constructed, not Chosen.
    if (dlg.exec() != QDialog::Accepted) return c;
    // Everything the user set in the dialog travels with the choice, so that the page is printed
    // where and how it was asked for (a PDF file is the only "printer" of many machines).
    c.result = PrinterChoice::Result::Chosen;
    c.printerName = printer.printerName().toStdString();
    // An output file name is kept only when the dialog switched to PDF output, so an empty
    // outputFile means a real printer.
    if (printer.outputFormat() == QPrinter::PdfFormat) c.outputFile = printer.outputFileName().toStdString();
    c.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    c.copies = printer.copyCount();
    // The paper is taken in millimetres, the unit the choice carries it in.
    const QSizeF paper = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    c.paperWidthMm = paper.width();
    c.paperHeightMm = paper.height();
    return c;
}

} // namespace tam
