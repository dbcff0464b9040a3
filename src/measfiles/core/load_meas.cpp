#include "measfiles/core/load_meas.h"

#include <algorithm>

#include "model/cspline.h"
#include "services/spline_error_box.h"
#include "platform/docs_folder.h"

namespace tam {

TouchstoneOptions LoadMeasEngine::Options() {
    TouchstoneOptions o;
    o.MinRows = 2;
    o.MaxRows = kMaxPoints;
    o.ConvertPair = &LoadMeasPair;
    o.RenormaliseTo = 50;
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
    const std::string error = r.ok ? SplineRowsClash(r.data.Freq, s_.dialogs()) : r.error;
    if (!error.empty()) {
        s_.dialogs().MsgBox(std::string(kInvalidTouchstone) + "\n" + error, MsgButtons::OK, MsgIcon::Exclamation,
                            "Load Data");
        return false;
    }
    StoreTable(r.data);
    return true;
}

void LoadMeasEngine::StoreTable(const TouchstoneData& d) {
    const DisplayState& disp = s_.m().Disp;
    int first = 1, last = 0;
    if (disp.DisplayLayout == "one") first = 1, last = 1;
    else if (disp.DisplayLayout == "all") first = 1, last = 4;
    else if (disp.DisplayLayout == "one-two") first = 1, last = 2;
    else if (disp.DisplayLayout == "three-four") first = 3, last = 4;
    const int v = d.ValueCount;
    const bool toMemory = st_.Option1;
    for (int c = first; c <= last; ++c) {
        const std::string param = disp.GraphSet[c].Parameter;
        if (param == "S11") StoreLoadedParam(c, "S11", d, toMemory);
        else if ((v == 4 || v == 6) && param == "S21") StoreLoadedParam(c, "S21", d, toMemory);
        else if (v == 8 && (param == "S21" || param == "S22" || param == "S12")) StoreLoadedParam(c, param, d, toMemory);
    }
}

void LoadMeasEngine::StoreLoadedParam(int channel, const std::string& param, const TouchstoneData& d, bool toMemory) {
    DataModel& m = s_.m();
    const int k = param == "S11" ? 0 : param == "S21" ? 1 : param == "S12" ? 2 : 3;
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
        // Asked at the point's frequency in single precision, as the abscissae are held: a file row
        // at a sweep point then gives back its own value, not one moved along the curve by the
        // rounding of the row's frequency.
        const double x = static_cast<float>(m.Plan.StartFreq + m.Plan.StepFreq * (p - 1));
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
    }
    s_.graph().RedrawGraphs(true);
}

} // namespace tam
