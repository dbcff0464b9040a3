/*
 * Turns the main window's clicks, timer ticks and graph mouse and key events into changes of the
 * session's data model (m) and of the mirrored control state (c), and announces changes to c
 * through Changed(). START runs one calibration-specific sweep loop synchronously inside its
 * handler, then acts on an Exit or Re-Start requested while that loop ran. Options are ticked by
 * frame: Tick clears the option's frame-mates before its handler runs, and handlers that refuse
 * fall back by selecting DisplayData. The shell-service methods let other engines set status
 * panels, timers, faces and options through the same path.
 */
#include "app/core/form1_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "instrument/instrument_settings.h"
#include "instrument/sweep_loops.h"
#include "instrument/usb_link.h"
#include "model/cal_state_text.h"
#include "platform/docs_folder.h"

#ifndef TAMBREL_VERSION
// Used only when the build defines no TAMBREL_VERSION; the value appears in AboutText.
#define TAMBREL_VERSION "0"
#endif

namespace tam {

namespace {

using O = Form1Option;

// The options of a frame are exclusive.
int Group(O o) {
    // Frame numbers are compared only for equality in Tick, so any enum value without a case here,
    // including Count, falls into the trigger frame.
    switch (o) {
    case O::AverOff:
    case O::AverOn: return 0;
    case O::SmoothOff:
    case O::SmoothOn: return 1;
    case O::DisplayData:
    case O::DisplayMem_Data:
    case O::MemoryMath: return 2;
    default: return 3;
    }
}

// Picture coordinates to whole pixels, halves to the even neighbour, within the 16-bit range.
int16_t RoundCoord(float v) {
    // nearbyint in the default rounding mode rounds 2.5 to 2 and 3.5 to 4; clamping before the
    // cast keeps the conversion defined, e.g. 40000.4 becomes 32767.
    const double r = std::nearbyint(static_cast<double>(v));
    return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

// Faces ApplyButtonFaces resets to ColButton; START and STOP are then overridden by SweepFaces.
const char* const kButtons[] = {"StartMeasurement", "StopMeasurement", "ManTrigButton", "SetDomain", "Cursors",
                                "LimiLines", "SetDisplay", "SetEnhancement", "SetCal", "SetMemory"};

} // namespace

Form1Engine::Form1Engine(Session& session, Form1View& view, ExitFunction exit)
    : s(session), m(session.m()), label(session.m().Col), view_(view), exit_(std::move(exit)) {
    // std::_Exit ends the process without destructors or atexit handlers, so nothing unwinds out
    // of a nested sweep loop or box.
    if (!exit_) exit_ = [](int code) { std::_Exit(code); };
    // Index 0 stays empty so panel numbers 1 to 9 are the array indices.
    c.Panels = {"",          "0000",        "USB, 500 Kb/s", "UNCAL",    "P1 Level: 0dBm",
                "Sweep Off", "29.9700 MHz", "Pts: 201",      "BW: 10kHz", "Aver: 1"};
    // FreeRun starts ticked without its handler running, so no trigger mode is requested at
    // construction.
    c.Ticked[static_cast<int>(O::FreeRun)] = true;
    label.Form_Load();
}

void Form1Engine::ApplyButtonFaces() {
    // Faces are written without Changed; SweepFaces then announces the change once.
    for (const char* b : kButtons) c.Faces[b] = m.Col.ColButton;
    SweepFaces(!m.Run.SweepStopped);
}

void Form1Engine::SweepFaces(bool sweeping) {
    // While sweeping START shows DoneColour and STOP ColButton; when stopped the two are swapped.
    c.Faces["StartMeasurement"] = sweeping ? m.Col.DoneColour : m.Col.ColButton;
    c.Faces["StopMeasurement"] = sweeping ? m.Col.ColButton : m.Col.DoneColour;
    Changed();
}

void Form1Engine::Message(const std::string& text, MsgIcon icon, const std::string& title) {
    s.dialogs().MsgBox(text, MsgButtons::OK, icon, title);
}

// ---- START and STOP ----------------------------------------------------------------------------

void Form1Engine::StartMeasurement_Click() {
    auto& run = m.Run;
    // A loop already running or setting up: a second one would run nested inside it.
    if (!run.SweepStopped || run.SweepRunning) return;
    if (m.Inst.SigGenActive) {
        m.Inst.SigGenActive = false;
        SetTimer1Enabled(true);
    }
    // Timer4 is armed at 300 ms even when the calibration check below refuses; its tick only marks
    // RedrawDue while SweepRunning holds.
    SetTimer(4, true, 300);
    const auto& cal = m.Cal;
    // With no calibration on, SweepStopped stays true, so START can be pressed again.
    if (!cal.S11CalOn && !cal.S21CalOn && !cal.FullCalOn && !cal.S11S21CalOn) {
        Message("No Calibration", MsgIcon::Exclamation, "Start Measurement");
        return;
    }
    run.SweepStopped = false;
    c.TriggerOptionsEnabled = false;
    SweepFaces(true);
    {
        // The guard sets sweepLoopOnStack_ for the loop's whole run and clears it on return or
        // exception, so code reached from inside the loop can tell it is nested.
        struct OnStack {
            bool& on;
            explicit OnStack(bool& f) : on(f) { on = true; }
            ~OnStack() { on = false; }
        } onStack(sweepLoopOnStack_);
        // Flags are checked in this order, so exactly one loop runs even if several calibrations
        // are on; S11 wins over all others.
        if (cal.S11CalOn)
            MeasureS11(s);
        else if (cal.S21CalOn)
            MeasureS21(s);
        else if (cal.S11S21CalOn)
            MeasureS11S21(s);
        else if (cal.FullCalOn)
            MeasureAll(s);
    }
    // Exit and Re-Start requested during the sweep take effect only here, after the loop has
    // returned, so neither runs nested inside it.
    if (run.ExitRequested) view_.ShutDown();
    if (RestartAfterSweep) {
        RestartAfterSweep = false;
        Restart();
    }
}

void Form1Engine::StopMeasurement_Click() {
    // Clearing SweepRunning is the stop request; SweepStopped is not set here, and the updating
    // notice is hidden only when a sweep had not stopped.
    m.Run.SweepRunning = false;
    c.TriggerOptionsEnabled = true;
    if (!m.Run.SweepStopped) {
        c.UpdatingVisible = false;
        Changed();
        view_.RepaintUpdating();
    }
    SweepFaces(false);
}

// ---- Timers -----------------------------------------------------------------------------------

void Form1Engine::SetTimer(int n, bool enabled, int interval) {
    Form1Timer& t = c.Timers[n];
    // An unchanged timer returns early, avoiding a redundant Changed.
    if (t.Enabled == enabled && t.Interval == interval) return;
    t.Enabled = enabled;
    t.Interval = interval;
    Changed();
}

void Form1Engine::Timer1_Timer() {
    auto& run = m.Run;
    // Timer1Flag is true only while a sweep has not stopped.
    run.Timer1Flag = !run.SweepStopped;
    // The counter stops at 60: on the tick that finds 59 the interval becomes 60000 ms with the
    // enabled state kept, and the counter reaching 60 skips this block from then on.
    if (run.Timer1Ticks < 60) {
        // Every 10 s for the first minutes, every minute from then on.
        if (run.Timer1Ticks == 59) SetTimer(1, c.Timers[1].Enabled, 60000);
        ++run.Timer1Ticks;
    }
}

void Form1Engine::Timer2_Timer() {
    SetStatusPanel(3, CalStateRestoreText(m));
    view_.RepaintStatusBar();
    // The timer is one-shot: it disables itself but keeps its interval, so StartTimer2 can re-arm
    // it unchanged.
    SetTimer(2, false, c.Timers[2].Interval);
}

void Form1Engine::Timer3_Timer() {
    if (m.Run.SweepRunning) view_.Beep();
}

void Form1Engine::Timer4_Timer() {
    if (m.Run.SweepRunning) m.Run.RedrawDue = true;
}

void Form1Engine::Timer5_Timer() {
    // EditBlink cycles 0, 1, 0: from 1 the increment gives 2, which resets it.
    if (++m.Edit.EditBlink > 1) m.Edit.EditBlink = 0;
    view_.GraphEditBlink();
}

// ---- Graph picture ----------------------------------------------------------------------------

void Form1Engine::PicGraph_MouseDown(int button, int, float x, float y) {
    // Left button: rounded coordinates for the graph routines; right button: the marker panel gets
    // the float position first, and only a click it did not take edits the scale.
    if (button == 1) {
        view_.GraphMouseDown(RoundCoord(x), RoundCoord(y));
    } else if (button == 2) {
        if (!view_.MarkerPanelClick(x, y)) view_.EditScaleAtClick(x, y);
    }
}

void Form1Engine::PicGraph_MouseMove(int, int, float x, float y) {
    view_.GraphMouseMove(RoundCoord(x), RoundCoord(y));
}

void Form1Engine::PicGraph_MouseUp(int button, int, float, float) {
    if (button == 1) view_.GraphMouseUp();
}

void Form1Engine::PicGraph_KeyPress(int16_t keyAscii) {
    // The key is stored in the model before forwarding so graph routines reading m.Edit see it.
    m.Edit.EditKeyAscii = keyAscii;
    view_.GraphKeyPress(keyAscii);
}

void Form1Engine::PicGraph_KeyDown(int16_t keyCode, int) {
    m.Edit.EditKeyCode = keyCode;
    view_.GraphKeyDown(keyCode);
}

// ---- Options ----------------------------------------------------------------------------------

void Form1Engine::Tick(O o) {
    for (int i = 0; i < static_cast<int>(O::Count); ++i)
        if (Group(static_cast<O>(i)) == Group(o)) c.Ticked[i] = false;
    c.Ticked[static_cast<int>(o)] = true;
    Changed();
}

void Form1Engine::SelectOption(O o) {
    // Returning for a ticked option stops handlers from running twice and ends the fallback
    // SelectOption(DisplayData) calls when DisplayData is already ticked.
    if (c.IsTicked(o)) return;
    Tick(o);
    RunOptionHandler(o);
}

void Form1Engine::RunOptionHandler(O o) {
    switch (o) {
    case O::AverOff: AverOff_Click(); break;
    case O::AverOn: AverOn_Click(); break;
    case O::SmoothOff: SmoothOff_Click(); break;
    case O::SmoothOn: SmoothOn_Click(); break;
    case O::DisplayData: DisplayData_Click(); break;
    case O::DisplayMem_Data: DisplayMem_Data_Click(); break;
    case O::MemoryMath: MemoryMath_Click(); break;
    // Options map to trigger modes 0, 1, 2 and 4; no option requests 3.
    case O::FreeRun: TriggerOption_Click(0); break;
    case O::PosTrigger: TriggerOption_Click(1); break;
    case O::NegTrigger: TriggerOption_Click(2); break;
    case O::ManTrigger: TriggerOption_Click(4); break;
    default: break;
    }
}

void Form1Engine::DisplayData_Click() {
    m.Disp.DisplayMode = "Data";
    view_.ResetMarkersToData();
    s.graph().RedrawGraphs(true);
    SetApplyMemoryMathEnabled(false);
}

void Form1Engine::DisplayMem_Data_Click() {
    // Without memory data the box is shown and the display frame falls back to DisplayData, which
    // runs its own handler.
    if (m.Disp.MemLoaded) {
        m.Disp.DisplayMode = "Data+";
        s.graph().RedrawGraphs(true);
        SetApplyMemoryMathEnabled(false);
        return;
    }
    Message("No Data in Memory", MsgIcon::Exclamation, "Display Memory");
    SelectOption(O::DisplayData);
    m.Disp.DisplayMode = "Data";
}

void Form1Engine::MemoryMath_Click() {
    if (m.Disp.MemLoaded) {
        m.Disp.DisplayMode = "Memory+";
        view_.ResetMarkersToData();
        s.graph().RedrawGraphs(true);
        SetApplyMemoryMathEnabled(true);
        return;
    }
    Message("No Data in Memory", MsgIcon::Exclamation, "Memory Math");
    SelectOption(O::DisplayData);
}

void Form1Engine::ShowUpdating() {
    c.UpdatingVisible = true;
    Changed();
    view_.RepaintUpdating();
}

void Form1Engine::AverOff_Click() {
    auto& e = m.Enh;
    // With no sweep running the change applies at once; otherwise it is left pending and the
    // updating notice is shown.
    if (m.Run.SweepStopped) {
        e.NumAverages = 1;
        RestartAveraging(s);
        return;
    }
    // The running sweep applies it at its end.
    e.AverOffPending = true;
    e.AveragesPending = true;
    ShowUpdating();
}

void Form1Engine::AverOn_Click() {
    auto& e = m.Enh;
    if (m.Run.SweepStopped) {
        e.NumAverages = e.AverSetting;
        RestartAveraging(s);
        return;
    }
    e.AveragesPending = true;
    // AveragesPending is set even when AverSetting is 1; then a warning replaces the updating
    // notice.
    if (e.AverSetting == 1)
        Message("Averages currently set to 1", MsgIcon::Exclamation, "Set Averages");
    else
        ShowUpdating();
}

void Form1Engine::TriggerOption_Click(int16_t mode) {
    // During a sweep the tick still moves, but no trigger mode is requested.
    if (!m.Run.SweepStopped) return;
    m.Enh.TriggerModeReq = mode;
    SetTriggerMode(s);
}

void Form1Engine::ManTrigButton_Click() {
    // Also during a sweep: it releases a sweep waiting for its trigger.
    if (m.Enh.TriggerMode == 4 && c.IsTicked(O::ManTrigger)) SendCommand(s, "D");
}

// ---- Window-opening handlers --------------------------------------------------------------------

std::string Form1Engine::AboutText() {
    // Carriage returns separate the lines of the box: title, version line, build version and
    // documents folder.
    return std::string("GT58-72-61 VNA Control\rV1.28 Aug 19\rTambrel ") + TAMBREL_VERSION + "\r" + DocsFolder();
}

void Form1Engine::About_Click() { Message(AboutText(), MsgIcon::Information, "VNA Control"); }

void Form1Engine::CalKit_Click() { ShowForm("CalKitForm", false); }

void Form1Engine::Cursors_Click() {
    // The button is marked with DoneColour before its non-modal window opens.
    SetButtonFace("Cursors", m.Col.DoneColour);
    ShowForm("MarkersSet", false);
}

void Form1Engine::LimiLines_Click() {
    SetButtonFace("LimiLines", m.Col.DoneColour);
    ShowForm("NewLimitsSet", false);
}

void Form1Engine::LoadMeasFile_Click() {
    if (m.Emb.ConvertZo) {
        Message("Switch off System Zo Conversion (Enhancement) before loading data.", MsgIcon::Information,
                "Load Data");
        return;
    }
    ShowForm("LoadMeas", false);
}

void Form1Engine::CompareData_Click() {
    // Index 0 is unused, so display n must hold parameter kParams[n]; each of the four must also
    // have valid memory.
    static const char* const kParams[5] = {"", "S11", "S21", "S12", "S22"};
    for (int n = 1; n <= 4; ++n) {
        const DisplayChannel& ch = m.Disp.GraphSet[n];
        if (!ch.MemValid || ch.MemParameter != kParams[n]) {
            Message("This utility requires display 1 (top left) to be set to S11, display 2 (top right) to S21, 3 "
                    "to S12 and 4 to S22. Finally reload reference data to memory.",
                    MsgIcon::None, "");
            return;
        }
    }
    ShowForm("CompareDataForm", false);
}

bool Form1Engine::Refused(bool refuse, const std::string& text, const std::string& title, MsgIcon icon) {
    // Callers chain refusals with ||, so only the first refusal shows its box and later checks are
    // skipped.
    if (refuse) Message(text, icon, title);
    return refuse;
}

void Form1Engine::Diagnostics_Click() {
    if (Refused(!Idle(), "Stop Measurement First", "Diagnostic Tests") ||
        Refused(!m.Plan.SweepSet, "Set Sweep First", "Diagnostic Tests"))
        return;
    ShowForm("DiagnosticsTests", true);
}

void Form1Engine::P1dB_Click() {
    // The refusal text depends only on UTCalOn.
    const char* uncal = m.Cal.UTCalOn ? "No S21 Calibration (Unknown Thru' cal not supported)" : "No S21 Calibration";
    if (Refused(!Idle(), "Stop Sweep First", "P1dB Test") ||
        Refused(!m.Cal.TransmissionCorrection(), uncal, "P1dB Test"))
        return;
    ShowForm("P1dBForm", true);
}

void Form1Engine::AMtoPMConversion_Click() {
    if (Refused(!Idle(), "Stop Sweep First", "AM to PM Test") ||
        Refused(!m.Cal.TransmissionCorrection(), "No S21 Calibration", "AM to PM Test"))
        return;
    ShowForm("AMtoPM", true);
}

void Form1Engine::RestoreEEPROM_Click() {
    // Demo mode is checked first, so in demo mode only that refusal is shown.
    if (Refused(m.Inst.DemoActive, "This function is not available in demo mode.", "", MsgIcon::None) ||
        Refused(!Idle(), "Stop Sweep First", "Restore EEPROM"))
        return;
    ShowForm("EepromRest", true);
}

// ---- Close request and the end of the program ---------------------------------------------------

bool Form1Engine::QueryUnload() {
    // Only a No answer cancels; demo mode asks nothing and ends at once.
    if (!m.Inst.DemoActive &&
        s.dialogs().MsgBox("This will exit the program without saving the current calibration. Continue? ",
                           MsgButtons::YesNo, MsgIcon::None, "") == MsgResult::No)
        return true;
    // Every file of the program is closed by its writer; no calibration is saved and no log
    // written, and a running sweep is not waited for.
    EndProgram();
    // Reached only when the exit function returns, as an injected one can.
    return false;
}

void Form1Engine::EndProgram() {
    CloseUSB(s);
    // Clearing InstrumentOpen matters only when exit_ returns instead of ending the process.
    m.Inst.InstrumentOpen = false;
    exit_(0);
}

// ---- Shell services ---------------------------------------------------------------------------

void Form1Engine::SetStatusPanel(int panel, const std::string& text) {
    // Panels outside 1 to 9 are ignored, and unchanged text avoids a Changed call.
    if (panel < 1 || panel > 9 || c.Panels[panel] == text) return;
    c.Panels[panel] = text;
    Changed();
}

std::string Form1Engine::StatusPanel(int panel) const {
    return panel >= 1 && panel <= 9 ? c.Panels[panel] : "";
}

void Form1Engine::HideUpdatingNotice() {
    // Unlike StopMeasurement_Click this only announces the change and does not repaint the notice.
    if (!c.UpdatingVisible) return;
    c.UpdatingVisible = false;
    Changed();
}

void Form1Engine::SetTriggerOptionsEnabled(bool on) {
    c.TriggerOptionsEnabled = on;
    Changed();
}

void Form1Engine::SelectTriggerOption(int mode) {
    // Any other mode, such as 3, leaves the ticks unchanged.
    switch (mode) {
    case 0: SelectOption(O::FreeRun); break;
    case 1: SelectOption(O::PosTrigger); break;
    case 2: SelectOption(O::NegTrigger); break;
    case 4: SelectOption(O::ManTrigger); break;
    default: break;
    }
}

void Form1Engine::SelectMainOption(const std::string& control) {
    static const std::pair<const char*, O> kNames[] = {
        {"AverOff", O::AverOff},         {"AverOn", O::AverOn},
        {"SmoothOff", O::SmoothOff},     {"SmoothOn", O::SmoothOn},
        {"DisplayData", O::DisplayData}, {"DisplayMem_Data", O::DisplayMem_Data},
        {"MemoryMath", O::MemoryMath},   {"FreeRun", O::FreeRun},
        {"PosTrigger", O::PosTrigger},   {"NegTrigger", O::NegTrigger},
        {"ManTrigger", O::ManTrigger}};
    // Names match the enum members; an unknown name selects nothing.
    for (const auto& [name, o] : kNames)
        if (control == name) SelectOption(o);
}

void Form1Engine::SetSmoothOnOption(bool selected) {
    // Unticking SmoothOn does not tick SmoothOff, so the smoothing frame can be left with nothing
    // ticked.
    if (selected) {
        SelectOption(O::SmoothOn);
    } else if (c.IsTicked(O::SmoothOn)) {
        // Cleared without choosing "Off": no handler runs.
        c.Ticked[static_cast<int>(O::SmoothOn)] = false;
        Changed();
    }
}

void Form1Engine::SetButtonFace(const std::string& button, int32_t colour) {
    // Unlike SetStatusPanel, this announces a change even when the colour is the same.
    c.Faces[button] = colour;
    Changed();
}

void Form1Engine::SetApplyMemoryMathEnabled(bool on) {
    c.ApplyMemoryMath = on;
    Changed();
}

} // namespace tam
