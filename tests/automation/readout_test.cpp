// Trace read-out: formats, point ranges, the CW axis, smoothing, group delay and time domain.

#include <clocale>
#include <functional>
#include <locale>

#include "lib_rig.h"
#include "model/complex_math.h"
#include "model/textfmt.h"

namespace tam::test {
namespace {

using automation::kS11;
using automation::kS12;
using automation::kS21;
using automation::kS22;

CVec& Param(DataModel& m, const char* p) {
    const std::string s = p;
    return s == "S11" ? m.Meas.S11 : s == "S21" ? m.Meas.S21 : s == "S12" ? m.Meas.S12 : m.Meas.S22;
}

TEST(LibraryReadout, FormatsOfEveryParameter) {
    struct Case {
        const char* format;
        cdouble value;
        const char* text;
    } cases[] = {
        {"REAL", {0.3, -0.4}, "0.3"},
        {"imag", {0.3, -0.4}, "-0.4"},
        {"LINMAG", {0.3, -0.4}, "0.5"},
        {"LOGMAG", {0.3, -0.4}, "-6.02059991327962"},
        {"SWR", {0.3, -0.4}, "3"},
        {"LOGMAG", {0, 0}, "-200"},
        {"LINMAG", {0, 0}, "0"},
        {"SWR", {0, 0}, "1"},
        {"PHASE", {0, 0}, "0"},
        {"SWR", {0.999, 0}, "1999"},
        {"SWR", {0, 1.5}, "1999"},
    };
    for (const char* p : {"S11", "s21", "S12", "S22"}) {
        for (const auto& c : cases) {
            LibRig r;
            std::string upper = p;
            upper[0] = 'S';
            r.SetTrace(2, 300000, 5999700000.0, Param(r.m(), upper.c_str()), [&](int) { return c.value; });
            EXPECT_EQ(r.GetData(p, c.format, 1), std::string("300000,") + c.text) << p << " " << c.format;
        }
    }
}

TEST(LibraryReadout, PhaseShowsTheWidenedSingle) {
    LibRig r;
    // A value whose single-precision phase is -12.345679 degrees.
    cdouble z;
    for (int i = -200; i <= 200; ++i) {
        const double rad = -12.345679 * 3.1415927 / 180 + i * 1e-9;
        z = cdouble(std::cos(rad), std::sin(rad));
        if (PhaseDeg(z, Profile::Library) == -12.345679f) break;
    }
    ASSERT_EQ(PhaseDeg(z, Profile::Library), -12.345679f);
    r.SetTrace(2, 300000, 1e6, r.m().Meas.S11, [&](int) { return z; });
    EXPECT_EQ(r.GetData("S11", "PHASE", 1), "300000,-12.3456792831421");
}

TEST(LibraryReadout, PointRangesAndUnknownKeywords) {
    LibRig r;
    r.SetTrace(3, 300000, 1e6, r.m().Meas.S11, [](int k) { return cdouble(0.5 * k, 0); });
    struct Case {
        const char* para;
        const char* format;
        int pnt;
        const char* answer;
    } cases[] = {
        {"S11", "REAL", 0, "300000,0.5,1300000,1,2300000,1.5"},
        {"S11", "REAL", -5, "300000,0.5,1300000,1,2300000,1.5"},
        {"S11", "REAL", 3, "2300000,1.5"},
        {"S11", "REAL", 4, "Error"},
        {"S11", "DB", 0, "Error,Error,Error"},
        {"S33", "REAL", 2, "Error"},
    };
    for (const auto& c : cases) EXPECT_EQ(r.GetData(c.para, c.format, c.pnt), c.answer) << c.format << " " << c.pnt;
    // After a measurement the time domain needs 1024 points.
    r.st.MarkTablesStale();
    EXPECT_EQ(r.GetData("S11", "TD", 0), "Error,Error,Error");
    EXPECT_THROW(r.GetData("S11", "REAL", 40000), com::RunTimeError);
    // CW mode: the abscissa is time in seconds.
    r.m().Plan.CWMode = true;
    r.m().Plan.CWTime = 2;
    EXPECT_EQ(r.GetData("S11", "REAL", 0), "0,0.5,0.002,1,0.004,1.5");
}

TEST(LibraryReadout, APlanWithoutPointsAnswersError) {
    LibRig r;
    r.m().Plan.NumPoints = 0; // nothing opened yet
    for (int pnt : {0, -3}) EXPECT_EQ(r.GetData("S11", "REAL", pnt), "Error") << pnt;
}

// The weights of the smoothing window and its ends, from the worked examples.
TEST(LibraryReadout, SmoothingWindows) {
    LibRig r;
    std::vector<double> v(101);
    for (int k = 1; k <= 101; ++k) v[k - 1] = (k * 37 % 11) * 0.1;
    r.SetTrace(101, 1e6, 1e6, r.m().Meas.S21, [&](int k) { return cdouble(v[k - 1], 0); });
    r.m().Enh.SmoothingOn = true;
    auto weighted = [&](int centre, const std::vector<double>& w) {
        double s = 0, ws = 0;
        const int m = static_cast<int>(w.size()) / 2;
        for (int i = -m; i <= m; ++i) {
            s += w[i + m] * v[centre + i - 1];
            ws += w[i + m];
        }
        return s / ws;
    };
    r.m().Enh.SmoothPercent = 5;
    const std::vector<double> w5 = {0.2, 1, 1, 1, 0.2};
    for (int k : {1, 2, 3}) EXPECT_NEAR(std::stod(Split(r.GetData("S21", "REAL", k))[1]), weighted(3, w5), 1e-7);
    for (int k : {99, 100, 101})
        EXPECT_NEAR(std::stod(Split(r.GetData("S21", "REAL", k))[1]), weighted(99, w5), 1e-7);
    EXPECT_NEAR(std::stod(Split(r.GetData("S21", "REAL", 50))[1]), weighted(50, w5), 1e-7);
    r.m().Enh.SmoothPercent = 10;
    const std::vector<double> w10 = {0.2, 0.4666667, 0.7333333, 1, 1, 1, 0.7333333, 0.4666667, 0.2};
    EXPECT_NEAR(std::stod(Split(r.GetData("S21", "REAL", 50))[1]), weighted(50, w10), 1e-6);
    // One point and all points give the same text for that point.
    const auto all = Split(r.GetData("S21", "REAL", 0));
    EXPECT_EQ(all[2 * 49] + "," + all[2 * 49 + 1], r.GetData("S21", "REAL", 50));
    r.m().Enh.SmoothPercent = 0;
    EXPECT_EQ(r.GetData("S21", "REAL", 7), "7000000," + NumText(v[6]));
}

// A calibration file's smoothing percentage is taken as it stands: one of 150 gives windows wider
// than the sweep, which read the sweep's points and nothing past its ends.
TEST(LibraryReadout, SmoothingWindowsWiderThanTheSweep) {
    LibRig r;
    r.SetTrace(101, 1e6, 1e6, r.m().Meas.S21, [](int k) { return cdouble(5 + (k * 37 % 11) * 0.1, 0); });
    r.m().Enh.SmoothingOn = true;
    r.m().Enh.SmoothPercent = 150;
    const auto all = Split(r.GetData("S21", "REAL", 0));
    ASSERT_EQ(all.size(), 202u);
    for (size_t i = 1; i < all.size(); i += 2) {
        EXPECT_GE(std::stod(all[i]), 5) << i;
        EXPECT_LE(std::stod(all[i]), 6) << i;
    }
}

// Smoothing changes neither table; the time-domain times and transform settings change the
// time-domain tables only. A trace written since from outside the operations and a plan of 101
// points set since leave the tables that nothing made stale as they were.
TEST(LibraryReadout, OnlyTheTimeDomainSettingsMakeItsTablesStale) {
    const struct Case {
        const char *para, *k;
        bool timeDomainStale;
    } cases[] = {{"SMOO", "3", false}, {"TDTIME", "10,20", true}, {"TDP", "Short,Rect,3", true}};
    auto line = [](double delay) {
        return [delay](int k) {
            const double ph = -2 * 3.141592653589793 * (5e6 * k) * delay;
            return 0.5 * cdouble(std::cos(ph), std::sin(ph));
        };
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.para);
        LibRig r;
        ASSERT_EQ(r.t.FND(), 42);
        r.SetTrace(1024, 5e6, 5e6, r.m().Meas.S11, line(7.5e-9));
        r.st.MarkTablesStale();
        const std::string gd = r.GetData("S11", "GD", 5), td = r.GetData("S11", "TD", 5);
        r.SetTrace(1024, 5e6, 5e6, r.m().Meas.S11, line(15e-9));
        ASSERT_EQ(r.t.SetEnhance(V(c.para).get(), V(c.k).get()), "OK");
        r.m().Plan.NumPoints = 101;
        r.m().Enh.SmoothingOn = false; // the group-delay table itself
        EXPECT_EQ(r.GetData("S11", "GD", 5), gd);
        if (!c.timeDomainStale) {
            EXPECT_EQ(r.GetData("S11", "TD", 5), td);
            continue;
        }
        // Values of other times or settings are not answered: at 101 points none, at 1024 points
        // those of the settings in force.
        EXPECT_EQ(r.GetData("S11", "TD", 5), "Error");
        r.m().Plan.NumPoints = 1024;
        const std::string now = r.GetData("S11", "TD", 5);
        EXPECT_NE(now, td);
        r.st.MarkTablesStale();
        EXPECT_EQ(r.GetData("S11", "TD", 5), now);
    }
}

TEST(LibraryReadout, GroupDelayOfALinearPhase) {
    LibRig r;
    const double tau = 7.5e-9, step = 1e6;
    r.SetTrace(201, 100e6, step, r.m().Meas.S21, [&](int k) {
        const double ph = -2 * 3.141592653589793 * (100e6 + (k - 1) * step) * tau;
        return cdouble(std::cos(ph), std::sin(ph));
    });
    r.st.MarkTablesStale();
    const auto all = Split(r.GetData("S21", "GD", 0));
    ASSERT_EQ(all.size(), 402u);
    for (size_t i = 1; i < all.size(); i += 2) EXPECT_NEAR(std::stod(all[i]), tau, tau * 2e-3) << i;
    EXPECT_EQ(all[1], all[3]); // point 1 takes point 2's value
    // Constant phase: no delay.
    r.SetTrace(201, 100e6, step, r.m().Meas.S12, [](int) { return cdouble(0, 0.5); });
    EXPECT_EQ(r.GetData("S12", "GD", 9), "108000000,0");
}

TEST(LibraryReadout, BeforeAnyMeasurementGroupDelayAndTimeDomainAreZero) {
    LibRig r;
    r.SetTrace(1024, 300000, 5e6, r.m().Meas.S11, [](int) { return cdouble(0.3, 0.1); });
    EXPECT_EQ(Split(r.GetData("S11", "GD", 5))[1], "0");
    EXPECT_EQ(Split(r.GetData("S11", "TD", 5))[1], "0");
}

// A reflection of 0.5 behind a line of 10 ns round trip, swept over 1024 points from the step: its
// step response rises at 10 ns whatever the step (the transform's samples lie 1 / (2048 x step)
// apart; 5.859375 MHz is the step of 1024 points up to 6 GHz).
TEST(LibraryReadout, TimeDomainOfADelayedReflectionAtItsTrueTime) {
    const double roundTrip = 10e-9;
    for (const double step : {8e6, 5.859375e6, 4e6}) {
        SCOPED_TRACE(step);
        LibRig r;
        r.SetTrace(1024, step, step, r.m().Meas.S11, [&](int k) {
            return std::polar(0.5, -2 * 3.141592653589793 * (step * k) * roundTrip);
        });
        r.m().TD.TDStart = 0;
        r.m().TD.TDStep = 20.0 / 1023;
        r.m().TD.TDWindow = "Rect";
        r.m().TD.TDTermination = "Auto";
        r.st.MarkTablesStale();
        const auto all = Split(r.GetData("S11", "TD", 0));
        ASSERT_EQ(all.size(), 2048u);
        double rise = -1;
        for (size_t i = 1; i < all.size(); i += 2) {
            const double t = std::stod(all[i - 1]), v = std::stod(all[i]);
            if (t < 8) {
                EXPECT_NEAR(v, 0, 0.15) << t;
            }
            if (t > 12) {
                EXPECT_NEAR(v, 0.5, 0.15) << t;
            }
            if (rise < 0 && v > 0.25) rise = t;
        }
        EXPECT_NEAR(rise, 10, 0.3);
        EXPECT_NEAR(std::stod(all[0]), 0, 1e-6); // ns from TDStart
    }
}

// Every operation that changes the corrected trace has the group-delay and time-domain tables
// computed again: "GD" and "TD" answer for the trace as it now is, as after a new computation, not
// for the trace as it was when they were last read (memory math left "GD" of a 6 dB pad at 1e-10 s
// where its phase read 0 everywhere).
TEST(LibraryReadout, TablesFollowEveryChangeOfTheTrace) {
    using Step = std::function<void(LibRig&)>;
    auto math = [](const char* func) {
        return [func](LibRig& r) { ASSERT_EQ(r.t.AppMemMath(V("S21").get(), V(func).get()), "OK"); };
    };
    const struct Case {
        const char* what;
        Step before, change;
    } cases[] = {
        {"memory math", [](LibRig&) {}, math("/")},
        {"its RESTORE", math("/"), math("RESTORE")},
        {"system impedance", [](LibRig&) {},
         [](LibRig& r) { ASSERT_EQ(r.t.SetSysZo(75, V(0).get()), "OK"); }},
        {"InitVar", [](LibRig&) {}, [](LibRig& r) { ASSERT_EQ(r.t.InitVar(), "OK"); }},
        {"an open", [](LibRig&) {}, [](LibRig& r) { ASSERT_EQ(r.t.FND(), 42); }},
    };
    auto tables = [](LibRig& r) { return r.GetData("S21", "GD", 0) + "|" + r.GetData("S21", "TD", 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LibRig r;
        r.MeasureS21(sim::MismatchedAttenuator(6), 1, 5, 1024);
        ASSERT_EQ(r.t.SaveToMem(V("S21").get()), "OK");
        c.before(r);
        const std::string read = tables(r);
        c.change(r);
        const std::string answered = tables(r);
        r.st.MarkTablesStale();
        const std::string computed = tables(r);
        EXPECT_NE(computed, read) << "the change changes what the tables hold";
        EXPECT_EQ(answered, computed);
    }
}

// A 6 dB pad measured on 100 MHz + 10 MHz x 51. After a plan change the read-outs, the search and
// the limit test answer "Error" until a measurement on the plan in force; back on the plan the data
// were measured on they read them again. (The re-gridded plan from 200 MHz read point 1 as
// 200000000,-3.7838, the phase measured at 100 MHz.)
TEST(LibraryReadout, DataAreReadOnlyOnThePlanTheyWereMeasuredOn) {
    LibRig r;
    r.vi.Errors = sim::DefaultErrorModel(); // the mismatch an S21 calibration leaves
    r.MeasureS21(sim::MismatchedAttenuator(6));
    const std::string at100 = r.GetData("S21", "PHASE", 1);
    EXPECT_NEAR(std::stod(Split(at100)[1]), -3.7838, 0.03);
    const std::string path = r.docs.path() + "/pad.cal";
    ASSERT_EQ(r.t.SaveCal(V(path.c_str()).get()), "OK");
    ASSERT_EQ(r.t.SetLimits(1, "S21", V(100).get(), V(600).get(), V(-1).get(), V(1).get()), "OK");
    auto refused = [&](int points) { // on plans from 200 MHz
        EXPECT_EQ(r.GetData("S21", "PHASE", 1), "Error");
        EXPECT_EQ(Split(r.GetData("S21", "LOGMAG", 0)), std::vector<std::string>(points, "Error"));
        EXPECT_EQ(r.t.FndPt(V(200).get(), V("S21").get(), V("PHASE").get(), V("NORMAL").get()), "Error,1");
        EXPECT_EQ(r.t.FndPt(V(230).get(), V("S21").get(), V("LOGMAG").get(), V("PK").get()), "Error");
        EXPECT_EQ(r.t.TestLimits("S21", V(0).get(), V(0).get(), V("PHASE").get()), "Error");
    };
    ASSERT_EQ(r.Plan(200, 5, 21), "OK");
    ASSERT_EQ(r.t.GetInfo("INTERPOL"), "Yes");
    refused(21);
    ASSERT_EQ(r.Plan(100, 10, 51), "OK"); // the calibration's own plan again
    EXPECT_EQ(r.GetData("S21", "PHASE", 1), at100);
    ASSERT_EQ(r.Plan(200, 5, 21), "OK");
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    EXPECT_NEAR(std::stod(Split(r.GetData("S21", "PHASE", 1))[1]), -7.6377, 0.03);
    // CW mode is another plan; so is another time per point, which labels the points.
    ASSERT_EQ(com::VarText(r.t.SetCWmode(V(200).get(), V(21).get(), V(0).get(), V(2).get()).get()), "OK");
    refused(21);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    EXPECT_EQ(Split(r.GetData("S21", "REAL", 2))[0], "0.002");
    ASSERT_EQ(com::VarText(r.t.SetCWmode(V(200).get(), V(21).get(), V(0).get(), V(5).get()).get()), "OK");
    refused(21);
    // A calibration file brings its plan and the data it holds, read on that plan.
    ASSERT_EQ(r.t.LoadCal(V(path.c_str()).get()), "OK");
    EXPECT_EQ(r.GetData("S21", "PHASE", 1), at100);
    // An open puts the defaults in place, read as they stand.
    ASSERT_EQ(r.t.FND(), 42);
    EXPECT_EQ(r.GetData("S21", "REAL", 1), "300000,0");
}

// A measurement on a new plan that the instrument does not answer leaves the data of the old plan:
// they are not read at the new plan's points, nor, written in part or not, on the old plan.
TEST(LibraryReadout, AMeasurementWithoutAnswerGivesNoData) {
    LibRig r;
    r.vi.Errors = sim::DefaultErrorModel(); // the mismatch an S21 calibration leaves
    r.MeasureS21(sim::MismatchedAttenuator(6));
    ASSERT_EQ(r.Plan(200, 5, 21), "OK");
    r.vi.Silent = true;
    ASSERT_EQ(r.t.Measure(V("S21").get()), "No Response (measure S21)");
    r.vi.Silent = false;
    EXPECT_EQ(r.GetData("S21", "PHASE", 1), "Error");
    ASSERT_EQ(r.Plan(100, 10, 51), "OK");
    EXPECT_EQ(r.GetData("S21", "PHASE", 1), "Error");
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    EXPECT_NEAR(std::stod(Split(r.GetData("S21", "PHASE", 1))[1]), -3.7838, 0.03);
}

TEST(LibraryReadout, OnlyTheLastTimeDomainTableIsCurrent) {
    LibRig r;
    r.SetTrace(1024, 5e6, 5e6, r.m().Meas.S11, [](int) { return cdouble(0.2, 0); });
    r.SetTrace(1024, 5e6, 5e6, r.m().Meas.S21, [](int) { return cdouble(0.9, 0); });
    r.st.MarkTablesStale();
    auto& c = r.st.cache;
    r.GetData("S11", "TD", 1);
    EXPECT_FALSE(c[kS11].TDStale);
    r.GetData("S21", "TD", 1);
    EXPECT_TRUE(c[kS11].TDStale);
    EXPECT_FALSE(c[kS21].TDStale);
    // A later plan of 101 points without a measurement answers from the current table.
    const std::string before = r.GetData("S21", "TD", 5);
    r.m().Plan.NumPoints = 101;
    EXPECT_EQ(r.GetData("S21", "TD", 5), before);
    EXPECT_EQ(r.GetData("S11", "TD", 5), "Error");
    EXPECT_TRUE(c[kS11].TDStale);
}

// Read-outs and the texts built from them keep "." whatever the process's number settings.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(LibraryReadout, DecimalPointUnderACommaLocale) {
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    LibRig r;
    r.m().Inst.MinFreq = 300000;
    r.m().Inst.MaxFreq = 6.01e9;
    r.SetTrace(11, 100e6, 1e6, r.m().Meas.S21, [](int k) { return cdouble(0.5 + 0.01 * k, 0); });
    EXPECT_EQ(r.GetData("S21", "REAL", 2), "101000000,0.52");
    EXPECT_EQ(r.t.FndPt(V(105.0).get(), V("S21").get(), V("REAL").get(), V("PK").get()), "110000000,0.61,11");
    EXPECT_EQ(r.t.SetLimits(1, "S21", V(100).get(), V(110).get(), V(0).get(), V(0.6).get()), "OK");
    EXPECT_EQ(r.t.TestLimits("S21", V(0).get(), V(0).get(), V("REAL").get()),
              "110000000 MaxLimit =0.6 Actual =0.61 ");
    std::locale::global(old);
}

} // namespace
} // namespace tam::test
