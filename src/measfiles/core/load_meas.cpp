#include "measfiles/core/load_meas.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/cspline.h"
#include "model/measured_plan.h"
#include "services/spline_error_box.h"
#include "platform/docs_folder.h"

namespace tam {

TouchstoneOptions LoadMeasEngine::Options() {
    TouchstoneOptions o;
    o.MinRows = 0;
    o.MaxRows = kMaxPoints + 1; // the table's rows 0 to 10001; the spline takes one fewer
    o.ConvertPair = &LoadMeasPair;
    o.RenormaliseTo = 50;
    o.RenormaliseMinR = 10;
    o.RenormaliseMaxR = 200;
    o.StrictRows = false;
    o.UnitNeedsBlank = true;
    o.MaxLines = 32767;
    return o;
}

void LoadMeasEngine::SelectDataFile() {
    const std::string path = s_.dialogs().ChooseFileToOpen({.title = "Load Touchstone Data",
                                                            .filter = "All Files (*.*)|*.*|spara_files(*.s?p)|*.s?p|",
                                                            .initialDir = DocsFolder(),
                                                            .filterIndex = 2});
    if (!path.empty()) LoadFile(path);
}

bool LoadMeasEngine::LoadFile(const std::string& path) {
    const TouchstoneResult r = ReadTouchstoneFile(path, Options());
    const std::string error = r.ok ? StoreTable(r.data) : r.error;
    if (!error.empty()) {
        s_.dialogs().MsgBox(kInvalidTouchstone + error, MsgButtons::OK, MsgIcon::Exclamation, "Load Data");
        return false;
    }
    return true;
}

std::string LoadMeasEngine::StoreTable(const TouchstoneData& d) {
    const DisplayState& disp = s_.m().Disp;
    int first = 1, last = 0;
    if (disp.DisplayLayout == "one") first = 1, last = 1;
    else if (disp.DisplayLayout == "all") first = 1, last = 4;
    else if (disp.DisplayLayout == "one-two") first = 1, last = 2;
    else if (disp.DisplayLayout == "three-four") first = 3, last = 4;
    const int v = d.ValueCount;
    // Every failure is found before anything is stored: a load that fails part-way would leave
    // some channels with the new file and others with their old data, their flags set as loaded.
    // A count that names no parameter set fails once a channel is visited.
    if (first <= last && v != 2 && v != 4 && v != 6 && v != 8)
        return std::to_string(v) + " values on the last data row; a row holds 2, 4, 6 or 8";
    std::vector<std::pair<int, std::string>> stores;
    for (int c = first; c <= last; ++c) {
        const std::string& param = disp.GraphSet[c].Parameter;
        if (param == "S11") stores.emplace_back(c, "S11");
        else if ((v == 4 || v == 6) && param == "S21") stores.emplace_back(c, "S21");
        else if (v == 8 && (param == "S21" || param == "S22" || param == "S12")) stores.emplace_back(c, param);
    }
    if (stores.empty()) return "";
    if (std::string error = SplineRowsError(d); !error.empty()) return error;
    for (const auto& [channel, param] : stores)
        if (std::string error = StoreLoadedParam(channel, param, d, st_.Option1); !error.empty()) return error;
    return "";
}

std::string LoadMeasEngine::SplineRowsError(const TouchstoneData& d) {
    // The spline holds at most 10001 points, and two rows at one frequency (in its single
    // precision) leave it an interval of no width to divide by. Through one row it gives nothing,
    // which would load 0 + j0 at every point and call that a success.
    if (d.Rows() < 2) return std::to_string(d.Rows()) + " data row; at least 2 are needed";
    if (d.Rows() > kMaxPoints) return "more than " + std::to_string(kMaxPoints) + " data rows";
    return SplineClash(d.Freq);
}

std::string LoadMeasEngine::StoreLoadedParam(int channel, const std::string& param, const TouchstoneData& d,
                                             bool toMemory) {
    DataModel& m = s_.m();
    const int k = param == "S11" ? 0 : param == "S21" ? 1 : param == "S12" ? 2 : 3;
    if (std::string error = SplineRowsError(d); !error.empty()) return error;
    CSplineObject re(SplineDataErrorBox(s_.dialogs())), im(SplineDataErrorBox(s_.dialogs()));
    re.init();
    im.init();
    for (int r = 0; r < d.Rows(); ++r) {
        re.XYAdd(d.Freq[r], d.Values[r][2 * k]);
        im.XYAdd(d.Freq[r], d.Values[r][2 * k + 1]);
    }
    re.DoCoeffs();
    im.DoCoeffs();
    CVec* live[4] = {&m.Meas.S11, &m.Meas.S21, &m.Meas.S12, &m.Meas.S22};
    const int n = std::clamp<int32_t>(m.Plan.NumPoints, 0, kMaxPoints);
    for (int p = 1; p <= n; ++p) {
        const double x = m.Plan.StartFreq + m.Plan.StepFreq * (p - 1);
        const double yr = re.GetY(x).value_or(0), yi = im.GetY(x).value_or(0);
        if (toMemory) {
            m.Trace.MemData(channel, p, 0) = yr;
            m.Trace.MemData(channel, p, 1) = yi;
        } else {
            (*live[k])[p - 1] = {yr, yi};
        }
    }
    if (toMemory) {
        DisplayChannel& ch = m.Disp.GraphSet[channel];
        ch.MemValid = true;
        ch.MemParameter = ch.Parameter;
        m.Disp.MemLoaded = true;
    } else {
        m.Meas.Origin[k] = TraceOrigin::Of(m.Plan); // resampled onto the plan in force: its data now
    }
    s_.graph().RedrawGraphs(true);
    return "";
}

} // namespace tam
