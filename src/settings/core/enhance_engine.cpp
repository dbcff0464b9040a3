#include "settings/core/enhance_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "instrument/instrument_settings.h"
#include "measfiles/core/touchstone.h"
#include "model/complex_math.h"
#include "model/embed_network.h"
#include "model/ref_plane.h"
#include "model/textfmt.h"
#include "model/twoport.h"
#include "settings/core/embed_network_file.h"
#include "platform/docs_folder.h"
#include "platform/shell_open.h"

namespace tam {

namespace {

constexpr double kLight = 299792458;

// A reference-plane product as the single it is kept in. One beyond the single range would be
// endless, and an endless extension turns every point of the sweep into NaN: it stops at the
// largest single.
float HeldSingle(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -kMax, kMax));
}

// The panel keeps the stored extensions in single precision.
void Store(ReferencePlane& r, const std::string& p, float len, float delay) {
    WithStoredRefPlane(r, p, [&](auto& l, auto& d) { l = len, d = delay; });
}

// The parameter of the active channel: of channels 1 to 4 the last marked active.
const DisplayChannel* ActiveRecord(const DataModel& m) {
    const DisplayChannel* found = nullptr;
    for (int k = 1; k <= 4; ++k)
        if (m.Disp.GraphSet[k].Active)
            found = &m.Disp.GraphSet[k];
    return found;
}

int ParamIndex(const std::string& p) {
    return p == "S11" ? 0 : p == "S12" ? 1 : p == "S21" ? 2 : p == "S22" ? 3 : -1;
}

int Clamp(double v, int lo, int hi) {
    return !(v >= lo) ? lo : (v > hi ? hi : static_cast<int>(v));
}

} // namespace

float AutoRefLength(const CVec& data, int n, double stepFreq, bool reflection) {
    double prev = PhaseDeg(data[0]);
    double sum = 0, first = 0;
    for (int k = 2; k <= n; ++k) {
        const double phi = PhaseDeg(data[k - 1]);
        double d = prev - phi;
        prev = phi;
        if (d > 180)
            d -= 360;
        if (d < -180)
            d += 360;
        d = d / 57.295775 / (stepFreq * 6.2831853);
        sum += d;
        if (k == 2)
            first = d;
    }
    float len = static_cast<float>((sum + first) / n * kLight);
    if (reflection)
        len = len / 2;
    return len;
}

void EnhanceEngine::FormLoad() {
    DataModel& m = s_.m();
    c.InputSmoothing = Format(m.Enh.SmoothPercent, "#0");
    c.SmoothAper = Format(SmoothAperture(m.Enh.SmoothPercent, m.Plan.NumPoints), "##0");
    if (m.Enh.NumAverages == 0)
        m.Enh.NumAverages = 1;
    c.InputAverages = Format(m.Enh.NumAverages, "#0");
    c.ListDwell = 0;
    c.ListRefPlaneInput = 1;
    if (const DisplayChannel* a = ActiveRecord(m))
        WithStoredRefPlane(m.Ref, a->Parameter,
                           [&](auto& len, auto&) { c.TimeInput = Format(len * 1000.0, "###0.000"); });
    if (m.Ref.EffEr == 0)
        m.Ref.EffEr = 1;
    c.TimeInput = NumText(BoxValue(c.TimeInput) / std::sqrt(static_cast<double>(m.Ref.EffEr)));
    c.Option1 = false;
    c.Check1 = c.Check2 = false;
    m.Emb.DeEmbedOn = false;
}

bool EnhanceEngine::ReadDielectric() {
    ReferencePlane& r = s_.m().Ref;
    if (c.Option3) {
        float er = static_cast<float>(BoxValue(c.Text4));
        er = !(er >= 1) ? 1.0f : (er > 625 ? 625.0f : er);
        r.EffEr = er;
        c.Text4 = Format(er, "#0.00");
        c.Text6 = Format(1 / std::sqrt(static_cast<double>(er)), "#0.00");
    } else {
        double vf = BoxValue(c.Text6);
        if (vf > 1)
            vf = 1;
        if (!(vf >= 0.04))
            vf = 0.04;
        c.Text6 = Format(vf, "#0.00");
        r.EffEr = static_cast<float>((1 / vf) * (1 / vf));
        c.Text4 = Format(r.EffEr, "#0.00");
    }
    return true;
}

void EnhanceEngine::Apply() {
    DataModel& m = s_.m();
    EnhancementSettings& e = m.Enh;
    SweepPlan& plan = m.Plan;
    const bool idle = m.Run.SweepStopped;

    // 1. Averaging factor.
    e.AverSetting = static_cast<int16_t>(
        Clamp(RoundHalfEven(std::clamp(BoxValue(c.InputAverages), -1e6, 1e6), 0), 1, 255));
    c.InputAverages = Format(e.AverSetting, "##0");
    if (e.AverSetting != e.NumAverages && s_.shell().AverOnSelected()) {
        if (idle) {
            e.NumAverages = e.AverSetting;
            RestartAveraging(s_);
        } else {
            e.AveragesPending = true;
        }
    }
    // 2. CW time.
    if (plan.CWMode) {
        float t = static_cast<float>(RoundHalfEven(std::clamp(BoxValue(c.Text3), -1e6, 1e6), 1));
        t = !(t >= 0.5f) ? 0.5f : (t > 65 ? 65.0f : t);
        if (t != plan.CWTime && idle)
            SetCWMode(s_, true, t);
        plan.CWTimeReq = t;
        c.Text3 = NumText(t);
    }
    // 3. Smoothing.
    e.SmoothPercent = static_cast<int16_t>(Clamp(std::floor(BoxValue(c.InputSmoothing)), 0, 10));
    c.InputSmoothing = Format(e.SmoothPercent, "#0");
    c.SmoothAper = Format(SmoothAperture(e.SmoothPercent, plan.NumPoints), "##0");
    // 4. Extra settling.
    plan.ExtraSettle = static_cast<int16_t>(Clamp(std::floor(BoxValue(c.Text5)), 0, 255));
    c.Text5 = NumText(plan.ExtraSettle);
    // 5. IF bandwidth.
    if (c.ListDwell >= 0 && c.ListDwell <= 10)
        e.BWIndexReq = static_cast<int16_t>(c.ListDwell);
    if (idle)
        SetBandwidth(s_);
    else
        e.BWPending = true;
    // 6. Port 1 level.
    if (BoxValue(c.Text2) < -20)
        c.Text2 = "-20";
    if (plan.StartFreq > 4e9) {
        if (BoxValue(c.Text2) > 3)
            c.Text2 = "3";
    } else if (BoxValue(c.Text2) > 6) {
        c.Text2 = "6";
    }
    const double level = BoxValue(c.Text2);
    if (static_cast<float>(level) != plan.TestLevel) {
        plan.TestLevel = static_cast<float>(RoundHalfEven(level, 1));
        c.Text2 = Format(plan.TestLevel, "#0.0");
        s_.shell().SetStatusPanel(4, "P1 Level: " + Format(plan.TestLevel, "#0.0") + "dBm");
        RequestPort1Level(s_);
    }
    // 7. Reference plane of the active channel's parameter.
    ReferencePlane& r = m.Ref;
    if (c.ListRefPlaneInput >= 0 && c.ListRefPlaneInput <= 3)
        r.RefPlaneUnits = kRefPlaneUnits[c.ListRefPlaneInput];
    ReadDielectric();
    r.RefPlaneLen = HeldSingle(BoxValue(c.TimeInput) * std::sqrt(static_cast<double>(r.EffEr)));
    if (r.RefPlaneLen != 0) {
        const std::string& u = r.RefPlaneUnits;
        if (u == "cm")
            r.RefPlaneLen = HeldSingle(r.RefPlaneLen * 0.01);
        else if (u == "mm")
            r.RefPlaneLen = HeldSingle(r.RefPlaneLen * 0.001);
        else if (u == "ns" || u == "ps") {
            r.RefPlaneLen = HeldSingle(r.RefPlaneLen * kLight);
            r.RefPlaneLen = HeldSingle(r.RefPlaneLen * (u == "ns" ? 1e-9 : 1e-12));
        }
    }
    r.RefPlaneDelay = static_cast<float>(r.RefPlaneLen / kLight);
    if (const DisplayChannel* a = ActiveRecord(m))
        Store(r, a->Parameter, r.RefPlaneLen, r.RefPlaneDelay);
    // 8. Notice.
    bool updating2 = false;
    if (e.AveragesPending || e.LevelPending || plan.NumPoints > 2001) {
        if (plan.NumPoints >= 2001) {
            updating2 = true;
            s_.shell().ShowForm("Updating2", false);
        } else {
            s_.shell().ShowForm("Updating", false);
        }
    }
    // 9. The calibration window's level box.
    s_.calWindow().SetText6(Format(plan.TestLevel, "#0.0"));
    // 10. System impedance; 11. redraw.
    if (ApplyImpedance())
        s_.graph().RedrawGraphs(true);
    if (updating2)
        s_.shell().HideForm("Updating2");
}

bool EnhanceEngine::ApplyImpedance() {
    DataModel& m = s_.m();
    EmbeddingNetworks& e = m.Emb;
    const float z = static_cast<float>(std::floor(std::clamp(BoxValue(c.Text1), -1e6, 1e6)));
    const bool valid = z >= 10 && z <= 200;
    auto invalid = [&] {
        s_.dialogs().MsgBox("Invalid System Impedance (valid range is 10 < Zsys < 200)", MsgButtons::OK,
                            MsgIcon::Information, "Enhancement Set");
    };
    if (c.Check3 && !c.Check4) {
        if (!valid) {
            // A refused entry leaves the conversion as it stands (the box shows it): switched off
            // while the system impedance and the data already converted stay, the next sweeps would
            // come in at 50 ohm under that impedance and be converted back from it (corrupted data).
            invalid();
            c.Check3 = e.ConvertZo;
            return false;
        }
        if (z != 50) {
            if (!m.Cal.FullCalOn)
                s_.dialogs().MsgBox(
                    "Not all s-parameters are available, so default values will be used for missing data",
                    MsgButtons::OK, MsgIcon::Information, "System Zo Conversion");
            // Under an external match the data were left at 50 ohm, whatever SysZo says: converted
            // from SysZo they would come out wrong (corrupted data).
            const float dataZo = e.ExtZoMatch ? 50.0f : e.SysZo;
            if (z != dataZo) {
                ConvertLiveZo(m, dataZo, z, true);
                ConvertMemoryZo(m, dataZo, z, false);
            }
            e.ConvertZo = true;
            e.SysZo = z;
            e.ExtZoMatch = false;
            c.Text1 = Format(e.SysZo, "##0");
            return true;
        }
        // 50: both boxes unticked and 50 shown, the conversion switch as it is. Data converted to
        // another impedance go back to 50 ohm first: left as they are under a system impedance of 50
        // they could never be converted back (corrupted data).
        const bool converted = !e.ExtZoMatch && e.SysZo != 50;
        if (converted) {
            ConvertLiveZo(m, e.SysZo, 50, false);
            ConvertMemoryZo(m, e.SysZo, 50, true);
        }
        c.Check3 = c.Check4 = false;
        e.SysZo = 50;
        c.Text1 = Format(50.0, "##0");
        return converted;
    }
    if (c.Check3 && !valid) {
        invalid();
        return false;
    }
    e.ConvertZo = c.Check3;
    if (!e.ExtZoMatch && e.SysZo != 50) {
        ConvertLiveZo(m, e.SysZo, 50, false);
        ConvertMemoryZo(m, e.SysZo, 50, true);
    }
    if (!c.Check3) {
        e.SysZo = 50;
        c.Check4 = false;
        e.ExtZoMatch = false;
    } else {
        e.SysZo = z;
        e.ExtZoMatch = true;
    }
    if (e.SysZo == 50) {
        c.Check3 = c.Check4 = false;
        e.ExtZoMatch = e.ConvertZo = false;
    }
    return true;
}

void ConvertLiveZo(DataModel& m, float from, float to, bool byCalibration) {
    MeasuredData& d = m.Meas;
    const CalState& cal = m.Cal;
    const int n = std::clamp<int>(m.Plan.NumPoints, 0, kMaxPoints);
    const cdouble def(1e-6, 0);
    for (int k = 0; k < n; ++k) {
        SParams in{def, def, def, def};
        if (byCalibration && cal.S11CalOn)
            in.m11 = d.S11[k];
        else if (byCalibration && cal.S21CalOn)
            in.m21 = d.S21[k];
        else if (byCalibration && cal.S11S21CalOn)
            in.m11 = d.S11[k], in.m21 = d.S21[k];
        else
            in = {d.S11[k], d.S12[k], d.S21[k], d.S22[k]};
        const SParams r = RenormaliseS(from, to, in);
        d.S11[k] = r.m11, d.S12[k] = r.m12, d.S21[k] = r.m21, d.S22[k] = r.m22;
    }
}

namespace {

cdouble& Place(SParams& s, int i) {
    return i == 0 ? s.m11 : i == 1 ? s.m12 : i == 2 ? s.m21 : s.m22;
}
cdouble Place(const SParams& s, int i) {
    return i == 0 ? s.m11 : i == 1 ? s.m12 : i == 2 ? s.m21 : s.m22;
}

// The value of place i that RenormaliseS(from, to, x with it in place i) turns into v there. In
// one place the conversion is a Moebius map, so its values at 0 and +-h give the inverse through
// the cross-ratio.
cdouble InverseInPlace(float from, float to, SParams x, int i, cdouble v) {
    constexpr double h = 0.5;
    auto g = [&](cdouble z) {
        Place(x, i) = z;
        return Place(RenormaliseS(from, to, x), i);
    };
    const cdouble w1 = g(0.0), w2 = g(h), w3 = g(-h);
    if (v == w3)
        return -h;
    const cdouble k = (v - w2) * (w1 - w3) / ((v - w3) * (w1 - w2));
    return h * (1.0 - k) / (1.0 + k);
}

} // namespace

void ConvertMemoryZo(DataModel& m, float from, float to, bool fromConverted) {
    MeasuredData& d = m.Meas;
    const int n = std::clamp<int>(m.Plan.NumPoints, 0, kMaxPoints);
    const cdouble standIn(1e-6, 0);
    const std::array<CVec*, 4> conv = {&d.MemConvS11, &d.MemConvS12, &d.MemConvS21, &d.MemConvS22};
    // Each channel with memory puts it in the place of the parameter it was taken from: a trace of
    // one parameter converted as another would come out wrong, and back wrong again once the
    // channel shows another parameter.
    std::array<int, 5> place{};
    for (int ch = 1; ch <= 4; ++ch) {
        const DisplayChannel& rec = m.Disp.GraphSet[ch];
        place[ch] = rec.MemValid ? ParamIndex(rec.MemParameter) : -1;
    }
    for (int p = 1; p <= n; ++p) {
        // One set per point: stand-ins (going back, the set as last converted) with the memories in
        // their places, the last channel's where two share one.
        SParams in{standIn, standIn, standIn, standIn};
        if (fromConverted)
            in = {(*conv[0])[p - 1], (*conv[1])[p - 1], (*conv[2])[p - 1], (*conv[3])[p - 1]};
        std::array<cdouble, 5> mem{};
        for (int ch = 1; ch <= 4; ++ch) {
            if (place[ch] < 0)
                continue;
            mem[ch] = {m.Trace.MemData(ch, p, 0), m.Trace.MemData(ch, p, 1)};
            Place(in, place[ch]) = mem[ch];
        }
        const SParams out = RenormaliseS(from, to, in);
        if (!fromConverted)
            for (int k = 0; k < 4; ++k)
                (*conv[k])[p - 1] = Place(out, k);
        for (int ch = 1; ch <= 4; ++ch) {
            const int i = place[ch];
            if (i < 0)
                continue;
            cdouble v = Place(out, i);
            // A channel whose memory another channel's displaced from the set would otherwise take
            // that channel's trace: it goes over on its own in that place (and back by the inverse
            // of that conversion), the set's other places as they are.
            if (mem[ch] != Place(in, i)) {
                if (!fromConverted) {
                    SParams own = in;
                    Place(own, i) = mem[ch];
                    v = Place(RenormaliseS(from, to, own), i);
                } else {
                    v = InverseInPlace(to, from, out, i, mem[ch]);
                }
            }
            m.Trace.MemData(ch, p, 0) = v.real();
            m.Trace.MemData(ch, p, 1) = v.imag();
        }
    }
}

void EnhanceEngine::AutoRef() {
    DataModel& m = s_.m();
    const CalState& cal = m.Cal;
    auto refuse = [&](const char* text, const char* title) {
        s_.dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, title);
    };
    if (!cal.S11CalOn && !cal.FullCalOn && !cal.S21CalOn && !cal.S11S21CalOn)
        return refuse("No Calibration", "AutoRef");
    // The slope needs a step between points.
    if (m.Plan.CWMode || m.Plan.NumPoints < 2 || !(m.Plan.StepFreq > 0))
        return refuse("Auto Ref needs a frequency sweep of two points or more", "AutoRef");
    ReadDielectric();
    const DisplayChannel* a = ActiveRecord(m);
    if (!a)
        return;
    const std::string p = a->Parameter;
    ReferencePlane& r = m.Ref;
    if (!WithStoredRefPlane(r, p, [&](auto& len, auto&) { r.RefPlaneLen = static_cast<float>(len); }))
        return;
    if ((p != "S21" && cal.S21CalOn) || (p != "S11" && cal.S11CalOn))
        return refuse("Warning: No Cal for Active Graph", "AutoRef");
    if (r.RefPlaneLen != 0)
        return refuse("Set Ref Plane value to 0mm and Apply first", "AutoRef Start Value");
    const MeasuredData& d = m.Meas;
    const CVec& data = p == "S11" ? d.S11 : p == "S21" ? d.S21 : p == "S12" ? d.S12 : d.S22;
    const int n = std::min<int>(m.Plan.NumPoints, kMaxPoints);
    r.RefPlaneLen = AutoRefLength(data, n, m.Plan.StepFreq, p == "S11" || p == "S22");
    r.RefPlaneDelay = static_cast<float>(r.RefPlaneLen / kLight);
    c.ListRefPlaneInput = 1;
    // The dielectric read back from its box, held to 1 to 50 here (Apply allows 625); the velocity
    // factor box is left as it is.
    float er = static_cast<float>(BoxValue(c.Text4));
    er = !(er >= 1) ? 1.0f : (er > 50 ? 50.0f : er);
    r.EffEr = er;
    c.Text4 = Format(er, "#0.00");
    c.TimeInput = Format(r.RefPlaneLen / std::sqrt(static_cast<double>(r.EffEr)) * 1000, "###0.000");
    Store(r, p, r.RefPlaneLen, r.RefPlaneDelay);
}

void EnhanceEngine::NetworkCheckClick(int port) {
    port = port == 0 ? 0 : 1;
    EmbeddingNetworks& e = s_.m().Emb;
    bool& on = port == 0 ? e.Port1NetOn : e.Port2NetOn;
    on = false;
    if (port == 0 ? c.Check1 : c.Check2) {
        on = true;
        LoadEmbedNetwork(port);
    }
    if (!e.Port1NetOn && !e.Port2NetOn) {
        c.Option1 = false;
        e.DeEmbedOn = false;
    }
}

void EnhanceEngine::UntickPort(int port) {
    (port == 0 ? c.Check1 : c.Check2) = false;
    NetworkCheckClick(port);
    (port == 0 ? s_.m().Emb.Port1NetOn : s_.m().Emb.Port2NetOn) = false;
}

bool EnhanceEngine::LoadEmbedNetwork(int port) {
    // The second entry: the Touchstone files.
    const std::string path =
        s_.dialogs().ChooseFileToOpen({.filter = kEmbedFilter, .initialDir = DocsFolder(), .filterIndex = 2});
    if (path.empty()) {
        UntickPort(port);
        return false;
    }
    return LoadEmbedNetworkFile(port, path);
}

bool EnhanceEngine::LoadEmbedNetworkFile(int port, const std::string& path) {
    port = port == 0 ? 0 : 1;
    DataModel& m = s_.m();
    auto fail = [&](const std::string& why) {
        s_.dialogs().MsgBox("Invalid data. Check data is in Touchstone format." + why, MsgButtons::OK,
                            MsgIcon::Exclamation, "Load Data");
        UntickPort(port);
        return false;
    };
    EmbedNetworkTable t;
    if (std::string error = ReadEmbedNetworkTable(path, EmbedNetworkOptions(), s_.dialogs(), t); !error.empty())
        return fail(error);
    const SweepPlan& plan = m.Plan;
    // Beyond the file's frequencies the end intervals' cubics carry on.
    m.Emb.NetTables[port] = std::move(t);
    if (plan.NumPoints >= 1)
        ResampleNetwork(m.Emb, port, plan);
    return true;
}

void EnhanceEngine::DeEmbedOnClick() {
    EmbeddingNetworks& e = s_.m().Emb;
    c.Option1 = true;
    e.DeEmbedOn = true;
    if (!e.Port1NetOn && !e.Port2NetOn) {
        s_.dialogs().MsgBox("No embedding networks loaded", MsgButtons::OK, MsgIcon::Exclamation,
                            "Measurement enhancement");
        e.DeEmbedOn = false;
        c.Option1 = false;
    }
}

void EnhanceEngine::DeEmbedOffClick() {
    c.Option1 = false;
    s_.m().Emb.DeEmbedOn = false;
}

// The shell's answer is not examined: a guide or viewer that is missing shows nothing.
void EnhanceEngine::HelpClick() {
    ShellOpen(DocsFolder() + "ZoConversion.pdf", [](const std::string&) {});
}

void EnhanceEngine::Close() {
    s_.shell().SetButtonFace("SetEnhancement", s_.m().Col.ColButton);
}

void EnhanceEngine::SyncEmbedding() {
    const EmbeddingNetworks& e = s_.m().Emb;
    c.Check1 = e.Port1NetOn;
    c.Check2 = e.Port2NetOn;
    c.Option1 = e.DeEmbedOn;
}

} // namespace tam
