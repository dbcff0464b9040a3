#include "settings/core/marker_panel.h"

#include <algorithm>
#include <cmath>

#include "model/measured_plan.h"
#include "model/textfmt.h"

namespace tam {
namespace {

constexpr int kOptOn = 1, kOptOff = 2, kOptMHz = 13, kOptNs = 14;
constexpr int kPeak3 = 9, kPeak6 = 10, kMin3 = 11, kMin6 = 12;
constexpr int OptionOf(int marker) {
    return marker + 2;
}

// The last display channel with its active flag set; 0 when none.
int SearchChannel(const DataModel& m) {
    int c = 0;
    for (int ch = 1; ch <= 4; ++ch)
        if (m.Disp.GraphSet[ch].Active)
            c = ch;
    return c;
}

} // namespace

MarkerPanel::MarkerPanel(Session& session) : s(session) {
    c.Option[kOptOff] = true;
    c.Option[OptionOf(1)] = true;
    c.Option[kOptMHz] = true;
}

bool MarkerPanel::TimeMode() const {
    for (int ch = 1; ch <= 4; ++ch) {
        const auto& set = s.m().Disp.GraphSet[ch];
        if (set.Active && set.Format == "TD")
            return true;
    }
    return false;
}

std::string MarkerPanel::StimulusText(int point, bool ns) const {
    const DataModel& m = s.m();
    if (ns)
        return Format(m.TD.TDStart + (point - 1) * m.TD.TDStep, "##0.000");
    return Format((m.Plan.StartFreq + (point - 1) * m.Plan.StepFreq) / 1000000, "###0.0000");
}

void MarkerPanel::ShowPosition(int point, bool ns) {
    c.Text1 = StimulusText(point, ns);
    c.Option13Enabled = !ns;
    c.Option14Enabled = ns;
    c.Option[kOptMHz] = !ns;
    c.Option[kOptNs] = ns;
}

int MarkerPanel::SelectedMarker() const {
    for (int k = 1; k <= 8; ++k)
        if (c.Option[OptionOf(k)])
            return k;
    return 1;
}

void MarkerPanel::UpdateRefMkCheckBoxes() {
    for (int k = 1; k <= 8; ++k)
        c.CheckEnabled[RefBox(k)] = true;
    c.CheckEnabled[RefBox(SelectedMarker())] = false;
}

void MarkerPanel::SetCheck(int checkNo, int value) {
    if (checkNo < 1 || checkNo > 20 || c.Check[checkNo] == value)
        return;
    c.Check[checkNo] = value;
    CheckClick(checkNo);
}

void MarkerPanel::CheckClick(int n) {
    const bool ticked = c.Check[n] != 0;
    for (int k = 1; k <= 8; ++k)
        if (n == RefBox(k)) {
            if (ticked && !c.PanelLoading)
                for (int other = 1; other <= 8; ++other)
                    if (other != k)
                        SetCheck(RefBox(other), 0);
            return;
        }
    if (c.PanelLoading)
        return;
    // Band boxes: at most one of each pair, remembered for the next showing.
    auto band = [&](int partner, bool& mine, bool& theirs) {
        if (ticked) {
            SetCheck(partner, 0);
            mine = true;
            theirs = false;
        } else {
            mine = false;
        }
    };
    if (n == kPeak3)
        band(kPeak6, c.BandPeak3dB, c.BandPeak6dB);
    else if (n == kPeak6)
        band(kPeak3, c.BandPeak6dB, c.BandPeak3dB);
    else if (n == kMin3)
        band(kMin6, c.BandMin3dB, c.BandMin6dB);
    else if (n == kMin6)
        band(kMin3, c.BandMin6dB, c.BandMin3dB);
}

void MarkerPanel::SelectOption(int optionNo) {
    if (optionNo < 1 || optionNo > 14)
        return;
    const bool was = c.Option[optionNo];
    auto group = [&](int from, int to) {
        for (int o = from; o <= to; ++o)
            c.Option[o] = o == optionNo;
    };
    if (optionNo <= 2)
        group(1, 2);
    else if (optionNo <= 10)
        group(3, 10);
    else if (optionNo >= 13)
        group(13, 14);
    if (!was && optionNo >= 3 && optionNo <= 10)
        OptionClick(optionNo - 2);
}

void MarkerPanel::OptionClick(int marker) {
    auto& rec = s.m().Mark.MarkerSettings[marker];
    rec.Point = int16_t(s.graph().MarkerPointIndex(s.m().Disp.ActiveChannel - 1, marker - 1));
    ShowPosition(rec.Point, TimeMode());
    UpdateRefMkCheckBoxes();
}

void MarkerPanel::FormLoad() {
    auto& mk = s.m().Mark;
    c.PanelLoading = true;
    SetCheck(kPeak3, c.BandPeak3dB ? 1 : 0);
    SetCheck(kMin3, c.BandMin3dB ? 1 : 0);
    SetCheck(kPeak6, c.BandPeak6dB ? 1 : 0);
    SetCheck(kMin6, c.BandMin6dB ? 1 : 0);
    SelectOption(kOptMHz);
    SelectOption(OptionOf(1));
    for (int k = 1; k <= 8; ++k)
        SetCheck(RefBox(k), 0);
    SelectOption(mk.MarkerPanelOn ? kOptOn : kOptOff);
    int active = 0;
    for (int k = 1; k <= 8; ++k) {
        auto& rec = mk.MarkerSettings[k];
        if (rec.IsActive) {
            SelectOption(OptionOf(k));
            rec.Point = int16_t(s.graph().MarkerPointIndex(s.m().Disp.ActiveChannel - 1, k - 1));
            active = k;
        }
        // The box of a marker that is not shown keeps whatever state it had.
        if (rec.Shown)
            SetCheck(DisplayBox(k), 1);
        if (rec.IsRef)
            SetCheck(RefBox(k), 1);
    }
    // Without an active marker the entry shows the first point rather than one before the sweep.
    ShowPosition(active ? mk.MarkerSettings[active].Point : 1, TimeMode());
    UpdateRefMkCheckBoxes();
    c.PanelLoading = false;
}

void MarkerPanel::Apply() {
    DataModel& m = s.m();
    auto& mk = m.Mark;
    if (c.Option[kOptOn]) {
        mk.MarkerPanelOn = true;
    } else {
        mk.MarkerPanelOn = false;
        for (int k = 1; k <= 8; ++k)
            mk.MarkerSettings[k].Shown = false;
    }
    const bool ns = !c.Option[kOptMHz];
    const int k = SelectedMarker();
    SetCheck(DisplayBox(k), 1);
    SetCheck(RefBox(k), 0);
    for (int j = 1; j <= 8; ++j)
        mk.MarkerSettings[j].IsActive = false;

    const int32_t n = std::max<int32_t>(m.Plan.NumPoints, 1);
    const double v = BoxValue(c.Text1);
    const double step = ns ? m.TD.TDStep : m.Plan.StepFreq;
    int p;
    if (step == 0) {
        // No index without a step (CW plan, or a time range of zero width): the marker stays.
        p = std::clamp<int>(mk.MarkerSettings[k].Point, 1, n);
    } else {
        double x = ns ? (v - m.TD.TDStart) / step : (v * 1000000 - m.Plan.StartFreq) / step;
        // The typed position reaches every point of the sweep: held at point 9001, an entry of
        // 6000 MHz on 10001 points would put the marker at 5400.03 MHz and write that into the
        // box, another frequency than the one typed. Held within the sweep before it becomes a
        // whole number, an entry far beyond it cannot overflow the point number.
        x = std::clamp(std::isnan(x) ? 0.0 : x, -1.0, double(n));
        p = std::clamp(int(std::floor(x + 0.5)) + 1, 1, int(n));
    }
    c.Text1 = StimulusText(p, ns);
    mk.MarkerSettings[k].IsActive = true;
    mk.MarkerSettings[k].Point = int16_t(p);
    for (int j = 1; j <= 8; ++j)
        mk.MarkerSettings[j].IsRef = c.Check[RefBox(j)] != 0;
    for (int j = 1; j <= 8; ++j)
        mk.MarkerSettings[j].Shown = c.Check[DisplayBox(j)] != 0 && mk.MarkerPanelOn;
    s.graph().RedrawGraphs(false);
    s.graph().SyncMarkerPoints();
}

void MarkerPanel::Close() {
    s.shell().SetButtonBackColour("Cursors", s.m().Col.ColButton);
    s.shell().HideForm("MarkersSet");
    s.shell().SetTimer1Enabled(true);
}

void MarkerPanel::PeakSearch() {
    Search(true);
}
void MarkerPanel::MinSearch() {
    Search(false);
}

void MarkerPanel::Search(bool peak) {
    DataModel& m = s.m();
    // The searched trace's values are still those of another plan's sweep (one applied while no
    // sweep ran): an extreme found in them would be placed, and shown, at this plan's frequencies.
    // The search finds nothing until a sweep on this plan.
    const int ch = SearchChannel(m);
    if (ch && !TraceOnPlanInForce(m, m.Disp.GraphSet[ch].Parameter)) return;
    auto& rec = m.Mark.MarkerSettings;
    const int box3 = peak ? kPeak3 : kMin3, box6 = peak ? kPeak6 : kMin6;
    const bool band = c.Check[box3] != 0 || c.Check[box6] != 0;

    SelectOption(kOptOn);
    m.Mark.MarkerPanelOn = true;
    if (band || !peak) {
        SetCheck(DisplayBox(1), 1);
        rec[1].Shown = true;
    }
    int active = 0;
    for (int k = 1; k <= 8; ++k)
        if (rec[k].IsActive)
            active = k;
    const std::string format = ch ? m.Disp.GraphSet[ch].Format : "";
    const bool logMag = format == "LogMag", linMag = format == "LinMag";

    if ((logMag || linMag) && band) {
        SetCheck(RefBox(1), 0);
        SetCheck(DisplayBox(2), 1);
        SetCheck(RefBox(2), 1);
        SetCheck(DisplayBox(3), 1);
        SetCheck(RefBox(3), 0);
        SetCheck(RefBox(4), 0);
        SelectOption(OptionOf(3));
        // Marker 3 becomes the one active marker, whichever was active before.
        for (int k = 1; k <= 8; ++k)
            rec[k].IsActive = false;
        for (int k = 1; k <= 4; ++k)
            rec[k].IsRef = false;
        for (int k = 1; k <= 3; ++k)
            rec[k].Shown = true;
        rec[3].IsActive = true;
        rec[2].IsRef = true;
    }
    for (int k = 1; k <= 8; ++k)
        rec[k].Point = int16_t(s.graph().MarkerPointIndex(ch - 1, k - 1));
    if (ch == 0)
        return;

    const int32_t n = std::min<int32_t>(m.Plan.NumPoints, kMaxPoints);
    const bool smith = format == "Smith";
    auto value = [&](int p) {
        const double re = m.Trace.DispValues(ch, p, 0);
        if (!smith)
            return re;
        const double im = m.Trace.DispValues(ch, p, 1);
        return std::sqrt(re * re + im * im);
    };
    int best = 1;
    double extreme = value(1);
    for (int p = 2; p <= n; ++p) {
        const double v = value(p);
        if (peak ? v > extreme : v < extreme)
            extreme = v, best = p;
    }
    if (band) {
        rec[1].Point = int16_t(best);
    } else if (active) {
        rec[active].Point = int16_t(best);
    } else {
        return; // no marker to place
    }

    if (band && !logMag && !linMag) {
        SetCheck(box3, 0);
        SetCheck(box6, 0);
    } else if (band && linMag && extreme == 0) {
        return; // no ratio to an extreme of 0: the search ends with the extreme placed, unshown
    } else if (band) {
        const double d = (c.Check[box3] != 0 ? 3.0 : 6.0) * (peak ? -1 : 1);
        const double level = std::pow(10.0, d / 20), stop = std::pow(10.0, 1.5 * d / 20);
        auto diff = [&](double v) {
            return logMag ? std::fabs(v - extreme - d) : std::fabs(v / extreme - level);
        };
        auto beyond = [&](double v) {
            if (logMag)
                return peak ? v < extreme + 1.5 * d : v > extreme + 1.5 * d;
            return peak ? v / extreme < stop : v / extreme > stop;
        };
        // One side of the band: the point nearest the band level before the trace falls (or
        // rises) past one and a half offsets; the extreme itself when that side has none.
        auto edge = [&](int from, int to, int dir) {
            int e = 0;
            double b = 1000000000;
            for (int p = from; dir < 0 ? p >= to : p <= to; p += dir) {
                const double v = value(p);
                const double dv = diff(v);
                if (dv < b && (!peak || v < extreme))
                    e = p, b = dv;
                if (beyond(v))
                    break;
            }
            return e ? e : best;
        };
        rec[2].Point = int16_t(edge(best - 1, 1, -1));
        rec[3].Point = int16_t(edge(best + 1, n, 1));
    }
    for (int k = 1; k <= 8; ++k)
        if (rec[k].IsActive) {
            ShowPosition(rec[k].Point, format == "TD");
            break;
        }
    s.graph().RedrawGraphs(false);
}

} // namespace tam
