// The main window's life cycle: the start-up sequence (rerun by Re-Start), the three calibration
// loads with their after-load steps, Exit and the shut-down.

#include <filesystem>

#include "calfile/cal_file.h"
#include "app/core/factory_cal.h"
#include "app/core/form1_engine.h"
#include "instrument/demo_sim.h"
#include "instrument/identity_reader.h"
#include "instrument/init_instrument.h"
#include "instrument/instrument_settings.h"
#include "instrument/plan_upload.h"
#include "instrument/point_reader.h"
#include "instrument/usb_link.h"
#include "model/textfmt.h"
#include "platform/docs_folder.h"
#include "platform/text_file.h"

namespace tam {

namespace {

constexpr const char* kDefaultCalFile = "DefCal.cal";

std::string DemoCalFile(int dataSet) {
    const int n = (dataSet >= 1 && dataSet <= 3) ? dataSet : 4;
    return DocsPath("DefCal" + std::to_string(n) + ".cal", "Support");
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Keeps the main window's input held for the length of the start-up, however it ends.
struct InputHold {
    explicit InputHold(Form1View& v) : view(v) { view.SetInputHeld(true); }
    ~InputHold() { view.SetInputHeld(false); }
    Form1View& view;
};

} // namespace

// ---- Start-up ----------------------------------------------------------------------------------

void Form1Engine::Form_Load() {
    InputHold hold(view_);
    auto& inst = m.Inst;
    SmoothRefused = false;
    inst.DemoActive = true;
    inst.MaxFreq = 6020000000.0;
    if (!Restarting) view_.ScaleMainWindow();
    inst.DemoActive = false;
    s.InitGlobals();
    // Every setting is back at its default: so is what the windows and the status bar show,
    // whether the start-up goes on to a calibration or stops short of it. Left as the run before
    // the Re-Start left them, they would show a calibration and settings no longer in force.
    if (Restarting) {
        // The label history went back to blanks with the other settings: so does its list.
        label.FillList();
        view_.ShowWindowsAsCreated();
        s.calWindow().ShowAsCreated();
    }
    ShowStatusInForce();

    // The link, until it opens or the user gives up.
    for (;;) {
        view_.ProcessEvents();
        inst.InstrumentOpen = OpenUSB(s, kUSBDescription) == "OK";
        if (inst.InstrumentOpen) break;
        const MsgResult r =
            s.dialogs().MsgBox("No instrument found. Check USB and power leads. Click ignore for demo mode.",
                               MsgButtons::AbortRetryIgnore, MsgIcon::None, "VNA Control");
        if (r == MsgResult::Abort) {
            EndProgram();
            return;
        }
        if (r == MsgResult::Ignore) break;
    }
    if (inst.InstrumentOpen) {
        inst.DemoActive = false;
    } else {
        s.dialogs().MsgBox("Going into demo mode.", MsgButtons::OK, MsgIcon::None, "");
        inst.DemoActive = true;
        ShowForm("DemoSelect", true);
        StartDemoMode(s);
    }

    // Earlier models answer with their own model record and are refused.
    if (!inst.DemoActive) {
        SendCommand(s, std::string("P\x0b\0\0", 4));
        const std::string model = ReadBytes(s, 11);
        if (model == "GT58-72-61B" || model == "GT58-72-61A") {
            s.dialogs().MsgBox(
                "Wrong instrument connected. This software operates with the GT58-72-61 instrument. Aborting.",
                MsgButtons::OK, MsgIcon::None, "");
            EndProgram();
            return;
        }
    }
    // The program keeps running from here on: its file dialogs start in these folders.
    EnsureDocsFolder();
    SetStatusPanel(2, "USB, 4 Mb/s");
    DelayMs(s, 500);
    PurgeUSB(s);
    SetHourglass(true);
    SetDefaultScheme();
    view_.ShowMainWindow();
    ShowForm("EEPROMdata", false);
    view_.ProcessEvents();

    const bool tablesWhole = InitInstrument(s);
    if (inst.InstrumentOpen) {
        SendCommand(s, "H");
        WaitAck(s);
    }
    SetTimer(1, true, 10000);
    SetTimer(2, false, 5000);
    SetTimer(3, false, 2000);
    ReadHardwareInfo(s, inst.SerialNo);
    ReadFirmwareVersion(s, inst.FirmwareVersion);
    // Tables read short are not used (no plan is made from them): an instrument that did not
    // give them whole is not taken into use, else it would sweep on zeros without a word.
    if (inst.SerialNo == 0 || !tablesWhole) {
        s.dialogs().MsgBox("Instrument Failed to Respond", MsgButtons::OK, MsgIcon::Critical, "VNA Initialisation");
        HideForm("EEPROMdata");
        SetHourglass(false);
        SetStatusPanel(2, "No Instrument!");
        return;
    }
    SetStatusPanel(1, inst.SerialText);
    if (inst.InstrumentOpen) SetTriggerMode(s);
    StartupLogEntry();

    // From here on a failing step costs only its own effect; the program starts regardless.
    try {
        if (inst.FirmwareVersion >= "3.0" && inst.InstrumentOpen && !inst.DemoActive &&
            !FileExists(DocsPath(kFactoryCalFile)))
            DownloadFactoryCal(s, true);
    } catch (const std::exception&) {
    }
    HideForm("EEPROMdata");
    SelectOption(Form1Option::AverOff);
    m.Run.SweepStatusText = "Sweep Off";
    SetStatusPanel(5, m.Run.SweepStatusText);
    m.Disp.ReplotPass = false;
    m.Run.CalFormAfterSweep = false;
    m.Cal.UTCalOn = m.Cal.CalOn = m.Cal.S21CalOn = m.Cal.S11CalOn = m.Cal.S11S21CalOn = m.Cal.FullCalOn = false;
    try {
        LoadStartupCal();
    } catch (const std::exception&) {
    }
    InitRawFilter(s);
    s.settings().MarkersSetFormLoad();
    SetDefaultScheme();
    SetHourglass(false);
}

void Form1Engine::StartupLogEntry() {
    LogFilePath = tam::LogFilePath(m.Inst.SerialNo);
    // The documents folder becomes the process's current folder, where file dialogs opened
    // without a folder of their own (the stored-data backup and restore) start; a folder that has
    // gone is made again first.
    std::error_code ec;
    std::filesystem::current_path(DocsFolder(), ec);
    if (ec && EnsureDocsFolder()) std::filesystem::current_path(DocsFolder(), ec);
    const QDateTime when = logClock ? logClock() : QDateTime::currentDateTime();
    AppendToLog(" \r\n" + LogEntryLine("System Started: " + StatusPanel(5) + ".  ", when));
}

void Form1Engine::AppendToLog(const std::string& lines) {
    const std::string error = AppendLogText(LogFilePath, lines).error;
    // The program carries on without its log, but the user hears of it, once: a documents folder
    // that may not be written would otherwise lose every entry without a word.
    if (error.empty() || logFailureShown_) return;
    logFailureShown_ = true;
    Message(error, MsgIcon::Exclamation, "System Log");
}

// ---- Loads -------------------------------------------------------------------------------------

void Form1Engine::LoadStartupCal() {
    auto& inst = m.Inst;
    std::string path;
    if (inst.DemoActive) {
        path = DemoCalFile(inst.DemoDataSet);
    } else {
        path = DocsPath(kDefaultCalFile);
        if (!FileExists(path) && inst.FirmwareVersion >= "2.0") path = DocsPath(kFactoryCalFile);
    }
    std::string content, error;
    if (ReadTextFile(path, content, error)) {
        view_.ProcessEvents();
        ReadCalFile(s, std::move(content));
    } else {
        if (inst.DemoActive) {
            s.dialogs().MsgBox("No demo mode 'C:GT58-72-61\\support' files found. Check and re-install program "
                               "if necessary.'",
                               MsgButtons::OK, MsgIcon::None, "");
            EndProgram();
            return;
        }
        s.dialogs().MsgBox("Last Cal Not Found (DefCal.cal file missing or corrupt). Carry out a calibration and "
                           "display set up first.",
                           MsgButtons::OK, MsgIcon::Information, "VNA Initialisation");
        s.InitGlobals();
        m.Disp.GraphSet[1].Active = true;
        m.Disp.ActiveChannel = 1;
        m.Disp.DisplayLayout = "one";
        s.graph().RedrawGraphs(true);
        // The after-load steps do not run; the status bar shows the defaults now in force.
        ShowStatusInForce();
        return;
    }
    AfterLoad(LoadKind::Startup);
}

void Form1Engine::LoadCal_Click() {
    auto& inst = m.Inst;
    if (Refused(!m.Run.SweepStopped || m.Run.SweepRunning, "Stop sweep first", "Load Cal")) return;
    Dialogs::FileRequest req;
    req.title = "Load Cal";
    req.filter = "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|sta_files(*.sta)|*.sta|";
    req.filterIndex = 2;
    req.initialDir = DocsFolder();
    std::string path = s.dialogs().ChooseFileToOpen(req);
    if (path.empty()) return; // cancelled: the demonstration does not advance either
    if (inst.DemoActive) {
        s.dialogs().MsgBox("Currently running in demo mode, so alternative demo will be loaded.", MsgButtons::OK,
                           MsgIcon::None, "");
        inst.DemoDataSet = (inst.DemoDataSet >= 1 && inst.DemoDataSet <= 3) ? int16_t(inst.DemoDataSet + 1)
                                                                           : int16_t{1};
        path = DemoCalFile(inst.DemoDataSet);
        DemoReset(s);
    }
    SetHourglass(true);
    std::string content, error;
    if (!ReadTextFile(path, content, error)) {
        SetHourglass(false);
        Message(error, MsgIcon::Exclamation, "Load Cal");
        return;
    }
    ReadCalFile(s, std::move(content));
    AfterLoad(LoadKind::CalAndStatus);
}

void Form1Engine::LoadFacCal_Click() {
    if (Refused(m.Inst.DemoActive, "This routine is not available when running in demo mode.", "", MsgIcon::None))
        return;
    // A load uploads a plan: never under a running sweep loop.
    if (Refused(!Idle(), "Stop sweep first", "Load Cal")) return;
    std::string content, error;
    if (!ReadTextFile(DocsPath(kFactoryCalFile), content, error)) {
        Message(error, MsgIcon::Exclamation, "Load Cal");
        return;
    }
    ReadCalFile(s, std::move(content));
    AfterLoad(LoadKind::Factory);
}

void Form1Engine::AfterLoad(LoadKind kind) {
    const bool startup = kind == LoadKind::Startup;
    const auto& plan = m.Plan;
    s.graph().RedrawGraphs(false);
    if (!startup) SetDefaultScheme();
    if (plan.SweepSet) {
        SetTimer1Enabled(false);
        LoadFreqSweep(s);
        if (startup) SendYNWord(s);
        SetTimer1Enabled(true);
        SetStatusPanel(6, StepPanelText(plan));
    }
    // The start-up shows every setting in force, whether or not the plan was uploaded.
    if (startup)
        ShowStatusInForce();
    else
        ShowLevelAndCalibration();
    if (!startup) s.calWindow().SetKitNames(m.P1.KitName, m.P2.KitName);
    s.calWindow().SetCalButtons();
    if (!startup) {
        s.calWindow().Repaint();
        s.settings().MarkersSetFormLoad();
        Timer1_Timer();
    }
    if (kind == LoadKind::CalAndStatus) SetHourglass(false);
}

void Form1Engine::ShowLevelAndCalibration() {
    const auto& plan = m.Plan;
    SetStatusPanel(4, "P1 Level: " + Format(plan.TestLevel, "#0") + "dBm");
    // Each flag that is set writes its text and selects its option, in this order; the text is
    // marked while the level set is not the calibration's or a kept calibration is in force.
    const auto& cal = m.Cal;
    const struct {
        bool on;
        const char* text;
        const char* option;
    } rows[] = {{cal.FullCalOn && cal.UTCalOn, "12 Term Cal (U/T)", "Option9"},
                {cal.FullCalOn && !cal.UTCalOn, "12 Term Cal", "Option5"},
                {cal.S11CalOn, "S11 Cal", "Option3"},
                {cal.S21CalOn, "S21 Cal", "Option4"},
                {cal.S11S21CalOn, "S11+S21 Cal", "Option6"}};
    const bool marked = plan.TestLevel != static_cast<float>(plan.CalLevel) || cal.KeepCal;
    bool any = false;
    for (const auto& row : rows) {
        if (!row.on) continue;
        any = true;
        SetStatusPanel(3, (marked ? "?" : "") + std::string(row.text));
        s.calWindow().SelectCalType(row.option);
    }
    // A load that sets no calibration flag leaves no calibration in force: say so.
    if (!any) SetStatusPanel(3, "UNCAL");
}

void Form1Engine::ShowStatusInForce() {
    const auto& plan = m.Plan;
    SetStatusPanel(6, StepPanelText(plan));
    SetStatusPanel(7, "Pts: " + std::to_string(plan.NumPoints));
    SetStatusPanel(8, BandwidthText(m.Enh.BWIndex));
    SetStatusPanel(9, "Averages: " + NumText(m.Enh.NumAverages));
    ShowLevelAndCalibration();
}

// ---- Exit, shut-down and re-start ---------------------------------------------------------------

void Form1Engine::Exit_Click() {
    SetTimer1Enabled(false);
    if (s.dialogs().MsgBox("Close Program and Exit?", MsgButtons::YesNo, MsgIcon::None, "VNA Control Exit") !=
        MsgResult::Yes) {
        SetTimer1Enabled(true);
        return;
    }
    m.Run.SweepRunning = false;
    m.Run.ExitRequested = true;
    HideUpdatingNotice();
    ShowForm("ShuttingDown", false);
    // A running sweep loop ends after its pass; START then shuts down.
    if (m.Run.SweepStopped) ShutDown();
}

void Form1Engine::ShutDown() {
    m.Run.SweepStatusText = "Sweep Off";
    if (!m.Inst.DemoActive) {
        CloseUSB(s);
        m.Inst.InstrumentOpen = false;
        SaveDefaultCal(s);
    }
    LogFilePath = tam::LogFilePath(m.Inst.SerialNo);
    const QDateTime when = logClock ? logClock() : QDateTime::currentDateTime();
    AppendToLog(LogEntryLine("Shut down. " + StatusPanel(5) + ". ", when));
    exit_(0);
}

void Form1Engine::ReStart_Click() {
    if (Refused(m.Inst.DemoActive, "This function is not available in demo mode.", "", MsgIcon::None)) return;
    if (s.dialogs().MsgBox("This will re-start the program and any Cal data will be lost. Continue?",
                           MsgButtons::YesNo, MsgIcon::None, "Re-Start Program") != MsgResult::Yes)
        return;
    SetTimer1Enabled(false);
    SetTimer(2, false, c.Timers[2].Interval);
    if (s.dialogs().MsgBox("Disconnect and re-connect the USB lead. Click OK when Ready", MsgButtons::OKCancel,
                           MsgIcon::None, "Re-Start Program") != MsgResult::OK) {
        SetTimer1Enabled(true);
        SetTimer(2, true, c.Timers[2].Interval);
        return;
    }
    StopMeasurement_Click();
    // A sweep loop counts as running until it has returned. Run inside its event pass, the
    // start-up would mark it stopped with the other defaults while it is still on the stack: a
    // command clicked meanwhile would run nested in the suspended loop, on an instrument the
    // start-up has re-programmed. START runs the re-start once its loop has returned.
    if (sweepLoopOnStack_) {
        RestartAfterSweep = true;
        return;
    }
    Restart();
}

void Form1Engine::Restart() {
    CloseUSB(s);
    Restarting = true;
    Form_Load();
}

void Form1Engine::HardwareID_Click() {
    if (Refused(!m.Run.SweepStopped, "Stop Sweep First", "VNA Hardware Info")) return;
    ShowForm("HardwareInfo", false);
}

} // namespace tam
