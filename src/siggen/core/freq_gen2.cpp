/*
 * Runs a signal-generator window with CW, phase, modulation and list controls. Each handler reads
 * values from text boxes in `c`, clamps them, writes the clamped value back into the box and sends
 * commands through the session's instrument link. CW changes go through CWPointHandler, which
 * writes one point with WriteCWPoint. Sweeps and hops fill the list area at kSigGenListAddr, and
 * frequency lists also fill a band-change table, before SendListStart sets the list playing.
 * Option buttons form frames of three kept by SelectOption, whose OptionClick starts or stops AM,
 * FM or a trigger mode. ListWritten, ModulationOn and the CommandNBold flags record what plays, so
 * the stop and close steps know what to undo.
 */
#include "siggen/core/freq_gen2.h"

#include <algorithm>
#include <cmath>

#include "instrument/command_bytes.h"
#include "instrument/instrument_settings.h"
#include "instrument/instrument_tables.h"
#include "instrument/plan_upload.h"
#include "instrument/usb_link.h"
#include "model/byte_pack.h"
#include "model/complex_math.h"
#include "model/textfmt.h"
#include "platform/docs_folder.h"
#include "platform/text_file.h"
#include "services/session.h"
#include "siggen/core/sig_plan.h"
#include "siggen/core/siggen_common.h"
#include "siggen/core/siggen_regs.h"

namespace tam {

namespace {

// The main window's Timer1; the library has none.
void Timer1(Session& s, bool on) {
    // Only the main program drives the shell's timer, so in the library this does nothing.
    if (!s.IsLibrary())
        s.shell().SetTimer1Enabled(on);
}

// Band number of a frequency for the band-change table.
int TableBand(double f) {
    // Bounds are tested from the top down, so the first lower bound at or below f wins: 1.5e9
    // fails 4e9 and 2e9 and meets 1e9, giving band 4. Anything under 300 kHz, including negative
    // values, is band 0.
    if (f >= 4e9)
        return 6;
    if (f >= 2e9)
        return 5;
    if (f >= 1e9)
        return 4;
    if (f >= 500e6)
        return 3;
    if (f >= 125e6)
        return 2;
    if (f >= 300e3)
        return 1;
    return 0;
}

// A dwell entry: the absolute value rounded to whole microseconds.
double DwellValue(const std::string& text) {
    // "-100.4" reads as -100.4, becomes 100.4 and rounds to 100. Range checks or clamps are left
    // to each caller.
    return RoundHalfEven(std::fabs(BoxValue(text)));
}

constexpr const char* kLevelNotAvailableText = "Level not available in this mode. Check and try again.";
constexpr const char* kDwellRangeText = "Dwell time must be between 26 and 65500 us.";
// Frequency lists stand 30 words apart from the list start; a longer list than this would run
// into the CW point and the band-change table behind it.
constexpr int32_t kMaxFreqListPoints = (kSigGenPointAddr - kSigGenListAddr) / kPlanRecordWords;
// Level-list entries stand this many words apart: WriteLevelEntry puts entry i at kSigGenListAddr
// + 14*i, and LoadFMTable steps its address by the same 14 per record.
constexpr int32_t kLevelEntryWords = 14;
// The number of levels of a level sweep goes out as a 16-bit count.
constexpr double kMaxLevelSweepPoints = 32767;

} // namespace

// Clears all five run flags at once. A handler that starts a run sets its own flag back to true
// afterwards.
void FreqGen2Engine::AllStopsNormal() {
    c.Command12Bold = c.Command14Bold = c.Command16Bold = c.Command18Bold = c.Command20Bold = false;
}

// Starts the window with no plans in force and no list or modulation recorded, so the close steps
// have nothing to undo until a run begins.
void FreqGen2Engine::Form_Load() {
    plan.FreqListCount = 0;
    plan.FreqPlanLoaded = plan.LevelPlanLoaded = plan.ComplexPlanLoaded = false;
    s_.m().Inst.SigGenActive = true;
    ListWritten = false;
    ModulationOn = false;
    c.Panel1 = "Status: CW";
}

// SetFreq and SetLevel take the typed values as they are. FreqUp and FreqDown round the frequency
// to 10 Hz and add or subtract the Text2 step. LevelUp and LevelDown add the Text6 step, capped at
// 10 dB. Restore clamps silently to the generator's range. Example FreqUp: Text1 "1000.000004" and
// Text2 "0.5" give 1000000004 Hz, rounded to 1000000000, plus 500000, shown as "1000.50000".
void FreqGen2Engine::CWPointHandler(CWKind kind) {
    const bool library = s_.IsLibrary();
    const bool set = kind == CWKind::SetFreq || kind == CWKind::SetLevel;
    const bool restore = kind == CWKind::Restore;
    const bool levelStep = kind == CWKind::LevelUp || kind == CWKind::LevelDown;
    if (set)
        AllStopsNormal();
    if (kind == CWKind::FreqUp || kind == CWKind::FreqDown)
        c.Command12Bold = false;
    // Restore leaves the timer as its caller had it; every other kind stops it while the point is
    // rewritten.
    if (!restore)
        Timer1(s_, false);

    // Frequency.
    const double typed = BoxValue(c.Text1.Text) * 1000000.0;
    double f = typed;
    if (!set && !restore) {
        // Rounding to 10 Hz applies to steps only: 1000000004 / 10 + 0.5 = 100000000.9, floored
        // and multiplied back to 1000000000.
        f = std::floor(typed / 10 + 0.5) * 10;
        const double step = std::floor(std::fabs(BoxValue(c.Text2.Text)) * 1000000.0 / 10 + 0.5) * 10;
        if (kind == CWKind::FreqUp)
            f += step;
        if (kind == CWKind::FreqDown)
            f -= step;
    }
    if (restore) {
        f = std::clamp(f, kSigGenMinFreq, kSigGenMaxFreq);
    } else {
        // The negated comparison is also true for a NaN, so an unreadable value becomes the
        // minimum as well.
        if (!(f >= kSigGenMinFreq)) {
            SigGenWarning(s_, "Value < 0.3MHz not allowed");
            f = kSigGenMinFreq;
        }
        // In the library, a set frequency is capped at the instrument's MaxFreq while steps use
        // the fixed 6.08 GHz. The main program uses kSigGenMaxFreq for both.
        if (library && kind == CWKind::SetFreq) {
            if (f > s_.m().Inst.MaxFreq) {
                SigGenWarning(s_, "Max frequency exceeded");
                f = s_.m().Inst.MaxFreq;
            }
        } else if (library) {
            if (f > 6080000000.0) {
                SigGenWarning(s_, "Value > 6.08 GHz not allowed");
                f = 6080000000.0;
            }
        } else if (f > kSigGenMaxFreq) {
            SigGenWarning(s_, "Value > 8.192GHz not allowed");
            f = kSigGenMaxFreq;
        }
    }
    c.Text1.Text = Format(f / 1000000.0, "###0.00000");

    // Level.
    auto level = static_cast<float>(RoundHalfEven(BoxValue(c.Text5.Text), 1));
    if (levelStep) {
        const float step = std::min(static_cast<float>(std::fabs(BoxValue(c.Text6.Text))), 10.0f);
        c.Text6.Text = Format(step, "#0.0");
        level += kind == CWKind::LevelUp ? step : -step;
    }
    // Restore keeps -15..17 dBm without a message. A user change is held to -20..6 dBm, and the
    // message is shown only when LimitLevelAbove4GHz reports that it lowered the level.
    if (restore) {
        level = std::clamp(level, -15.0f, 17.0f);
    } else {
        level = std::clamp(level, -20.0f, 6.0f);
        if (LimitLevelAbove4GHz(f, level))
            PlainBox(s_, kMaxLevel4GHzText);
    }
    c.Text5.Text = Format(level, "#0.0");

    // When the point cannot be written, the option buttons and run flags stay as they were.
    if (!WriteCWPoint(s_, f, kMeasIFOffset, level))
        return;
    // A newly set value turns FM (option 1) and AM (option 10) off. SelectOption sends nothing for
    // an option already chosen, so with no modulation running no mode command goes out.
    if (set) {
        SelectOption(1);
        SelectOption(10);
    }
    if (levelStep)
        c.Command12Bold = false;
}

void FreqGen2Engine::Command1_Click() {
    CWPointHandler(CWKind::SetFreq);
}
void FreqGen2Engine::Command2_Click() {
    CWPointHandler(CWKind::FreqUp);
}
void FreqGen2Engine::Command3_Click() {
    CWPointHandler(CWKind::FreqDown);
}
void FreqGen2Engine::Command7_Click() {
    CWPointHandler(CWKind::SetLevel);
}
void FreqGen2Engine::Command8_Click() {
    CWPointHandler(CWKind::LevelUp);
}
void FreqGen2Engine::Command9_Click() {
    CWPointHandler(CWKind::LevelDown);
}
void FreqGen2Engine::RestoreCW() {
    // The library's window has none: its Stops leave the output as the stop command left it.
    if (!s_.IsLibrary())
        CWPointHandler(CWKind::Restore);
}

// Direction 0 sets the Text3 phase, capped at 360 but not rounded. Directions +1 and -1 round the
// phase and step to whole degrees, cap the step at 180 and wrap the result. Example: 350 up by 20
// gives 370, which becomes 10; 10 down by 20 gives -10, which becomes 350. A result of exactly 360
// is kept as 360.
void FreqGen2Engine::PhaseHandler(int direction) {
    float phase;
    if (direction == 0) {
        AllStopsNormal();
        Timer1(s_, false);
        phase = std::min(static_cast<float>(std::fabs(BoxValue(c.Text3.Text))), 360.0f);
    } else {
        phase = static_cast<float>(std::min(RoundHalfEven(std::fabs(BoxValue(c.Text3.Text))), 360.0));
        const auto step =
            static_cast<float>(std::min(RoundHalfEven(std::fabs(BoxValue(c.Text4.Text))), 180.0));
        c.Text4.Text = Format(step, "#0.00");
        if (direction > 0) {
            phase += step;
            if (phase > 360)
                phase -= 360;
        } else {
            phase -= step;
            if (phase < 0)
                phase += 360;
        }
    }
    c.Text3.Text = Format(phase, "##0.00");
    std::string yq = "YQ";
    // The phase word is built by BandPhaseWord from the phase and the MHz value in Text1, and goes
    // out as two bytes.
    AppendBytes(yq, Split2Bytes(BandPhaseWord(phase, BoxValue(c.Text1.Text))));
    SendCommand(s_, yq);
    // A set phase stops modulation as a set frequency does; a step only clears the frequency-sweep
    // flag.
    if (direction == 0) {
        SelectOption(1);
        SelectOption(10);
    } else {
        c.Command12Bold = false;
    }
}

void FreqGen2Engine::Command4_Click() {
    PhaseHandler(0);
}
void FreqGen2Engine::Command5_Click() {
    PhaseHandler(1);
}
void FreqGen2Engine::Command6_Click() {
    PhaseHandler(-1);
}

// If modulation plays, "Q" stops it and its one-byte reply is read before option 1 is marked. When
// the main program has a sweep set and this window wrote a list, that sweep is loaded again and
// its YN word sent. The Close button also selects option 7, clears every run flag and turns FM and
// AM off. Closing from the title bar clears three flags and drops the frequency and level plans
// but keeps the complex plan. Both paths end in free run with Timer1 on and the window asked to
// hide.
void FreqGen2Engine::CloseSteps(bool titleBar) {
    auto& m = s_.m();
    if (ModulationOn) {
        SendCommand(s_, "Q");
        ReadBytes(s_, 1);
        SelectOption(1);
    }
    m.Inst.SigGenActive = false;
    if (m.Plan.SweepSet && ListWritten) {
        LoadFreqSweep(s_);
        SendYNWord(s_);
    }
    m.Enh.TriggerModeReq = 0;
    SetTriggerMode(s_);
    SelectOption(4);
    if (!titleBar)
        SelectOption(7);
    c.Panel1 = "Status: CW";
    if (titleBar) {
        c.Command12Bold = c.Command14Bold = c.Command16Bold = false;
        plan.FreqPlanLoaded = plan.LevelPlanLoaded = false;
    } else {
        AllStopsNormal();
        SelectOption(1);
        SelectOption(10);
    }
    Timer1(s_, true);
    ListWritten = false;
    HideRequested = true;
}

void FreqGen2Engine::Command10_Click() {
    CloseSteps(false);
}
void FreqGen2Engine::Form_QueryUnload() {
    CloseSteps(true);
}

// Options 1..12 form frames of three: 1-3, 4-6, 7-9 and 10-12. For n = 11, first = 1 + 3*(10/3) =
// 10, so options 10, 11 and 12 are set to false, true and false like radio buttons. An
// out-of-range or already chosen n returns at once, which keeps OptionClick from running twice and
// ends the mirror calls between trigger frames.
void FreqGen2Engine::SelectOption(int n) {
    if (n < 1 || n > 12 || c.Option[n])
        return;
    const int first = 1 + 3 * ((n - 1) / 3);
    const auto before = c.Option;
    for (int k = first; k < first + 3; ++k)
        c.Option[k] = k == n;
    // A refused start leaves the frame showing what still plays, so its "Off" can stop it.
    if (!OptionClick(n))
        std::copy(before.begin() + first, before.begin() + first + 3, c.Option.begin() + first);
}

// Check boxes 1..3 change, and run CheckClick, only when the value actually differs. When a plan
// read fails, CheckClick calls SetCheck(n, 0), which runs the unticked branch once: defaults are
// restored and the matching run is stopped.
void FreqGen2Engine::SetCheck(int n, int value) {
    if (n < 1 || n > 3 || c.Check[n] == value)
        return;
    c.Check[n] = value;
    CheckClick(n);
}

// Returns false only when an FM start fails; every other case returns true. Options 2 and 11 use
// 72 points and options 3 and 12 use 36, shown as 400 Hz and 1 kHz in the status panel. Options 1
// and 10 send mode 0 and clear the state AM or FM set.
bool FreqGen2Engine::OptionClick(int n) {
    switch (n) {
    case 1: { // FM Off
        SendMode(0);
        ModulationOn = false;
        c.Command12Bold = c.Command14Bold = c.Command16Bold = c.Command18Bold = false;
        c.Panel1 = "Status: CW";
        break;
    }
    case 2:
        return FMStart(72);
    case 3:
        return FMStart(36);
    case 11:
        AMStart(72);
        break;
    case 12:
        AMStart(36);
        break;
    case 10: { // AM Off
        SendMode(0);
        ModulationOn = false;
        AllStopsNormal();
        c.Panel1 = "Status: CW";
        break;
    }
    case 4:
    case 7:
        // Options 4 and 7 are the free-run choices of the two trigger frames. SetFreeRun selects
        // both, and the nested OptionClick(7) finds both already chosen, so the recursion stops
        // there after sending the trigger mode once more.
        SetFreeRun();
        c.Panel2 = "Trig: Free run";
        Timer1(s_, false);
        break;
    case 5:
        SetTrigger(1, 8, true, "Trig: Ext +edge");
        break;
    case 6:
        SetTrigger(2, 9, true, "Trig: Ext -edge");
        break;
    case 8:
        SetTrigger(1, 5, false, "Trig: Ext +edge");
        break;
    case 9:
        SetTrigger(2, 6, false, "Trig: Ext -edge");
        break;
    default:
        break;
    }
    return true;
}

// Mode 1 gives the +edge and mode 2 the -edge. Options 5/8 and 6/9 mirror each other, so
// SelectOption(mirror) runs the twin's click. That click selects this option back, finds it
// already chosen and returns. freqFrame picks which sweep's run flag is cleared.
void FreqGen2Engine::SetTrigger(int mode, int mirror, bool freqFrame, const char* panel) {
    s_.m().Enh.TriggerModeReq = static_cast<int16_t>(mode);
    SetTriggerMode(s_);
    // The two sweep frames always show the same trigger choice.
    (freqFrame ? c.Command12Bold : c.Command20Bold) = false;
    SelectOption(mirror);
    c.Panel2 = panel;
    Timer1(s_, false);
}

void FreqGen2Engine::SetFreeRun() {
    s_.m().Enh.TriggerModeReq = 0;
    SetTriggerMode(s_);
    SelectOption(4);
    SelectOption(7);
}

// Box 1 is the frequency plan with Text8..Text10, box 2 the level plan with Text20..Text22, and
// box 3 the complex plan. Ticking reads a plan; on success it shows the first and last values, "-"
// as the step, the plan's level or frequency and its dwell, and disables the boxes. Unticking
// restores default texts and stops the matching run through Command12_Click or Command20_Click.
void FreqGen2Engine::CheckClick(int n) {
    const bool ticked = c.Check[static_cast<size_t>(n)] != 0;
    GenBox* boxes[3] = {};
    if (n == 1)
        boxes[0] = &c.Text8, boxes[1] = &c.Text9, boxes[2] = &c.Text10;
    if (n == 2)
        boxes[0] = &c.Text20, boxes[1] = &c.Text21, boxes[2] = &c.Text22;
    if (n == 1 && ticked) {
        if (ReadFreqPlan()) {
            // ReadPlan refuses fewer than two points, so last is at least 1 here.
            const auto last = static_cast<size_t>(plan.FreqListCount - 1);
            c.Text8.Text = Format(plan.FreqList[0] / 1e6, "###0.000");
            c.Text9.Text = Format(plan.FreqList[last] / 1e6, "###0.000");
            c.Text10.Text = "-";
            c.Text5.Text = NumText(plan.FreqPlanLevel);
            c.Text11.Text = NumText(plan.FreqPlanDwell);
            plan.FreqPlanLoaded = true;
            for (GenBox* b : boxes)
                b->Enabled = false;
        } else {
            plan.FreqPlanLoaded = false;
            SetCheck(1, 0);
            for (GenBox* b : boxes)
                b->Enabled = true;
        }
    } else if (n == 1) {
        plan.FreqPlanLoaded = false;
        c.Text8.Text = "1000.000";
        c.Text9.Text = "2000.000";
        c.Text10.Text = "10.00";
        c.Text11.Text = "100";
        c.Text5.Text = "0.0";
        for (GenBox* b : boxes)
            b->Enabled = true;
        Command12_Click();
    } else if (n == 2 && ticked) {
        if (ReadLevelPlan()) {
            const auto last = static_cast<size_t>(plan.LevelListCount - 1);
            c.Text20.Text = Format(plan.LevelList[0], "#0.0");
            c.Text21.Text = Format(plan.LevelList[last], "#0.0");
            c.Text22.Text = "-";
            c.Text1.Text = Format(plan.LevelPlanFreq / 1e6, "###0.0000");
            c.Text23.Text = NumText(plan.LevelPlanDwell);
            plan.LevelPlanLoaded = true;
            for (GenBox* b : boxes)
                b->Enabled = false;
        } else {
            plan.LevelPlanLoaded = false;
            SetCheck(2, 0);
            for (GenBox* b : boxes)
                b->Enabled = true;
        }
    } else if (n == 2) {
        plan.LevelPlanLoaded = false;
        c.Text20.Text = "0.0";
        c.Text21.Text = "-10.0  ";
        c.Text22.Text = "1.00";
        c.Text23.Text = "100";
        c.Text1.Text = "1000.00";
        for (GenBox* b : boxes)
            b->Enabled = true;
        Command20_Click();
    } else if (n == 3 && ticked) {
        // An empty name makes ReadPlan ask for the file with the open dialog.
        plan.ComplexPlanLoaded = ReadComplexPlan("");
        if (!plan.ComplexPlanLoaded)
            SetCheck(3, 0);
    } else if (n == 3) {
        plan.ComplexPlanLoaded = false;
    }
}

bool FreqGen2Engine::ReadFreqPlan() {
    return ReadPlan(0, "");
}
bool FreqGen2Engine::ReadLevelPlan() {
    return ReadPlan(1, "");
}
bool FreqGen2Engine::ReadComplexPlan(const std::string& fileName) {
    return ReadPlan(2, fileName);
}

// kindIndex 0, 1 and 2 select the frequency, level and complex plan, in the order of kErrors and
// SigPlanKind. An empty fileName opens the dialog preset to the "*.dat" filter in the documents
// folder. A kind mismatch or a negative phase returns false with no message here. A read failure
// shows the kind's error, and counts outside 2..10001 are refused.
bool FreqGen2Engine::ReadPlan(int kindIndex, const std::string& fileName) {
    static const char* const kErrors[3] = {"Error reading freq sweep plan.",
                                           "Error reading level sweep plan.",
                                           "Error reading complex sweep plan."};
    const auto kind = static_cast<SigPlanKind>(kindIndex);
    const bool library = s_.IsLibrary();
    std::string path = fileName;
    if (path.empty()) {
        Dialogs::FileRequest req;
        req.filter = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
        req.filterIndex = 2; // plans are "*.dat" files
        req.initialDir = DocsFolder();
        path = s_.dialogs().ChooseFileToOpen(req);
    }
    std::string content, error;
    if (path.empty() || !ReadTextFile(path, content, error)) {
        PlainBox(s_, kErrors[kindIndex]);
        return false;
    }
    SigPlanRead r = ReadSigPlan(content, kind, plan, library);
    if (!r.KindMatches || r.NegativePhase)
        return false;
    if (r.ReadFailed) {
        PlainBox(s_, kErrors[kindIndex]);
        return false;
    }
    const bool libFreq = library && kind == SigPlanKind::Freq;
    if (r.Count < 2) {
        PlainBox(s_, libFreq ? "Too few points in plan." : "Too few sweep points.");
        return false;
    }
    if (r.Count > 10001) {
        PlainBox(s_, libFreq ? "Too many points in plan." : "Too many sweep points.");
        return false;
    }
    // Only a plan that is in force replaces the one before.
    SigGenPlanState& p = r.Plan;
    // Lists are swapped out of r.Plan rather than copied. Only the fields of the kind just read
    // change; the other two plans stay as they were.
    switch (kind) {
    case SigPlanKind::Freq:
        plan.FreqList.swap(p.FreqList);
        plan.FreqListCount = r.Count;
        plan.FreqPlanLevel = p.FreqPlanLevel;
        plan.FreqPlanDwell = p.FreqPlanDwell;
        break;
    case SigPlanKind::Level:
        plan.LevelList.swap(p.LevelList);
        plan.LevelListCount = r.Count;
        plan.LevelPlanFreq = p.LevelPlanFreq;
        plan.LevelPlanDwell = p.LevelPlanDwell;
        break;
    case SigPlanKind::Complex:
        plan.ComplexList.swap(p.ComplexList);
        plan.ComplexListCount = r.Count;
        plan.ComplexPlanFreq = p.ComplexPlanFreq;
        plan.ComplexPlanDwell = p.ComplexPlanDwell;
        break;
    }
    return true;
}

// Each entry holds two bytes of phase word, with the phase capped at 360, followed by two bytes of
// level word. Every entry is built before anything is sent, so a level outside 0..0xFFFF stops the
// run with nothing written.
void FreqGen2Engine::Command21_Click() {
    if (!plan.ComplexPlanLoaded) {
        PlainBox(s_, "Please load plan by clicking on 'Get plan from file'");
        return;
    }
    const double f = plan.ComplexPlanFreq;
    c.Text1.Text = Format(f / 1e6, "###0.0000");
    // The entries' level field holds a DAC value alone: a level that needs another range of the
    // source cannot be played, and nothing is written for such a plan.
    const auto n = static_cast<size_t>(plan.ComplexListCount);
    std::vector<std::string> entries(n);
    for (size_t i = 0; i < n; ++i) {
        const float phase = std::min(plan.ComplexList[i].first, 360.0f);
        const int32_t level = LevelWordForFreq(s_, f, plan.ComplexList[i].second);
        if (level < 0 || level > 0xFFFF) {
            PlainBox(s_, kLevelNotAvailableText);
            return;
        }
        AppendBytes(entries[i], Split2Bytes(BandPhaseWord(phase, f / 1e6)));
        AppendBytes(entries[i], Split2Bytes(level));
    }
    // The CW point at kSigGenPointAddr gets the plan frequency and the main test level, and YI
    // carries its three-byte address. The entries then go four words apart from the list start.
    SendFreqPlan(s_, kSigGenPointAddr, 1, f, 1000, kMeasIFOffset, s_.m().Plan.TestLevel);
    std::string yi = "YI";
    AppendBytes(yi, Split3Bytes(kSigGenPointAddr));
    SendCommand(s_, yi);
    for (size_t i = 0; i < n; ++i)
        WritePlanWords(s_, kSigGenListAddr + 4 * static_cast<int32_t>(i), entries[i]);
    Timer1(s_, false);
    SendMode(1);
    // The dwell field is the plan's dwell minus 15.
    SendListStart("YD", plan.ComplexListCount, plan.ComplexPlanDwell - 15);
    ListWritten = true;
    c.Panel1 = "Status: CPLX";
}

// Stops the complex list with mode 0 and gives Timer1 back, since Command21_Click turned it off.
void FreqGen2Engine::Command22_Click() {
    SendMode(0);
    Timer1(s_, true);
    c.Panel1 = "Status: CW";
}

// ---- Sweeps, hops and triggers ----------------------------------------------------------------

void FreqGen2Engine::WriteBandTable() {
    // One entry goes in for each index where the band changes, and entry 0 is added when the first
    // and last points differ in band. Example list 1.0, 1.5, 2.5 GHz: the bands are 4, 4, 5, so
    // entries 0 and 2 are written, followed by the end mark.
    const int32_t n = plan.FreqListCount;
    const auto band = [&](int32_t i) { return TableBand(plan.FreqList[static_cast<size_t>(i)]); };
    int32_t a = kBandTableAddr;
    // Each entry is written with the end mark behind it, so the table is closed after every write.
    const auto entry = [&](int32_t index) {
        std::string d;
        AppendBytes(d, Split2Bytes(index));
        d += "\xFF\xFF";
        WritePlanWords(s_, a, d);
        a += 2;
    };
    // a advances two words per entry, so each new index overwrites the end mark left by the
    // previous one.
    if (n > 0 && band(0) != band(n - 1))
        entry(0);
    for (int32_t j = 1; j < n; ++j) {
        if (band(j - 1) != band(j))
            entry(j);
        if (a > kBandTableLast) {
            PlainBox(s_, "Error generating sweep plan. Too many band changes.");
            // Past kBandTableLast, the end mark is written over the last entry, so the table stays
            // closed.
            WritePlanWords(s_, a - 2, "\xFF\xFF");
            return;
        }
    }
    // A list within one band writes only the end mark at the table start.
    if (a == kBandTableAddr)
        WritePlanWords(s_, a, "\xFF\xFF");
}

// The command is built as the letters, the three-byte list address, a two-byte count and a
// two-byte dwell field. Callers pass the dwell field already offset.
void FreqGen2Engine::SendListStart(const char* letters, int32_t count, int32_t dwellField) {
    std::string cmd = letters;
    AppendBytes(cmd, Split3Bytes(kSigGenListAddr));
    AppendBytes(cmd, Split2Bytes(count));
    AppendBytes(cmd, Split2Bytes(dwellField));
    SendCommand(s_, cmd);
}

// The main program uses GenLevel. The library rounds to 0.1 dB and clamps to -20..10, so "12.34"
// becomes 10.0.
float FreqGen2Engine::ListLevel(const std::string& text) const {
    if (!s_.IsLibrary())
        return GenLevel(BoxValue(text));
    return std::clamp(static_cast<float>(RoundHalfEven(BoxValue(text), 1)), -20.0f, 10.0f);
}

// Each level entry is a one-point plan at frequency f with step 100, placed kLevelEntryWords*i
// words from the list start.
void FreqGen2Engine::WriteLevelEntry(int i, double f, float level) {
    SendFreqPlan(s_, kSigGenListAddr + kLevelEntryWords * i, 1, f, 100, kMeasIFOffset, level);
}

void FreqGen2Engine::Command11_Click() {
    auto& m = s_.m();
    m.Inst.SigGenActive = true;
    Timer1(s_, false);
    const bool library = s_.IsLibrary();
    // The library sweeps within the range its instrument-open set.
    const double libLow = m.Inst.MinFreq, libHigh = std::max(m.Inst.MinFreq, m.Inst.MaxFreq);
    const double start = library ? std::clamp(std::fabs(BoxValue(c.Text8.Text)) * 1e6, libLow, libHigh)
                                 : std::clamp(std::fabs(BoxValue(c.Text8.Text)), 0.3, 8190.0) * 1e6;
    c.Text8.Text = Format(start / 1e6, "###0.00000");
    double stop = library ? std::clamp(std::fabs(BoxValue(c.Text9.Text)) * 1e6, libLow, libHigh)
                          : std::clamp(std::fabs(BoxValue(c.Text9.Text)), 0.3, 8192.0) * 1e6;
    // Stop must exceed start. The main program clamps start to 8190 but stop to 8192, so a start
    // of 8190 still leaves room for a stop.
    if (!(stop > start)) {
        PlainBox(s_, "Invalid stop frequency.Check and try again.");
        return;
    }
    c.Text9.Text = Format(stop / 1e6, "###0.00000");
    // A plan is used only when it is loaded and box 1 is ticked.
    const bool fromPlan = plan.FreqPlanLoaded && c.Check[1] != 0;
    int32_t n = 0;
    double step = 0;
    if (fromPlan) {
        n = plan.FreqListCount;
    } else {
        step = std::fabs(BoxValue(c.Text10.Text)) * 1e6;
        if (step < 10) {
            PlainBox(s_, "Frequency step must be 10Hz or greater. Check and try again.");
            return;
        }
        if (start + step > stop) {
            PlainBox(s_, "Step size too large for start/stop values given. Check and try again.");
            return;
        }
        // Example: start 1000 MHz, stop 2000 MHz, step 300 MHz. k rounds 3.33 to 3, giving 4
        // points, and the shown stop becomes 1900. With a 10 MHz step, k = 100, giving 101 points,
        // and the stop stays 2000.
        double k = RoundHalfEven((stop - start) / step);
        if (k + 1 > 10001) {
            PlainBox(s_,
                     "Step size too small resulting in more than 10001 sweep points. Check and try again.");
            return;
        }
        // A count rounded up may carry the last point past the generator's top (start 0.3, stop
        // 8191.8, step 5461 MHz played 10922.3 MHz): that step is left out, and the stop shown is
        // the one played. The step fits below the stop, so two points remain.
        if (start + k * step > kSigGenMaxFreq)
            k -= 1;
        n = static_cast<int32_t>(k) + 1;
        stop = start + k * step;
        c.Text9.Text = Format(stop / 1e6, "###0.00000");
    }
    // A longer list's own records would overwrite the band-change table just written for it.
    if (n > kMaxFreqListPoints) {
        PlainBox(s_, "Too many sweep points.");
        return;
    }
    const float level = ListLevel(c.Text5.Text);
    c.Text5.Text = Format(level, "#0.0");
    if (!fromPlan) {
        for (int32_t i = 0; i < n; ++i)
            plan.FreqList[static_cast<size_t>(i)] = start + i * step;
        plan.FreqListCount = n;
    }
    // Modulation stops before the new list starts: its "Off" would stop the list it found playing.
    SelectOption(1);
    SelectOption(10);
    WriteBandTable();
    if (fromPlan) {
        // One record per call, at the same spacing as the computed list.
        for (int32_t i = 0; i < n; ++i)
            SendFreqPlan(s_, kSigGenListAddr + kPlanRecordWords * i, 1, plan.FreqList[static_cast<size_t>(i)],
                         10, kMeasIFOffset, level);
    } else {
        SendFreqPlan(s_, kSigGenListAddr, n, start, step, kMeasIFOffset, level);
    }
    // Dwell is clamped to 26..65500 us and shown; the start word carries dwell minus 26, so 100 is
    // sent as 74.
    const double dwell = std::clamp(DwellValue(c.Text11.Text), 26.0, 65500.0);
    c.Text11.Text = NumText(dwell);
    SendListStart("YB", n, static_cast<int32_t>(dwell) - 26);
    c.Panel1 = "Status: Freq sweep";
    c.Command12Bold = true;
    c.Command14Bold = c.Command16Bold = c.Command18Bold = false;
    // Unticking box 3 drops the complex plan through CheckClick.
    SetCheck(3, 0);
    ListWritten = true;
}

// Sets free run and selects option 4. The trigger state is then known before a hop writes its
// list.
void FreqGen2Engine::StartInFreeRun() {
    s_.m().Enh.TriggerModeReq = 0;
    SetTriggerMode(s_);
    SelectOption(4);
    Timer1(s_, false);
    s_.m().Inst.SigGenActive = true;
}

// A hop is a two-point computed list from f1 to f2 in MHz, with step f2 - f1, so the band table
// comes from FreqList[0..1]. In the library f1 may reach Inst.MaxFreq and f2 6080 MHz. In the main
// program both may reach 8192 MHz, and f2 must lie above f1.
void FreqGen2Engine::Command13_Click() {
    StartInFreeRun();
    const double f1 = std::fabs(BoxValue(c.Text12.Text)), f2 = std::fabs(BoxValue(c.Text13.Text));
    const double dwell = DwellValue(c.Text14.Text);
    const bool library = s_.IsLibrary();
    if (f1 > (library ? s_.m().Inst.MaxFreq / 1e6 : 8192) || f1 < 0.3) {
        PlainBox(s_, "Invalid Frequency 1 value.");
        return;
    }
    if (f2 > (library ? 6080 : 8192) || f2 < 0.3 || f2 <= f1) {
        PlainBox(s_, "Invalid Frequency 2 value.");
        return;
    }
    if (dwell < 26 || dwell > 65500) {
        PlainBox(s_, kDwellRangeText);
        return;
    }
    c.Text12.Text = Format(f1, "###0.00000");
    c.Text13.Text = Format(f2, "###0.00000");
    const float level = ListLevel(c.Text5.Text);
    c.Text5.Text = Format(level, "#0.0");
    plan.FreqList[0] = f1 * 1e6;
    plan.FreqList[1] = f2 * 1e6;
    plan.FreqListCount = 2;
    WriteBandTable();
    SendFreqPlan(s_, kSigGenListAddr, 2, f1 * 1e6, (f2 - f1) * 1e6, kMeasIFOffset, level);
    SendListStart("YB", 2, static_cast<int32_t>(dwell) - 26);
    c.Panel1 = "Status: Freq hop";
    c.Command14Bold = true;
    c.Command12Bold = c.Command16Bold = c.Command18Bold = false;
    SetCheck(3, 0);
    ListWritten = true;
}

// A phase hop uses no list: YR carries the start phase word, the step word and dwell minus 7. The
// phase is capped at 360 and the step at 350, and a step of 0 becomes 0.1. Dwell has a floor of
// 25.
void FreqGen2Engine::Command15_Click() {
    c.Command12Bold = c.Command14Bold = false;
    Timer1(s_, false);
    s_.m().Enh.TriggerModeReq = 0;
    SetTriggerMode(s_);
    SelectOption(4);
    const float phase = std::min(static_cast<float>(std::fabs(BoxValue(c.Text3.Text))), 360.0f);
    c.Text3.Text = Format(phase, "##0.00");
    float step = std::min(static_cast<float>(std::fabs(BoxValue(c.Text15.Text))), 350.0f);
    if (step == 0)
        step = 0.1f;
    c.Text15.Text = Format(step, "##0.00");
    double dwell = DwellValue(c.Text16.Text);
    if (dwell < 25)
        dwell = 25;
    if (dwell > 65500)
        dwell = 65000;
    c.Text16.Text = NumText(dwell);
    std::string yr = "YR";
    AppendBytes(yr, Split2Bytes(PhaseWord(phase)));
    AppendBytes(yr, Split2Bytes(PhaseWord(step)));
    AppendBytes(yr, Split2Bytes(static_cast<int32_t>(dwell) - 7));
    SendCommand(s_, yr);
    c.Panel1 = "Status: Phase hop";
    c.Command16Bold = true;
    c.Command14Bold = c.Command12Bold = c.Command18Bold = false;
}

// Text17 and Text18 become level entries 0 and 1 at the set frequency. In the library, the second
// level goes through ListLevel and is capped at +6 dBm above 3 GHz. Otherwise LimitLevelAbove4GHz
// applies, with its message. Mode 15 then starts the two-entry list with "X".
void FreqGen2Engine::Command17_Click() {
    StartInFreeRun();
    const bool library = s_.IsLibrary();
    const double mhz = std::fabs(BoxValue(c.Text1.Text));
    if (mhz > (library ? 6080 : 8192) || mhz < 0.3) {
        PlainBox(s_, "Invalid set frequency value.");
        return;
    }
    c.Text1.Text = Format(mhz, "###0.00000");
    const double f = mhz * 1e6;
    const double dwell = DwellValue(c.Text19.Text);
    if (dwell < 26 || dwell > 65500) {
        PlainBox(s_, kDwellRangeText);
        return;
    }
    GenBox* boxes[2] = {&c.Text17, &c.Text18};
    for (int i = 0; i < 2; ++i) {
        float level = GenLevel(BoxValue(boxes[i]->Text));
        if (library && i == 1) {
            level = ListLevel(boxes[i]->Text);
            if (level > 6 && f > 3e9) {
                PlainBox(s_, "Maximum level is +6 dBm above 3GHz");
                level = 6;
            }
        } else if (LimitLevelAbove4GHz(f, level)) {
            PlainBox(s_, kMaxLevel4GHzText);
        }
        boxes[i]->Text = Format(level, "#0.0");
        WriteLevelEntry(i, f, level);
    }
    SendMode(15);
    SendListStart("X", 2, static_cast<int32_t>(dwell) - 26);
    c.Panel1 = "Status: Level hop";
    c.Command18Bold = true;
    c.Command16Bold = c.Command14Bold = c.Command12Bold = false;
    SetCheck(3, 0);
    ListWritten = true;
}

// The frequency is clamped to 0.3..6080 MHz in the library and 0.3..8190 MHz otherwise. The levels
// come from the loaded plan when box 2 is ticked, or else from start, stop and step. FM and AM are
// turned off before any entry is written.
void FreqGen2Engine::Command19_Click() {
    s_.m().Inst.SigGenActive = true;
    Timer1(s_, false);
    const double f =
        std::clamp(std::fabs(BoxValue(c.Text1.Text)), 0.3, s_.IsLibrary() ? 6080.0 : 8190.0) * 1e6;
    c.Text1.Text = Format(f / 1e6, "###0.00000");
    float start = GenLevel(BoxValue(c.Text20.Text));
    if (LimitLevelAbove4GHz(f, start))
        PlainBox(s_, kMaxLevel4GHzText);
    c.Text20.Text = Format(start, "#0.0");
    const double dwell = DwellValue(c.Text23.Text);
    if (dwell < 26 || dwell > 65500) {
        PlainBox(s_, kDwellRangeText);
        return;
    }
    int32_t n = 0;
    if (plan.LevelPlanLoaded && c.Check[2] != 0) {
        SelectOption(1);
        SelectOption(10);
        n = plan.LevelListCount;
        for (int32_t i = 0; i < n; ++i)
            WriteLevelEntry(i, f, plan.LevelList[static_cast<size_t>(i)]);
    } else {
        float step =
            std::clamp(static_cast<float>(RoundHalfEven(std::fabs(BoxValue(c.Text22.Text)), 1)), 0.1f, 10.0f);
        c.Text22.Text = Format(step, "#0.0");
        const auto stop = static_cast<float>(RoundHalfEven(BoxValue(c.Text21.Text), 1));
        if (stop == start) {
            PlainBox(s_, "Stop and start levels cannot be the same.");
            return;
        }
        // Example: start 0, stop -10, step 1 gives floor(10 + 0.5) + 1 = 11 points, and the
        // negated step yields 0, -1 ... -10. Start 0, stop -4, step 10 gives floor(0.9) + 1 = 1,
        // which is refused.
        const double count = std::floor(std::fabs(start - stop) / step + 0.5) + 1;
        if (count < 2) {
            PlainBox(s_, "Too few sweep points. Check values.");
            return;
        }
        if (count > kMaxLevelSweepPoints) {
            PlainBox(s_, "Too many sweep points.");
            return;
        }
        n = static_cast<int32_t>(count);
        if (stop < start)
            step = -step;
        SelectOption(1);
        SelectOption(10);
        for (int32_t i = 0; i < n; ++i)
            WriteLevelEntry(i, f, start + static_cast<float>(i) * step);
    }
    SendMode(15);
    SendListStart("X", n, static_cast<int32_t>(dwell) - 26);
    c.Panel1 = "Status: Level sweep";
    AllStopsNormal();
    c.Command20Bold = true;
    ListWritten = true;
    SetCheck(3, 0);
}

// The mode goes out as one byte after "YA". Mode 0 stops lists; mode 1 is used for the complex, AM
// and FM lists, and mode 15 for level lists.
void FreqGen2Engine::SendMode(int mode) {
    std::string ya = "YA";
    AppendByte(ya, mode);
    SendCommand(s_, ya);
}

// Stops the frequency sweep. The library sends "Q" and reads its one-byte reply, while the main
// program sends mode 0 and rewrites the CW point from the boxes.
void FreqGen2Engine::Command12_Click() {
    if (s_.IsLibrary()) {
        SendCommand(s_, "Q");
        ReadBytes(s_, 1);
    } else {
        SendMode(0);
    }
    c.Command12Bold = c.Command14Bold = c.Command16Bold = c.Command18Bold = false;
    RestoreCW();
    c.Panel1 = "Status: CW";
}

void FreqGen2Engine::Command14_Click() {
    SendMode(0);
    c.Command12Bold = c.Command14Bold = c.Command16Bold = c.Command18Bold = false;
    RestoreCW();
}

// Stops the phase hop with "Q" and its reply. The CW point and the status panel are left as they
// were.
void FreqGen2Engine::Command16_Click() {
    SendCommand(s_, "Q");
    ReadBytes(s_, 1);
    c.Command12Bold = c.Command14Bold = c.Command16Bold = false;
}

void FreqGen2Engine::Command18_Click() {
    SendMode(0);
    c.Command12Bold = c.Command14Bold = c.Command16Bold = c.Command18Bold = false;
    c.Panel1 = "Status: CW";
    RestoreCW();
}

void FreqGen2Engine::Command20_Click() {
    SendMode(0);
    AllStopsNormal();
    RestoreCW();
    c.Panel1 = "Status: CW";
}

// ---- AM ---------------------------------------------------------------------------------------

std::vector<float> AMEnvelopeLevels(float level, float depth, double f, int n) {
    // Carrier amplitude in volts peak to peak into 50 ohms.
    auto a = static_cast<float>(std::sqrt(std::pow(10.0, level / 10.0) * 0.05) * 2.8284);
    // Example at 0 dBm with 50 % depth: a = sqrt(1*0.05)*2.8284 = 0.6325 V. The peak 0.9487 and
    // trough 0.3162 lie within the limits, so the points range from -6.02 through 0 to +3.52 dBm.
    const double m = depth / 100.0;
    // The envelope's peak stays within +10 dBm (2 V) above 3 GHz, +6 dBm (1.2619 V) below; its
    // trough at or above -20 dBm (0.06325 V).
    if (f > 3000000000.0) {
        // Example above 3 GHz at +10 dBm: a = 2.0, and 50 % depth would reach 3.0, so a drops to
        // 2/1.5 = 1.333.
        if (static_cast<float>((m + 1) * a) > 2.0f)
            a = static_cast<float>(2 / (m + 1));
    } else if (static_cast<float>((m + 1) * a) > 1.2619f) {
        a = static_cast<float>(static_cast<double>(1.2619f) / (m + 1));
    }
    // This check comes after the peak limit, so the trough floor prevails when the two conflict.
    // Example at -20 dBm with 90 % depth: a = 0.06325 and the trough 0.006325 is too low, so a
    // becomes 0.6325.
    if (static_cast<float>((1 - m) * a) < 0.06325f)
        a = static_cast<float>(static_cast<double>(0.06325f) / (1 - m));
    // The n points span one sine period: 72 points step 0.08727 rad. Each voltage is turned back
    // into dBm by the same v*v/400 scale, so the unmodulated a maps to the set level.
    const double angleStep = 6.2832 / n;
    std::vector<float> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto v = static_cast<float>((depth * std::sin(i * angleStep) / 100 + 1) * a);
        const auto p = static_cast<float>(static_cast<double>(v) * v / 400);
        out[static_cast<size_t>(i)] = static_cast<float>(10 * Log10(p / 0.001));
    }
    return out;
}

// The frequency is clamped as in the other list starts. Depth is held to 5..90 % with a message
// and rounded to 0.1. The envelope levels are then written as level entries, and the list starts
// in free run with mode 1.
void FreqGen2Engine::AMStart(int points) {
    const bool library = s_.IsLibrary();
    const double mhz = std::clamp(std::fabs(BoxValue(c.Text1.Text)), 0.3, library ? 6080.0 : 8192.0);
    c.Text1.Text = Format(mhz, "###0.00000");
    const double f = mhz * 1e6;
    Timer1(s_, false);
    s_.m().Inst.SigGenActive = true;

    auto depth = static_cast<float>(std::fabs(BoxValue(c.Text24.Text)));
    if (depth < 5) {
        PlainBox(s_, "Minimum modulation depth is 5%. Value reset.");
        depth = 5;
    }
    if (depth > 90) {
        PlainBox(s_, "Maximum modulation depth is 90%. Value reset.");
        depth = 90;
    }
    depth = static_cast<float>(RoundHalfEven(depth, 1));
    c.Text24.Text = Format(depth, "#0.0");

    auto level = static_cast<float>(BoxValue(c.Text5.Text));
    // The library's 36-point AM has its own limits: -20..6 dBm, and 3 dBm above 4 GHz. All other
    // cases use a floor of -20, a cap of 6 above 3 GHz and a cap of 10.
    if (library && points == 36) {
        level = std::clamp(level, -20.0f, 6.0f);
        if (level > 3 && f > 4e9)
            level = 3;
    } else {
        if (level < -20)
            level = -20;
        if (level > 6 && f > 3e9)
            level = 6;
        if (level > 10)
            level = 10;
    }
    const auto levels = AMEnvelopeLevels(level, depth, f, points);
    for (int i = 0; i < points; ++i)
        WriteLevelEntry(i, f, levels[static_cast<size_t>(i)]);
    SendMode(1);
    SetFreeRun();
    Timer1(s_, false);
    // The third field is 9 for the 72-point list and 3 for the 36-point one.
    SendListStart("X", points, points == 72 ? 9 : 3);
    c.Panel1 = points == 72 ? "Status: AM 400Hz" : "Status: AM 1kHz";
    AllStopsNormal();
    ListWritten = true;
    ModulationOn = true;
    // Marking FM off without running its click means a later SelectOption(1) is no longer skipped
    // by its guard. That call then sends the mode 0 that stops this list.
    c.Option[1] = false;
    SetCheck(3, 0);
}

// ---- FM ---------------------------------------------------------------------------------------

bool FreqGen2Engine::LoadFMTable(int32_t address, int32_t points, double carrier, double deviation,
                                 double ifOffset, float level, float loLevel) {
    // All records are computed before any is written, so a level word outside 0..0xFFFF shows the
    // message and returns false with the list untouched. Point i lies at carrier +
    // deviation*sin(i*angleStep). Example: 1000 MHz, 100 kHz deviation, 72 points: point 18 is at
    // 1.5708 rad, which is 1000.1 MHz.
    const bool library = s_.IsLibrary();
    const double angleStep = 6.2832 / points;
    std::vector<double> freqs(static_cast<size_t>(points));
    for (int32_t i = 0; i < points; ++i)
        freqs[static_cast<size_t>(i)] = carrier + deviation * std::sin(i * angleStep);
    // One level for the whole list, the source's limit where any point needs it: lowered from the
    // first such point on, the points before it played 3 dB more in every period of the list, an
    // amplitude modulation at the FM rate that nobody asked for.
    for (double f : freqs) {
        if (!library)
            LimitLevelAbove4GHz(f, level);
        else if (level > 6 && f > 3e9)
            level = 6;
    }
    std::vector<std::string> records;
    for (double f : freqs) {
        // The LO starts at f + ifOffset. It moves 50 kHz away when f is within 50 kHz of ifOffset,
        // and 30 kHz away near 8.2 MHz or 2.05 MHz. Example: f = 8.22 MHz lowers the LO by 30 kHz.
        // Below 70 MHz, AvoidSpurs may move it again.
        double lo = f + ifOffset;
        const double d = f - ifOffset;
        if (std::fabs(d) <= 50000)
            lo += d > 0 ? -50000 : 50000;
        if (std::fabs(f - 8200000) <= 50000)
            lo += f > 8200000 ? -30000 : 30000;
        if (std::fabs(f - 2050000) <= 50000)
            lo += f > 2050000 ? -30000 : 30000;
        if (f < 70000000)
            AvoidSpurs(f, lo);
        SigGenRegs regs{};
        CalcSigGenRegs(s_.m(), carrier, f, lo, regs);
        const int32_t w = LevelWordForFreq(s_, f, level);
        const int32_t loWord = LevelWordForFreq(s_, lo, loLevel);
        if (w < 0 || w > 0xFFFF || loWord < 0 || loWord > 0xFFFF) {
            PlainBox(s_, kLevelNotAvailableText);
            return false;
        }
        // Registers 6 and 7 take the high and low bytes of the output level word, and 13 and 14
        // those of the LO word. Only indexes 1..14 go into the record.
        regs[6] = static_cast<int16_t>(w >> 8);
        regs[7] = static_cast<int16_t>(w & 0xFF);
        regs[13] = static_cast<int16_t>(loWord >> 8);
        regs[14] = static_cast<int16_t>(loWord & 0xFF);
        std::string rec;
        for (int k = 1; k <= 14; ++k)
            AppendByte(rec, regs[static_cast<size_t>(k)]);
        records.push_back(std::move(rec));
    }
    for (const std::string& rec : records) {
        // Records are 14 bytes written 14 words apart. The last argument is true only in the main
        // program.
        WritePlanWords(s_, address, rec, !library);
        address += 14;
    }
    return true;
}

// The frequency is held to 0.3 MHz..6.08 GHz in the library and up to kSigGenMaxFreq otherwise,
// with a warning. The Text7 deviation is capped at 200 and multiplied by 1000 into the carrier's
// units. The LO level is fixed at 3.0. A failed table returns false, so SelectOption restores the
// FM frame.
bool FreqGen2Engine::FMStart(int points) {
    const bool library = s_.IsLibrary();
    double f = BoxValue(c.Text1.Text) * 1000000.0;
    if (!(f >= kSigGenMinFreq)) {
        SigGenWarning(s_, "Value < 0.3MHz not allowed");
        f = kSigGenMinFreq;
    }
    if (library && f > 6080000000.0) {
        SigGenWarning(s_, "Value > 6.08 GHz not allowed");
        f = 6080000000.0;
    } else if (!library && f > kSigGenMaxFreq) {
        SigGenWarning(s_, "Value > 8.192GHz not allowed");
        f = kSigGenMaxFreq;
    }
    c.Text1.Text = Format(f / 1000000.0, "###0.00000");
    Timer1(s_, false);
    s_.m().Inst.SigGenActive = true;
    float level = GenLevel(BoxValue(c.Text5.Text));
    if (LimitLevelAbove4GHz(f, level))
        PlainBox(s_, kMaxLevel4GHzText);
    c.Text5.Text = Format(level, "#0.0");
    const auto deviation = std::min(std::fabs(BoxValue(c.Text7.Text)), 200.0);
    c.Text7.Text = Format(deviation, "##0.000");
    if (!LoadFMTable(kSigGenListAddr, points, f, deviation * 1000, kMeasIFOffset, level, 3.0f))
        return false;
    SendMode(1);
    SetFreeRun();
    Timer1(s_, false);
    SendListStart("X", points, points == 72 ? 9 : 3);
    ListWritten = true;
    ModulationOn = true;
    c.Panel1 = points == 72 ? "Status: FM 400Hz" : "Status: FM 1kHz";
    AllStopsNormal();
    // Marking AM off without running its click lets a later SelectOption(10) send the mode 0 that
    // stops this list.
    c.Option[10] = false;
    SetCheck(3, 0);
    return true;
}

} // namespace tam
