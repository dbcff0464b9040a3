/*
 * Helpers used by the P1dB and AM-to-PM engines: one-point instrument commands and the cleanup
 * after a level sweep, a corrected forward S21 read, the power-table lookup and port 2 conversion
 * to dBm, mapping a MHz value to a sweep-plan point and back, graph axis rounding, the
 * results-file head, and guards for demo mode, missing calibration, save and print. Everything
 * works through the Session: its data model m(), its shell and its dialogs. Library sessions skip
 * the status-bar warning and the demo refusal.
 */
#include "service/core/amp_common.h"

#include <cmath>

#include "instrument/command_bytes.h"
#include "platform/text_file.h"
#include "service/core/dat_dialog.h"
#include "services/service_windows.h"
#include "instrument/instrument_settings.h"
#include "instrument/instrument_tables.h"
#include "instrument/level_control.h"
#include "instrument/point_reader.h"
#include "instrument/usb_link.h"
#include "model/textfmt.h"
#include "services/session.h"

namespace tam {

// The point is sent as two bytes, high byte first. For example, 300 gives 1 and then 44.
void SendPointYN(Session& s, int32_t point) {
    std::string cmd = "YN";
    AppendByte(cmd, point / 256);
    AppendByte(cmd, point % 256);
    SendCommand(s, cmd);
}

// The index is narrowed to int16_t for both level setters.
void SetTestPointLevel(Session& s, int32_t pointIndex) {
    if (s.IsLibrary())
        RemoteSetPointLevel(s, static_cast<int16_t>(pointIndex));
    else
        SetPointLevel(s, static_cast<int16_t>(pointIndex));
}

// The answer is read from Inst.NoResponse after CheckInstrument has run.
bool InstrumentAnswers(Session& s) {
    CheckInstrument(s);
    return !s.m().Inst.NoResponse;
}

// A sweep that failed at a level step left the point stored at that step's level, and the next
// measurement sweep played it there: one point at a level nobody set, read as the plan's. While
// the instrument answers the point is set back; when it is silent (or falls silent here) it may
// hold any level of the sweep, so the whole plan is written again before anything plays it.
bool EndLevelSweep(Session& s, int32_t point, float savedLevel) {
    SweepPlan& p = s.m().Plan;
    // TestLevel is restored before the point's level is written, so the point gets the saved level
    // and not the sweep's last step.
    p.TestLevel = savedLevel;
    if (!s.m().Inst.NoResponse) {
        // `point` is 1-based, so the level setter gets point - 1, while YN takes the 1-based
        // number.
        SetTestPointLevel(s, point - 1);
        if (InstrumentAnswers(s)) {
            SendPointYN(s, point);
            return true;
        }
    }
    // A reload is flagged only when a plan has been set.
    if (p.SweepSet)
        p.PlanReloadPending = true;
    return false;
}

bool ReadCorrectedS21(Session& s, int32_t pointIndex, cdouble& s21, double& port2Mag) {
    SetDirection(s, "Forward");
    cdouble raw;
    const bool complete = ReadS21Now(s, raw, port2Mag);
    const size_t i = static_cast<size_t>(pointIndex);
    // The correction is (raw - EX[i]) / ETT[i], with i the 0-based point. s21 is assigned even
    // when the read was incomplete.
    s21 = CDiv(raw - s.m().Terms.EX[i], s.m().Terms.ETT[i]);
    return complete;
}

void WarnPort2Overload(Session& s, double port2Scaled) {
    // The negated test also returns for NaN. Exactly 48000 gives no warning.
    if (s.IsLibrary() || !(port2Scaled > 48000))
        return;
    ShellServices& sh = s.shell();
    sh.SetStatusPanel(3, "Port 2 Overload!");
    sh.RefreshStatusBar();
    // While Timer2 is already running, a further overload starts it again without another beep.
    if (!sh.Timer2Enabled())
        sh.Beep();
    sh.StartTimer2();
}

PwrRecord PwrRecordAt(const Session& s, double fHz) {
    const std::string& t = GetPwrTable(s.m());
    // Each record is 4 bytes: two big-endian signed 16-bit words. A table too short for the index
    // returns zeros, and an R of 0 fails the R > 0 check in AmPmTest::ConvertLevels.
    const size_t at = 4 * static_cast<size_t>(PwrTableIndex(fHz));
    PwrRecord r;
    if (t.size() < at + 4)
        return r;
    auto word = [&](size_t i) {
        return static_cast<int16_t>((static_cast<uint8_t>(t[i]) << 8) | static_cast<uint8_t>(t[i + 1]));
    };
    r.L = static_cast<float>(word(at) / 1000.0);
    r.R = static_cast<float>(word(at + 2) / 10.0);
    return r;
}

double Port2ScaledToDbm(double scaled, const PwrRecord& rec) {
    // Example: scaled 20000, R 100 and L 5 give 20000/10/100 = 20, and 20*log10(20) + 5 ≈ 31.02
    // dBm.
    return 20 * Log10(scaled / 10 / rec.R) + rec.L;
}

int32_t NearestPlanPoint(const Session& s, double mhz) {
    const SweepPlan& p = s.m().Plan;
    // Example: a start of 100 MHz, a step of 1 MHz and 102.6 MHz give floor(2.6 + 0.5) = 3. A zero
    // step yields inf or NaN, which fails the range test and returns -1.
    const double v = std::floor((mhz * 1e6 - p.StartFreq) / p.StepFreq + 0.5);
    if (!(v > INT32_MIN && v < INT32_MAX))
        return -1;
    return static_cast<int32_t>(v);
}

bool PlanPointInRange(const Session& s, int32_t point) {
    // With NumPoints 0, every point is out of range.
    return point >= 0 && point <= s.m().Plan.NumPoints - 1;
}

double PlanPointHz(const Session& s, int32_t point) {
    const SweepPlan& p = s.m().Plan;
    return p.StartFreq + point * p.StepFreq;
}

bool TakenAtPlanPoint(const Session& s, int32_t point, double takenHz) {
    // This compares frequencies exactly. A NaN takenHz, such as AmPmTest's CalFreq before any
    // calibration, never matches.
    return PlanPointInRange(s, point) && PlanPointHz(s, point) == takenHz;
}

std::string PlanPointMHzText(const Session& s, int32_t point) {
    return Format(PlanPointHz(s, point) / 1e6, "###0.0000");
}

double BoxDb(const std::string& text) {
    return RoundHalfEven(BoxValue(text), 2);
}

double AxisMin(double v) {
    // Example: -3.2 gives floor(-4.2) = -5, while 1.0 gives floor(0) = 0, which becomes -0.5.
    const double r = std::floor(v - 1);
    return r == 0 ? -0.5 : r;
}

double AxisMax(double v) {
    const double r = std::floor(v + 1);
    // Example: 2.3 gives 3, while -1.0 gives 0, which becomes 0.5.
    return r == 0 ? 0.5 : r;
}

QDateTime NowOf(const ResultClock& clock) {
    // An empty clock falls back to the current local time.
    return clock ? clock() : QDateTime::currentDateTime();
}

std::string ResultsFileHead(const std::string& title, const QDateTime& when) {
    std::string out = PrintRecord().Text(title).Line();
    out += PrintRecord().Text(DateText(when.date())).Zone().Text(TimeText(when.time())).Line();
    out += "\r\r\n";
    return out;
}

bool RefusedInDemo(Session& s) {
    // Library sessions are never refused. The demo message is shown only by the program itself.
    if (s.IsLibrary() || !s.m().Inst.DemoActive)
        return false;
    s.dialogs().MsgBox("This function is not available in demo mode.");
    return true;
}

bool RefusedUncorrected(Session& s, const std::string& text, const std::string& title) {
    if (s.m().Cal.TransmissionCorrection())
        return false;
    s.dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, title);
    return true;
}

// The text callback runs only after a file has been chosen, so refusals and cancels never build
// the text.
void SaveResultsFile(Session& s, bool valid, const std::string& testTitle,
                     const std::function<std::string()>& text, const std::string& title) {
    if (RefusedInDemo(s))
        return;
    Dialogs& d = s.dialogs();
    // Without a result the file would hold the placeholders a test starts from (P1dB 100, AM to
    // PM 100) as measured values.
    if (!valid) {
        d.MsgBox("No valid measurement to save.", MsgButtons::OK, MsgIcon::Exclamation, testTitle);
        return;
    }
    const std::string path = d.ChooseFileToSave(DatFileRequest());
    if (path.empty())
        return;
    const SaveOutcome out = SaveTextFile(path, text());
    if (!out.error.empty())
        d.MsgBox(out.error, MsgButtons::OK, MsgIcon::Exclamation, title);
}

void PrintTestWindow(Session& s, ServiceWindowServices& w) {
    // The hourglass is cleared before any error box, so the message is not shown under a busy
    // cursor.
    s.shell().SetHourglass(true);
    const std::string error = w.PrintWindow();
    s.shell().SetHourglass(false);
    if (!error.empty())
        s.dialogs().MsgBox(error);
}

} // namespace tam
