// A calibration whose isolation step was measured corrects a sweep the same after it has been
// saved and loaded again, in the program and in the library and from one to the other: the terms
// the file carries tell whether the isolation terms came from that step. The library saves and
// loads through the same writer and reader in its profile.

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

double Worst(const std::vector<cdouble>& a, const std::vector<cdouble>& b) {
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// The file as an earlier build wrote it: the isolation flag in a section of its own after the
// error terms.
std::string WithIsolationSection(const std::string& file, bool flag) {
    size_t at = file.find("\"[displaydata]\"\r\n");
    if (at == std::string::npos) at = file.find("\"[interpolation]\"\r\n");
    EXPECT_NE(at, std::string::npos);
    return file.substr(0, at) + "\"[isolation]\"\r\n" + (flag ? "\"True\"" : "\"False\"") + "\r\n" +
           file.substr(at);
}

// Whatever the session held before, a loaded file corrects as the calibration it was saved from:
// the terms themselves tell whether an isolation step was measured. A file of an earlier build,
// which carries the flag in a section of its own, loads alike (its section passed over).
TEST_P(IsolationAcrossAFile, SameRawSweepCorrectsIdentically) {
    Rig a(GetParam().saver);
    a.Calibrate();
    const std::vector<cdouble> isolationStep = a.Sweep();
    // The isolation step's terms are in force, not the load-step leakage.
    ASSERT_GT(std::abs(a.m().Terms.EX[3] - a.m().Terms.IsoFwd0[3]), 0.01);
    const std::string withIsolation = WriteCalFile(a.s());
    // Without an isolation step the load-step leakage serves.
    a.m().Cal.IsoCalDone = false;
    const std::vector<cdouble> leakage = a.Sweep();
    ASSERT_GT(Worst(leakage, isolationStep), 1e-4);
    const std::string withLeakage = WriteCalFile(a.s());

    const struct {
        const char* name;
        std::string file;
        bool isoCalDone;
        const std::vector<cdouble>& corrects;
    } files[] = {
        {"isolation step", withIsolation, true, isolationStep},
        {"load-step leakage", withLeakage, false, leakage},
        {"isolation step, earlier build's file", WithIsolationSection(withIsolation, true), true,
         isolationStep},
        {"load-step leakage, earlier build's file", WithIsolationSection(withLeakage, false), false, leakage},
    };
    for (const auto& f : files)
        for (bool before : {false, true}) { // left by an earlier calibration of the session
            SCOPED_TRACE(std::string(f.name) + (before ? ", flag set before" : ", flag clear before"));
            Rig b(GetParam().loader);
            b.m().Cal.IsoCalDone = before;
            ASSERT_EQ(ReadCalFile(b.s(), f.file), CalReadResult::Loaded)
                << (b.ts.dialogs.shown.empty() ? "" : b.ts.dialogs.shown.back().text);
            EXPECT_EQ(b.m().Cal.IsoCalDone, f.isoCalDone);
            EXPECT_LT(Worst(b.Sweep(), f.corrects), 1e-12);
        }
}

INSTANTIATE_TEST_SUITE_P(EachWay, IsolationAcrossAFile,
                         ::testing::Values(Way{"ProgramToProgram", Profile::Program, Profile::Program},
                                           Way{"ProgramToLibrary", Profile::Program, Profile::Library},
                                           Way{"LibraryToProgram", Profile::Library, Profile::Program},
                                           Way{"LibraryToLibrary", Profile::Library, Profile::Library}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tam::test
