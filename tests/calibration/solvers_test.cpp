// Round trips through a known error box: the standards of each calibration type are measured
// through the box (with non-ideal kit standards), the solver recovers the box's terms, and a device
// measured afterwards is corrected back to its truth.
//
// Tolerance: the solvers turn the open and short through a reference-plane rotation that keeps the
// phase in single precision (errors up to about 1e-6 rad) and read kit tables held as singles, so
// terms and corrected values agree with the truth to a few parts in 1e7; the tests allow 2e-6.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "calibration/cal_engine.h"
#include "calibration/unknown_thru.h"
#include "instrument/error_correction.h"
#include "calibration/cal_rig.h"
#include "testsupport/fakes.h"

namespace tam {
namespace {

using namespace calrig;

constexpr double kSolverTol = 2e-6;

class SolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ts.s.InitGlobals();
        KitGridPlan(m().Plan);
        MakeKit(m().P1, 1.0);
        MakeKit(m().P2, 1.4);
    }
    DataModel& m() { return ts.m(); }
    int n() { return m().Plan.NumPoints; }

    // Largest distance over the plan between a solved term and the box's.
    double TermError(const CVec& solved, cdouble Box::*term, bool eightTerm = false) {
        double e = 0;
        for (int k = 0; k < n(); ++k) e = std::max(e, std::abs(solved[k] - BoxAt(PlanFreq(m().Plan, k), eightTerm).*term));
        return e;
    }
    void ExpectTwelveTerms(bool eightTerm) {
        const ErrorTermSet& t = m().Terms;
        EXPECT_LT(TermError(t.ED, &Box::ED, eightTerm), kSolverTol);
        EXPECT_LT(TermError(t.ES, &Box::ES, eightTerm), kSolverTol);
        EXPECT_LT(TermError(t.ERT, &Box::ERT, eightTerm), kSolverTol);
        EXPECT_LT(TermError(t.EDRev, &Box::EDRev, eightTerm), kSolverTol);
        EXPECT_LT(TermError(t.ESRev, &Box::ESRev, eightTerm), kSolverTol);
        EXPECT_LT(TermError(t.ERTRev, &Box::ERTRev, eightTerm), kSolverTol);
        EXPECT_LT(TermError(t.EX, &Box::EX, eightTerm), kSolverTol);
        EXPECT_LT(TermError(t.EXRev, &Box::EXRev, eightTerm), kSolverTol);
        if (eightTerm) return; // the unknown thru leaves EL and ETT as the thru readings
        EXPECT_LT(TermError(t.EL, &Box::EL), kSolverTol);
        EXPECT_LT(TermError(t.ELRev, &Box::ELRev), kSolverTol);
        EXPECT_LT(TermError(t.ETT, &Box::ETT), kSolverTol);
        EXPECT_LT(TermError(t.ETTRev, &Box::ETTRev), kSolverTol);
    }
    // The device measured through the box and corrected with the solved 12 terms.
    double DeviceError12() {
        double e = 0;
        for (int k = 0; k < n(); ++k) {
            const double f = PlanFreq(m().Plan, k);
            const SParams c = Correct12Term(m().Terms, k, Measure(BoxAt(f), Device(f)));
            const SParams d = Device(f);
            e = std::max({e, std::abs(c.m11 - d.m11), std::abs(c.m21 - d.m21), std::abs(c.m12 - d.m12),
                          std::abs(c.m22 - d.m22)});
        }
        return e;
    }
    // The same through the unknown-thru error boxes, after the isolation is taken out.
    double DeviceErrorUT() {
        const ErrorTermSet& t = m().Terms;
        double e = 0;
        for (int k = 0; k < n(); ++k) {
            const double f = PlanFreq(m().Plan, k);
            SParams r = Measure(BoxAt(f, true), Device(f));
            r.m21 -= t.EX[k];
            r.m12 -= t.EXRev[k];
            const SParams c = CorrectUnknownThru(t, k, r);
            const SParams d = Device(f);
            e = std::max({e, std::abs(c.m11 - d.m11), std::abs(c.m21 - d.m21), std::abs(c.m12 - d.m12),
                          std::abs(c.m22 - d.m22)});
        }
        return e;
    }

    test::TestSession ts;
    CalibrationEngine eng{ts.s};
};

TEST_F(SolverTest, OnePortRecoversTermsAndCorrectsAReflection) {
    MeasureReflections(eng, m().P1, m().P2, false);
    eng.CalcS11Terms();
    EXPECT_TRUE(m().Cal.CalOn);
    EXPECT_LT(TermError(m().Terms.ED, &Box::ED), kSolverTol);
    EXPECT_LT(TermError(m().Terms.ES, &Box::ES), kSolverTol);
    EXPECT_LT(TermError(m().Terms.ERT, &Box::ERT), kSolverTol);
    const ErrorTermSet& t = m().Terms;
    double e = 0;
    for (int k = 0; k < n(); ++k) {
        const double f = PlanFreq(m().Plan, k);
        const Box b = BoxAt(f);
        const cdouble dut = Device(f).m11;
        e = std::max(e, std::abs(CorrectOnePort(t.ED[k], t.ERT[k], t.ES[k], Reflect(b.ED, b.ERT, b.ES, dut)) - dut));
    }
    EXPECT_LT(e, kSolverTol);
}

TEST_F(SolverTest, OnePortWithReadingsEqualToTheKitGivesAPerfectBox) {
    // Load data absent: the load is 0, so the directivity is the load reading itself.
    m().P1.LoadAvail = false;
    m().P1.OpenDelay = m().P1.ShortDelay = 0;
    m().P1.OpenLoss = m().P1.ShortLoss = 0;
    MakeKit(m().P2, 1.0);
    for (int k = 0; k < n(); ++k) {
        const double f = PlanFreq(m().Plan, k);
        eng.LoadP1[k] = 0;
        eng.ShortP1[k] = ShortTruth(m().P1, f, 50);
        eng.OpenP1[k] = OpenTruth(m().P1, f, 50);
    }
    eng.CalcS11Terms();
    for (int k = 0; k < n(); k += 20) {
        EXPECT_EQ(m().Terms.ED[k], cdouble(0));
        EXPECT_LT(std::abs(m().Terms.ES[k]), 1e-5);
        EXPECT_LT(std::abs(m().Terms.ERT[k] - 1.0), 1e-5);
    }
}

TEST_F(SolverTest, ResponseCalibrationSubtractsTheIsolationOnlyWhenMeasured) {
    for (bool isoDone : {true, false}) {
        SCOPED_TRACE(isoDone);
        MeasureThru(eng, [](double) { return SParams{0, 1, 1, 0}; }, false);
        const CVec raw = m().Terms.ETT;
        MeasureIsolation(eng, false);
        eng.IsoDone = isoDone;
        eng.CalcS21Terms();
        for (int k = 0; k < n(); k += 25) {
            const Box b = BoxAt(PlanFreq(m().Plan, k));
            EXPECT_EQ(m().Terms.EX[k], isoDone ? b.EX : cdouble(0));
            EXPECT_EQ(m().Terms.ETT[k], raw[k] - m().Terms.EX[k]);
        }
    }
}

TEST_F(SolverTest, EnhancedResponseReturnsTheThruAsUnity) {
    MeasureReflections(eng, m().P1, m().P2, false);
    eng.CalcS11Terms();
    // The load step's leakage stands for the isolation while the enhanced model is off.
    for (int k = 0; k < n(); ++k) m().Terms.IsoFwd0[k] = BoxAt(PlanFreq(m().Plan, k)).EX;
    const SParams flush{0, 1, 1, 0};
    MeasureThru(eng, [&](double) { return flush; }, false);
    const CVec thruS11 = eng.ThruS11;
    eng.CalcS11S21Terms();
    EXPECT_EQ(m().Cal.EnhIso, 0);
    const ErrorTermSet& t = m().Terms;
    double eMatch = 0, eThru = 0;
    for (int k = 0; k < n(); ++k) {
        const double f = PlanFreq(m().Plan, k);
        const Box b = BoxAt(f);
        EXPECT_EQ(t.EX[k], t.IsoFwd0[k]);
        // ThruS11 now holds the corrected thru reflection: port 2's match seen through the thru.
        eMatch = std::max(eMatch, std::abs(eng.ThruS11[k] - b.EL));
        // The system's enhanced-response correction of the same thru gives 1.
        const cdouble s11c = CorrectOnePort(t.ED[k], t.ERT[k], t.ES[k], thruS11[k]);
        const cdouble s21 = CDiv(CDiv(Measure(b, flush).m21 - t.EX[k], 1.0 + CMul(t.ES[k], s11c)), t.ETT[k]);
        eThru = std::max(eThru, std::abs(s21 - 1.0));
    }
    EXPECT_LT(eMatch, kSolverTol);
    EXPECT_LT(eThru, kSolverTol);
}

// The insertable calibration with or without its isolation step: without it the leakage that the
// load step recorded stands in.
TEST_F(SolverTest, InsertableRecoversAllTwelveTermsAndCorrectsADevice) {
    for (bool isoStep : {true, false}) {
        SCOPED_TRACE(isoStep);
        MeasureReflections(eng, m().P1, m().P2, false);
        MeasureThru(eng, [](double) { return SParams{0, 1, 1, 0}; }, false);
        if (isoStep) {
            MeasureIsolation(eng, false);
        } else {
            m().Cal.IsoCalDone = false;
            for (int k = 0; k < n(); ++k) {
                const Box b = BoxAt(PlanFreq(m().Plan, k));
                m().Terms.IsoFwd0[k] = b.EX;
                m().Terms.IsoRev0[k] = b.EXRev;
                m().Terms.EX[k] = m().Terms.EXRev[k] = 0;
            }
        }
        m().Cal.CalOn = false;
        eng.Calc12Terms();
        EXPECT_TRUE(m().Cal.CalOn);
        ExpectTwelveTerms(false);
        EXPECT_LT(DeviceError12(), kSolverTol);
    }
}

TEST_F(SolverTest, InsertablePortTwoTermsDependOnlyOnThePortTwoKit) {
    MeasureReflections(eng, m().P1, m().P2, false);
    MeasureThru(eng, [](double) { return SParams{0, 1, 1, 0}; }, false);
    MeasureIsolation(eng, false);
    const CVec ett = m().Terms.ETT, ettRev = m().Terms.ETTRev;
    eng.Calc12Terms();
    const ErrorTermSet first = m().Terms;
    // A different port 1 kit over the same readings.
    MakeKit(m().P1, 0.5);
    m().Terms.ETT = ett;
    m().Terms.ETTRev = ettRev;
    eng.Calc12Terms();
    for (int k = 0; k < n(); k += 10) {
        EXPECT_EQ(m().Terms.EDRev[k], first.EDRev[k]);
        EXPECT_EQ(m().Terms.ERTRev[k], first.ERTRev[k]);
        EXPECT_EQ(m().Terms.ELRev[k], first.ELRev[k]);
        EXPECT_EQ(m().Terms.ETTRev[k], first.ETTRev[k]);
    }
    EXPECT_NE(m().Terms.ED[100], first.ED[100]);
}

TEST_F(SolverTest, DefinedThruRecoversAllTwelveTermsAndCorrectsADevice) {
    // One kit's standards on both ports; the thru is the kit's measured non-flush line.
    SetThruData(m(), DefinedThru);
    MeasureReflections(eng, m().P1, m().P1, false);
    MeasureThru(eng, DefinedThru, false);
    MeasureIsolation(eng, false);
    ts.calWindow.check3 = 0;
    m().Cal.EnhIso = 1;
    eng.Calc12TermsN();
    EXPECT_EQ(m().Cal.EnhIso, 0);
    EXPECT_TRUE(m().Cal.CalOn);
    ExpectTwelveTerms(false);
    EXPECT_LT(DeviceError12(), kSolverTol);
}

TEST_F(SolverTest, DefinedThruWithoutThruDataGivesZeroMatchAndTracking) {
    MeasureReflections(eng, m().P1, m().P1, false);
    MeasureThru(eng, DefinedThru, false);
    MeasureIsolation(eng, false);
    eng.Calc12TermsN();
    for (int k = 0; k < n(); k += 20) {
        EXPECT_EQ(m().Terms.EL[k], cdouble(0));
        EXPECT_EQ(m().Terms.ELRev[k], cdouble(0));
        EXPECT_EQ(m().Terms.ETT[k], cdouble(0));
        EXPECT_EQ(m().Terms.ETTRev[k], cdouble(0));
    }
    EXPECT_LT(TermError(m().Terms.ED, &Box::ED), kSolverTol);
}

// The load steps of the non-insertable types measure no leakage: without an isolation step their
// isolation is zero, whatever an earlier insertable calibration left in the intercepts.
TEST_F(SolverTest, NonInsertableWithoutIsolationStepHasNoIsolation) {
    SetThruData(m(), DefinedThru);
    for (bool unknownThru : {false, true}) {
        SCOPED_TRACE(unknownThru);
        MeasureReflections(eng, m().P1, m().P1, unknownThru);
        MeasureThru(eng, DefinedThru, unknownThru);
        m().Cal.IsoCalDone = false;
        std::fill(m().Terms.IsoFwd0.begin(), m().Terms.IsoFwd0.end(), cdouble(0.01, 0.02));
        std::fill(m().Terms.IsoRev0.begin(), m().Terms.IsoRev0.end(), cdouble(0.03, 0.04));
        ts.dialogs.msgAnswers = {MsgResult::Yes};
        if (unknownThru)
            eng.Calc12TermsUT();
        else
            eng.Calc12TermsN();
        EXPECT_TRUE(m().Cal.NonInsCalOn);
        for (int k = 0; k < n(); k += 20) {
            EXPECT_EQ(m().Terms.EX[k], cdouble(0));
            EXPECT_EQ(m().Terms.EXRev[k], cdouble(0));
        }
    }
    // An insertable calibration afterwards takes the load-step leakage again.
    MeasureThru(eng, [](double) { return SParams{0, 1, 1, 0}; }, false);
    m().Terms.IsoFwd0[3] = cdouble(0.01, 0.02);
    eng.Calc12Terms();
    EXPECT_FALSE(m().Cal.NonInsCalOn);
    EXPECT_EQ(m().Terms.EX[3], cdouble(0.01, 0.02));
}

class UnknownThruTest : public SolverTest {
protected:
    static constexpr double kLengthMm = 30;
    void MeasureAll() {
        MeasureReflections(eng, m().P1, m().P1, true);
        MeasureThru(eng, [](double f) { return LineThru(f, kLengthMm); }, true);
        MeasureIsolation(eng, true);
    }
    std::vector<ShownDialog> Shown(const std::string& kind) {
        std::vector<ShownDialog> r;
        for (const auto& d : ts.dialogs.shown)
            if (d.kind == kind) r.push_back(d);
        return r;
    }
};

TEST_F(UnknownThruTest, EstimatedLengthAcceptedRecoversTheBoxesAndCorrectsADevice) {
    MeasureAll();
    std::fill(m().Terms.EL.begin(), m().Terms.EL.end(), cdouble(0.25, 0.5));
    ts.dialogs.msgAnswers = {MsgResult::Yes};
    eng.Calc12TermsUT();

    const auto boxes = Shown("MsgBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Unknown through calibration");
    EXPECT_EQ(boxes[0].buttons, MsgButtons::YesNo);
    const std::string prefix = "The estimated unknown through equvalent free space length is = ";
    ASSERT_EQ(boxes[0].text.rfind(prefix, 0), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[0].text.substr(boxes[0].text.size() - 25), " mm. Is this as expected?");
    EXPECT_NEAR(std::stod(boxes[0].text.substr(prefix.size())), kLengthMm, 0.5);
    EXPECT_EQ(m().Cal.ThruApproxEr, 1.0);
    EXPECT_NEAR(m().Cal.ThruApproxLen, kLengthMm, 0.5);
    EXPECT_TRUE(Shown("InputBox").empty());

    ExpectTwelveTerms(true);
    EXPECT_EQ(m().Terms.EL[7], cdouble(0.25, 0.5));
    EXPECT_LT(DeviceErrorUT(), kSolverTol);
    EXPECT_TRUE(m().Cal.CalOn);
}

TEST_F(UnknownThruTest, RejectedEstimateAsksForLengthAndPermittivityUntilValid) {
    MeasureAll();
    ts.dialogs.msgAnswers = {MsgResult::No};
    ts.dialogs.inputAnswers = {"-5", "", "abc", "0", "30mm", "0.5", "1"};
    eng.Calc12TermsUT();

    EXPECT_EQ(ts.dialogs.MessageTexts().size(), 3u);
    const auto msgs = Shown("MsgBox");
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[1].text, "Invalid value. Please re-enter");
    EXPECT_EQ(msgs[1].buttons, MsgButtons::OK);
    EXPECT_EQ(msgs[2].text, "Invalud value. Please re-enter");
    const auto inputs = Shown("InputBox");
    ASSERT_EQ(inputs.size(), 7u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(inputs[i].text, "Enter your unknown through appx. length (mm):");
    for (int i = 5; i < 7; ++i)
        EXPECT_EQ(inputs[i].text, "Enter your unknown through appx. effective dielectric constant:");
    for (const auto& d : inputs) EXPECT_EQ(d.title, "Unknown through calibration");
    EXPECT_EQ(m().Cal.ThruApproxLen, 30);
    EXPECT_EQ(m().Cal.ThruApproxEr, 1);
    EXPECT_LT(DeviceErrorUT(), kSolverTol);
}

// The delay estimate needs six tracked points inside its window (plans of 18 points or more) and a
// swept plan; otherwise the solver asks for the length straight away.
// Where nobody can answer an input box (a library thread without a host, or with one that shows
// only message boxes), the solver can neither ask until it is answered nor choose the root by a
// length nobody gave: it gives up, without asking, the length and dielectric constant as they were
// and no calibration switched on.
TEST_F(UnknownThruTest, NobodyToAskGivesUp) {
    struct Case {
        bool cw;
        int points;
        const char* name;
    };
    for (const Case c : {Case{false, 10, "10 points"}, Case{true, 51, "CW"},
                         Case{false, 51, "estimate not as expected"}}) {
        SCOPED_TRACE(c.name);
        KitGridPlan(m().Plan, c.points);
        m().Plan.CWMode = c.cw;
        MeasureAll();
        m().Cal.ThruApproxLen = 30;
        m().Cal.ThruApproxEr = 0;
        m().Cal.CalOn = false;
        ts.dialogs.canAnswer = false;
        ts.dialogs.Clear();
        ts.dialogs.msgAnswers = {MsgResult::No};
        EXPECT_FALSE(eng.Calc12TermsUT());
        EXPECT_TRUE(Shown("InputBox").empty());
        EXPECT_EQ(m().Cal.ThruApproxLen, 30);
        EXPECT_EQ(m().Cal.ThruApproxEr, 0);
        EXPECT_FALSE(m().Cal.CalOn);
    }
}

TEST_F(UnknownThruTest, ShortPlansAndCWModeSkipTheEstimate) {
    struct Case {
        int points;
        bool cw;
        bool estimate;
    };
    for (const Case c : {Case{2, false, false}, Case{3, false, false}, Case{10, false, false},
                         Case{17, false, false}, Case{18, false, true}, Case{201, true, false}}) {
        SCOPED_TRACE(c.points);
        KitGridPlan(m().Plan, c.points);
        m().Plan.CWMode = c.cw;
        MeasureAll();
        ts.dialogs.Clear();
        ts.dialogs.msgAnswers = {MsgResult::No};
        ts.dialogs.inputAnswers = {"30", "1"};
        eng.Calc12TermsUT();
        EXPECT_EQ(Shown("MsgBox").size(), c.estimate ? 1u : 0u);
        EXPECT_EQ(Shown("InputBox").size(), 2u);
        EXPECT_EQ(m().Cal.ThruApproxLen, 30);
        if (!c.cw) {
            EXPECT_LT(DeviceErrorUT(), kSolverTol);
        }
        ts.dialogs.msgAnswers.clear();
    }
}

// Numbers written down for the estimate and the root choice, not derived from this code.
TEST(UnknownThruNumbers, EstimateWindowsAndExpectedPhases) {
    struct Window {
        int points, first, last;
    };
    for (const Window w : {Window{51, 12, 25}, Window{101, 25, 50}, Window{201, 51, 100}, Window{1001, 451, 500}}) {
        const PointWindow got = UTEstimateWindow(w.points);
        EXPECT_EQ(got.first, w.first) << w.points;
        EXPECT_EQ(got.last, w.last) << w.points;
    }
    // The 16 mm air line that the thru dialog assumes.
    EXPECT_NEAR(UTExpectedPhase(16, 1.0, 1e9), -19.21, 0.005);
    EXPECT_NEAR(UTExpectedPhase(16, 1.0, 6e9), -115.28, 0.005);
}

} // namespace
} // namespace tam
