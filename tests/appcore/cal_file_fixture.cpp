/*
 * Builds a session in which every value the calibration and status writers read is set, mostly
 * from one ValueGen, so unlike fields hold unlike values. SmallCalLines writes such a state as the
 * lines of a small calibration file. SplitLines and JoinLines convert between CR LF text and
 * lines, and KeywordLine finds a section's quoted keyword among them.
 */
#include "appcore/cal_file_fixture.h"

namespace tam::test {

// Each g call advances the generator, so the values depend on the order of the calls below.
void FillCarriedState(TestSession& t, int points, int saved, bool ut) {
    DataModel& m = t.m();
    ValueGen g;
    auto fill = [&](CVec& v, int n) {
        for (int k = 0; k < n; ++k) v[k] = g.C();
    };
    auto& p = m.Plan;
    p.NumPoints = points;
    p.FreqUnit = 1000;
    p.StartFreq = 1e6 + 0.125;
    p.StopFreq = 3.5e9;
    // With points = 2 the step is 3500000000 - 1000000.125 = 3498999999.875. A single point would
    // give a divisor of zero.
    p.StepFreq = (p.StopFreq - p.StartFreq) / (points - 1);
    p.SweepSet = true;
    m.Enh.NumAverages = 17;

    auto& c = m.Cal;
    c.CalOn = c.FullCalOn = c.S11CalOn = c.S11S21CalOn = true;
    c.S21CalOn = false;
    c.UTCalOn = ut;
    c.CalType = "All";
    c.EnhIso = 1;
    c.IsoCalDone = true;
    c.KeepCal = true;

    auto& e = m.Enh;
    e.BWIndex = 7;
    e.AveragingOn = true;
    t.shell.smoothOn = true;
    e.TriggerMode = 2;
    e.TriggerModeReq = 4;
    p.CWMode = true;
    p.CWTime = 12.5f;
    m.Disp.ReplotPass = true;
    m.Run.SweepStatusText = "Sweep Off";
    m.Disp.MemLoaded = true;
    m.Disp.DisplayMode = "Data+";
    m.Disp.MemMathOp = "Divide";
    p.TestLevel = -7.5f;
    p.EnhReserved = -3;
    p.CalLevel = -8;
    p.CalAverages = 9;
    e.SmoothPercent = 6;
    auto& r = m.Ref;
    r.RefPlaneUnits = "ps";
    // In file order; S11 and S22 are held as doubles.
    auto set = [&](auto& v) { v = g.F(); };
    set(r.RefPlaneLen), set(r.RefPlaneDelay), set(r.RefLenS11), set(r.RefDelayS11), set(r.RefLenS21);
    set(r.RefDelayS21), set(r.RefLenS22), set(r.RefDelayS22), set(r.RefLenS12), set(r.RefDelayS12);
    m.Disp.DisplayLayout = "three-four";
    r.EffEr = 2.25f;
    p.ExtraSettle = 44;

    m.Emb.SysZo = 75;
    m.Emb.ExtZoMatch = true;
    for (CVec* v : {&m.Meas.MemConvS11, &m.Meas.MemConvS12, &m.Meas.MemConvS21, &m.Meas.MemConvS22}) fill(*v, points);

    auto& td = m.TD;
    td.TDWindow = "KaiserB";
    td.TDTermRes = 33.25f;
    td.TDTermination = "Res";
    td.KaiserOrder = 7;
    td.TDStart = -2.5;
    td.TDStop = 40.125;

    for (int i = 0; i < kNumTerms; ++i) fill(m.Terms.Term(i), points);
    for (CVec* v : {&m.Meas.S11, &m.Meas.S22, &m.Meas.S21, &m.Meas.S12}) fill(*v, points);

    // Index 0 is unused because channels run from 1 to 4. The memory parameter reverses the list,
    // so channel 1 gets S12.
    const char* formats[] = {"", "LogMag", "Smith", "Phase", "Group Delay"};
    const char* params[] = {"", "S11", "S22", "S21", "S12"};
    for (int ch = 1; ch <= 4; ++ch) {
        DisplayChannel& d = m.Disp.GraphSet[ch];
        d.Units = g.T("u");
        d.RefValue = g.D();
        d.RefPos = static_cast<int16_t>(ch * 2);
        // The absolute value plus 0.5 keeps the scale at 0.5 or more, never 0.
        d.ScalePerDiv = std::fabs(g.D()) + 0.5;
        d.Parameter = params[ch];
        d.Format = formats[ch];
        d.Active = ch == 3;
        d.MemValid = ch % 2 == 1;
        d.MemParameter = params[5 - ch];
        d.LimitOn = ch != 2;
        for (int pt = 1; pt <= points; ++pt) {
            for (int plane = 0; plane < 2; ++plane) {
                m.Trace.DispValues(ch, pt, plane) = g.D();
                m.Trace.MemData(ch, pt, plane) = g.D();
                m.Trace.LimitValues(ch, pt, plane) = g.F();
                m.Trace.DispValuesSmooth(ch, pt, plane) = g.F();
            }
            m.Trace.DispReserved(ch, pt) = g.Pick(-100000, 100000);
        }
    }

    for (int k = 1; k <= 8; ++k) {
        MarkerSetting& ms = m.Mark.MarkerSettings[k];
        ms.Shown = k % 2 == 0;
        ms.IsRef = k == 3;
        ms.IsActive = k == 4;
        // The result stays in 0..points: with points = 2, markers 1 to 4 get 1, 2, 0, 1.
        ms.Point = static_cast<int16_t>(k * 7 % (points + 1));
    }
    m.Mark.MarkerPanelOn = true;

    m.Lim.LimitsOn = true;
    // Control 3 gets "-125.125 dB"; control 9 is then given text that holds no number.
    for (int n = 3; n <= 16; ++n) t.settings.limitsSetTexts[n] = std::to_string(n * 25 - 200) + ".125 dB";
    t.settings.limitsSetTexts[9] = "no number";
    for (int n : {1, 3, 11, 28, 37, 38}) t.settings.newLimitsChecks[n] = n % 2;
    for (int n : {7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19}) t.settings.limitsSetChecks[n] = n % 3 == 0 ? 1 : 0;

    m.Disp.ActiveChannel = 3;
    auto& col = m.Col;
    for (int32_t* v : {&col.ColGraphBack, &col.ColGrid, &col.ColData, &col.ColMemory, &col.ColText, &col.ColOutline,
                       &col.ColLimit, &col.ColButton, &col.DoneColour})
        *v = g.Pick(0, 16777215);
    col.ColFormBack = kSystemWindowColour;
    t.shell.labelText = "DUT, filter 3";
    t.shell.labelChecks = {{1, 1}, {2, 0}, {3, 1}};
    for (auto& h : col.LabelHistory) h = g.T("label ");
    m.Disp.ShowAxisValues = true;

    auto& ts = m.Terms;
    ts.SavedStartFreq = 2e6;
    ts.SavedStopFreq = 4e9;
    ts.SavedNumPoints = static_cast<int16_t>(saved);
    // With fewer than two saved points the step is 0 rather than a division by zero. Three points
    // give (4e9 - 2e6) / 2 = 1999000000.
    ts.SavedStepFreq = saved > 1 ? (4e9 - 2e6) / (saved - 1) : 0;
    for (auto& v : ts.SavedTerms) fill(v, saved);

    for (CalKitPort* k : {&m.P1, &m.P2}) {
        k->KitName = g.T("kit ");
        k->KitMale = k == &m.P2; // both unlike the defaults
        k->ShortOffset = g.F();
        k->ShortDelay = g.D();
        k->OpenOffset = g.F();
        k->OpenDelay = g.D();
        for (double& c0 : k->OpenC) c0 = g.D();
        k->ShortL = g.D();
        k->ShortLoss = g.D();
        k->OpenLoss = g.D();
        k->LoadRead = true;
        k->LoadAvail = k == &m.P2;
        for (int row = 0; row < kKitRows; ++row) {
            // Row 0 lies at 300000 Hz and row 199 at 5970300000 Hz, stored as floats.
            k->LoadData[row] = {static_cast<float>(300000.0 + row * 30e6), g.F(), g.F()};
        }
        k->ShortOpenAvail = k->ShortOpenOn = false;
    }
    m.ThruAvail = true;
    for (int row = 0; row < kKitRows; ++row) {
        m.ThruData[row][0] = static_cast<float>(300000.0 + row * 30e6);
        for (int j = 1; j < 9; ++j) m.ThruData[row][j] = g.F();
    }
}

std::vector<std::string> SmallCalLines() {
    CalFileSession a;
    FillCarriedState(a, 2, 3, false);
    return SplitLines(WriteCalFile(a.s));
}

// Splits only on CR LF, so a lone LF stays inside a line. Text ending in CR LF adds no empty last
// line, and "a\r\n\r\nb" gives "a", "", "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// A line matches only when it is the keyword in double quotes and nothing else; the first match
// wins.
int KeywordLine(const std::vector<std::string>& lines, const std::string& keyword) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "\"" + keyword + "\"") return static_cast<int>(i);
    return -1;
}

} // namespace tam::test
