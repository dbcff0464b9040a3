// Memory traces, memory math, the trace search and the limit segments.

#include "lib_rig.h"
#include "model/textfmt.h"

namespace tam::test {
namespace {

struct Opened : LibRig {
    Opened() {
        m().Inst.MinFreq = 300000;
        m().Inst.MaxFreq = 6.01e9;
        m().Inst.SerialNo = 42;
    }
    std::string Mem(const char* p, const char* f, int k) { return t.GetMem(V(p).get(), V(f).get(), V(k).get()); }
    std::string Math(const char* p, const char* f) { return t.AppMemMath(V(p).get(), V(f).get()); }
    std::string Find(double mhz, const char* p, const char* f, const char* func) {
        return t.FndPt(V(mhz).get(), V(p).get(), V(f).get(), V(func).get());
    }
};

TEST(LibraryMemory, StoreReadAndRefusals) {
    Opened r;
    r.SetTrace(5, 1e6, 1e6, r.m().Meas.S21, [](int k) { return cdouble(0.1 * k, 0.999 * (k == 5)); });
    EXPECT_EQ(r.Mem("S21", "REAL", 1), "1000000,0");
    EXPECT_EQ(r.Mem("S21", "LOGMAG", 1), "1000000,-200");
    EXPECT_EQ(r.Mem("S21", "REAL", 0), "Error");
    EXPECT_EQ(r.t.SaveToMem(V("S33").get()), "Error");
    EXPECT_EQ(r.Math("S21", "/"), "No Memory");
    EXPECT_EQ(r.t.SaveToMem(V("s21").get()), "OK");
    EXPECT_EQ(r.Mem("S21", "real", 2), "2000000,0.2");
    EXPECT_EQ(r.Mem("S21", "SWR", 5), "5000000,1999");
    EXPECT_EQ(r.Mem("S21", "TD", 2), "Error");
    EXPECT_EQ(r.Mem("S12", "REAL", 2), "2000000,0"); // one flag, four traces
    EXPECT_EQ(r.Mem("S21", "REAL", 6), "Error");
}

TEST(LibraryMemory, MathAndRestore) {
    Opened r;
    auto trace = [&] { r.SetTrace(4, 1e6, 1e6, r.m().Meas.S21, [](int k) { return cdouble(0.1 * k, -0.05 * k); }); };
    trace();
    ASSERT_EQ(r.t.SaveToMem(V("S21").get()), "OK");
    // Nothing to undo yet: the trace must survive.
    EXPECT_EQ(r.Math("S21", "RESTORE"), "Error");
    EXPECT_EQ(r.GetData("S21", "REAL", 2), "2000000,0.2");
    EXPECT_EQ(r.Math("S21", "/"), "OK");
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(r.GetData("S21", "REAL", k), NumText(k * 1e6) + ",1");
    EXPECT_EQ(r.Math("S21", "RESTORE"), "OK");
    EXPECT_EQ(r.GetData("S21", "IMAG", 3), "3000000,-0.15");
    EXPECT_EQ(r.Math("S21", "RESTORE"), "OK");
    EXPECT_EQ(r.GetData("S21", "IMAG", 3), "3000000,-0.15");
    EXPECT_EQ(r.Math("S21", "+"), "OK");
    EXPECT_EQ(r.GetData("S21", "REAL", 3), "3000000,0.6");
    EXPECT_EQ(r.Math("S21", "*"), "Error");
    EXPECT_EQ(r.Math("S44", "-"), "Error");
}

// A measured S21 with memory stored for S11 only: RESTORE on S21, before any step on it, has
// nothing to undo and leaves every point of the measurement as it was.
TEST(LibraryMemory, RestoreWithNothingToUndoKeepsTheMeasurement) {
    LibRig r;
    r.MeasureS21(sim::Attenuator(6));
    const std::string before = r.GetData("S21", "LOGMAG", 0);
    ASSERT_NE(Split(before)[1], "-200");
    ASSERT_EQ(r.t.SaveToMem(V("S11").get()), "OK");
    EXPECT_EQ(r.t.AppMemMath(V("S21").get(), V("RESTORE").get()), "Error");
    EXPECT_EQ(r.GetData("S21", "LOGMAG", 0), before);
}

// Memory math needs a memory of the parameter itself: a file saved with a memory stored, loaded
// by a client that stored none, and a memory stored for S11 only leave S21 without one. "/" by the
// zero memory put 0 in every point of the measurement and answered "OK".
TEST(LibraryMemory, MathWithoutAMemoryOfTheParameterIsRefused) {
    LibRig a;
    a.MeasureS21(sim::Attenuator(6));
    ASSERT_EQ(a.t.SaveToMem(V("S21").get()), "OK");
    const std::string path = a.docs.path() + "/with_memory.cal";
    ASSERT_EQ(a.t.SaveCal(V(path.c_str()).get()), "OK");

    LibRig b;
    b.Open();
    ASSERT_EQ(b.t.LoadCal(V(path.c_str()).get()), "OK");
    const std::string loaded = b.GetData("S21", "LOGMAG", 0);
    ASSERT_NEAR(std::stod(Split(loaded)[1]), -6, 0.1);
    for (const char* f : {"/", "+", "-"}) {
        EXPECT_EQ(b.t.AppMemMath(V("S21").get(), V(f).get()), "No Memory") << f;
        EXPECT_EQ(b.GetData("S21", "LOGMAG", 0), loaded) << f;
    }
    ASSERT_EQ(b.t.SaveToMem(V("S11").get()), "OK");
    EXPECT_EQ(b.t.AppMemMath(V("S21").get(), V("/").get()), "No Memory");
    EXPECT_EQ(b.GetData("S21", "LOGMAG", 0), loaded);
    // Its own memory serves.
    ASSERT_EQ(b.t.SaveToMem(V("S21").get()), "OK");
    EXPECT_EQ(b.t.AppMemMath(V("S21").get(), V("/").get()), "OK");
    EXPECT_EQ(Split(b.GetData("S21", "LOGMAG", 1))[1], "0");
}

// The group delay after memory math is that of the result, also where it was read before the step;
// RESTORE brings back that of the trace restored.
TEST(LibraryMemory, GroupDelayAfterMemoryMathIsTheResults) {
    Opened r;
    const double step = 1e6;
    r.SetTrace(11, 100e6, step, r.m().Meas.S21, [&](int k) {
        const double ph = -2 * 3.141592653589793 * (100e6 + (k - 1) * step) * 5e-9;
        return cdouble(std::cos(ph), std::sin(ph));
    });
    r.st.MarkTablesStale();
    ASSERT_EQ(r.t.SaveToMem(V("S21").get()), "OK");
    EXPECT_NEAR(std::stod(Split(r.GetData("S21", "GD", 3))[1]), 5e-9, 1e-11);
    EXPECT_NEAR(std::stod(Split(r.Mem("S21", "GD", 3))[1]), 5e-9, 1e-11);
    ASSERT_EQ(r.Math("S21", "/"), "OK"); // 1 + j0 everywhere
    EXPECT_EQ(Split(r.GetData("S21", "PHASE", 3))[1], "0");
    EXPECT_EQ(Split(r.GetData("S21", "GD", 3))[1], "0");
    ASSERT_EQ(r.Math("S21", "RESTORE"), "OK");
    EXPECT_NEAR(std::stod(Split(r.GetData("S21", "GD", 3))[1]), 5e-9, 1e-11);
}

// A memory stored on one plan is neither read nor combined on another: GetMem answers "Error",
// AppMemMath "No Memory" and RESTORE of a step made on another plan "Error", the trace unchanged
// (the 51-point memory read at the 21-point plan's 200 MHz its 100 MHz value, and subtracted took
// the phase there from -7.64 to -103.70 degrees). A trace of another plan is not stored. Back on
// its plan the memory serves again.
TEST(LibraryMemory, AMemoryServesOnlyOnItsPlan) {
    Opened r;
    r.vi.Errors = sim::DefaultErrorModel();
    r.MeasureS21(sim::MismatchedAttenuator(6));
    ASSERT_EQ(r.t.SaveToMem(V("S21").get()), "OK");
    const std::string mem100 = r.Mem("S21", "PHASE", 1);
    EXPECT_NEAR(std::stod(Split(mem100)[1]), -3.7838, 0.03);
    ASSERT_EQ(r.Math("S21", "+"), "OK"); // a step to undo, made on this plan
    ASSERT_EQ(r.Math("S21", "RESTORE"), "OK");
    ASSERT_EQ(r.Plan(200, 5, 21), "OK");
    EXPECT_EQ(r.t.SaveToMem(V("S21").get()), "Error");
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    const std::string trace = r.GetData("S21", "PHASE", 0);
    EXPECT_NEAR(std::stod(Split(trace)[1]), -7.6377, 0.03);
    EXPECT_EQ(r.Mem("S21", "PHASE", 1), "Error");
    EXPECT_EQ(r.Mem("S21", "GD", 2), "Error");
    EXPECT_EQ(r.Math("S21", "RESTORE"), "Error");
    EXPECT_EQ(r.GetData("S21", "PHASE", 0), trace);
    EXPECT_EQ(r.Math("S21", "-"), "No Memory");
    EXPECT_EQ(r.GetData("S21", "PHASE", 0), trace);
    ASSERT_EQ(r.Plan(100, 10, 51), "OK");
    EXPECT_EQ(r.Mem("S21", "PHASE", 1), mem100);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    EXPECT_EQ(r.Math("S21", "-"), "OK");
    EXPECT_LT(std::stod(Split(r.GetData("S21", "LINMAG", 1))[1]), 0.01);
}

TEST(LibrarySearch, PeakMinimumAndWidthsOverManyPoints) {
    Opened r;
    // 1500 points, a peak of 0 dB at point 1200 falling 0.01 dB per point on either side.
    r.SetTrace(1500, 100e6, 1e6, r.m().Meas.S21, [](int k) {
        const double db = -0.01 * std::abs(k - 1200);
        return cdouble(std::pow(10, db / 20), 0);
    });
    EXPECT_EQ(r.Find(500, "S21", "LOGMAG", "PK"), "1299000000,0,1200");
    EXPECT_EQ(Split(r.Find(500, "S21", "LOGMAG", "MIN")).back(), "1");
    // The widths hold 1024 points: a longer sweep fails the call at point 1025.
    for (const char* width : {"-3DB", "+6DB"}) {
        try {
            r.Find(500, "S21", "LOGMAG", width);
            ADD_FAILURE() << width << " answered";
        } catch (const com::RunTimeError& e) {
            EXPECT_EQ(e.number(), 9) << width;
        }
    }
    EXPECT_EQ(r.Find(500, "S21", "PHASE", "-3DB"), "Error");
    EXPECT_EQ(r.Find(500, "S21", "LOGMAG", "NORMAL"), r.GetData("S21", "LOGMAG", 401) + ",401");
    EXPECT_EQ(r.Find(500, "S99", "LOGMAG", "NORMAL"), "Error,401");
    EXPECT_EQ(r.Find(0.2, "S21", "LOGMAG", "PK"), "Error");    // below the instrument's range
    EXPECT_EQ(r.Find(50, "S21", "LOGMAG", "PK"), "Error");     // nearest point before point 1
    EXPECT_EQ(r.Find(500, "S21", "LOGMAG", "LEFT"), "Error");
    // 1024 points, the peak at point 700: 3 dB below it lie points 400 and 1000.
    r.SetTrace(1024, 100e6, 1e6, r.m().Meas.S21, [](int k) {
        return cdouble(std::pow(10, -0.01 * std::abs(k - 700) / 20), 0);
    });
    EXPECT_EQ(r.Find(500, "S21", "LOGMAG", "-3DB"), "799000000,0,600000000,700");
}

TEST(LibrarySearch, FlatTraceAndDips) {
    Opened r;
    r.SetTrace(10, 100e6, 1e6, r.m().Meas.S21, [](int) { return cdouble(1, 0); });
    // Peak at the first of equal values; the right edge is the nearest of equal distances.
    EXPECT_EQ(r.Find(100, "S21", "LOGMAG", "-3DB"), "100000000,0,1000000,1");
    // All values above 0 dB: the minimum search still finds the true minimum.
    r.SetTrace(10, 100e6, 1e6, r.m().Meas.S21, [](int k) { return cdouble(2 + std::abs(k - 6), 0); });
    EXPECT_EQ(Split(r.Find(100, "S21", "LOGMAG", "+3DB")).back(), "6");
}

TEST(LibraryLimits, SegmentsSetQueriedAndReset) {
    Opened r;
    struct Case {
        int segment;
        Variant low;
        const char* answer;
    } refused[] = {{0, V("?"), "Error"}, {9, V("RESET"), "Error"}};
    for (auto& c : refused)
        EXPECT_EQ(r.t.SetLimits(c.segment, "S21", c.low.get(), V(0).get(), V(0).get(), V(0).get()), c.answer);
    EXPECT_EQ(r.t.SetLimits(2, "S21", V(100).get(), V(200).get(), V(-3).get(), V(3).get()), "OK");
    EXPECT_EQ(r.t.SetLimits(2, "s21", V("?").get(), V(0).get(), V(0).get(), V(0).get()), "100000000,200000000,-3,3");
    EXPECT_EQ(r.t.SetLimits(2, "S21", V("reset").get(), V(0).get(), V(0).get(), V(0).get()), "OK");
    EXPECT_EQ(r.t.SetLimits(2, "S21", V("?").get(), V(0).get(), V(0).get(), V(0).get()), "0,0,-400,400");
    EXPECT_EQ(r.t.SetLimits(2, "S99", V(100).get(), V(200).get(), V(-3).get(), V(3).get()), "Error");
    // A call answered "Error" leaves the segment as it was, whichever field is no number (stored
    // one by one, the edges and max of a call refused for its min made a segment nobody set).
    ASSERT_EQ(r.t.SetLimits(4, "S21", V(100).get(), V(200).get(), V(-3).get(), V(3).get()), "OK");
    const Variant bad[][4] = {{V(300), V(400), V("abc"), V(5)},
                              {V(300), V(400), V(-5), V("high")},
                              {V(300), V("x"), V(-5), V(5)},
                              {V(300), V(400), V(kNaN), V(5)}};
    for (const auto& b : bad) {
        EXPECT_EQ(r.t.SetLimits(4, "S21", b[0].get(), b[1].get(), b[2].get(), b[3].get()), "Error");
        EXPECT_EQ(r.t.SetLimits(4, "S21", V("?").get(), V(0).get(), V(0).get(), V(0).get()), "100000000,200000000,-3,3");
    }
}

// Before the thread's first open there is no plan and no read-out: a test of no point is no pass.
TEST(LibraryLimits, NoPointToTestIsAnError) {
    LibRig r;
    ASSERT_EQ(r.GetData("S21", "LOGMAG", 0), "Error");
    EXPECT_EQ(r.t.TestLimits("S21", V(0).get(), V(0).get(), V("LOGMAG").get()), "Error");
    ASSERT_EQ(r.t.SetLimits(1, "S21", V(0.3).get(), V(6000).get(), V(0).get(), V(1).get()), "OK");
    EXPECT_EQ(r.t.TestLimits("S21", V(0).get(), V(0).get(), V("LOGMAG").get()), "Error");
}

// A segment refused is not tested: the test answers as before the refused call, not with failures
// at the edges the client was told were refused (100000000 MinLimit =-3 Actual =-5.99999...: the
// refused call's 100 to 150 MHz stored, with the segment's earlier min).
TEST(LibraryLimits, ARefusedSegmentIsNotTested) {
    LibRig r;
    r.MeasureS21(sim::Attenuator(6));
    ASSERT_EQ(r.t.SetLimits(4, "S21", V(300).get(), V(400).get(), V(-3).get(), V(3).get()), "OK");
    const std::string before = r.t.TestLimits("S21", V(0).get(), V(0).get(), V("LOGMAG").get());
    ASSERT_EQ(before.rfind("300000000 MinLimit =-3 Actual =-6", 0), 0u) << before;
    EXPECT_EQ(r.t.SetLimits(4, "S21", V(100).get(), V(150).get(), V(-7).get(), V("abc").get()), "Error");
    EXPECT_EQ(r.t.TestLimits("S21", V(0).get(), V(0).get(), V("LOGMAG").get()), before);
}

TEST(LibraryLimits, TestAgainstTheSegments) {
    Opened r;
    r.SetTrace(11, 1000e6, 1e6, r.m().Meas.S21, [](int k) { return cdouble(k == 1 ? 0.5455 : 0.1, 0); });
    EXPECT_EQ(r.t.TestLimits("S21", V(0).get(), V(0).get(), V("LOGMAG").get()), "Pass");
    ASSERT_EQ(r.t.SetLimits(1, "S21", V(1000).get(), V(1010).get(), V(-30).get(), V(-10).get()), "OK");
    EXPECT_EQ(r.t.TestLimits("S21", V(0).get(), V(0).get(), V("LOGMAG").get()),
              "1000000000 MaxLimit =-10 Actual =" + Split(r.GetData("S21", "LOGMAG", 1))[1] + " ");
    ASSERT_EQ(r.t.SetLimits(1, "S21", V(1000).get(), V(1010).get(), V(-20).get(), V(10).get()), "OK");
    // A value equal to a limit passes.
    EXPECT_EQ(r.t.TestLimits("S21", V(1002).get(), V(1005).get(), V("LOGMAG").get()), "Pass");
    ASSERT_EQ(r.t.SetLimits(1, "S21", V(1000).get(), V(1010).get(), V(-19).get(), V(10).get()), "OK");
    EXPECT_EQ(r.t.TestLimits("S21", V(1001).get(), V(1001).get() , V("LOGMAG").get()), "Error"); // not below high
    EXPECT_EQ(r.t.TestLimits("S21", V(1001).get(), V(1001.5).get(), V("LOGMAG").get()),
              "1001000000 MinLimit =-19 Actual =-20 1002000000 MinLimit =-19 Actual =-20 ");
    EXPECT_EQ(r.t.TestLimits("S21", V(500).get(), V(100).get(), V("LOGMAG").get()), "Error");
    EXPECT_EQ(r.t.TestLimits("S21", V(990).get(), V(1005).get(), V("LOGMAG").get()), "Error"); // before the sweep
    EXPECT_EQ(r.t.TestLimits("S21", V(1005).get(), V(1020).get(), V("LOGMAG").get()), "Error"); // past its end
    EXPECT_EQ(r.t.TestLimits("S21", V(0).get(), V(0).get(), V("DB").get()), "Error");
    EXPECT_EQ(r.t.TestLimits("S21", V("x").get(), V(0).get(), V("LOGMAG").get()), "Error");
}

} // namespace
} // namespace tam::test
