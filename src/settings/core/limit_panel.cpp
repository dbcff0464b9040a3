/*
 * Keeps the limit-line tables of four channels, each of six segment frames holding a start and
 * stop frequency in MHz and an upper and lower limit. TabApply checks a channel's frames, snaps
 * them to sweep points, writes the limits into the trace store's per-point LimitValues and records
 * each segment with the sweep plan it was placed under. ApplyAndClose switches on the shown
 * tables, first re-placing any table written under another plan. LimitsReLoad works the other way,
 * rebuilding frames and segments from the point values. Check boxes 37 and 38 enable limits and
 * the alarm.
 */
#include "settings/core/limit_panel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "model/textfmt.h"

namespace tam {
namespace {

constexpr const char* kWindow = "NewLimitsSet";
constexpr const char* kTitle = "Limit Lines Set";
// Point values meaning "no limit": a point at or beyond both is skipped by LimitsReLoad.
constexpr float kNoUpper = 1000, kNoLower = -1000;
// Each channel's "show limits" check box, indexed by channel 1 to 4; entry 0 is never reached,
// because ShowLimitsBox clamps.
constexpr std::array<int, 5> kShowBoxes = {0, 1, 3, 11, 28};
constexpr std::array<const char*, 4> kInitialTexts = {"0", "0", "1000", "-1000"};

// A box's number as 32-bit hertz. Beyond the single range it lies outside every sweep.
float BoxHz(const std::string& text) {
    // The box holds MHz, so 2.5 becomes 2500000 Hz.
    const double hz = BoxValue(text) * 1000000;
    if (std::fabs(hz) > std::numeric_limits<float>::max())
        return hz > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return float(hz);
}

// A limit value held to the single range, so a huge entry stays finite rather than becoming
// infinity.
float BoxSingle(const std::string& text) {
    const double v = std::clamp(BoxValue(text), -double(std::numeric_limits<float>::max()),
                                double(std::numeric_limits<float>::max()));
    return float(v);
}

} // namespace

int ShowLimitsBox(int channel) {
    return kShowBoxes[std::clamp(channel, 1, 4)];
}

// Every frame starts with start and stop at 0 (skipped by TabApply, which needs start > 0) and
// limits at 1000 and -1000.
LimitPanel::LimitPanel(Session& session) : s(session) {
    for (int ch = 1; ch <= 4; ++ch)
        for (int i = 1; i <= 6; ++i)
            for (int f = 0; f < 4; ++f)
                c.Text[SegmentText(ch, i, f)] = kInitialTexts[f];
}

void LimitPanel::Load() {
    c.TabHasLimits.fill(false);
}

// Numbers outside 1 to 38 and unchanged values do nothing. Unticking a channel's show box clears
// that channel's table and its flags.
void LimitPanel::SetCheck(int checkNo, int value) {
    if (checkNo < 1 || checkNo > 38 || c.Check[checkNo] == value)
        return;
    c.Check[checkNo] = value;
    for (int ch = 1; ch <= 4; ++ch)
        if (checkNo == ShowLimitsBox(ch) && value == 0)
            ClearChannel(ch);
}

LimitPanel::TablePlan LimitPanel::PlanInForce() const {
    const SweepPlan& p = s.m().Plan;
    return {p.StartFreq, p.StepFreq, p.NumPoints};
}

// Also forgets the written segments. Callers that need them, such as PlaceWritten, must take them
// out first.
void LimitPanel::ResetTable(int channel) {
    DataModel& m = s.m();
    tablePlan_[channel] = PlanInForce();
    written_[channel].clear();
    const int32_t n = std::min<int32_t>(m.Plan.NumPoints, kMaxPoints);
    for (int p = 1; p <= n; ++p) {
        m.Trace.LimitValues(channel, p, 0) = kNoUpper;
        m.Trace.LimitValues(channel, p, 1) = kNoLower;
    }
}

void LimitPanel::ClearChannel(int channel) {
    ResetTable(channel);
    s.m().Disp.GraphSet[channel].LimitOn = false;
    c.TabHasLimits[channel] = false;
}

double LimitPanel::PointHz(int point) const {
    return (point - 1) * s.m().Plan.StepFreq + s.m().Plan.StartFreq;
}

void LimitPanel::SnapToPoints(int frame, double start, double stop, int& first, int& last) const {
    const SweepPlan& plan = s.m().Plan;
    const int32_t n = std::clamp<int32_t>(plan.NumPoints, 1, kMaxPoints);
    const double step = plan.StepFreq;
    // Within the sweep; without a step every point is covered.
    first = 1, last = n;
    if (step == 0)
        return;
    // A point's frequency as the panel writes it back (a 32-bit float, four decimals of MHz) may
    // lie a little below the point: taken strictly, applying again the segments that the panel
    // wrote, or rebuilt from a file, would lose a point of some of them.
    const auto slack = [&](double hz) { return std::min(50 + std::fabs(hz) * 0x1p-24, std::fabs(step) / 2); };
    // Last point: the one at or below stop, with slack. Example: sweep start 1 MHz, step 1 MHz,
    // stop 5 MHz gives slack ≈ 50.3 Hz and floor((4e6 + 50.3) / 1e6) + 1 = point 5, and a stop
    // written back as 4999999.5 Hz still gives point 5.
    const double q = std::floor((stop - plan.StartFreq + slack(stop)) / step) + 1;
    const double lower = (start - plan.StartFreq + (frame == 1 ? 0 : slack(start))) / step;
    // With the same sweep and a start of 2.5 MHz, frame 1 rounds 1.5 to point 3 (3 MHz), while
    // other frames take floor(1.50005) + 1 = point 2 (2 MHz), the point at or below the start.
    const double p = frame == 1 ? std::max(std::floor(lower + 0.5) + 1, 1.0) : std::floor(lower) + 1;
    last = int(std::clamp(q, 1.0, double(n)));
    first = int(std::clamp(p, 1.0, double(n)));
}

void LimitPanel::PlaceWritten(int channel) {
    const SweepPlan& plan = s.m().Plan;
    const float sweepStart = float(plan.StartFreq), sweepStop = float(plan.StopFreq);
    // Moved out because ResetTable clears written_.
    auto segments = std::move(written_[channel]);
    ResetTable(channel);
    for (const WrittenSegment& w : segments) {
        // A segment wholly beside the plan has no point on it; one partly on it keeps that part.
        if (float(w.stop) < sweepStart || float(w.start) > sweepStop)
            continue;
        int first, last;
        SnapToPoints(w.frame, w.start, w.stop, first, last);
        SetLimitSegment(channel, first, last, w.upper, w.lower);
    }
    // Kept as written, so that a later plan places them from their own frequencies again.
    written_[channel] = std::move(segments);
}

// No range check: callers pass points from SnapToPoints, which keeps them within 1 to n.
void LimitPanel::SetLimitSegment(int channel, int first, int last, float upper, float lower) {
    for (int p = first; p <= last; ++p) {
        s.m().Trace.LimitValues(channel, p, 0) = upper;
        s.m().Trace.LimitValues(channel, p, 1) = lower;
    }
}

// Returns false at the first bad frame, after showing its message. Frames before it are already
// written and flagged, and those after it are untouched.
bool LimitPanel::TabApply(int channel) {
    DataModel& m = s.m();
    ClearChannel(channel);
    if (c.Check[ShowLimitsBox(channel)] == 0)
        return true;
    const float sweepStart = float(m.Plan.StartFreq), sweepStop = float(m.Plan.StopFreq);
    auto fail = [&](int seg, const std::string& what) {
        s.dialogs().MsgBox("Seg " + std::to_string(seg) + ": " + what, MsgButtons::OK, MsgIcon::Exclamation, kTitle);
        return false;
    };
    // The snapped points are written back as MHz with four decimals, so the boxes show the
    // frequencies actually used.
    auto boxText = [&](int point) { return Format(float(PointHz(point) / 1000000), "###0.0000"); };
    for (int seg = 1; seg <= 6; ++seg) {
        std::string& startBox = c.Text[SegmentText(channel, seg, 0)];
        std::string& stopBox = c.Text[SegmentText(channel, seg, 1)];
        const float stop = BoxHz(stopBox);
        const float start = BoxHz(startBox);
        if (!(start > 0))
            continue;
        if (start > stop)
            return fail(seg, "Stop Freq must be > Start Freq");
        if (start < sweepStart || start > sweepStop)
            return fail(seg, "Invalid Start Freq");
        if (stop < sweepStart || stop > sweepStop)
            return fail(seg, "Invalid StopFreq");
        int first, last;
        SnapToPoints(seg, start, stop, first, last);
        // Rewritten before the limit values are checked, so a frame refused for its limits still
        // shows snapped frequencies.
        stopBox = boxText(last);
        startBox = boxText(first);
        const std::string& upperBox = c.Text[SegmentText(channel, seg, 2)];
        const std::string& lowerBox = c.Text[SegmentText(channel, seg, 3)];
        if (upperBox.empty() || lowerBox.empty())
            return fail(seg, "Invalid Limit Value(s)");
        const float upper = BoxSingle(upperBox), lower = BoxSingle(lowerBox);
        if (lower >= upper)
            return fail(seg,
                        seg == 1 && channel > 1 ? "Invalid Seg1 Limit Values(s)" : "Invalid Limit Values(s)");
        SetLimitSegment(channel, first, last, upper, lower);
        // A segment is remembered by its point frequencies, not its box texts, so PlaceWritten can
        // place it again under another plan.
        if (first <= last)
            written_[channel].push_back({seg, PointHz(first), PointHz(last), upper, lower});
        c.TabHasLimits[channel] = true;
    }
    return true;
}

void LimitPanel::Hide() {
    s.shell().SetButtonBackColour("LimiLines", s.m().Col.ColButton);
    c.Visible = false;
    s.shell().HideForm(kWindow);
}

// LimitsOn is rebuilt from scratch: it ends true only when limits are enabled and at least one
// shown channel has a table.
void LimitPanel::ApplyAndClose() {
    DataModel& m = s.m();
    m.Lim.LimitsOn = false;
    // The alarm needs both box 37 (limits enabled) and box 38.
    const bool enable = c.Check[37] == 1;
    m.Lim.LimitAlarm = enable && c.Check[38] == 1;
    if (!m.Lim.LimitAlarm)
        s.graph().ClearLimitFail();
    if (enable)
        for (int ch = 1; ch <= 4; ++ch) {
            const bool shown = c.Check[ShowLimitsBox(ch)] == 1;
            // A table written point by point for another sweep plan would put its limits at
            // other frequencies than its segments, and the limit test would pass or fail the
            // sweeps by them: the segments it holds are placed on the plan in force first.
            if (shown && c.TabHasLimits[ch] && !(tablePlan_[ch] == PlanInForce()))
                PlaceWritten(ch);
            if (shown && c.TabHasLimits[ch]) {
                m.Disp.GraphSet[ch].LimitOn = true;
                m.Lim.LimitsOn = true;
            }
        }
    s.graph().ClearLimitFail();
    Hide();
    s.graph().RedrawGraphs(true);
}

void LimitPanel::QueryUnload() {
    Hide();
}

// Segments are found by value, not by position. Once a pair of upper and lower values is seen, its
// segment runs from that point to the last point anywhere with the same pair, so segments may
// overlap. At most six are kept per channel.
void LimitPanel::LimitsReLoad() {
    DataModel& m = s.m();
    const int32_t n = std::min<int32_t>(m.Plan.NumPoints, kMaxPoints);
    auto freqText = [&](int point) { return Format(PointHz(point) / 1000000, "###0.0000"); };
    struct Segment {
        int first, last;
        float upper, lower;
    };
    for (int ch = 1; ch <= 4; ++ch) {
        auto U = [&](int k) { return m.Trace.LimitValues(ch, k, 0); };
        auto L = [&](int k) { return m.Trace.LimitValues(ch, k, 1); };
        std::vector<Segment> list;
        for (int k = 1; k <= n && list.size() < 6; ++k) {
            if (U(k) >= kNoUpper && L(k) <= kNoLower)
                continue;
            // A point carrying the same pair as the previous segment is counted as part of it.
            // Example: limits of 5/−5 at points 1 to 3 and 7 to 9 with 2/−2 between them give two
            // segments, points 1 to 9 and 4 to 6.
            if (!list.empty() && U(k) == list.back().upper && L(k) == list.back().lower)
                continue;
            Segment seg{k, k, U(k), L(k)};
            for (int j = k; j <= n; ++j)
                if (U(j) == seg.upper && L(j) == seg.lower)
                    seg.last = j;
            list.push_back(seg);
        }
        // Frames past the segments found keep their texts, and the tab's flag is only ever set.
        written_[ch].clear();
        for (size_t i = 0; i < list.size(); ++i) {
            const int segNo = int(i) + 1;
            c.Text[SegmentText(ch, segNo, 0)] = freqText(list[i].first);
            c.Text[SegmentText(ch, segNo, 1)] = freqText(list[i].last);
            c.Text[SegmentText(ch, segNo, 2)] = NumText(list[i].upper);
            c.Text[SegmentText(ch, segNo, 3)] = NumText(list[i].lower);
            c.TabHasLimits[ch] = true;
            written_[ch].push_back(
                {segNo, PointHz(list[i].first), PointHz(list[i].last), list[i].upper, list[i].lower});
        }
        tablePlan_[ch] = PlanInForce();
    }
    // The same enable rule as ApplyAndClose, but a stored table is taken as it stands, without
    // re-placing.
    m.Lim.LimitsOn = false;
    if (c.Check[37] != 0)
        for (int ch = 1; ch <= 4; ++ch)
            if (c.Check[ShowLimitsBox(ch)] == 1 && c.TabHasLimits[ch])
                m.Lim.LimitsOn = true;
    m.Lim.LimitAlarm = c.Check[38] == 1 && c.Check[37] == 1;
    if (!m.Lim.LimitAlarm)
        s.graph().ClearLimitFail();
    Hide();
    s.graph().RedrawGraphs(true);
}

} // namespace tam
