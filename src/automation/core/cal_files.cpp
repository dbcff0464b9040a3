// Calibration files of the library: saving and loading through the shared reader and writer,
// the post-load steps that bring the hidden windows and the instrument in line, and the
// SaveLoad window's engine.

#include <array>
#include <cmath>

#include "calfile/cal_file.h"
#include "caldialogs/core/sweep_plan_entry.h"
#include "automation/core/tambrex.h"
#include "instrument/instrument_settings.h"
#include "instrument/instrument_tables.h"
#include "instrument/plan_upload.h"
#include "model/textfmt.h"
#include "platform/text_file.h"

namespace tam::automation {

namespace {

constexpr double kLight = 299792458;
constexpr const char* kCalFilter = "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|";

bool Connected(LibraryState& st) { return st.m().Inst.SerialNo != 0; }

// The library holds the delays in single precision.
void DelaysFromOffsets(CalKitPort& k) {
    k.ShortDelay = static_cast<float>(k.ShortOffset / kLight);
    k.OpenDelay = static_cast<float>(k.OpenOffset / kLight);
}

void ReadFailureBox(Session& s) {
    s.dialogs().MsgBox("Error reading last status data. Using default settings.", MsgButtons::OK,
                       MsgIcon::Information, "VNA Initialisation");
}

// A load's answer once the plan has been uploaded: an open instrument that did not take the plan
// (silent, or the plan below what it plays) measures nothing, so "OK" would report a failed load
// as done. `silent` where it did not answer ("No Response", as SetFreqPlan answers), "Error" for a
// plan below its range. What the load read stays in force. Without an instrument the load only
// reads the file: there is no plan to take (an open starts every setting afresh).
std::string AfterUpload(const DataModel& m, const std::string& answer, const char* silent) {
    const SweepPlan& p = m.Plan;
    if (answer != "OK" || p.SweepSet || m.Inst.SerialNo == 0) return answer;
    return PlanInRange(p.NumPoints, p.StartFreq, p.StepFreq, kMeasIFOffset) ? silent : "Error";
}

} // namespace

std::string Tambrex::RemoteWriteCalFile(const std::string& name) {
    const SaveOutcome r = SaveTextFile(name, WriteCalFile(st_.s()));
    return r.error.empty() ? "OK" : "Error reading data";
}

// Reads into the model in place with a copy of it and of the hidden windows' controls kept
// aside: a file that fails anywhere, post-load steps included, leaves all of them as they were.
std::string Tambrex::RemoteReadCalFile(const std::string& name) {
    Session& s = st_.s();
    DataModel& m = s.m();
    std::string content, error;
    if (!ReadTextFile(name, content, error)) {
        ReadFailureBox(s);
        st_.ErrorFlag = true;
        return "Error";
    }
    CalWindowEngine& w = st_.CalWindow();
    const DataModel before = m;
    const CalibrationControls controlsBefore = w.c;
    const std::array<StepDialogState, 4> dialogsBefore{w.MatchCal, w.ShortCal, w.OpenCal, w.ThruCalForm};
    const KitWindowState kitBefore = st_.kitWindow;
    auto undo = [&] {
        m = before;
        w.c = controlsBefore;
        w.MatchCal = dialogsBefore[0];
        w.ShortCal = dialogsBefore[1];
        w.OpenCal = dialogsBefore[2];
        w.ThruCalForm = dialogsBefore[3];
        st_.kitWindow = kitBefore;
        w.Repaint();
    };
    std::string header;
    const CalReadResult r = ReadCalFile(s, std::move(content), &header);
    if (r == CalReadResult::InvalidHeader) {
        undo();
        return "Error (type)" + header;
    }
    auto& plan = m.Plan;
    // The reader has shown its box; it refuses also what the post-load steps cannot take.
    if (r != CalReadResult::Loaded) {
        undo();
        st_.ErrorFlag = true;
        return "Error";
    }

    // Standards measured on other points than the file's plan's would be solved as its own.
    if (GridOf(plan) != GridOf(before.Plan)) w.ResetCalSteps();
    KitWindowState& kit = st_.kitWindow;
    if (m.Cal.EnhIso == 1) {
        w.SetCheck3(true);
        w.c.Iso_Cal.Enabled = false;
    }
    if (m.Cal.CalOn) m.Cal.ThruCalDone = m.Cal.S21CalOn || m.Cal.FullCalOn || m.Cal.S11S21CalOn;
    ShowKitPort(kit, m.P1, 1, "#0.00");
    DelaysFromOffsets(m.P1);
    kit.Text[3] = m.P2.KitName;
    w.SetKitNames(m.P1.KitName, m.P2.KitName);
    if (m.Cal.UTCalOn) {
        // Selecting the option runs its handler: the steps start afresh for the unknown thru.
        if (w.c.Type != CalKind::UnknownThru) w.SelectType(CalKind::UnknownThru);
        CalcHiBandCorrections(m, plan.StartFreq, plan.StepFreq, static_cast<int16_t>(plan.NumPoints));
    }
    ShowKitPort(kit, m.P2, 2, "#0.00");
    DelaysFromOffsets(m.P2);
    w.SetText6(Format(plan.TestLevel, "#0.0"));
    if (const int i = PointsListIndexOf(plan.NumPoints); i >= 0) w.c.PntsComboIndex = i;
    // The texts select their own unit and leave the centre/span form, so the window's next Apply
    // makes the file's plan whatever unit the window was on.
    if (plan.FreqUnit == 1000 || plan.FreqUnit == 1000000) {
        const bool khz = plan.FreqUnit == 1000;
        w.SetPlanFields(plan.FreqUnit, Format(plan.StartFreq / plan.FreqUnit, khz ? "#######.0" : "###0.0000"),
                        Format(plan.StopFreq / plan.FreqUnit, khz ? "#######.0" : "###0.0000"),
                        Format(plan.StepFreq / plan.FreqUnit, khz ? "#######0.0" : "###0.0000"));
    }
    m.TD.TDMaxSpan = static_cast<float>((plan.NumPoints - 1) / (plan.StopFreq - plan.StartFreq) / 1e-9);
    // The time-domain read-out has 1024 points whatever the file's count: a step of the file's
    // points made "TD" answer times far past the window's stop (to 209 ns for a window of 10.23 ns
    // after a 51-point file), where the transform gives no value of the window set.
    m.TD.TDStep = (m.TD.TDStop - m.TD.TDStart) / 1023;
    const float zo = m.Emb.SysZo;
    if (!(zo >= 10 && zo <= 200 && zo == std::floor(zo))) m.Emb.SysZo = 50;
    m.Emb.ConvertZo = m.Emb.SysZo != 50;
    plan.FSpan = plan.StopFreq - plan.StartFreq;
    plan.FCentre = plan.StartFreq + plan.FSpan / 2;
    // The file replaces the corrected traces, often on another plan: tables computed from the
    // traces it replaced would answer "GD" and "TD" for data no longer held (and at points never
    // measured), beside the file's own data in every other format.
    st_.MarkTablesStale();

    // What the file fixes reaches the instrument; a silent one reports itself and the load stands.
    m.Enh.BWIndexReq = m.Enh.BWIndex;
    RemoteSetBandwidth(s, m.Enh.BWIndex);
    m.Enh.AverSetting = m.Enh.NumAverages;
    m.Enh.AveragesPending = true;
    RemoteRestartAver(s);
    SetCWMode(s, plan.CWMode, plan.CWMode ? plan.CWTime : 10);
    // The CW box set from code: its handler enables the time box with it.
    w.Check2_Click(plan.CWMode, false);
    return "OK";
}

std::string Tambrex::SaveCal(const Var& FileName) {
    const std::string name = com::VarText(FileName);
    if (name != "?") return RemoteWriteCalFile(name);
    if (!Connected(st_)) return "Error";
    return st_.host().ShowWindow("SaveLoad") ? "OK" : "Error";
}

std::string Tambrex::LoadCal(const Var& FileName) {
    try {
        const std::string name = com::VarText(FileName);
        if (name != "?") {
            const std::string answer = RemoteReadCalFile(name);
            RemoteLoadSweep();
            return AfterUpload(st_.m(), answer, "No Response");
        }
        if (!Connected(st_) || !st_.host().ShowWindow("SaveLoad")) return "Error";
        RemoteLoadSweep();
        return AfterUpload(st_.m(), "OK", "No Response");
    } catch (const std::exception&) {
        return "Error";
    }
}

std::string Tambrex::SelectCal(const std::string& FileName) {
    // Its answers are "OK" and "Error": a plan the instrument did not take is an "Error".
    if (FileName != "?") {
        const std::string answer = SaveLoad_RemoteLoadCal(FileName);
        RemoteLoadSweep();
        return AfterUpload(st_.m(), answer, "Error");
    }
    if (!Connected(st_) || !st_.host().ShowWindow("Calibration")) return "Error";
    RemoteLoadSweep();
    return AfterUpload(st_.m(), "OK", "Error");
}

// A failed read has shown its own box already; only a refused header needs one here.
std::string Tambrex::SaveLoad_RemoteLoadCal(const std::string& name) {
    const std::string answer = RemoteReadCalFile(name);
    if (answer == "OK") return "OK";
    if (answer != "Error") st_.s().dialogs().MsgBox(answer, MsgButtons::OK, MsgIcon::Exclamation, "Load Cal");
    return "Error";
}

void Tambrex::SaveLoad_Command1_Click() {
    Dialogs::FileRequest req;
    req.filter = kCalFilter;
    req.filterIndex = 2;
    const std::string name = st_.s().dialogs().ChooseFileToOpen(req);
    if (name.empty()) return; // cancelled
    const std::string answer = RemoteReadCalFile(name);
    if (answer != "OK" && answer != "Error")
        st_.s().dialogs().MsgBox(answer, MsgButtons::OK, MsgIcon::Exclamation, "Load Cal1");
}

void Tambrex::SaveLoad_Command2_Click() {
    Dialogs::FileRequest req;
    req.filter = kCalFilter;
    req.filterIndex = 2;
    req.confirmOverwrite = true;
    const std::string name = st_.s().dialogs().ChooseFileToSave(req);
    if (name.empty()) return; // cancelled
    const std::string answer = RemoteWriteCalFile(name);
    if (answer != "OK") st_.s().dialogs().MsgBox(answer, MsgButtons::OK, MsgIcon::Exclamation, "Save Cal");
}

} // namespace tam::automation
