#pragma once
// A client thread's library state on the virtual instrument and a test clock, with Tambrex on it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "automation/core/tambrex.h"
#include "model/textfmt.h"
#include "platform/text_file.h"
#include "sim/rf_model.h"
#include "instrument/sim_rig.h"
#include "sim/virtual_instrument.h"
#include "testsupport/fakes.h"

namespace tam::test {

using automation::LibraryState;
using automation::Tambrex;
using com::Variant;

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline Variant V(double d) { return Variant::Double(d); }
inline Variant V(int i) { return Variant::Long(i); }
inline Variant V(const char* t) { return Variant::Text(t); }

inline std::vector<std::string> Split(const std::string& t, char sep = ',') { return SplitAt(t, sep); }

struct LibRig {
    LibRig() : vi(clock) {
        unsetenv("TAMBRELINK_INSTRUMENT");
        st.s().ftdi().SetBackend(&vi.Backend());
        vi.NoiseAt140k = 0;
        vi.Errors = sim::IdealErrorModel();
        vi.LeakageScale = 0;
    }
    ~LibRig() { st.s().ftdi().SetBackend(nullptr); }

    DataModel& m() { return st.m(); }
    automation::HostDialogs& host() { return st.host(); }
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const auto& d : st.host().shown) texts.push_back(d.text);
        return texts;
    }

    // Opens the virtual instrument and loads a plan (MHz, points).
    void Open(double startMHz = 100, double stepMHz = 10, int points = 51) {
        ASSERT_EQ(t.FND(), 42);
        ASSERT_EQ(t.SetFreqPlan(V(startMHz).get(), V(stepMHz).get(), V(points).get(), V(0).get(), V(10000).get()),
                  "OK");
    }
    // An S21 calibration on a thru of the present plan.
    void CalibrateS21() {
        vi.Dut = sim::Thru();
        ASSERT_EQ(t.MeasCal("S21", "THRU"), "OK");
        ASSERT_EQ(t.AppCal("S21"), "OK");
    }
    // Opens, calibrates S21 on a thru of the plan and measures S21 of a device.
    void MeasureS21(const sim::DutModel& dut, double startMHz = 100, double stepMHz = 10, int points = 51) {
        Open(startMHz, stepMHz, points);
        CalibrateS21();
        vi.Dut = dut;
        ASSERT_EQ(t.Measure(V("S21").get()), "OK");
    }
    std::string Plan(double startMHz, double stepMHz, int points, double level = 0, int bw = 10000) {
        return t.SetFreqPlan(V(startMHz).get(), V(stepMHz).get(), V(points).get(), V(level).get(), V(bw).get());
    }
    std::string GetData(const char* p, const char* f, int pnt) { return t.GetData(V(p).get(), V(f).get(), V(pnt).get()); }
    // Fills a corrected trace of n points on a plan from start with step (Hz), without measuring.
    void SetTrace(int n, double start, double step, CVec& trace, const std::function<cdouble(int)>& value) {
        m().Plan.NumPoints = n;
        m().Plan.StartFreq = start;
        m().Plan.StepFreq = step;
        m().Plan.StopFreq = start + (n - 1) * step;
        for (int k = 1; k <= n; ++k) trace[k - 1] = value(k);
    }

    TempDocs docs;
    TestClock clock{0, 1};
    LibraryState st{&clock};
    sim::VirtualInstrument vi;
    Tambrex t{st};
};

// An ideal kit on both ports (short -1, open +1, load 0) and, for port 1, a flush thru.
inline void IdealKits(LibRig& r) {
    std::string thru;
    for (int k = 0; k < kKitRows; ++k) thru += Format((300000.0 + k * 30e6) / 1e6, "0.0###") + ",0,0,1,0,1,0,0,0\n";
    const std::string path = r.docs.path() + "/thru.dat";
    ASSERT_TRUE(SaveTextFile(path, thru).error.empty());
    for (int16_t port : {1, 2})
        ASSERT_EQ(r.t.SetKit("ideal", "Male", V(0).get(), V(0).get(), V(0).get(), V(0).get(), V(0).get(), V(0).get(),
                             V(0).get(), V(0).get(), V(0).get(), port, "False", "", port == 1 ? "True" : "False",
                             path),
                  "OK");
}

} // namespace tam::test
