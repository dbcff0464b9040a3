// The refresh after a calibration or status file has been read to its end: derived values, the
// instrument's settings, the main window's options and status bar, and the controls of the other
// windows through their services.

#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "app/core/form1_engine.h"
#include "calfile/cal_file.h"
#include "model/smooth_aperture.h"
#include "instrument/instrument_settings.h"
#include "instrument/instrument_tables.h"
#include "model/textfmt.h"

namespace tam {

namespace {

constexpr double kLightSpeed = 299792458.0;

// Point counts of the calibration window's list, entries 0 to 18.
constexpr int32_t kPointCounts[] = {51,   101,  201,  401,  512,  801,  1001, 1024, 2001, 2048,
                                    3001, 4001, 4096, 5001, 6001, 7001, 8001, 9001, 10001};

int PointListIndex(int32_t n) {
    for (int i = 0; i < static_cast<int>(std::size(kPointCounts)); ++i)
        if (kPointCounts[i] == n) return i;
    return -1;
}

void DeriveKitDelays(CalKitPort& p) {
    p.ShortDelay = static_cast<double>(p.ShortOffset) / kLightSpeed;
    p.OpenDelay = static_cast<double>(p.OpenOffset) / kLightSpeed;
}

} // namespace

std::string Form1Engine::RefreshAfterCalLoad() {
    auto& cal = m.Cal;
    auto& plan = m.Plan;
    auto& enh = m.Enh;
    CalWindowServices& cw = s.calWindow();
    SettingsServices& set = s.settings();

    // A step that fails would leave the steps before it in force, the bandwidth sent among them:
    // the values are checked before the first step.
    if (std::string failure = RefreshFailure(s); !failure.empty()) return failure;

    cw.SetEnhancedIsolationCheck(false);
    if (cal.EnhIso == 1) {
        cw.SetEnhancedIsolationCheck(true);
        cw.SetIsoCalEnabled(false);
    }
    if (cal.CalOn) cal.ThruCalDone = cal.S21CalOn || cal.FullCalOn || cal.S11S21CalOn;
    cw.SetKitNames(m.P1.KitName, m.P2.KitName);
    DeriveKitDelays(m.P1);
    cw.SetCalKitCheck(1, m.P1.LoadRead && m.P1.LoadAvail ? 1 : 0);
    if (cal.UTCalOn) {
        cw.SelectCalType("Option9");
        CalcHiBandCorrections(m, plan.StartFreq, plan.StepFreq, static_cast<int16_t>(plan.NumPoints));
    }
    DeriveKitDelays(m.P2);
    cw.SetCalKitCheck(2, m.P2.LoadRead && m.P2.LoadAvail ? 1 : 0);
    // The kit window shows the loaded kits, not the ones it held before; after a load the losses
    // show two decimals.
    view_.ShowKitWindowValues("#0.00");

    set.SetEnhanceSmoothingText(Format(enh.SmoothPercent, "#0"));
    set.SetEnhanceAveragesText(Format(enh.NumAverages, "#0"));
    // Smoothing is off after every load, whatever the file said.
    SelectOption(Form1Option::SmoothOff);
    set.SelectEnhanceBandwidth(enh.BWIndex);
    enh.BWIndexReq = enh.BWIndex;
    SetBandwidth(s);
    const std::string level = Format(plan.TestLevel, "#0.0");
    cw.SetText6(level);
    set.SetEnhanceLevelText(level);
    set.SetEnhanceSmoothAperText(Format(SmoothAperture(enh.SmoothPercent, plan.NumPoints), "##0"));

    // The file's averaging count is in force; the option shows On exactly when it is above 1.
    enh.AverSetting = enh.NumAverages;
    SelectOption(Form1Option::AverOff);
    enh.NumAverages = enh.AverSetting;
    enh.AveragesPending = true;
    RestartAveraging(s);
    set.SetEnhanceAveragesText(Format(enh.NumAverages, "##0"));
    if (enh.NumAverages > 1) SelectOption(Form1Option::AverOn);

    // The memory window shows the file's math operation: left on another, it would show an
    // operation that memory math does not apply, and choosing the one it shows would not put
    // that one in force.
    set.ShowMemoryMath();
    const std::string mode = m.Disp.DisplayMode;
    SelectOption(Form1Option::DisplayData);
    m.Disp.DisplayMode = "Data";
    if (mode == "Data+")
        SelectOption(Form1Option::DisplayMem_Data);
    else if (mode == "Memory+")
        SelectOption(Form1Option::MemoryMath);

    set.SelectActChSel(m.Disp.ActiveChannel - 1);
    for (int c = 1; c <= 4; ++c) ShowDisplaySettings(c);
    // The panel's entries are then those of the channel its option selects: left on channel 4's,
    // an Apply without edits would copy channel 4's settings over that channel's.
    set.RestoreSelectedDisplay();

    // The caption update may rewrite the markers' points from the graph; the file's points win.
    std::array<int16_t, 9> points{};
    for (int k = 1; k <= 8; ++k) points[k] = m.Mark.MarkerSettings[k].Point;
    s.graph().UpdateChannelCaptions();
    for (int k = 1; k <= 8; ++k) m.Mark.MarkerSettings[k].Point = points[k];

    if (const int entry = PointListIndex(plan.NumPoints); entry >= 0) cw.SelectPntsComboIndex(entry);
    const double unit = plan.FreqUnit;
    if (unit == 1000)
        cw.SetPlanFields(unit, Format(plan.StartFreq / unit, "#######.0"), Format(plan.StopFreq / unit, "#######.0"),
                         Format(plan.StepFreq / unit, "#######0.0"));
    else if (unit == 1000000)
        cw.SetPlanFields(unit, Format(plan.StartFreq / unit, "###0.0000"), Format(plan.StopFreq / unit, "###0.0000"),
                         Format(plan.StepFreq / unit, "###0.0000"));

    s.graph().ShowTDOptsSettings(m.TD.TDTermination, m.TD.TDWindow, Format(m.TD.KaiserOrder, "##"));
    m.TD.TDMaxSpan = static_cast<float>((plan.NumPoints - 1) / (plan.StopFreq - plan.StartFreq) / 1e-9);
    m.TD.TDStep = (m.TD.TDStop - m.TD.TDStart) / (plan.NumPoints - 1);
    s.graph().SetTDOptsTexts(NumText(m.TD.TDStart), NumText(m.TD.TDStop));

    // The limit-lines panel rebuilds its segments from the limit table just read.
    set.LimitsReLoad();

    // Reference plane length in the entry unit, then, whatever the unit, scaled by the dielectric.
    const auto& ref = m.Ref;
    static constexpr std::pair<const char*, double> kUnits[] = {
        {"cm", 0.01}, {"mm", 0.001}, {"ns", 0.299792458}, {"ps", 0.000299792458}};
    std::optional<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        if (ref.RefPlaneUnits != kUnits[i].first) continue;
        set.SelectEnhanceRefPlaneUnits(i);
        shown = Format(static_cast<double>(ref.RefPlaneLen) / kUnits[i].second, "###0.000");
        set.SetEnhanceTimeInputText(*shown);
    }
    // Another unit leaves the box as it was: its own text, a number as checked above, is scaled.
    const double length = ParseBoxNumber(shown ? *shown : set.TimeInputText()).value_or(0);
    const double rootEr = std::sqrt(static_cast<double>(ref.EffEr));
    set.SetEnhanceTimeInputText(NumText(length / rootEr));
    const std::string er = Format(ref.EffEr, "#0.00"), velocity = Format(1 / rootEr, "#0.00");
    set.SetEnhanceErTexts(er, velocity);
    s.graph().SetTDRFreqErTexts(er, velocity);

    if (plan.CWMode) {
        SetCWMode(s, true, plan.CWTime);
        cw.SetCWBoxes(true);
        SetStatusPanel(6, " CW");
    } else {
        SetCWMode(s, false, 10);
        cw.SetCWBoxes(false);
    }
    SetStatusPanel(7, "Pts: " + std::to_string(plan.NumPoints));

    auto& emb = m.Emb;
    if (emb.SysZo < 10 || emb.SysZo > 200 || emb.SysZo != std::floor(emb.SysZo)) emb.SysZo = 50;
    emb.ConvertZo = emb.SysZo != 50;
    set.SetEnhanceConvertZoCheck(emb.ConvertZo ? 1 : 0);
    set.SetEnhanceZoText(" " + Format(emb.SysZo, "##0"));
    set.SetEnhanceExtZoMatchCheck(emb.ExtZoMatch ? 1 : 0);

    plan.FSpan = plan.StopFreq - plan.StartFreq;
    plan.FCentre = plan.StartFreq + (plan.StopFreq - plan.StartFreq) / 2;
    return "";
}

} // namespace tam
