// Enhancement and trigger settings of the library, and the de-embedding networks read from
// Touchstone files.

#include <array>

#include "automation/core/tambrex.h"
#include "instrument/instrument_settings.h"
#include "instrument/level_control.h"
#include "model/byte_pack.h"
#include "model/embed_network.h"
#include "model/textfmt.h"
#include "settings/core/embed_network_file.h"

namespace tam::automation {

namespace {

// IF bandwidths in Hz by their index.
constexpr std::array<int32_t, 11> kBandwidthHz = {140000, 70000, 35000, 15000, 10000, 5000,
                                                  1000,   500,   100,   50,    10};

std::string Trim(const std::string& t) {
    const size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

float SingleOf(const std::string& text) { return static_cast<float>(FieldNumber(text)); }

// The time-domain window's times: "t1,t2" in ns.
bool SetTDTime(TDSettings& td, const std::string& k) {
    const auto items = SplitAt(k, ',');
    if (items.size() != 2) return false;
    const float t1 = SingleOf(items[0]), t2 = SingleOf(items[1]);
    if (t2 <= t1 || t1 < -5 || t2 - t1 > 166.667f) return false;
    td.TDStart = t1;
    td.TDStop = t2;
    td.TDStep = (t2 - t1) / 1023.0;
    return true;
}

// "termination[,resistance],window,order".
bool SetTDParameters(TDSettings& td, const std::string& k) {
    const auto items = SplitAt(k, ',');
    if (items.size() < 3 || items.size() > 5) return false;
    const std::string term = AsciiUpper(Trim(items[0]));
    std::string termination;
    if (term == "AUTO") termination = "Auto";
    else if (term == "SHORT") termination = "Short";
    else if (term == "OPEN") termination = "Open";
    else if (term == "RES") termination = "Res";
    else return false;
    size_t next = 1;
    float res = 0;
    if (termination == "Res") {
        res = SingleOf(items[1]);
        if (res < 0) return false;
        next = 2;
    }
    const std::string win = AsciiUpper(items[next]);
    std::string window;
    if (win == "RECT") window = "Rect";
    else if (win == "RAISEDCOS") window = "RaisedCos";
    else if (win == "KAISERB") window = "KaiserB";
    else return false;
    int16_t order = 0;
    if (window == "KaiserB") {
        if (next + 1 >= items.size()) com::Raise(9); // no order item
        const float o = SingleOf(items[next + 1]);
        if (o < 1 || o > 10) return false;
        order = static_cast<int16_t>(RoundHalfEven(static_cast<double>(o)));
    }
    td.TDTermination = termination;
    td.TDWindow = window;
    td.TDTermRes = res;
    td.KaiserOrder = order;
    return true;
}

} // namespace

std::string Tambrex::SetEnhance(const Var& para, const Var& k) {
    Session& s = st_.s();
    DataModel& m = s.m();
    if (m.Inst.SerialNo == 0) return "Error";
    const std::string key = AsciiUpper(com::VarText(para));
    if (key == "AVER") {
        const int16_t n = com::VarInt(k);
        if (n < 1 || n >= 255) return "Error";
        m.Enh.NumAverages = n;
        RemoteRestartAver(s);
        return "OK";
    }
    if (key == "EFFD") {
        // A refused value leaves the constant as it was: put back to 1, it would change every
        // reference plane the client reads back (they are held as lengths times its root).
        const double v = LeadingNumber(com::VarText(k));
        if (!(v >= 1 && v <= 50)) return "Error";
        m.Ref.EffEr = static_cast<float>(v);
        return "OK";
    }
    if (key == "SMOO") {
        const float v = com::VarSingle(k);
        if (!(v >= 0 && v <= 10)) return "Error"; // NaN too
        m.Enh.SmoothPercent = static_cast<int16_t>(RoundHalfEven(static_cast<double>(v)));
        m.Enh.SmoothingOn = m.Enh.SmoothPercent > 0;
        return "OK";
    }
    if (key == "BW") {
        const int32_t hz = com::VarLong(k);
        for (int i = 0; i < static_cast<int>(kBandwidthHz.size()); ++i)
            if (kBandwidthHz[i] == hz) return RemoteSetBandwidth(s, static_cast<int16_t>(i));
        return "Invalid parameter";
    }
    if (key == "SYNDWELL") {
        const int16_t ms = com::VarInt(k);
        if (ms < 0 || ms >= 256) return "Invalid parameter";
        return RemoteSetSynthDwell(s, ms);
    }
    if (key == "POWR") {
        const float level = com::VarSingle(k);
        if (!m.Plan.SweepSet || !(level >= -20 && level <= 10) || (level > 6 && m.Plan.StartFreq > 3e9))
            return "Error";
        // A silent instrument keeps the level it had, and so does the model: a level it never
        // took would be read back, and recorded by the next calibration, while the old one plays.
        const float before = m.Plan.TestLevel;
        m.Plan.TestLevel = level;
        const std::string r = RemoteSetPort1Level(s, 1);
        if (r != "OK") m.Plan.TestLevel = before;
        return r;
    }
    if (key == "DEM1" || key == "DEM2") {
        const int port = key == "DEM1" ? 0 : 1;
        const std::string r = RemoteLoadDEM(static_cast<int16_t>(port), com::VarText(k));
        (port == 0 ? m.Emb.Port1NetOn : m.Emb.Port2NetOn) = r == "OK";
        return r;
    }
    if (key == "APPLYDEM") {
        m.Emb.DeEmbedOn = AsciiUpper(com::VarText(k)) == "ON";
        return "OK";
    }
    // The read-out gives each time-domain value the time of the settings in force: a table computed
    // under other times would answer its values at times they do not belong to, and one computed
    // under another window or termination the response of settings no longer in force.
    if (key == "TDTIME") {
        if (!SetTDTime(m.TD, com::VarText(k))) return "Error";
        st_.MarkTDTablesStale();
        return "OK";
    }
    if (key == "TDP") {
        if (!SetTDParameters(m.TD, com::VarText(k))) return "Error";
        st_.MarkTDTablesStale();
        return "OK";
    }
    return "Error";
}

std::string Tambrex::SetTrig(const std::string& para) {
    int16_t mode;
    if (para == "Free") mode = 0;
    else if (para == "Positive") mode = 1;
    else if (para == "Negative") mode = 2;
    else return "Invalid argument";
    // A silent instrument took no new mode: the request is withdrawn, or it would be read back
    // while the old mode plays.
    auto& e = st_.m().Enh;
    const int16_t before = e.TriggerModeReq;
    e.TriggerModeReq = mode;
    const std::string r = RemoteSetTrigger(st_.s());
    if (r != "OK") e.TriggerModeReq = before;
    return r;
}

// The embedding-network file rules, with this reader's own: a work table of 10002 rows, and an
// option line that ends at its frequency unit fails. The network is resampled onto the plan in
// force, and its table kept: resampled once, it would de-embed each point of a later plan with the
// network of another frequency (the point of the same number on the first plan). The blocking
// sweep resamples it onto a plan of its own, as the program's sweeps do.
std::string Tambrex::RemoteLoadDEM(int16_t which, const std::string& file) {
    DataModel& m = st_.m();
    const int port = which == 0 ? 0 : 1;
    TouchstoneOptions o = EmbedNetworkOptions();
    o.MaxRows = kMaxPoints + 1;
    o.UnitNeedsBlank = true;
    EmbedNetworkTable t;
    if (!ReadEmbedNetworkTable(file, o, st_.s().dialogs(), t).empty()) {
        (port == 0 ? m.Emb.Port1NetOn : m.Emb.Port2NetOn) = false;
        return "Error";
    }
    m.Emb.NetTables[port] = std::move(t);
    ResampleNetwork(m.Emb, port, m.Plan);
    return "OK";
}

} // namespace tam::automation
