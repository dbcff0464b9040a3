// A user's round: save a measurement, load it back as the reference, measure again, compare
// under an uncertainty file, save the report; then against a perturbed reference.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "measfiles/core/compare.h"
#include "measfiles/core/load_meas.h"
#include "measfiles/core/save_meas.h"
#include "measfiles_fixture.h"

namespace tam::test {
namespace {

// Each test starts from a 201-point sweep whose four channels show S11, S21, S12 and S22 in that
// order, filled with a noise-free measurement by the constructor.
class UserRound : public ::testing::Test {
protected:
    UserRound() {
        ts.s.InitGlobals();
        auto& m = ts.m();
        m.Plan.NumPoints = 201;
        m.Plan.StartFreq = 300000;
        // A step of 14,998,500 Hz puts point 201 at 300 kHz + 200 steps = exactly 3 GHz.
        m.Plan.StepFreq = (3e9 - 300000) / 200;
        m.Cal.FullCalOn = true;
        m.Disp.DisplayLayout = "all";
        const char* p[] = {"S11", "S21", "S12", "S22"};
        for (int c = 1; c <= 4; ++c) m.Disp.GraphSet[c].Parameter = p[c - 1];
        // This noise-free measurement is what the test saves and later loads back as the
        // reference.
        Measure(0);
    }
    // A 10 dB attenuator with a little mismatch; `noise` adds a small random error per point.
    void Measure(double noise) {
        auto& m = ts.m();
        // The fixed seed makes every call draw the same errors, so a remeasure is repeatable; with
        // zero noise the lambda never draws and the values are exact.
        std::mt19937 rng(42);
        std::normal_distribution<double> n(0, noise);
        for (int i = 0; i < 201; ++i) {
            const double t = i / 200.0;
            const auto e = [&] { return noise > 0 ? cdouble(n(rng), n(rng)) : cdouble(); };
            m.Meas.S11[i] = std::polar(0.05 + 0.05 * t, -2.5 * t) + e();
            // A magnitude of 0.316 is about -10 dB; S21 and S12 are equal, as for a reciprocal
            // attenuator.
            m.Meas.S21[i] = std::polar(0.316, -6.0 * t) + e();
            m.Meas.S12[i] = std::polar(0.316, -6.0 * t) + e();
            m.Meas.S22[i] = std::polar(0.04 + 0.06 * t, 1.0 - 2.0 * t) + e();
        }
    }
    TempDocs docs;
    TestSession ts;
};

TEST_F(UserRound, PassesWhenRemeasuredFailsAgainstAPerturbedReference) {
    const std::string s2p = docs.path() + "/atten.s2p", unc = docs.path() + "/unc.dat",
                      report = docs.path() + "/report.txt";
    WriteAll(unc, "Bench uncertainties\r\n"
                  "[REFLECTION]\r\n[RANGEDB]\r\n-60, 0\r\n[FREQ]\r\n0.3, 6000\r\n[MAGDB]\r\n[POLY]\r\n0.3, 0.02, 0\r\n"
                  "[PHASE]\r\n3, 0.2, 0\r\n"
                  "[TRANSMISSION]\r\n[RANGEDB]\r\n-40, 0\r\n[FREQ]\r\n0.3, 6000\r\n[MAGDB]\r\n0.1\r\n[PHASE]\r\n1\r\n");
    SaveMeasEngine save(ts.s);
    save.FormLoad();
    // File answers are queued before the call that opens the dialog and are taken in order.
    ts.dialogs.fileAnswers.push_back(s2p);
    ASSERT_EQ(save.Save(FixedStamp()), SaveResult::Saved);

    LoadMeasEngine load(ts.s);
    ts.dialogs.fileAnswers.push_back(s2p);
    // The file is loaded into the memory traces of the four channels, so channel 2 holds S21 as
    // the reference.
    load.SelectDataFile();
    ASSERT_TRUE(ts.dialogs.MessageTexts().empty());

    // A small error per part keeps the remeasure within the uncertainty written above.
    Measure(0.0005);
    CompareDataEngine cmp(ts.s);
    cmp.FormLoad();
    ts.dialogs.fileAnswers.push_back(unc);
    cmp.LoadUncertainty(1);
    ASSERT_TRUE(cmp.st().InstUncTable.Loaded);
    // Compare must run; whether the points met the uncertainty is read separately from AllPassed,
    // with Text1 shown on failure.
    ASSERT_TRUE(cmp.Compare());
    EXPECT_TRUE(cmp.st().AllPassed) << cmp.st().Text1;
    ts.dialogs.fileAnswers.push_back(report);
    cmp.SaveResults(FixedStamp());
    EXPECT_NE(Slurp(report).find("Test passed. "), std::string::npos);

    // A reference 0.5 dB higher in S21 over a stretch of the band.
    ts.m().Trace.MemData(2, 120, 0) *= 1.06;
    // Scaling both parts by 1.06 raises the magnitude by 20*log10(1.06), about 0.51 dB, well above
    // the 0.1 dB transmission entry.
    ts.m().Trace.MemData(2, 120, 1) *= 1.06;
    ASSERT_TRUE(cmp.Compare());
    EXPECT_FALSE(cmp.st().AllPassed);
    const std::string& line = cmp.st().ResultLines[1][120];
    EXPECT_EQ(line.substr(line.size() - 6), "Fail\r\n");
    ts.dialogs.fileAnswers.push_back(report);
    cmp.SaveResults(FixedStamp());
    EXPECT_NE(Slurp(report).find("Test failed. "), std::string::npos);
}

} // namespace
} // namespace tam::test
