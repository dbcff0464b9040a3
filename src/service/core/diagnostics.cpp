/*
 * Runs the service window's hardware checks against the instrument and writes two service exports.
 * RunDiagnostics goes through four stages in a fixed order: the synthesiser lock scan, the port 1
 * level steps, the absolute receiver levels and the crosstalk check. Each stage writes single
 * points at the diagnostics plan address through SetTestPoint, reads port 2 or reference levels,
 * writes its verdict into one control text and refreshes the window. The plan's TestLevel is
 * changed during the run and left at the user's level when it ends. CalTermsFileText and
 * SaveReceiverData write the error terms and the receiver readings of one sweep as PrintRecord
 * lines.
 */
#include "service/core/diagnostics.h"

#include <QDate>
#include <QTime>
#include <array>
#include <cmath>

#include "instrument/blocking_sweep.h"
#include "instrument/command_bytes.h"
#include "instrument/plan_upload.h"
#include "instrument/point_reader.h"
#include "instrument/usb_link.h"
#include "model/byte_pack.h"
#include "model/complex_math.h"
#include "model/textfmt.h"
#include "platform/text_file.h"
#include "service/core/dat_dialog.h"
#include "services/service_windows.h"
#include "services/session.h"

namespace tam {

namespace {

constexpr double kMHz = 1e6;
constexpr double kLevelStepFreq = 50e6;

// The expected port 2 and reference levels in dB at one frequency, each with the text shown when
// its reading is more than 6 dB away from the expected value.
struct ReceiverCheck {
    double freq;
    double port2Expected;
    const char* port2Text;
    double refExpected;
    const char* refText;
};
constexpr std::array<ReceiverCheck, 4> kReceiverChecks{{
    {1e6, -2.3, "> Limit (1MHz)", -6.1, "> Limit (REF, 1MHz)"},
    {1e9, 0.7, "> Limit (1GHz)", -2.4, "> Limit (REF, 1GHz)"},
    {3e9, -0.4, "> Limit (3GHz)", -2.4, "> Limit (REF, 3GHz)"},
    {6e9, 0.9, "> Limit (6GHz)", -0.5, "> Limit (REF, 6GHz)"},
}};

// The highest port 2 level in dB allowed at one frequency with the ports open, the text shown when
// a reading is above it, and the text shown when the instrument gave no reading.
struct CrosstalkCheck {
    double freq;
    double limit;
    const char* text;
    const char* silentText;
};
constexpr std::array<CrosstalkCheck, 4> kCrosstalkChecks{{
    {3e6, -70, "> Limit (3MHz)", "No Response (3MHz)"},
    {1e9, -70, "> Limit (1GHz)", "No Response (1GHz)"},
    {3e9, -70, "> Limit (3GHz)", "No Response (3GHz)"},
    {6e9, -60, "> Limit (6GHz)", "No Response (6GHz)"},
}};

// Magnitude in dB, as 20 times the profile's Log10 of |v|.
double LevelDb(Session& s, cdouble v) {
    return 20 * Log10(CMag(v), s.profile());
}

// answered is false when the instrument stopped sending within the reading.
double Port2Db(Session& s, bool& answered) {
    cdouble b3;
    answered = ReadPort2Level(s, b3);
    return LevelDb(s, b3);
}

// For callers that do not need to know whether the reading answered.
double Port2Db(Session& s) {
    bool answered;
    return Port2Db(s, answered);
}

// Whether the reference reading answered is not checked; a silent read is judged as whatever level
// a0 holds.
double RefDb(Session& s) {
    cdouble a0;
    ReadRefLevel(s, a0);
    return LevelDb(s, a0);
}

// Timer1 belongs to the program's shell; a library session has none to switch off.
void Timer1Off(Session& s) {
    if (!s.IsLibrary())
        s.shell().SetTimer1Enabled(false);
}

// The upload may change RawPointFlag[0], so its value from before the call is put back.
void WritePoint(Session& s, double fHz, float level) {
    int16_t& flag = s.m().Plan.RawPointFlag[0];
    const int16_t saved = flag;
    SendFreqPlan(s, kDiagPointAddr, 1, fHz, 1000, kMeasIFOffset, level);
    flag = saved;
}

// "YI" followed by the diagnostics address split into three bytes.
void PlayTestPoint(Session& s) {
    std::string cmd = "YI";
    AppendBytes(cmd, Split3Bytes(kDiagPointAddr));
    SendCommand(s, cmd);
}

void WriteLog(Session& s, const DiagnosticsControls& c, const LogClock& now) {
    // The serial at its full width, as start-up, shut-down and View Log name the log: narrowed to
    // 16 bits, serial 40000 wrote its results to "-25536-log.txt".
    const int32_t serial = s.m().Inst.SerialNo;
    // The start entry includes the text of status panel 5; the four verdicts follow as separate
    // lines.
    AppendLog(serial, "Diagnostics Tests Started. " + s.shell().StatusPanel(5) + ". ", now);
    std::string lines;
    lines += PrintRecord().Text("Synth Range: ").Text(c.Text1).Line();
    lines += PrintRecord().Text("Test Levels: ").Text(c.Text3).Line();
    lines += PrintRecord().Text("RX Levels: ").Text(c.Text4).Line();
    lines += PrintRecord().Text("RX xTalk: ").Text(c.Text5).Line();
    AppendLogText(LogFilePath(serial), lines);
}

// Real and imaginary part of each term joined directly, a zone after every pair but the last.
void AppendTermsLine(std::string& out, std::initializer_list<const CVec*> terms, size_t i) {
    // n counts the terms already written, so no zone follows the last pair. For example, {EX, ETT}
    // gives EXr EXi, a zone, then ETTr ETTi.
    PrintRecord r;
    size_t n = 0;
    for (const CVec* t : terms) {
        r.Num((*t)[i].real()).Num((*t)[i].imag());
        if (++n < terms.size())
            r.Zone();
    }
    out += r.Line();
}

} // namespace

int16_t SynthStatusCode(uint8_t status) {
    // 7 passes (0); 5 and 2 map to 1 and 2; both 0 and 128 map to 3; any other byte maps to 4.
    switch (status) {
    case 7:
        return 0;
    case 5:
        return 1;
    case 2:
        return 2;
    case 0:
    case 128:
        return 3;
    default:
        return 4;
    }
}

std::string SynthFailureText(int16_t code, double fHz) {
    static const char* const kTexts[] = {"", ": RF Lock Failure (", ": LO Lock Failure (",
                                         ": RF & LO Lock Failure (", ": RF ALC lock failure ("};
    // Codes outside 1..4 take the empty text, so the table is never indexed outside its bounds.
    const char* text = code >= 1 && code <= 4 ? kTexts[code] : "";
    return NumText(code) + text + NumText(fHz / kMHz) + "MHz)";
}

void SetTestPoint(Session& s, double fHz, float level) {
    WritePoint(s, fHz, level);
    PlayTestPoint(s);
}

int16_t ReadSynthStatus(Session& s) {
    CheckInstrument(s);
    if (s.m().Inst.NoResponse) {
        s.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, "Synth Test");
        return -1;
    }
    // "T" is answered by 8 bytes. These are read and discarded so that the next byte read is the
    // reply to "I".
    SendCommand(s, "T");
    ReadBytes(s, 8); // the four readbacks do not change the code
    SendCommand(s, "I");
    const std::string st = ReadBytes(s, 1);
    if (st.empty()) { // silent after the alive check: no status to judge
        s.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, "Synth Test");
        return -1;
    }
    return SynthStatusCode(static_cast<uint8_t>(st[0]));
}

int16_t TestSynthPoint(Session& s, double fHz) {
    // The point is written before the alive check and played only after it passes. The 4 ms delay
    // comes before the status read.
    WritePoint(s, fHz, 0);
    CheckInstrument(s);
    if (s.m().Inst.NoResponse) {
        s.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, "Synth Test");
        return -1;
    }
    PlayTestPoint(s);
    DelayMs(s, 4);
    return ReadSynthStatus(s);
}

bool RunDiagnostics(Session& s, DiagnosticsControls& c, ServiceWindowServices& w, const LogClock& now) {
    // Every verdict is reset and shown blank before any stage runs.
    c.Text1 = c.Text3 = c.Text4 = c.Text5 = " -";
    w.Refresh();
    DataModel& m = s.m();
    const bool program = !s.IsLibrary();
    // The demo run only fills "OK" into each box at 500 ms intervals. It talks to no instrument,
    // writes no log and returns false.
    if (program && m.Inst.DemoActive) {
        for (std::string* box : {&c.Text1, &c.Text3, &c.Text4, &c.Text5}) {
            DelayMs(s, 500);
            *box = "OK";
            w.Refresh();
        }
        return false;
    }

    // Synthesiser scan, 150 MHz to 6 GHz in 50 MHz steps, ended by the first lock failure. A
    // frequency where the instrument stayed silent has no status: the scan goes on past it (each
    // such frequency ends at the link's time-out), but a silent scan is never "OK".
    c.Text1 = "OK";
    std::string silentText;
    // 118 frequencies from 150 to 6000 MHz. silentText keeps only the first silent frequency. A
    // lock failure clears it, so the failure text is what the box shows.
    for (int mhz = 150; mhz <= 6000; mhz += 50) {
        const int16_t code = TestSynthPoint(s, mhz * kMHz);
        if (code < 0) {
            if (silentText.empty())
                silentText = "No Response (" + NumText(mhz) + "MHz)";
            continue;
        }
        if (code != 0) {
            c.Text1 = SynthFailureText(code, mhz * kMHz);
            silentText.clear();
            break;
        }
    }
    if (!silentText.empty())
        c.Text1 = silentText;
    w.Refresh();
    s.shell().Beep();
    // The next two stages need port 1 cabled to port 2.
    s.dialogs().MsgBox("Connect Port1 to Port2 with Low Loss Cable", MsgButtons::OK, MsgIcon::Information,
                       "Diagnostics");

    // Port 1 level steps of 3 dB at 50 MHz.
    float& level = m.Plan.TestLevel;
    // The user's level is kept here and restored after the level steps and again for the crosstalk
    // stage.
    const float userLevel = level;
    level = -20;
    Timer1Off(s);
    CheckInstrument(s);
    SetTestPoint(s, kLevelStepFreq, level);
    // The baseline reading at -20 dBm.
    double previous = Port2Db(s);
    c.Text3 = " OK";
    c.ProgressBar1 = 5;
    w.Refresh();
    // The levels are -17, -14, -11, -8, -5 and -2. Each step must raise port 2 by 3 dB within 2.5
    // dB, so a rise between 0.5 and 5.5 dB passes. A later failure overwrites an earlier failure's
    // text. Progress goes from 10 at -17 to 85 at -2.
    for (level = -17; level <= -2; level += 3) {
        SetTestPoint(s, kLevelStepFreq, level);
        Timer1Off(s);
        CheckInstrument(s);
        const double now = Port2Db(s);
        if (std::fabs(now - previous - 3) > 2.5)
            c.Text3 = "> Limit (" + Format(level, "#0") + "dBm)";
        previous = now;
        c.ProgressBar1 = static_cast<int>((level + 19) * 100 / 20);
        w.Refresh();
        // Keeps the window responsive between readings.
        w.ProcessEvents();
    }
    level = userLevel;
    SetTestPoint(s, kLevelStepFreq, level);
    Timer1Off(s);
    CheckInstrument(s);
    c.ProgressBar1 = 95;

    // Absolute receiver levels at 0 dBm.
    level = 0;
    SetTestPoint(s, kLevelStepFreq, 0);
    Timer1Off(s);
    c.Text4 = " OK";
    c.ProgressBar1 = 100;
    w.Refresh();
    for (const ReceiverCheck& r : kReceiverChecks) {
        SetTestPoint(s, r.freq, 0);
        // Only the library waits, and only at the first frequency, before the first reading.
        if (s.IsLibrary() && r.freq == kReceiverChecks[0].freq)
            DelayMs(s, 50);
        // A reference failure overwrites a port 2 failure at the same frequency, and later
        // frequencies overwrite earlier ones. The box therefore shows the last check that failed.
        if (std::fabs(Port2Db(s) - r.port2Expected) > 6)
            c.Text4 = r.port2Text;
        if (std::fabs(RefDb(s) - r.refExpected) > 6)
            c.Text4 = r.refText;
    }
    w.Refresh();

    // Crosstalk at the user's level with the ports open.
    level = userLevel;
    SetTestPoint(s, kLevelStepFreq, level);
    Timer1Off(s);
    CheckInstrument(s);
    s.shell().Beep();
    s.dialogs().MsgBox("Remove Connection from Port1 to Port2", MsgButtons::OK, MsgIcon::Information,
                       "Diagnostics");
    c.Text5 = " OK";
    // As in the receiver stage, the last frequency that fails sets the text, whether it was silent
    // or over the limit.
    for (const CrosstalkCheck& x : kCrosstalkChecks) {
        SetTestPoint(s, x.freq, level);
        bool answered;
        const double db = Port2Db(s, answered);
        // A silent instrument reads as no crosstalk at all: a failure, never a pass.
        if (!answered)
            c.Text5 = x.silentText;
        else if (db > x.limit)
            c.Text5 = x.text;
    }
    w.Refresh();
    // Only the program writes the log, and only for a run that reached this point.
    if (program)
        WriteLog(s, c, now);
    return true;
}

void SelectMiscCorrections(Session& s, DiagnosticsControls& c, bool on) {
    c.Option1 = on;
    s.m().Enh.MiscCorrOff = !on;
}

void SelectReturnToStart(Session& s, DiagnosticsControls& c, bool yes) {
    c.Option3 = yes;
    s.m().Plan.ReturnToStart = yes ? 1 : 0;
    // The flag is stored as 1 or 0. It only affects a sweep plan generated after this.
    s.dialogs().MsgBox("You will need to generate the sweep plan again for changes to take effect");
}

void CloseDiagnostics(Session& s, ServiceWindowServices& w) {
    if (!s.IsLibrary())
        s.shell().SetTimer1Enabled(true);
    w.Hide();
}

std::string CalTermsFileText(const Session& s) {
    const DataModel& m = s.m();
    const ErrorTermSet& t = m.Terms;
    std::string out;
    for (const char* key :
         {"Key: Real and imaginary components, terms marked ' are reverse terms", "ED = Forward directivity ",
          "ERT = Forward reflection tracking", "ES = Forward source match", "EX = Forward isolation",
          "ETT = Forward transmission tracking", "EL = Forward load match"})
        out += PrintRecord().Text(key).Line();
    // The point count is kept within 0..kMaxPoints, so each block writes between 0 and kMaxPoints
    // rows.
    const size_t n = static_cast<size_t>(std::clamp<int32_t>(m.Plan.NumPoints, 0, kMaxPoints));
    // Each calibration flag that is on adds its heading and one line per point. When several flags
    // are on, the blocks follow in the order of the calls below.
    auto block = [&](bool on, const char* heading, std::initializer_list<const CVec*> terms) {
        if (!on)
            return;
        out += PrintRecord().Text(heading).Line();
        for (size_t i = 0; i < n; ++i)
            AppendTermsLine(out, terms, i);
    };
    block(m.Cal.FullCalOn,
          "EDr EDi   ERTr  ERTi  ESr  ESi  EXr  EXi  ETTr  ETTi  ELr  ELi EDr' EDi'   ERTr'  ERTi'  ESr'  "
          "ESi'  "
          "EXr'  EXi'  ETTr'  ETTi'  ELr'  ELi'",
          {&t.ED, &t.ERT, &t.ES, &t.EX, &t.ETT, &t.EL, &t.EDRev, &t.ERTRev, &t.ESRev, &t.EXRev, &t.ETTRev,
           &t.ELRev});
    block(m.Cal.S21CalOn, "EXr  EXi  ETTr  ETTi", {&t.EX, &t.ETT});
    block(m.Cal.S11S21CalOn, "EDr EDi   ERTr  ERTi  ESr  ESi  EXr  EXi  ETTr  ETTi",
          {&t.ED, &t.ERT, &t.ES, &t.EX, &t.ETT});
    block(m.Cal.S11CalOn, "EDr EDi   ERTr  ERTi  ESr  ESi", {&t.ED, &t.ERT, &t.ES});
    return out;
}

void SaveCalTerms(Session& s, ServiceWindowServices& w) {
    if (s.dialogs().MsgBox(
            "This will save a copy of the current calibration terms (12-term cal) to your hard disk. "
            "Continue?",
            MsgButtons::YesNo) != MsgResult::Yes)
        return;
    // Cancelling the dialog hides the window. A failed save shows the error and hides it. A
    // successful save leaves the window shown.
    const std::string path = s.dialogs().ChooseFileToSave(DatFileRequest());
    if (path.empty()) {
        w.Hide();
        return;
    }
    const SaveOutcome out = SaveTextFile(path, CalTermsFileText(s));
    if (!out.error.empty()) {
        s.dialogs().MsgBox(out.error, MsgButtons::OK, MsgIcon::Exclamation, "Save Cal terms");
        w.Hide();
    }
}

void SaveReceiverData(Session& s) {
    Dialogs& d = s.dialogs();
    if (d.MsgBox(
            "This will perform a sweep and save a copy of the measured output from all 4 receivers to your "
            "hard disk. Continue?",
            MsgButtons::YesNo) != MsgResult::Yes)
        return;
    DataModel& m = s.m();
    // The demo refusal comes after the question, and only the program refuses.
    if (!s.IsLibrary() && m.Inst.DemoActive) {
        d.MsgBox("This function is not available in demo mode.");
        return;
    }
    const std::string path = d.ChooseFileToSave(DatFileRequest());
    if (path.empty()) {
        d.MsgBox("Unexpected error. Aborting.");
        return;
    }
    std::string out;
    for (const char* h :
         {"Key: Real and imaginary components, terms marked ' are reverse terms",
          "a0 = Forward port1 reference ", "b0 = Forward port1 reflection", "a3 = Forward port2 refernce",
          "b3 = Forward port2 reflection", "a0' = Reverse port1 reference ", "b0' = Reverse port1 reflection",
          "a3' = Reverse port2 refernce", "b3' = Reverse port2 reflection", " ",
          "One line of data for each frequency point in the sweep plan as follows", " ",
          "Frequency (MHz) a0r, a0i,  b0r,  b0i,  a3r,  a3i,  b3r,  b3i, a0'r, a0'i,  b0'r,  b0'i,  "
          "a3'r,  a3'i,  b3'r,  b3'i ",
          " "})
        out += PrintRecord().Text(h).Line();
    // The user's click comes between "YE" and the "A" that starts the sweep. Points are then read
    // one at a time in plan order.
    SendCommand(s, "YE");
    DelayMs(s, 500);
    d.MsgBox("Click to perform sweep and capture results");
    SendCommand(s, "A");
    const SweepPlan& plan = m.Plan;
    const int32_t n = std::clamp<int32_t>(plan.NumPoints, 0, kMaxPoints);
    for (int32_t i = 0; i < n; ++i) {
        RxValues f, r;
        // A point cut short holds no readings: stop the sweep rather than write made-up values.
        if (!ReadRawPoint(s, f, r, m.Enh.BWIndex, plan.RawPointFlag[static_cast<size_t>(i)])) {
            StopAndDrain(s);
            d.MsgBox("Unexpected error. Aborting.");
            return;
        }
        PrintRecord rec;
        // The frequency in MHz, then the real and imaginary parts of a0, b0, a3 and b3 for the
        // forward readings and then the reverse ones: 16 numbers per line.
        rec.Num((plan.StartFreq + i * plan.StepFreq) / kMHz).Zone();
        for (const RxValues* v : {&f, &r})
            for (cdouble x : {v->a0, v->b0, v->a3, v->b3})
                rec.Num(x.real()).Num(x.imag());
        out += rec.Line();
    }
    // The file is written only after every point has been read; a sweep that stops partway writes
    // nothing.
    if (!SaveTextFile(path, out).error.empty()) {
        d.MsgBox("Unexpected error. Aborting.");
        return;
    }
    d.MsgBox("Data saved to disk.");
}

} // namespace tam
