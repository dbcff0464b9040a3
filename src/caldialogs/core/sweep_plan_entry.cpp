#include "caldialogs/core/sweep_plan_entry.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "model/textfmt.h"

namespace tam {

namespace {

const char* const kStepQuestion =
    "The freq step required is too small. Click YES to increase the span or NO to reduce number of sweep points.";

// Whole hertz, and multiples of 10 Hz, as the entries are rounded.
double ToHz(double x) { return std::floor(x + 0.5); }
double ToTenHz(double x) { return std::floor(x / 10 + 0.5) * 10; }

// A box's number in hertz. Numbers far beyond any frequency are held finite so that the range
// rules below correct them, instead of an overflow (centre minus half an infinite span) making
// a plan of no number at all.
double EntryHz(const std::string& text, double unit) {
    const double x = BoxValue(text) * unit;
    return std::abs(x) < 1e15 ? x : std::copysign(1e15, x);
}

void Note(Dialogs& dlg, const std::string& text) { dlg.MsgBox(text, MsgButtons::OK, MsgIcon::None, ""); }

} // namespace

namespace {
// Made as the program or library loads: a static made at first use would be made under the
// compiler's guard, which a child forked while another thread made it would find taken for good.
// Never destroyed: an exit handler that runs after the library's statics have gone (one registered
// before the library was loaded) may still load a calibration.
const std::vector<std::string>& kPointsListTexts = *new std::vector<std::string>{
    "51", "101", "201", "401", "512 (TDR)", "801", "1001", "1024 (TD)", "2001", "2048 (TD)",
    "3001", "4001", "4096 (TD)", "5001", "6001", "7001", "8001", "9001", "10001"};
const std::vector<int32_t>& kPointsListCounts = *new std::vector<int32_t>{
    51, 101, 201, 401, 512, 801, 1001, 1024, 2001, 2048, 3001, 4001, 4096, 5001, 6001, 7001, 8001, 9001, 10001};
} // namespace

const std::vector<std::string>& PointsListTexts() { return kPointsListTexts; }

const std::vector<int32_t>& PointsListCounts() { return kPointsListCounts; }

int PointsListIndexOf(int32_t n) {
    const auto& c = PointsListCounts();
    const auto it = std::find(c.begin(), c.end(), n);
    return it == c.end() ? -1 : static_cast<int>(it - c.begin());
}

bool IsTimeDomainCount(int32_t n) { return n == 512 || n == 1024 || n == 2048 || n == 4096; }

double UnitHz(FreqUnitOption u) {
    switch (u) {
    case FreqUnitOption::kHz: return 1e3;
    case FreqUnitOption::MHz: return 1e6;
    case FreqUnitOption::GHz: return 1e9;
    }
    return 1e6;
}

float LevelFromText(const std::string& text) {
    const double v = RoundHalfEven(BoxValue(text), 1);
    if (!(v >= -20)) return -20; // also a value that is not a number
    return static_cast<float>(std::min(v, 6.0));
}

float CWTimeFromText(const std::string& text) {
    const double v = RoundHalfEven(BoxValue(text), 1);
    if (!(v >= 0.5)) return 0.5f;
    return static_cast<float>(std::min(v, 65.0));
}

namespace {

bool InList(int index) { return index >= 0 && index < static_cast<int>(PointsListCounts().size()); }

// The list entry the count is taken from: the selected one; with none selected and no usable
// count in force, the list's default, "101", since a count below 2 would divide the span by zero.
int EntryOfCount(const PlanEntries& in) { return !InList(in.ListIndex) && in.NumPoints < 2 ? 1 : in.ListIndex; }

int32_t CountOfEntry(int index, int32_t fallback) { return InList(index) ? PointsListCounts()[index] : fallback; }

} // namespace

bool PlanRefused(const PlanEntries& in, Dialogs& dlg) {
    // The library has no displays.
    if (in.profile == Profile::Library) return false;
    const int32_t before = in.NumPoints;
    const int32_t n = CountOfEntry(EntryOfCount(in), before);
    for (int ch = 1; ch <= 4; ++ch) {
        if (in.Formats[ch] != "TD") continue;
        const bool td = IsTimeDomainCount(n);
        if (td && n > before) {
            Note(dlg, "Interpolating from a TD calibration (even number of sweep points) to another with a higher "
                      "number of points is not supported.");
            return true;
        }
        if (!td) {
            Note(dlg, "Invalid number of sweep points for display #" + std::to_string(ch) +
                          ". Use even number when a graph is set to time domain or change display type.");
            return true;
        }
    }
    return false;
}

PlanOutcome ComputeSweepPlan(const PlanEntries& in, Dialogs& dlg) {
    const bool lib = in.profile == Profile::Library;
    const double maxF = in.MaxFreq;
    const double minStep = lib ? 100 : 10;
    PlanOutcome out;
    out.FreqUnit = UnitHz(in.Unit);
    auto countOfList = [&](int32_t fallback) { return CountOfEntry(out.ListIndex, fallback); };

    // Point count, against the displays set to time domain.
    if (PlanRefused(in, dlg)) {
        out.refused = true;
        out.NumPoints = in.NumPoints;
        out.ListIndex = in.ListIndex;
        return out;
    }
    out.ListIndex = EntryOfCount(in);
    out.NumPoints = countOfList(in.NumPoints);

    out.TestLevel = LevelFromText(in.Text6);

    double start, stop;
    const double unit = out.FreqUnit;
    if (in.PlanInForce) {
        // Boxes the user did not edit stand for the plan in force, not for their digits: read
        // back, a centre and span of an even count (whose centre is not the middle) or a start
        // and stop rounded for display would make another plan at each Apply.
        start = in.PlanInForce->first;
        stop = in.PlanInForce->second;
    } else if (in.CentreSpan) {
        auto entry = [&](const std::string& t) {
            const double x = EntryHz(t, unit);
            return x > 125e6 ? ToTenHz(x) : ToHz(x);
        };
        out.FCentre = entry(in.Text1);
        out.FSpan = entry(in.Text2);
        start = out.FCentre - out.FSpan / 2;
        stop = out.FSpan + start;
        if (start < 300e3) {
            Note(dlg, "Resulting start Freq < 300KHz");
            start = 300e3;
        }
        if (start > maxF) {
            Note(dlg, lib ? "Resulting start exceeds maximum allowed" : "Resulting start freq exceeds maximum allowed");
            start = lib ? maxF : 6e9;
        }
        if (stop > maxF) {
            Note(dlg, lib ? "Resulting stop exceed maximum allowed" : "Resulting stop Freq > maximum allowed");
            stop = maxF;
        }
        if (start >= stop) {
            dlg.MsgBox("The start frequency must lie below the stop frequency. The stop frequency is set to the "
                       "maximum.",
                       MsgButtons::OK, MsgIcon::Exclamation, "Sweep Freq Set");
            stop = maxF;
        }
    } else {
        start = ToTenHz(EntryHz(in.Text1, unit));
        if (start < 300e3) {
            Note(dlg, lib ? "Start Freq < minimum allowed" : "Start Freq < 300kHz");
            start = lib ? in.MinFreq : 3e6;
        }
        if (start > maxF) {
            Note(dlg, "Start Freq > maximum allowed");
            start = lib ? in.MinFreq : maxF;
        }
        stop = ToTenHz(EntryHz(in.Text2, unit));
        if (stop <= start) {
            Note(dlg, "Stop Frequency < Start Frequency");
            stop = maxF;
        }
        if (stop > maxF) {
            Note(dlg, "Stop Freq > maximum allowed");
            stop = maxF;
        }
    }

    // A step below the minimum: more span, or fewer points. Fewer points are asked for again
    // until the step is wide enough; at the shortest list entry only a wider span is left.
    bool widen = false;
    while (!IsTimeDomainCount(out.NumPoints) || out.NumPoints == 512) {
        const double step = (stop - start) / (out.NumPoints - 1);
        if (step >= minStep) break;
        if (dlg.MsgBox(kStepQuestion, MsgButtons::YesNo, MsgIcon::Question, "Test Signals") == MsgResult::Yes ||
            out.ListIndex == 0) {
            widen = true;
            break;
        }
        const int k = step > 0 ? static_cast<int>(std::floor(std::sqrt(100 / step) + 0.5)) : out.ListIndex + 1;
        out.ListIndex = out.ListIndex >= k ? out.ListIndex - k : 0;
        out.NumPoints = countOfList(out.NumPoints);
    }
    out.CheckedStop = stop;
    out.NumPoints = countOfList(out.NumPoints);
    if (widen) {
        const double centre = (stop + start) / 2;
        start = minStep * RoundHalfEven((centre - std::floor(out.NumPoints / 2.0) * minStep) / minStep);
        if (start < 300e3) start = 300e3;
        stop = out.NumPoints * minStep + start;
        if (stop > maxF) {
            stop = maxF;
            start = maxF - out.NumPoints * minStep;
        }
    }

    // Plan geometry. A time-domain start that would take the stop past the maximum takes the
    // largest start of 6 GHz / points on the 10 Hz grid.
    double step;
    if (IsTimeDomainCount(out.NumPoints)) {
        if (start * out.NumPoints > maxF) start = 10 * std::floor(6e9 / out.NumPoints / 10);
        step = start;
    } else {
        const double raw = (stop - start) / (out.NumPoints - 1);
        step = std::floor(raw / minStep + 0.5) * minStep;
    }
    const int n = out.NumPoints;
    out.StartFreq = start;
    out.StepFreq = step;
    out.StopFreq = (n - 1) * step + start;
    std::tie(out.FCentre, out.FSpan) = CentreSpanOf(n, start, step);
    return out;
}

std::pair<double, double> CentreSpanOf(int32_t n, double start, double step) {
    return {std::floor(n / 2.0 - 0.5) * step + start, (n - 1) * step};
}

std::optional<PlanTexts> PlanDisplay(const SweepPlan& p, double freqUnit, bool centreSpan, PlanView view) {
    if (view == PlanView::Create) {
        return PlanTexts{Format(p.StartFreq / 1e6, "###0.000"), Format(p.StopFreq / 1e6, "###0.000"),
                         Format(p.StepFreq / 1e6, "##0.000")};
    }
    const bool kHz = freqUnit == 1e3, MHz = freqUnit == 1e6, GHz = freqUnit == 1e9;
    if (!kHz && !MHz && !GHz) return std::nullopt;
    const bool cs = centreSpan && view != PlanView::Update;
    const double a = (cs ? p.FCentre : p.StartFreq) / freqUnit;
    const double b = (cs ? p.FSpan : p.StopFreq) / freqUnit;
    const double st = p.StepFreq / freqUnit;
    const char* two;
    const char* stepF;
    if (view == PlanView::Update) {
        two = kHz ? "#######.00" : "###0.00000";
        stepF = kHz ? "#######0.00" : "###0.00000";
    } else if (kHz) {
        two = "#######.0";
        stepF = "#######0.0";
    } else if (MHz && view == PlanView::Apply && !cs) {
        two = stepF = "###0.00000";
    } else {
        two = stepF = "###0.0000";
    }
    return PlanTexts{Format(a, two), Format(b, two), Format(st, stepF)};
}

} // namespace tam
