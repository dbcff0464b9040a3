// Acquisition of the calibration standards: one procedure per standard (or pair of standards, one
// on each port) of each calibration type. All share one sequence; a StepSpec says what differs.

#include <algorithm>
#include <optional>
#include <string>

#include "calibration/cal_engine.h"
#include "instrument/instrument_settings.h"
#include "instrument/plan_upload.h"
#include "instrument/point_reader.h"
#include "instrument/usb_link.h"
#include "model/moving_aver.h"
#include "model/textfmt.h"

namespace tam {

namespace {

enum class Alive { None, Before, After };
enum class StepEnd { None, Thru, ThruKeepIso, Iso };

// Where one reading of a point goes; null: read and dropped. A last-sweep pair is not averaged.
struct Dest {
    CVec* to = nullptr;
    bool lastSweep = false;
};

// Offsets in millimetres as the prompts show them: 0.0035 m as "3.50".
std::string Mm(float metres) { return Format(metres * 1000.0f, "#0.00"); }

// A prompt naming the offset of the standard: "... (3.50mm)", or for both ports "... (3.50 / 1.00mm)".
std::string WithOffset(const std::string& text, float offset) { return text + " (" + Mm(offset) + "mm)"; }
std::string WithOffsets(const std::string& text, float offset1, float offset2) {
    return text + " (" + Mm(offset1) + " / " + Mm(offset2) + "mm)";
}

// Clears a flag when the step ends, however it ends.
struct FlagScope {
    explicit FlagScope(bool& f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
    bool& flag;
};

} // namespace

struct CalibrationEngine::StepSpec {
    std::string title;           // title of the prompt
    std::string notSetTitle;     // title of "Sweep Not Set"
    std::string noResponseTitle; // title of "No Response"
    Alive alive = Alive::None;
    bool setup = true;     // "Ye" (or "YE") and 500 ms before the prompt
    bool twoPort = false;  // "YE"/"A": forward and reverse records per point
    bool full = false;     // both records read as one point (unknown-thru steps)
    std::string prompt;
    std::string promptEnhanced; // the isolation step's prompt when "Enhanced isolation" is ticked
    bool averagesText = true;
    bool progressEachSweep = false;
    bool yn = true;
    Dest dest[4];          // S11, S21, S22, S12
    int averagers = 1;     // how many of StepAver1..4 are initialised
    StepEnd end = StepEnd::None;
    bool enhancedIsolation = false; // IsoCal2: EnhIso from Check3, leakage copies
};

namespace {

using StepDesc = CalibrationEngine::StepSpec;

StepDesc Titled(const std::string& title, const std::string& notSet = "", const std::string& noResponse = "") {
    StepDesc s;
    s.title = title;
    s.notSetTitle = notSet.empty() ? title : notSet;
    s.noResponseTitle = noResponse.empty() ? s.notSetTitle : noResponse;
    return s;
}

// One-direction reflection step: the forward transmission is kept from the last sweep only.
StepDesc OnePortReflection(const std::string& title, Alive alive, const std::string& prompt, CVec& s11, CVec& s21,
                       bool progressEachSweep, bool yn) {
    StepDesc s = Titled(title);
    s.alive = alive;
    s.prompt = prompt;
    s.progressEachSweep = progressEachSweep;
    s.yn = yn;
    s.dest[0] = {&s11};
    s.dest[1] = {&s21, true};
    return s;
}

// Two-direction step of the port pair: everything kept is averaged, all four averagers set up.
StepDesc TwoPort(StepDesc s, const std::string& prompt, CVec* s11, CVec* s21, CVec* s22, CVec* s12) {
    s.twoPort = true;
    s.prompt = prompt;
    s.dest[0] = {s11};
    s.dest[1] = {s21};
    s.dest[2] = {s22};
    s.dest[3] = {s12};
    s.averagers = 4;
    return s;
}

// A two-direction step that checks the instrument before its set-up, as the reflection steps of
// the 12-term types do (their thru and isolation steps do not).
StepDesc BothPorts(StepDesc s, const std::string& prompt, CVec* s11, CVec* s21, CVec* s22, CVec* s12) {
    s = TwoPort(std::move(s), prompt, s11, s21, s22, s12);
    s.alive = Alive::Before;
    return s;
}

} // namespace

// ---- Reflection standards, S11 type.

bool CalibrationEngine::Match_Cal() {
    return RunStep(OnePortReflection("Load Cal", Alive::Before, "Matched Load on Port 1", LoadP1,
                                     s_.m().Meas.S21Raw, true, true));
}

bool CalibrationEngine::Short_Cal() {
    return RunStep(OnePortReflection("Short Cal", Alive::None,
                                     WithOffset("Short Circuit on Port 1", s_.m().P1.ShortOffset), ShortP1,
                                     s_.m().Meas.S21Raw, false, false));
}

bool CalibrationEngine::Open_Cal() {
    return RunStep(OnePortReflection("Open Cal", Alive::None,
                                     WithOffset("Open Circuit on Port 1", s_.m().P1.OpenOffset), OpenP1,
                                     s_.m().Meas.S21Raw, false, true));
}

// ---- S11+S21 type: the forward leakage of each standard is kept for the isolation model.

bool CalibrationEngine::Match_Cal3() {
    return RunStep(OnePortReflection("Load Cal", Alive::Before, "Matched Load on Port 1", LoadP1, LeakFwdLoad,
                                     false, true));
}

bool CalibrationEngine::Short_Cal3() {
    return RunStep(OnePortReflection("Short Cal", Alive::After,
                                     WithOffset("Short Circuit on Port 1", s_.m().P1.ShortOffset), ShortP1,
                                     LeakFwdShort, false, true));
}

bool CalibrationEngine::Open_Cal3() {
    return RunStep(OnePortReflection("Open Cal", Alive::After,
                                     WithOffset("Open Circuit on Port 1", s_.m().P1.OpenOffset), OpenP1, LeakFwdOpen,
                                     false, true));
}

// ---- Insertable 12-term type: the same standard on both ports at once.

bool CalibrationEngine::Match_Cal2() {
    return RunStep(BothPorts(Titled("Load Cal"), "Matched Load on Ports 1 & 2", &LoadP1, &LeakFwdLoad, &LoadP2,
                             &LeakRevLoad));
}

bool CalibrationEngine::Short_Cal2() {
    const DataModel& m = s_.m();
    return RunStep(BothPorts(Titled("Short Cal"),
                             WithOffsets("Short Circuit on Ports 1 and 2", m.P1.ShortOffset, m.P2.ShortOffset),
                             &ShortP1, &LeakFwdShort, &ShortP2, &LeakRevShort));
}

bool CalibrationEngine::Open_Cal2() {
    const DataModel& m = s_.m();
    return RunStep(BothPorts(Titled("Open Cal"),
                             WithOffsets("Open Circuit on Ports 1 and 2", m.P1.OpenOffset, m.P2.OpenOffset),
                             &OpenP1, &LeakFwdOpen, &OpenP2, &LeakRevOpen));
}

// ---- Non-insertable types: the port 1 kit's standards on both ports, in mixed pairs.

namespace {

StepDesc LoadShortPair(CalibrationEngine& e, bool loadOnPort1) {
    StepDesc s = loadOnPort1 ? BothPorts(Titled("Load Cal"), "Matched Load on Port 1 / Short on Port 2", &e.LoadP1,
                                     &e.LeakFwdLS, nullptr, &e.LeakRevLS)
                         : BothPorts(Titled("Load Cal"), "Matched Load on Port 2 / Short on Port 1", nullptr,
                                     &e.LeakFwdSL, &e.LoadP2, &e.LeakRevSL);
    s.averagesText = false;
    s.progressEachSweep = true;
    s.yn = false;
    return s;
}

StepDesc ShortOpenPair(CalibrationEngine& e, bool shortOnPort1) {
    StepDesc s = shortOnPort1 ? BothPorts(Titled("Short/Open Cal", "Open Cal"), "Short on Port 1 / Open on Port 2",
                                      &e.ShortP1, &e.LeakFwdSO, &e.OpenP2, &e.LeakRevSO)
                          : BothPorts(Titled("Short/Open Cal", "Open Cal"), "Open on Port 1 / Short on Port 2",
                                      &e.OpenP1, &e.LeakFwdOS, &e.ShortP2, &e.LeakRevOS);
    s.averagesText = false;
    s.yn = false;
    return s;
}

} // namespace

bool CalibrationEngine::Match_Cal4(bool loadOnPort1) { return RunStep(LoadShortPair(*this, loadOnPort1)); }

bool CalibrationEngine::Match_Cal5(bool loadOnPort1) {
    StepDesc s = LoadShortPair(*this, loadOnPort1);
    s.full = true;
    return RunStep(s);
}

bool CalibrationEngine::ShortOpen_Cal(bool shortOnPort1) { return RunStep(ShortOpenPair(*this, shortOnPort1)); }

bool CalibrationEngine::ShortOpen_Cal2(bool shortOnPort1) {
    StepDesc s = ShortOpenPair(*this, shortOnPort1);
    s.full = true;
    return RunStep(s);
}

// One kit serves both ports here, so either port's prompt shows the port 1 kit's open offset.
bool CalibrationEngine::Open_Cal4(bool port1) {
    const float offset = s_.m().P1.OpenOffset;
    StepDesc s = port1 ? BothPorts(Titled("Open Cal"), WithOffset("Open Circuit on Port 1 ", offset), &OpenP1,
                               &LeakFwdOpen, nullptr, nullptr)
                   : BothPorts(Titled("Open Cal"), WithOffset("Open Circuit on Port 2 ", offset), nullptr, nullptr,
                               &OpenP2, &LeakRevOpen);
    s.averagesText = !port1;
    return RunStep(s);
}

// ---- Thru standards.

namespace {

StepDesc ForwardThru(CalibrationEngine& e, Alive alive, bool progressEachSweep) {
    StepDesc s = Titled("Through Cal", "Through Cal", alive == Alive::Before ? "Thru Cal" : "");
    s.alive = alive;
    s.prompt = "Connect Through";
    s.progressEachSweep = progressEachSweep;
    s.dest[0] = {&e.ThruS11};
    s.dest[1] = {&e.ThruS21};
    s.averagers = 2;
    s.end = StepEnd::Thru;
    return s;
}

StepDesc TwoPortThru(CalibrationEngine& e, const std::string& title, const std::string& prompt) {
    StepDesc s =
        TwoPort(Titled(title, "Through Cal"), prompt, &e.ThruS11, &e.ThruS21, &e.ThruS22, &e.ThruS12);
    s.end = StepEnd::Thru;
    return s;
}

} // namespace

bool CalibrationEngine::ThruCal() { return RunStep(ForwardThru(*this, Alive::None, false)); }

bool CalibrationEngine::ThruCal3() { return RunStep(ForwardThru(*this, Alive::Before, true)); }

// The flush thru of the insertable type leaves IsoMeasured as an earlier isolation step set it.
bool CalibrationEngine::ThruCal2() {
    StepDesc s = TwoPortThru(*this, "Through Cal", "Connect Through (0.00 mm)");
    s.end = StepEnd::ThruKeepIso;
    return RunStep(s);
}

bool CalibrationEngine::ThruCal4() {
    StepDesc s = TwoPortThru(*this, "Through Cal", "Connect through using Through Standard");
    s.yn = false;
    return RunStep(s);
}

bool CalibrationEngine::ThruCal5() {
    StepDesc s = TwoPortThru(*this, "Unknown through calibration", "Connect through");
    s.full = true;
    s.yn = false;
    return RunStep(s);
}

// ---- Isolation: the transmission with both ports terminated.

namespace {

StepDesc ForwardIsolation(Alive alive, CVec* s11, CVec& ex, int averagers) {
    StepDesc s = Titled("Iso Cal");
    s.alive = alive;
    s.setup = false;
    s.prompt = "Terminate Ports 1 & 2";
    s.progressEachSweep = true;
    s.dest[0] = {s11};
    s.dest[1] = {&ex};
    s.averagers = averagers;
    s.end = StepEnd::Iso;
    return s;
}

} // namespace

bool CalibrationEngine::IsoCal() { return RunStep(ForwardIsolation(Alive::None, &LoadP1, IsoS21, 2)); }

bool CalibrationEngine::IsoCal3() { return RunStep(ForwardIsolation(Alive::Before, nullptr, IsoS21, 1)); }

bool CalibrationEngine::IsoCal2() {
    StepDesc s = TwoPort(Titled("Iso Cal"), "Termination or DUT on Port 1, Termination or DUT on Port 2 ",
                         nullptr, &IsoS21, nullptr, &IsoS12);
    s.promptEnhanced = "Short on Port 1, Open on Port 2 ";
    s.enhancedIsolation = true;
    s.end = StepEnd::Iso;
    return RunStep(s);
}

// ---- The sequence every step runs.

bool CalibrationEngine::StepAlive(const StepSpec& st) {
    CheckInstrument(s_);
    if (!s_.m().Inst.NoResponse) return true;
    s_.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, st.noResponseTitle);
    CalAbortReq = true; // not done: the window must not mark it
    return false;
}

bool CalibrationEngine::RunStep(const StepSpec& st) {
    // Every refusal leaves the step not done by the flag its window reads (CalAbortReq).
    // Steps pump window events after every point; a second step started from there would
    // interleave its commands with this one's sweep. Its refusal must not abort the running
    // step, which takes the flag back after the pump (unless "Abort Cal" had set it already).
    if (stepRunning_) {
        if (!CalAbortReq) nestedRefusal_ = true;
        CalAbortReq = true;
        return false;
    }
    DataModel& m = s_.m();
    // Also re-uploads a plan that a write outside it may have damaged.
    if (!EnsurePlanLoaded(s_, st.notSetTitle)) {
        CalAbortReq = true;
        return false;
    }
    FlagScope running(stepRunning_);
    m.Plan.CalAverages = m.Enh.NumAverages;
    if (st.end == StepEnd::Iso) EnhIsoMeasured = false;
    if (st.alive == Alive::Before && !StepAlive(st)) return false;
    if (st.setup) {
        SendCommand(s_, st.twoPort ? "YE" : "Ye");
        DelayMs(s_, 500);
    }
    // "Enhanced isolation" as ticked now; the calibration in force keeps its EnhIso until "Apply Cal".
    const bool enhanced = st.enhancedIsolation && s_.calWindow().Check3Value() == 1;
    s_.dialogs().MsgBox(enhanced ? st.promptEnhanced : st.prompt, MsgButtons::OK, MsgIcon::Information, st.title);
    if (st.alive == Alive::After && !StepAlive(st)) return false;

    const int points = m.Plan.NumPoints;
    const int sweeps = m.Enh.NumAverages;
    const bool averaging = sweeps > 1;
    // Each averaged pair has its own averager, in the order S11, S21, S22, S12.
    std::optional<MovingAver>* const avers[4] = {&StepAver1, &StepAver2, &StepAver3, &StepAver4};
    MovingAver* averOf[4] = {};
    if (averaging) {
        for (int i = 0; i < st.averagers; ++i) {
            if (!*avers[i]) avers[i]->emplace();
            (*avers[i])->init(points, static_cast<int16_t>(sweeps));
        }
        int next = 0;
        for (int p = 0; p < 4; ++p)
            if (st.dest[p].to && !st.dest[p].lastSweep) averOf[p] = &**avers[next++];
    }
    CalWindowServices& win = s_.calWindow();
    win.SetProgress(0);

    bool silent = false;
    for (int sweep = 1; sweep <= sweeps && !silent && !CalAbortReq; ++sweep) {
        SendCommand(s_, st.twoPort ? "A" : "F");
        if (st.progressEachSweep) win.SetProgress(0);
        for (int j = 0; j < points; ++j) {
            const int16_t bw = m.Enh.BWIndex;
            const int16_t raw = m.Plan.RawPointFlag[j];
            cdouble r[4]; // S11, S21, S22, S12
            bool ok;
            if (st.full) {
                ok = ReadFullPoint(s_, r[0], r[1], r[3], r[2], bw, raw);
            } else {
                ok = ReadFwdPoint(s_, r[0], r[1], bw, raw);
                if (st.twoPort) ok = ReadRevPoint(s_, r[2], r[3], bw, raw) && ok;
            }
            // A short read is a silent instrument: a step that stored its meaningless values and went
            // on would pass a failed measurement as complete. Keep nothing of the point and stop.
            if (!ok) {
                silent = true;
                break;
            }
            for (int p = 0; p < 4; ++p) {
                if (!st.dest[p].to) continue;
                cdouble& v = (*st.dest[p].to)[j];
                v = r[p];
                if (averOf[p]) v = averOf[p]->AverData(j + 1, v);
            }
            if (averaging && j == 1 && st.averagesText && !s_.IsLibrary()) {
                for (MovingAver* a : averOf) {
                    if (!a) continue;
                    s_.shell().SetStatusPanel(9, "Averages: " + std::to_string(a->CounterValue(1) - 1));
                    break;
                }
            }
            win.SetProgress(static_cast<float>((static_cast<double>(j) / points / sweeps +
                                                static_cast<double>(sweep - 1) / sweeps) *
                                               100));
            nestedRefusal_ = false;
            win.ProcessEvents();
            if (nestedRefusal_) CalAbortReq = false;
            if (CalAbortReq) break;
            if (enhanced) {
                LeakFwdSO[j] = IsoS21[j];
                LeakRevSO[j] = IsoS12[j];
            }
        }
    }

    if (silent || CalAbortReq) {
        AbortCalSweep();
    } else {
        switch (st.end) {
        case StepEnd::Thru:
            m.Cal.ThruCalDone = true;
            IsoMeasured = false;
            break;
        case StepEnd::ThruKeepIso:
            m.Cal.ThruCalDone = true;
            break;
        case StepEnd::Iso:
            IsoMeasured = true;
            EnhIsoMeasured = enhanced;
            break;
        case StepEnd::None:
            break;
        }
    }
    if (st.yn) SendYNWord(s_);
    if (silent) {
        s_.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, st.noResponseTitle);
        CalAbortReq = true;
    }
    return !CalAbortReq;
}

void CalibrationEngine::TakeStepReadings(bool twoPort, bool loadLeakage) {
    DataModel& m = s_.m();
    ErrorTermSet& t = m.Terms;
    const int n = m.Plan.NumPoints;
    std::copy_n(ThruS21.begin(), n, t.ETT.begin());
    std::copy_n(IsoS21.begin(), n, t.EX.begin());
    if (loadLeakage) std::copy_n(LeakFwdLoad.begin(), n, t.IsoFwd0.begin());
    if (twoPort) {
        std::copy_n(ThruS12.begin(), n, t.ETTRev.begin());
        std::copy_n(IsoS12.begin(), n, t.EXRev.begin());
        if (loadLeakage) std::copy_n(LeakRevLoad.begin(), n, t.IsoRev0.begin());
    }
    // The intercepts now hold this calibration's leakage, which sweeps must not clear.
    if (loadLeakage) m.Cal.NonInsCalOn = false;
    m.Cal.IsoCalDone = IsoMeasured;
}

// Stops the instrument's sweep after an abort and drains what it still sends, up to its "XX" or
// for two seconds, then purges the link.
void CalibrationEngine::AbortCalSweep() {
    SendCommand(s_, "O");
    DelayMs(s_, 5);
    Clock& clock = s_.clock();
    const uint32_t start = clock.timeGetTime();
    std::string text = ReadBytes(s_, 1);
    while (Clock::Elapsed(start, clock.timeGetTime()) < 2000) {
        if (text.size() > 1 && text.compare(text.size() - 2, 2, "XX") == 0) break;
        text += ReadBytes(s_, 1);
    }
    PurgeUSB(s_);
}

} // namespace tam
