// Calibration files of the library: saving and loading through the shared reader and writer,
// the post-load steps that bring the hidden windows and the instrument in line, and the
// SaveLoad window's engine.

#include <cmath>

#include "app/core/cal_file.h"
#include "automation/core/tambrex.h"
#include "instrument/instrument_settings.h"
#include "instrument/instrument_tables.h"
#include "model/textfmt.h"
#include "platform/text_file.h"

namespace tam::automation {

namespace {

constexpr double kLight = 299792458;
constexpr int32_t kListCounts[] = {51,   101,  201,  401,  512,  801,  1001, 1024, 2001, 2048,
                                   3001, 4001, 4096, 5001, 6001, 7001, 8001, 9001, 10001};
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

} // namespace

std::string Tambrex::RemoteWriteCalFile(const std::string& name) {
    const SaveOutcome r = SaveTextFile(name, WriteCalFile(st_.s()));
    return r.error.empty() ? "OK" : "Error reading data";
}

// Reads into the model in place with a copy of it and of the hidden window kept aside: a file
// that fails anywhere, post-load steps included, leaves both as they were.
std::string Tambrex::RemoteReadCalFile(const std::string& name) {
    Session& s = st_.s();
    DataModel& m = s.m();
    std::string content, error;
    if (!ReadTextFile(name, content, error)) {
        ReadFailureBox(s);
        st_.ErrorFlag = true;
        return "Error";
    }
    const DataModel before = m;
    const HiddenCalWindow windowBefore = st_.calWindow;
    auto undo = [&] {
        m = before;
        st_.calWindow = windowBefore;
    };
    std::string header;
    const CalReadResult r = ReadCalFile(s, std::move(content), &header);
    if (r == CalReadResult::InvalidHeader) {
        undo();
        return "Error (type)" + header;
    }
    auto& plan = m.Plan;
    // The time-domain span divides by the frequency span: a plan without one cannot load.
    if (r != CalReadResult::Loaded || !(plan.StopFreq != plan.StartFreq)) {
        if (r == CalReadResult::Loaded) ReadFailureBox(s);
        undo();
        st_.ErrorFlag = true;
        return "Error";
    }

    HiddenCalWindow& w = st_.calWindow;
    if (m.Cal.EnhIso == 1) {
        w.Check3 = 1;
        w.IsoCalEnabled = false;
    }
    if (m.Cal.CalOn) m.Cal.ThruCalDone = m.Cal.S21CalOn || m.Cal.FullCalOn || m.Cal.S11S21CalOn;
    ShowKitPort(w, m.P1, 1, "#0.00");
    DelaysFromOffsets(m.P1);
    w.Text4 = m.P1.KitName;
    w.KitText[3] = w.Text5 = m.P2.KitName;
    if (m.Cal.UTCalOn) {
        w.Option9 = true;
        CalcHiBandCorrections(m, plan.StartFreq, plan.StepFreq, static_cast<int16_t>(plan.NumPoints));
    }
    ShowKitPort(w, m.P2, 2, "#0.00");
    DelaysFromOffsets(m.P2);
    w.Text6 = Format(plan.TestLevel, "#0.0");
    for (int i = 0; i < static_cast<int>(std::size(kListCounts)); ++i)
        if (kListCounts[i] == plan.NumPoints) w.PntsCombo = i;
    if (plan.FreqUnit == 1000 || plan.FreqUnit == 1000000) {
        const bool khz = plan.FreqUnit == 1000;
        w.Text1 = Format(plan.StartFreq / plan.FreqUnit, khz ? "#######.0" : "###0.0000");
        w.Text2 = Format(plan.StopFreq / plan.FreqUnit, khz ? "#######.0" : "###0.0000");
        w.Text3 = Format(plan.StepFreq / plan.FreqUnit, khz ? "#######0.0" : "###0.0000");
    }
    m.TD.TDMaxSpan = static_cast<float>((plan.NumPoints - 1) / (plan.StopFreq - plan.StartFreq) / 1e-9);
    m.TD.TDStep = (m.TD.TDStop - m.TD.TDStart) / (plan.NumPoints - 1);
    const float zo = m.Emb.SysZo;
    if (!(zo >= 10 && zo <= 200 && zo == std::floor(zo))) m.Emb.SysZo = 50;
    m.Emb.ConvertZo = m.Emb.SysZo != 50;
    plan.FSpan = plan.StopFreq - plan.StartFreq;
    plan.FCentre = plan.StartFreq + plan.FSpan / 2;
    st_.MarkTablesStale();

    // What the file fixes reaches the instrument; a silent one reports itself and the load stands.
    m.Enh.BWIndexReq = m.Enh.BWIndex;
    RemoteSetBandwidth(s, m.Enh.BWIndex);
    m.Enh.AverSetting = m.Enh.NumAverages;
    m.Enh.AveragesPending = true;
    RemoteRestartAver(s);
    if (plan.CWMode) {
        SetCWMode(s, true, plan.CWTime);
        w.Text7Enabled = true;
        w.Check2 = true;
    } else {
        SetCWMode(s, false, 10);
        w.Text7Enabled = false;
        w.Check2 = false;
    }
    return "OK";
}

std::string Tambrex::SaveCal(const Var& FileName) {
    const std::string name = com::VarText(FileName);
    if (name != "?") return RemoteWriteCalFile(name);
    if (!Connected(st_)) return "Error";
    st_.host().ShowWindow("SaveLoad");
    return "OK";
}

std::string Tambrex::LoadCal(const Var& FileName) {
    try {
        const std::string name = com::VarText(FileName);
        if (name != "?") {
            const std::string answer = RemoteReadCalFile(name);
            RemoteLoadSweep();
            return answer;
        }
        if (!Connected(st_)) return "Error";
        st_.host().ShowWindow("SaveLoad");
        RemoteLoadSweep();
        return "OK";
    } catch (const std::exception&) {
        return "Error";
    }
}

std::string Tambrex::SelectCal(const std::string& FileName) {
    if (FileName != "?") {
        const std::string answer = SaveLoad_RemoteLoadCal(FileName);
        RemoteLoadSweep();
        return answer;
    }
    if (!Connected(st_)) return "Error";
    st_.host().ShowWindow("Calibration");
    RemoteLoadSweep();
    return "OK";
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
