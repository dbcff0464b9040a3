// A calibration whose isolation step was measured corrects a sweep the same after it has been
// saved and loaded again, in the program and in the library and from one to the other: the file
// carries whether the isolation terms came from that step. The library saves and loads through
// the same writer and reader in its profile.

#include <gtest/gtest.h>

#include <cmath>

#include "calfile/cal_file.h"
#include "instrument/point_processing.h"
#include "instrument/sweep_rig.h"

namespace tam::test {
namespace {

constexpr int kPoints = 21;

sim::TwelveTerms BoxAt(double f) {
    const double x = f * 1e-9;
    return {{0.1, -0.05 * x}, {0.2, 0.1},  {0.9, -0.1 * x},  {0.02, 0.01 * x}, {0.15, 0.05},
            {0.8, -0.3 * x},  {-0.08, 0.06}, {0.12, -0.2 * x}, {0.85, 0.05},     {-0.015, 0.02},
            {0.1, -0.1},      {0.75, 0.2 * x}, 0,              0};
}

sim::SParams DeviceAt(double f) {
    const cdouble t = std::polar(0.5, -2 * M_PI * f * 250e-12);
    return {{0.2, -0.1}, t, t, {-0.15, 0.05}};
}

struct Rig : SweepRig {
    explicit Rig(Profile p) : SweepRig(p) {
        s().InitGlobals();
        m().Inst.MaxFreq = 6e9;
        m().Inst.InstrumentOpen = true;
        m().Enh.NumAverages = 1;
        m().Enh.MiscCorrOff = true;
        Plan(kPoints, 100e6, 50e6);
        vi.Errors = BoxAt;
        vi.Dut = DeviceAt;
    }
    // The box's terms as a 12-term calibration with an isolation step: the load steps read other
    // leakage than the isolation step, so the two sources of EX give different corrections.
    void Calibrate() {
        Box(BoxAt);
        auto& t = m().Terms;
        for (int k = 0; k < kPoints; ++k) {
            t.IsoFwd0[k] += cdouble(0.01, -0.02);
            t.IsoRev0[k] += cdouble(-0.03, 0.01);
        }
        auto& c = m().Cal;
        c.CalOn = c.FullCalOn = true;
        c.CalType = "All";
        c.EnhIso = 0;
        c.IsoCalDone = true;
    }
    // The corrected four parameters of one sweep of the device.
    std::vector<cdouble> Sweep() {
        RunSweep(*this, "A", ProcessAllData, m().Run.PointIndex2);
        std::vector<cdouble> out;
        const MeasuredData& d = m().Meas;
        for (const CVec* v : {&d.S11, &d.S21, &d.S12, &d.S22})
            out.insert(out.end(), v->begin(), v->begin() + kPoints);
        return out;
    }
};

struct Way {
    const char* name;
    Profile saver, loader;
};
void PrintTo(const Way& w, std::ostream* os) { *os << w.name; }

class IsolationAcrossAFile : public ::testing::TestWithParam<Way> {};

TEST_P(IsolationAcrossAFile, SameRawSweepCorrectsIdentically) {
    Rig a(GetParam().saver);
    a.Calibrate();
    const std::vector<cdouble> before = a.Sweep();
    // The isolation step's terms are in force, not the load-step leakage.
    ASSERT_GT(std::abs(a.m().Terms.EX[3] - a.m().Terms.IsoFwd0[3]), 0.01);
    const std::string file = WriteCalFile(a.s());

    Rig b(GetParam().loader);
    ASSERT_EQ(ReadCalFile(b.s(), file), CalReadResult::Loaded)
        << (b.ts.dialogs.shown.empty() ? "" : b.ts.dialogs.shown.back().text);
    EXPECT_TRUE(b.m().Cal.IsoCalDone);
    const std::vector<cdouble> after = b.Sweep();
    double worst = 0;
    for (size_t i = 0; i < before.size(); ++i) worst = std::max(worst, std::abs(after[i] - before[i]));
    EXPECT_LT(worst, 1e-12);

    // Without an isolation step the load-step leakage serves, before and after alike.
    a.m().Cal.IsoCalDone = false;
    const std::vector<cdouble> leakage = a.Sweep();
    Rig c(GetParam().loader);
    c.m().Cal.IsoCalDone = true; // left by an earlier calibration of the session
    ASSERT_EQ(ReadCalFile(c.s(), WriteCalFile(a.s())), CalReadResult::Loaded);
    EXPECT_FALSE(c.m().Cal.IsoCalDone);
    const std::vector<cdouble> again = c.Sweep();
    worst = 0;
    for (size_t i = 0; i < leakage.size(); ++i) worst = std::max(worst, std::abs(again[i] - leakage[i]));
    EXPECT_LT(worst, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(EachWay, IsolationAcrossAFile,
                         ::testing::Values(Way{"ProgramToProgram", Profile::Program, Profile::Program},
                                           Way{"ProgramToLibrary", Profile::Program, Profile::Library},
                                           Way{"LibraryToProgram", Profile::Library, Profile::Program},
                                           Way{"LibraryToLibrary", Profile::Library, Profile::Library}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tam::test
