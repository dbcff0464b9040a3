/*
 * Checks the S-parameter error corrections: one-port, response, enhanced response, full
 * twelve-term and unknown-thru. Each check inverts a forward error model the test builds itself,
 * or matches an oracle CSV to 1e-12. It also covers the isolation updates, which write EX and
 * EXRev for a 1-based point from fitted coefficients, following the session's calibration flags.
 * ErrorTermSet holds every term per point, so each test fills only the index it corrects.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "instrument/error_correction.h"
#include "instrument/point_processing.h"
#include "testsupport/fakes.h"
#include "testsupport/near.h"

using namespace tam;
using test::ExpectNear;

namespace {

// The oracle's rows by column name; complex values as NAME_re, NAME_im.
class OracleTable {
  public:
    // The first line is the header, and its names set the column order.
    explicit OracleTable(const std::string& path) {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        std::vector<std::string> names;
        for (std::stringstream h(line); std::getline(h, line, ',');)
            names.push_back(line);
        while (std::getline(in, line)) {
            // Blank lines are skipped. A row with fewer fields than the header leaves the missing
            // names out, and at() then throws if they are read.
            if (line.empty())
                continue;
            std::map<std::string, double> row;
            std::stringstream r(line);
            // Fields beyond the header count are ignored, and std::stod throws on a field that is
            // not a number.
            for (size_t i = 0; i < names.size() && std::getline(r, line, ','); ++i)
                row[names[i]] = std::stod(line);
            rows_.push_back(row);
        }
    }
    size_t size() const { return rows_.size(); }
    // Pairs the NAME_re and NAME_im columns into one complex value. The row index is not
    // range-checked.
    cdouble operator()(size_t i, const std::string& name) const {
        return {rows_[i].at(name + "_re"), rows_[i].at(name + "_im")};
    }

  private:
    std::vector<std::map<std::string, double>> rows_;
};

TEST(TwelveTermCorrection, OracleRawReadingsGiveTheTrueDevice) {
    const OracleTable ref(std::string(TAMBREL_TEST_DATA) + "/oracle/twelve_term_correction.csv");
    // Rows map one to one onto term index k, so row i fills and corrects point index i.
    ASSERT_EQ(ref.size(), 21u);
    auto t = std::make_unique<ErrorTermSet>();
    for (size_t i = 0; i < ref.size(); ++i) {
        const int k = static_cast<int>(i);
        t->ED[k] = ref(i, "ED"), t->ERT[k] = ref(i, "ERT"), t->ES[k] = ref(i, "ES");
        t->EX[k] = ref(i, "EX"), t->ETT[k] = ref(i, "ETT"), t->EL[k] = ref(i, "EL");
        t->EDRev[k] = ref(i, "EDRev"), t->ERTRev[k] = ref(i, "ERTRev"), t->ESRev[k] = ref(i, "ESRev");
        t->EXRev[k] = ref(i, "EXRev"), t->ETTRev[k] = ref(i, "ETTRev"), t->ELRev[k] = ref(i, "ELRev");
        // The readings are passed in the order S11, S12, S21, S22.
        const SParams c =
            Correct12Term(*t, k, {ref(i, "S11m"), ref(i, "S12m"), ref(i, "S21m"), ref(i, "S22m")});
        const std::string at = " at row " + std::to_string(i);
        ExpectNear(c.m11, ref(i, "S11"), 1e-12, "S11" + at);
        ExpectNear(c.m21, ref(i, "S21"), 1e-12, "S21" + at);
        ExpectNear(c.m12, ref(i, "S12"), 1e-12, "S12" + at);
        ExpectNear(c.m22, ref(i, "S22"), 1e-12, "S22" + at);
    }
}

// Error terms of one port and of a transmission path, plausible in size.
const cdouble ED{0.04, -0.03}, ERT{0.9, 0.2}, ES{0.08, 0.05}, EX{1e-3, -2e-3}, ETT{0.7, -0.4};

TEST(ForwardCorrection, OnePortInvertsTheReflectionModel) {
    for (cdouble g : {cdouble(0, 0), cdouble(1, 0), cdouble(-1, 0), cdouble(0.3, -0.6), cdouble(-0.2, 0.9)}) {
        // Builds the raw reading from the one-port model, so correcting it must give g back. The
        // cases include 0 and the full reflections +1 and -1.
        const cdouble m = ED + ERT * g / (1.0 - ES * g);
        std::ostringstream what;
        what << "gamma " << g;
        ExpectNear(CorrectOnePort(ED, ERT, ES, m), g, 1e-14, what.str());
    }
}

TEST(ForwardCorrection, ResponseAndEnhancedResponse) {
    const cdouble s21{0.5, -0.25};
    // Response: leakage off, tracking divided out.
    ExpectNear(CorrectResponse(EX, ETT, EX + ETT * s21), s21, 1e-15, "response");
    // Enhanced response of a device matched at port 1 is exact.
    ExpectNear(CorrectEnhancedResponse(EX, ES, ETT, 0, EX + ETT * s21), s21, 1e-15, "matched");
    // With a port 1 reflection g the source match makes the reading ETT s21 / (1 - ES g); the
    // correction divides by (1 + ES g), as the S11+S21 solver does with its thru, which leaves
    // s21 / (1 - (ES g)^2).
    const cdouble g{0.4, 0.3};
    // The reading with a port 1 mismatch, as the comment above describes.
    const cdouble m = EX + ETT * s21 / (1.0 - ES * g);
    ExpectNear(CorrectEnhancedResponse(EX, ES, ETT, g, m), s21 / (1.0 - ES * g * ES * g), 1e-15,
               "mismatched");
}

TEST(ForwardCorrection, VanishingTermsGiveZeroNotFailure) {
    EXPECT_EQ(CorrectOnePort(0, 0, 0, {0.3, 0.1}), cdouble(0, 0));
    EXPECT_EQ(CorrectResponse(0, 0, {0.3, 0.1}), cdouble(0, 0));
    auto t = std::make_unique<ErrorTermSet>();
    const SParams c = Correct12Term(*t, 0, {{0.1, 0}, {0.2, 0}, {0.3, 0}, {0.4, 0}});
    for (cdouble v : {c.m11, c.m12, c.m21, c.m22})
        EXPECT_EQ(v, cdouble(0, 0));
    const SParams u = CorrectUnknownThru(*t, 0, {{0.1, 0}, {0.2, 0}, {0.3, 0}, {0.4, 0}});
    for (cdouble v : {u.m11, u.m12, u.m21, u.m22})
        EXPECT_EQ(v, cdouble(0, 0));
}

class TwelveTermCases : public ::testing::Test {
  protected:
    // make_unique value-initialises the set, so every term not filled in below is zero.
    std::unique_ptr<ErrorTermSet> t = std::make_unique<ErrorTermSet>();
    // Any index inside the arrays works; 40 keeps clear of index 0.
    static constexpr int k = 40;
    void Forward() {
        // The same terms go in both directions while EX and EL stay zero, so the corrections
        // reduce to the forward forms.
        t->ED[k] = ED, t->ERT[k] = ERT, t->ES[k] = ES, t->ETT[k] = ETT;
        t->EDRev[k] = ED, t->ERTRev[k] = ERT, t->ESRev[k] = ES, t->ETTRev[k] = ETT;
    }
};

TEST_F(TwelveTermCases, WithoutLoadMatchAndLeakageReducesToTheForwardForms) {
    Forward();
    const SParams raw{{0.2, 0.1}, {0.05, 0.02}, {0.6, -0.3}, {-0.1, 0.15}};
    const SParams c = Correct12Term(*t, k, raw);
    // a and b are the reflection and transmission with tracking divided out. The expected results
    // divide both by (1 + a ES).
    const cdouble a = (raw.m11 - ED) / ERT, b = raw.m21 / ETT;
    ExpectNear(c.m21, b / (1.0 + a * ES), 1e-14, "S21");
    ExpectNear(c.m11, a / (1.0 + a * ES), 1e-14, "S11");
}

TEST_F(TwelveTermCases, MirroredTermsAndReadingsGiveMirroredResults) {
    Forward();
    t->EL[k] = t->ELRev[k] = {0.03, -0.02};
    t->EX[k] = t->EXRev[k] = EX;
    const cdouble r11{0.25, -0.1}, r21{0.4, 0.35};
    // Readings in the order S11, S12, S21, S22 with S22 = S11 and S12 = S21. Equal terms in both
    // directions must give the same symmetry in the result.
    const SParams c = Correct12Term(*t, k, {r11, r21, r21, r11});
    ExpectNear(c.m22, c.m11, 1e-15, "S22 = S11");
    ExpectNear(c.m12, c.m21, 1e-15, "S12 = S21");
}

TEST(UnknownThruCorrection, UndoesBothErrorBoxes) {
    auto t = std::make_unique<ErrorTermSet>();
    const int k = 7;
    const Mat2 a{{1.1, 0.2}, {0.05, -0.1}, {-0.08, 0.03}, {0.9, -0.4}};
    const Mat2 b{{0.8, 0.3}, {0.02, 0.06}, {0.1, -0.05}, {1.2, 0.1}};
    const cdouble root{0.7, -0.2};
    // The matrix entries map onto numbers 1, 4, 2 and 3 in that order, so m12 is held in UTFwd4
    // and UTRev4.
    t->UTFwd1[k] = a.m11, t->UTFwd4[k] = a.m12, t->UTFwd2[k] = a.m21, t->UTFwd3[k] = a.m22;
    t->UTRev1[k] = b.m11, t->UTRev4[k] = b.m12, t->UTRev2[k] = b.m21, t->UTRev3[k] = b.m22;
    t->UTRoot[k] = root;
    const SParams dut{{0.2, -0.3}, {0.6, 0.1}, {0.6, 0.1}, {-0.15, 0.05}};
    // The reading whose cascade matrix is root x A x Tdut x B^-1.
    const Mat2 tm = Mat2Mul(Mat2Mul(a, SToT(dut)), Mat2Inverse(b));
    // Every entry of the cascade matrix is scaled by root before it goes back to S-parameters.
    const SParams m = TToS({tm.m11 * root, tm.m12 * root, tm.m21 * root, tm.m22 * root});
    const SParams c = CorrectUnknownThru(*t, k, m);
    ExpectNear(c.m11, dut.m11, 1e-13, "S11");
    ExpectNear(c.m12, dut.m12, 1e-13, "S12");
    ExpectNear(c.m21, dut.m21, 1e-13, "S21");
    ExpectNear(c.m22, dut.m22, 1e-13, "S22");
}

class Isolation : public ::testing::Test {
  protected:
    test::TestSession ts;
    ErrorTermSet& t = ts.m().Terms;
    CalState& c = ts.m().Cal;
    // point is 1-based, so its terms sit at index 11.
    static constexpr int point = 12, k = point - 1;
    const cdouble g1{0.3, 0.1}, g2{-0.2, 0.4};
    void SetUp() override {
        t.IsoFwd0[k] = {1e-3, 2e-3}, t.IsoFwdP1[k] = {0.01, -0.02}, t.IsoFwdP2[k] = {0.03, 0.01};
        t.IsoRev0[k] = {-2e-3, 1e-3}, t.IsoRevP1[k] = {0.02, 0.02}, t.IsoRevP2[k] = {-0.01, 0.04};
        // EX and EXRev start nonzero, so each branch can be seen to either overwrite them or keep
        // them.
        t.EX[k] = {5e-4, 5e-4}, t.EXRev[k] = {-5e-4, 5e-4}; // as an isolation step left them
    }
};

TEST_F(Isolation, ForwardModelOrIntercept) {
    // With EnhIso set, EX is the intercept plus g1 times the first slope. With it cleared, EX is
    // the intercept alone.
    c.EnhIso = 1;
    UpdateIsolation1(ts.s, g1, point);
    ExpectNear(t.EX[k], t.IsoFwd0[k] + g1 * t.IsoFwdP1[k], 1e-18, "model");
    c.EnhIso = 0;
    UpdateIsolation1(ts.s, g1, point);
    EXPECT_EQ(t.EX[k], t.IsoFwd0[k]);
}

TEST_F(Isolation, TwoPortBranches) {
    struct Case {
        const char* name;
        int16_t enhIso;
        bool isoCalDone, nonIns;
        cdouble ex, exRev;
    };
    // The enhanced model uses both reflections: intercept + P1 g1 + P2 g2, separately for each
    // direction.
    const cdouble fwdModel = t.IsoFwd0[k] + t.IsoFwdP1[k] * g1 + t.IsoFwdP2[k] * g2;
    const cdouble revModel = t.IsoRev0[k] + t.IsoRevP1[k] * g1 + t.IsoRevP2[k] * g2;
    const Case cases[] = {
        {"enhanced model", 1, true, false, fwdModel, revModel},
        {"isolation step kept", 0, true, true, t.EX[k], t.EXRev[k]},
        {"insertable: load-step leakage", 0, false, false, t.IsoFwd0[k], t.IsoRev0[k]},
        {"non-insertable: nothing measured", 0, false, true, 0, 0},
    };
    // Each case starts from this copy, because a branch can overwrite EX, EXRev and the
    // intercepts.
    const ErrorTermSet saved = t;
    for (const Case& cs : cases) {
        // The last case is not restored afterwards, so the checks after the loop see what the
        // non-insertable branch left behind.
        t = saved;
        c.EnhIso = cs.enhIso, c.IsoCalDone = cs.isoCalDone, c.NonInsCalOn = cs.nonIns;
        UpdateIsolation2(ts.s, g1, g2, point);
        ExpectNear(t.EX[k], cs.ex, 1e-18, std::string(cs.name) + " EX");
        ExpectNear(t.EXRev[k], cs.exRev, 1e-18, std::string(cs.name) + " EX'");
    }
    // The cleared intercepts go into a saved calibration as zero as well.
    EXPECT_EQ(t.IsoFwd0[k], cdouble(0, 0));
    EXPECT_EQ(t.IsoRev0[k], cdouble(0, 0));
    // Points outside the arrays are ignored.
    UpdateIsolation2(ts.s, g1, g2, 0);
    UpdateIsolation2(ts.s, g1, g2, kMaxPoints + 1);
}

} // namespace
