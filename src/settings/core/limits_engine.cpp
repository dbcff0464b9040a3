#include "settings/core/limits_engine.h"

#include <array>
#include <cmath>

#include "model/textfmt.h"

namespace tam {

namespace {

// The sweep point at or below a frequency, counted from 1; point 1 for a plan without a step,
// which would divide by zero.
int PointAtOrBelow(const SweepPlan& plan, double f) {
    if (!(plan.StepFreq > 0))
        return 1;
    return static_cast<int>(std::floor((f - plan.StartFreq) / plan.StepFreq)) + 1;
}

std::string FreqBoxText(const SweepPlan& plan, int point) {
    return Format(((point - 1) * plan.StepFreq + plan.StartFreq) / 1e6, "###0.0000");
}

} // namespace

void LimitsEngine::FormLoad() {
    segmentOn_ = {};
    s_.m().Lim.LimitsOn = false;
}

void LimitsEngine::ResetLimits() {
    DataModel& m = s_.m();
    const int n = std::min<int>(m.Plan.NumPoints, kMaxPoints);
    for (int ch = 1; ch <= 4; ++ch) {
        m.Disp.GraphSet[ch].LimitOn = false;
        for (int p = 1; p <= n; ++p) {
            m.Trace.LimitValues(ch, p, 0) = 100000;
            m.Trace.LimitValues(ch, p, 1) = -100000;
        }
    }
}

void LimitsEngine::SetLimitSegment(int channel, int first, int last, float upper, float lower) {
    if (channel < 1 || channel > 4)
        return;
    DataModel& m = s_.m();
    m.Disp.GraphSet[channel].LimitOn = true;
    if (first < 0)
        first = 0;
    if (last > kMaxPoints)
        last = kMaxPoints;
    for (int p = first; p <= last; ++p) {
        m.Trace.LimitValues(channel, p, 0) = upper;
        m.Trace.LimitValues(channel, p, 1) = lower;
    }
}

bool LimitsEngine::Apply() {
    DataModel& m = s_.m();
    const SweepPlan& plan = m.Plan;
    if (!c.Check[5]) {
        ResetLimits();
        m.Lim.LimitsOn = false;
        // The alarm stops with the limit lines: left on, its beeper would sound through every sweep
        // and panel 3 go on showing a failure of limits no longer in force.
        StopLimitAlarm(s_);
        s_.graph().RedrawGraphs(true);
        return true;
    }
    // Every segment is checked before any limit changes, so a refusal changes nothing: one that
    // came after the reset would erase the limits in force (the six-segment window's too) while
    // the limit lines stay switched on and the graph still shows the erased ones.
    struct Segment {
        bool used = false;
        int startPoint = 0, stopPoint = 0;
        float upper = 0, lower = 0;
    };
    std::array<Segment, 5> seg{};
    for (int k = 1; k <= 4; ++k) {
        bool any = false;
        for (int cb : kSegmentChecks[k])
            any = any || c.Check[cb];
        if (!any)
            continue;
        const int t = 4 * (k - 1) + 1; // start box; stop, upper and lower follow
        const double start = BoxValue(c.Text[t]) * 1e6, stop = BoxValue(c.Text[t + 1]) * 1e6;
        const std::string prefix = k <= 2 ? "Seg " + std::to_string(k) + ": " : "";
        auto refuse = [&](const std::string& text) {
            s_.dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, "Limit Lines Set");
            return false;
        };
        if (start > stop)
            return refuse(prefix + "Stop Freq must be > Start Freq");
        if (start < plan.StartFreq || start > plan.StopFreq)
            return refuse(prefix + "Invalid Start Freq");
        if (stop < plan.StartFreq || stop > plan.StopFreq)
            return refuse(prefix + "Invalid StopFreq");
        Segment& sg = seg[k];
        sg.stopPoint = PointAtOrBelow(plan, stop);
        c.Text[t + 1] = FreqBoxText(plan, sg.stopPoint);
        sg.startPoint = PointAtOrBelow(plan, start);
        c.Text[t] = FreqBoxText(plan, sg.startPoint);
        if (c.Text[t + 2].empty() || c.Text[t + 3].empty())
            return refuse("Invalid Limit Value(s)");
        sg.upper = static_cast<float>(BoxValue(c.Text[t + 2]));
        sg.lower = static_cast<float>(BoxValue(c.Text[t + 3]));
        if (sg.lower >= sg.upper)
            return refuse("Invalid Limit Values(s)");
        sg.used = true;
    }
    ResetLimits();
    for (int k = 1; k <= 4; ++k) {
        segmentOn_[k] = seg[k].used;
        if (!seg[k].used)
            continue;
        for (int ch = 1; ch <= 4; ++ch)
            if (c.Check[kSegmentChecks[k][ch - 1]])
                SetLimitSegment(ch, seg[k].startPoint, seg[k].stopPoint, seg[k].upper, seg[k].lower);
    }
    if (m.Disp.ActiveChannel >= 1 && m.Disp.ActiveChannel <= 4) {
        m.Lim.LimitsOn = segmentOn_[1] || segmentOn_[2] || segmentOn_[3] || segmentOn_[4];
        // No segment applied leaves no limit in force: its alarm stops as above.
        if (!m.Lim.LimitsOn) StopLimitAlarm(s_);
        s_.graph().RedrawGraphs(true);
    }
    return true;
}

} // namespace tam
