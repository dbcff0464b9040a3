// The main window's commands that open the other windows, smoothing, the status and graphics
// files, printing, the label window's state and the colour scheme.
#include <QPainter>
#include <exception>

#include "calfile/cal_file.h"
#include "app/core/form1_engine.h"
#include "app/core/graph_print.h"
#include "app/core/image_export.h"
#include "services/log_file.h"
#include "platform/docs_folder.h"
#include "platform/shell_open.h"
#include "platform/text_file.h"

namespace tam {

namespace {

using O = Form1Option;

const char* const kGraphicsFilter =
    "Bitmat (*.bmp)|*.bmp|PNG_files(*.png)|*.png|GIF_files(*.gif)|*.gif|TIF_files(*.tif)|*.tif|JPEG_files(*.jpg)|*.jpg|";

} // namespace

// ---- Windows ------------------------------------------------------------------------------------

void Form1Engine::Highlight(const char* button, const char* form, bool modal) {
    // The button takes DoneColour before its window opens, marking it as the active one.
    SetButtonFace(button, m.Col.DoneColour);
    ShowForm(form, modal);
}

// When idle, the calibration window opens modally at once. While sweeping, clearing SweepRunning
// stops the sweep, and CalFormAfterSweep has the loop open the window on its way out.
void Form1Engine::SetCal_Click() {
    const bool idle = Idle();
    if (!idle) {
        m.Run.SweepRunning = false;
        c.TriggerOptionsEnabled = true;
    }
    c.Faces["StartMeasurement"] = m.Col.ColButton;
    c.Faces["StopMeasurement"] = m.Col.DoneColour;
    c.Faces["SetCal"] = m.Col.DoneColour;
    Changed();
    if (idle)
        ShowForm("Calibration", true);
    else
        m.Run.CalFormAfterSweep = true; // the loop shows the window on its way out
}

void Form1Engine::SetDisplay_Click() {
    // Timer1 is stopped before the display window opens.
    SetTimer1Enabled(false);
    Highlight("SetDisplay", "DisplayPara", false);
}

void Form1Engine::SetDomain_Click() { Highlight("SetDomain", "TDR_Opts", false); }
void Form1Engine::SetEnhancement_Click() { Highlight("SetEnhancement", "EnhancePara", false); }
void Form1Engine::SetMemory_Click() { Highlight("SetMemory", "MemoryPara", false); }
void Form1Engine::SetColour_Click() { ShowForm("Colours", false); }
void Form1Engine::UserLabel_Click() { ShowForm("LabelGraphics", false); }
void Form1Engine::SaveMeasurements_Click() { ShowForm("SaveMeas", true); }

void Form1Engine::SaveEEPROM_Click() {
    // The demo check comes first, so in demo mode its refusal applies even while sweeping.
    if (Refused(m.Inst.DemoActive, "This function is not available in demo mode.", "", MsgIcon::None) ||
        Refused(!Idle(), "Stop Sweep First", "BackUp EEPROM"))
        return;
    ShowForm("EepromBk", true);
}

void Form1Engine::SigGen_Click() {
    if (Refused(!Idle(), "Stop Sweep First", "Signal Generator")) return;
    ShowForm("FreqGen", true);
}

// ---- Smoothing ----------------------------------------------------------------------------------

void Form1Engine::SmoothOff_Click() {
    // Redraws first, then clears the lock so that a later SmoothOn click is considered again.
    s.graph().RedrawGraphs(true);
    SmoothLock = false;
}

void Form1Engine::SmoothOn_Click() {
    // Once a sweep of more than 2001 points has been refused, later clicks during that sweep are
    // ignored until the lock is cleared. For example, 2001 points is allowed and 2002 is refused.
    if (m.Run.SweepRunning && SmoothLock) return;
    if (m.Run.SweepRunning && m.Plan.NumPoints > 2001) {
        Message("Using a large number of sweep points, please stop sweep first.", MsgIcon::None, "");
        SmoothLock = true;
        SelectOption(O::SmoothOff);
        return;
    }
    // Events are processed so that the "Updating" notice paints before the redraw, which may take
    // a while.
    view_.SetUpdating2Visible(true);
    view_.ProcessEvents();
    s.graph().RedrawGraphs(true);
    SmoothLock = false;
    view_.SetUpdating2Visible(false);
}

// ---- Files and documents ----------------------------------------------------------------------

void Form1Engine::SaveCal_Click() { SaveCalAndStatus(s, &CommonDialog1FileName); }

void Form1Engine::SaveStatus_Click() { SaveStatus(s, &CommonDialog1FileName); }

// The shell's answer is not examined: a missing document or viewer shows nothing from the program.
void Form1Engine::UsersGuide_Click() { ShellOpen(DocsFolder() + "UsersManual.pdf", [](const std::string&) {}); }

void Form1Engine::ViewLog_Click() { ShellOpen(tam::LogFilePath(m.Inst.SerialNo), [](const std::string&) {}); }

// ---- Graphics -----------------------------------------------------------------------------------

void Form1Engine::SaveGraphics_Click() {
    Dialogs::FileRequest r;
    r.filter = kGraphicsFilter;
    r.filterIndex = 5;
    r.initialDir = DocsFolder();
    r.fileName = CommonDialog1FileName;
    r.confirmOverwrite = true;
    const std::string name = s.dialogs().ChooseFileToSave(r);
    // An empty name means the dialog was cancelled; nothing changes, not even the remembered name.
    if (name.empty()) return;
    // The chosen name is kept so that the next save or print dialog starts from it.
    CommonDialog1FileName = name;
    // With Check3 set, the user label is drawn onto the graph picture before saving, so it appears
    // in the image.
    if (label.c.Check3) {
        view_.PrintUserLabel(label.c.Text1);
        view_.PicGraphRefresh();
    }
    // A name whose extension names no image format writes nothing, and says so: silence would
    // report the failed save as done.
    const std::string error = ImageFormatOf(name) ? SaveImageFile(view_.GraphPicture(), name)
                                                  : "Its extension names no image format.";
    // A clean redraw takes the label off the screen again.
    s.graph().RedrawGraphs(true);
    // An empty error means the image was written.
    if (!error.empty())
        Message("The graph was not saved as " + name + "\r\n" + error, MsgIcon::Exclamation, "Save Graphics");
}

// SavedSchemeColours holds the user's colours between the mode-1 and the mode-0 calls.
void Form1Engine::SwapPrintColours(int16_t mode) { tam::SwapPrintColours(m.Col, SavedSchemeColours, mode); }

// Returns an empty string on success or the text of the failure. Exceptions are turned into text,
// so the caller restores colours on every path.
std::string Form1Engine::PrintOnPrinter(const Dialogs::PrinterChoice& choice) {
    try {
        if (label.c.Check3) {
            view_.PrintUserLabel(label.c.Text1);
            view_.PicGraphRefresh();
        }
        std::unique_ptr<QPagedPaintDevice> printer = view_.MakePrinter(choice);
        if (!printer) return "The printer could not be opened.";
        QPainter p;
        if (!p.begin(printer.get())) return "The printer could not start the page.";
        PrintGraphPicture(p, view_.GraphPicture());
        if (!p.end()) return "The printer could not finish the page.";
        // FinishPrinter's text becomes the result: empty when it reports no failure.
        return view_.FinishPrinter(*printer);
    } catch (const std::exception& e) {
        return e.what();
    }
}

void Form1Engine::Printgraphics_Click() {
    using R = Dialogs::PrinterChoice::Result;
    // The flag is read once, so the restore matches the swap even if the flag changes while
    // printing.
    const bool swap = m.Col.PrintDefaultColours;
    if (swap) {
        SwapPrintColours(1);
        s.graph().RedrawGraphs(true);
    }
    view_.SetHourglass(true);
    Dialogs::PrinterChoice choice;
    std::string failure;
    try {
        // An exception from the printer dialog is treated as a failed choice, with its text shown.
        choice = s.dialogs().ChoosePrinterSetup();
    } catch (const std::exception& e) {
        choice.result = R::Failed;
        choice.error = e.what();
    }
    if (choice.result == R::Chosen) failure = PrintOnPrinter(choice);
    // Colours, pointer and picture come back on every path.
    if (choice.result != R::Chosen) {
        view_.SetHourglass(false);
        // A cancelled choice shows no message; only a failure does.
        if (choice.result == R::Failed) Message(choice.error, MsgIcon::Exclamation, "Print Graphics");
        if (swap) {
            SwapPrintColours(0);
            s.graph().RedrawGraphs(true);
        }
        return;
    }
    // The colours are restored before the single redraw below, so the screen shows the user's
    // scheme again after one repaint.
    if (swap) SwapPrintColours(0);
    view_.SetHourglass(false);
    s.graph().RedrawGraphs(true);
    if (!failure.empty()) Message(failure, MsgIcon::Exclamation, "Print Graphics");
}

// ---- Label window -----------------------------------------------------------------------------

int Form1Engine::LabelCheck(int checkNo) const {
    // Reports a tick as 1 and no tick as 0; a check number other than 1 to 3 reads as 0.
    switch (checkNo) {
    case 1: return label.c.Check1 ? 1 : 0;
    case 2: return label.c.Check2 ? 1 : 0;
    case 3: return label.c.Check3 ? 1 : 0;
    default: return 0;
    }
}

void Form1Engine::SetLabelText(const std::string& text) {
    label.c.Text1 = text;
    view_.LabelChanged();
}

void Form1Engine::SetLabelCheck(int checkNo, int tick) {
    // A check number other than 1 to 3 changes nothing and does not notify the view.
    bool* box = checkNo == 1 ? &label.c.Check1 : checkNo == 2 ? &label.c.Check2 : checkNo == 3 ? &label.c.Check3 : nullptr;
    if (!box) return;
    *box = tick != 0;
    view_.LabelChanged();
}

void Form1Engine::ClearLabelList() {
    label.ClearList();
    view_.LabelChanged();
}

void Form1Engine::AddLabelListEntry(const std::string& text) {
    label.AddListEntry(text);
    view_.LabelChanged();
}

void Form1Engine::SelectLabelListEntry(int index) {
    label.SelectListEntry(index);
    view_.LabelChanged();
}

// ---- Colour scheme and kit values ---------------------------------------------------------------

void Form1Engine::SetDefaultScheme() {
    // Every face, SetCal's included, goes back to ColButton. Then Start and Stop are set by the
    // sweep state: while sweeping, Start shows DoneColour and Stop ColButton, and the reverse when
    // idle.
    for (auto& [name, colour] : c.Faces) colour = m.Col.ColButton;
    const bool sweeping = m.Run.SweepRunning;
    c.Faces["StartMeasurement"] = sweeping ? m.Col.DoneColour : m.Col.ColButton;
    c.Faces["StopMeasurement"] = sweeping ? m.Col.ColButton : m.Col.DoneColour;
    Changed();
    // The calibration window keeps its buttons' faces in its own state, which the next change
    // there would show again.
    s.calWindow().ApplySchemeButtonColour(m.Col.ColButton);
    // The other windows are recoloured after the main window's faces and the calibration window's
    // buttons.
    view_.ApplySchemeToWindows();
}

void Form1Engine::ShowCalKitValues() {
    view_.ShowKitWindowValues();
    s.calWindow().SetKitNames(m.P1.KitName, m.P2.KitName);
}

} // namespace tam
