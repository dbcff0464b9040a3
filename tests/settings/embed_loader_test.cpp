#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "instrument/sweep_loops.h"
#include "instrument/sweep_rig.h"
#include "model/embed_network.h"
#include "model/textfmt.h"
#include "settings/core/enhance_engine.h"

using namespace tam;

namespace {

constexpr const char* kInvalid = "Invalid data. Check data is in Touchstone format.";

// The panel over a session with an 11-point plan from 1 to 2 GHz, and files in a fresh folder.
class EmbedLoader : public ::testing::Test {
  protected:
    EmbedLoader() {
        ts.s.InitGlobals();
        auto& p = ts.m().Plan;
        p.NumPoints = 11, p.StartFreq = 1e9, p.StepFreq = 1e8, p.StopFreq = 2e9;
        eng.FormLoad();
    }
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = docs.path() + name;
        std::ofstream(path) << text;
        return path;
    }
    // Ticks "Port 1 network" and answers the file dialog with the file.
    bool Tick(const std::string& path, int port = 0) {
        ts.dialogs.fileAnswers = {path};
        (port == 0 ? eng.c.Check1 : eng.c.Check2) = true;
        eng.NetworkCheckClick(port);
        return port == 0 ? ts.m().Emb.Port1NetOn : ts.m().Emb.Port2NetOn;
    }
    void ExpectRefused(const std::string& descriptionPart) {
        ASSERT_FALSE(ts.dialogs.shown.empty());
        const ShownDialog& d = ts.dialogs.shown.back();
        EXPECT_EQ(d.text.rfind(kInvalid, 0), 0u) << d.text;
        EXPECT_NE(d.text.find(descriptionPart), std::string::npos) << d.text;
        EXPECT_EQ(d.title, "Load Data");
        EXPECT_EQ(d.icon, MsgIcon::Exclamation);
        EXPECT_FALSE(eng.c.Check1);
        EXPECT_FALSE(ts.m().Emb.Port1NetOn);
        EXPECT_EQ(ts.m().Emb.Port1NetS21[0], cdouble(1, 0)) << "the arrays keep the thru";
    }
    test::TempDocs docs;
    test::TestSession ts;
    EnhanceEngine eng{ts.s};
};

TEST_F(EmbedLoader, TwoPortMagnitudeAngleInGigahertzWithANoiseBlock) {
    const std::string path =
        File("fix.s2p", "! fixture\n"
                        "# GHZ S MA R 50\n"
                        "0.5   0.1 0    0.9   -90    0.9 -90   0.2  180\n"
                        "2.5\t 0.1 0    0.9   -90    0.9 -90   0.2  180  ! end of S data\n"
                        "1.0  2.5  0.5 50 0.3\n");
    ASSERT_TRUE(Tick(path));
    EXPECT_TRUE(ts.dialogs.MessageTexts().empty());
    ASSERT_EQ(ts.dialogs.shown.size(), 1u);
    EXPECT_EQ(ts.dialogs.shown[0].kind, "FileOpen");
    EXPECT_EQ(ts.dialogs.shown[0].text, kEmbedFilter);
    const auto& e = ts.m().Emb;
    for (int k : {0, 10}) {
        EXPECT_NEAR(e.Port1NetS11[k].real(), 0.1, 1e-7);
        EXPECT_NEAR(e.Port1NetS21[k].imag(), -0.9, 1e-7);
        EXPECT_NEAR(e.Port1NetS12[k].real(), 0, 1e-7);
        EXPECT_NEAR(e.Port1NetS22[k].real(), -0.2, 1e-7);
    }
    EXPECT_EQ(e.NetTables[0].Freq.size(), 2u) << "the noise block is not read";
}

TEST_F(EmbedLoader, FourValuesKeepTheOtherParameters) {
    ts.m().Emb.Port1NetS22[3] = {0.5, 0.5};
    ASSERT_TRUE(Tick(File("a.s2p", "# MHZ S RI R 50\n900 0.1 0.2 0.7 0\n2100 0.1 0.2 0.7 0\n")));
    const auto& e = ts.m().Emb;
    EXPECT_NEAR(std::abs(e.Port1NetS11[3] - cdouble(0.1, 0.2)), 0, 1e-7);
    EXPECT_NEAR(std::abs(e.Port1NetS21[3] - cdouble(0.7, 0)), 0, 1e-7);
    EXPECT_EQ(e.Port1NetS12[3], cdouble(1, 0));
    EXPECT_EQ(e.Port1NetS22[3], cdouble(0.5, 0.5));
}

TEST_F(EmbedLoader, RefusalsUntickThePortAndLeaveItsArrays) {
    struct Row {
        const char* name;
        const char* text;
        const char* description;
        bool splineBox; // the spline's "Cubic Spline data error" box comes first
    };
    const Row rows[] = {
        {"NinthValue", "# GHZ S RI\n1 1 2 3 4 5 6 7 8 9\n2 1 2 3 4 5 6 7 8 9\n", "values", false},
        {"CommentCountsNoMore", "# GHZ S RI\n1 1 2 3 4 5 6 7 8 9 ! x\n", "values", false},
        {"LastRowOddCount", "# HZ S RI\n1E9 0.1 0 0.2 0\n2E9 0.1 0 0.2\n", "3 values in the last row", false},
        {"NoDataRow", "# GHZ S RI\n! nothing\n", "0 data rows", false},
        {"NoOptionLine", "1 0.1 0\n2 0.1 0\n", "option line", false},
        // A frequency beyond the single-precision range cannot be held.
        {"FrequencyBeyondSingle", "# HZ S RI\n1 0.1 0\n1E39 0.1 0\n", "out of range", false},
        // Zero-width intervals: one row, or two at one frequency, leave the spline nothing to
        // interpolate in; a longer table with two rows at one frequency (here once held in single
        // precision) divides by zero.
        {"OneRow", "# GHZ S RI\n1.5 0.1 0\n", "Division by zero", true},
        {"TwoRowsAtOneFrequency", "# GHZ S RI\n1.5 0.1 0\n1.5 0.2 0\n", "Division by zero", true},
        {"RowsFallTogether", "# HZ S RI\n1E9 0.1 0\n6E9 0.1 0\n6000000200 0.1 0\n", "Division by zero", false},
        // A frequency is held in single precision before it is compared: 5999999900 Hz is held as
        // 6 GHz, equal to the row before and so no fall that would end the data.
        {"RowsFallTogetherFromAbove", "# HZ S RI\n1E9 0.1 0\n6E9 0.1 0\n5999999900 0.1 0\n", "Division by zero",
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ts.dialogs.Clear();
        EXPECT_FALSE(Tick(File(std::string(r.name) + ".s1p", r.text)));
        ExpectRefused(r.description);
        const auto texts = ts.dialogs.MessageTexts();
        ASSERT_EQ(texts.size(), r.splineBox ? 2u : 1u);
        if (r.splineBox) {
            EXPECT_EQ(texts[0], "Cubic Spline data error");
            EXPECT_EQ(ts.dialogs.shown[1].title, "Load Measurements");
            EXPECT_EQ(ts.dialogs.shown[1].icon, MsgIcon::Exclamation);
        }
    }
    // The description follows the text directly.
    EXPECT_EQ(ts.dialogs.MessageTexts().back(), std::string(kInvalid) + "Division by zero");
    EXPECT_FALSE(Tick(docs.path() + "missing.s2p"));
    ExpectRefused("");
}

// The option line is read by position: the unit is its first token (1 Hz unless GHZ, MHZ or
// KHZ), the format the token after the next "S" (real and imaginary unless MA or DB), and R is
// read but not used.
TEST_F(EmbedLoader, OptionLineByPosition) {
    struct Row {
        const char* name;
        const char* option;
        double scale;      // file frequency = Hz / scale
        cdouble pairValue; // S11 that the pair (0.5, 90) gives
    };
    const double m = std::pow(10.0, 0.5 / 20);
    const Row rows[] = {
        {"HashAlone", "#", 1, {0.5, 90}},
        {"KilohertzMagnitudeAngleLowerCase", "# khz s ma", 1e3, {0, 0.5}},
        {"MegahertzDecibels", "# MHz S DB R 50", 1e6, {0, m}},
        {"GigahertzRealImaginaryAtSeventyFiveOhm", "# GHZ S RI R 75", 1e9, {0.5, 90}},
        {"HertzToken", "# HZ S MA", 1, {0, 0.5}},
        // The "S" taken as the unit token: 1 Hz, and no format token after it.
        {"SAsTheFirstToken", "# S MA", 1, {0.5, 90}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // S11 the pair above; S21 a straight line in frequency, 0.1 at 1 GHz and 0.2 at 2 GHz, as
        // real and imaginary (0 angle or 0 imaginary part read alike in MA and RI; in DB 0.1 is a level).
        std::string text = std::string(r.option) + "\n";
        for (double ghz : {1.0, 2.0})
            text += NumText(ghz * 1e9 / r.scale) + " 0.5 90 " + NumText(0.1 * ghz) + " 0\n";
        ASSERT_TRUE(Tick(File("opt.s2p", text))) << ts.dialogs.MessageTexts().back();
        const auto& e = ts.m().Emb;
        EXPECT_NEAR(std::abs(e.Port1NetS11[4] - r.pairValue), 0, 1e-5);
        if (std::string(r.name) != "MegahertzDecibels") {
            EXPECT_NEAR(e.Port1NetS21[0].real(), 0.1, 1e-6);
            EXPECT_NEAR(e.Port1NetS21[10].real(), 0.2, 1e-6);
        } else {
            EXPECT_NEAR(std::abs(e.Port1NetS21[10]), std::pow(10.0, 0.2 / 20), 1e-6);
        }
    }
}

// Rows as this loader reads them: a line beginning with a blank is skipped, a field that is no
// number reads as 0, and only the last row's value count says what is loaded.
TEST_F(EmbedLoader, RowsAsTheLoaderReadsThem) {
    ASSERT_TRUE(Tick(File("rows.s2p", "# HZ S RI\n1E9 0.1 x\n 1.5E9 0.9 0.9 0.9 0.9\n2E9 0.2 0 0.4 0\n")))
        << ts.dialogs.MessageTexts().back();
    const auto& e = ts.m().Emb;
    EXPECT_NEAR(e.Port1NetS11[5].real(), 0.15, 1e-6) << "the indented row is not read";
    EXPECT_NEAR(e.Port1NetS11[0].imag(), 0, 1e-6);
    EXPECT_NEAR(e.Port1NetS21[0].real(), 0, 1e-6) << "the first row holds no S21: 0";
    EXPECT_NEAR(e.Port1NetS21[10].real(), 0.4, 1e-6);
    EXPECT_EQ(e.Port1NetS12[5], cdouble(1, 0));
}

TEST_F(EmbedLoader, ASweepBeyondTheFileIsExtrapolatedWithTheEndIntervals) {
    // The start-up plan, 300 kHz to 6 GHz, and a fixture file from 1 MHz to 3 GHz whose parameters
    // are straight lines in frequency, which the end intervals carry on exactly.
    ts.s.InitGlobals();
    const auto& plan = ts.m().Plan;
    ASSERT_EQ(plan.StartFreq, 300000);
    std::string text = "# MHZ S RI R 50\n";
    for (double mhz : {1.0, 1000.0, 2000.0, 3000.0})
        text += NumText(mhz) + " " + NumText(0.1 + mhz * 1e-5) + " 0 0.9 " + NumText(-mhz * 1e-4) +
                "\n";
    ASSERT_TRUE(Tick(File("from1mhz.s1p", text)));
    EXPECT_TRUE(ts.dialogs.MessageTexts().empty());
    EXPECT_TRUE(eng.c.Check1);
    const auto& e = ts.m().Emb;
    for (int p = 1; p <= plan.NumPoints; ++p) {
        const double mhz = (plan.StartFreq + (p - 1) * plan.StepFreq) / 1e6;
        EXPECT_NEAR(e.Port1NetS11[p - 1].real(), 0.1 + mhz * 1e-5, 1e-6) << p;
        EXPECT_NEAR(e.Port1NetS21[p - 1].imag(), -mhz * 1e-4, 1e-6) << p;
    }
}

TEST_F(EmbedLoader, CancelShowsNothing) {
    ts.m().Emb.Port2NetOn = true;
    ts.m().Emb.DeEmbedOn = eng.c.Option1 = true;
    EXPECT_FALSE(Tick(""));
    EXPECT_TRUE(ts.dialogs.MessageTexts().empty());
    EXPECT_FALSE(eng.c.Check1);
    EXPECT_TRUE(ts.m().Emb.DeEmbedOn) << "port 2's network still de-embeds";
    ts.m().Emb.Port2NetOn = true;
    eng.c.Check2 = false;
    eng.NetworkCheckClick(1);
    EXPECT_FALSE(ts.m().Emb.DeEmbedOn);
    EXPECT_FALSE(eng.c.Option1);
}

TEST_F(EmbedLoader, PairConversionsAndTheReferenceResistance) {
    const cdouble db = EnhanceEngine::DbAngToRI(-6.0206, 90);
    EXPECT_NEAR(db.real(), 0, 1e-7);
    EXPECT_NEAR(db.imag(), 0.5, 1e-5);
    const cdouble ma = EnhanceEngine::MagAngToRI(-6.0206, 90);
    EXPECT_NEAR(ma.real(), 0, 1e-6);
    EXPECT_NEAR(ma.imag(), -6.0206, 1e-5);
    EXPECT_EQ(ma.imag(), static_cast<float>(ma.imag())) << "single precision";
    // R is read and not used: a 75 ohm file's values are taken as they stand.
    ASSERT_TRUE(Tick(File("z75.s1p", "# GHZ S RI R 75\n1 0 0\n2 0 0\n")));
    EXPECT_EQ(ts.m().Emb.Port1NetS11[5], cdouble(0, 0));
    ASSERT_TRUE(Tick(File("db.s1p", "# GHZ S DB\n1 -6.0206 90\n2 -6.0206 90\n")));
    EXPECT_NEAR(ts.m().Emb.Port1NetS11[5].imag(), 0.5, 1e-5);
    // The pair is converted from the values as held, in single precision: 0.301 and 37.113 as
    // singles, then m cos and m sin of the angle with pi as 3.1415927, stored as singles.
    ASSERT_TRUE(Tick(File("ma.s1p", "# GHZ S MA\n1 0.301 37.113\n2 0.301 37.113\n")));
    const double mag = 0.301f, rad = static_cast<double>(37.113f) * 3.1415927 / 180;
    EXPECT_EQ(ts.m().Emb.Port1NetS11[0],
              cdouble(static_cast<float>(mag * std::cos(rad)), static_cast<float>(mag * std::sin(rad))));
}

TEST_F(EmbedLoader, DeEmbeddingNeedsANetwork) {
    eng.DeEmbedOnClick();
    EXPECT_EQ(ts.dialogs.MessageTexts(), std::vector<std::string>{"No embedding networks loaded"});
    EXPECT_EQ(ts.dialogs.shown[0].title, "Measurement enhancement");
    EXPECT_FALSE(ts.m().Emb.DeEmbedOn);
    EXPECT_FALSE(eng.c.Option1);
}

// ---- De-embedding in a sweep of the virtual instrument ----

// A port 1 fixture whose parameters are straight lines in frequency, so the spline between its
// rows is exact.
sim::SParams Fixture(double f) {
    const double g = f / 1e9;
    return {cdouble(0.05 * g, 0.02), cdouble(0.9 - 0.05 * g, -0.1 * g), cdouble(0.9 - 0.05 * g, -0.1 * g),
            cdouble(0.03, -0.01 * g)};
}

std::string FixtureFile() {
    std::string t = "! port 1 fixture\n# HZ S RI R 50\n";
    for (int i = 0; i <= 12; ++i) {
        const double f = 0.9e9 + i * 1e8;
        const sim::SParams x = Fixture(f);
        char line[300];
        std::snprintf(line, sizeof line, "%.0f %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", f, x.S11.real(),
                      x.S11.imag(), x.S21.real(), x.S21.imag(), x.S12.real(), x.S12.imag(), x.S22.real(),
                      x.S22.imag());
        t += line;
    }
    return t;
}

struct HookGraph : test::FakeGraph {
    std::function<void(const test::PlotCall&)> onPlot;
    void PlotPoint(double re, double im, int point, const std::string& p, int trace, bool last) override {
        FakeGraph::PlotPoint(re, im, point, p, trace, last);
        if (onPlot)
            onPlot(plots.back());
    }
};

TEST(DeEmbedSweep, AKnownFixtureGivesBackTheDeviceAlsoAfterAPlanChange) {
    test::TempDocs docs;
    test::SweepRig rig;
    HookGraph g;
    rig.s().SetGraph(&g);
    rig.ts.clock.SetStepPerRead(1);
    rig.Plan(6, 1e9, 2e8);
    const sim::DutModel device = sim::Bandpass(1.5e9, 0.5e9);
    rig.vi.Dut = [device](double f) { return test::Chain(Fixture(f), device(f)); };
    rig.Box(test::WithoutSwitchTerms(sim::DefaultErrorModel()));
    rig.UnknownThruTerms([](double) {
        return std::pair{sim::SParams{0, 1, 1, 0}, sim::SParams{0, 1, 1, 0}};
    });
    rig.m().Cal.CalOn = rig.m().Cal.FullCalOn = true;

    EnhanceEngine eng(rig.s());
    eng.FormLoad();
    const std::string path = docs.path() + "fixture.s2p";
    std::ofstream(path) << FixtureFile();
    rig.ts.dialogs.fileAnswers = {path};
    eng.c.Check1 = true;
    eng.NetworkCheckClick(0);
    eng.DeEmbedOnClick();
    ASSERT_TRUE(rig.m().Emb.DeEmbedOn);

    auto sweepOnce = [&] {
        g.onPlot = [&](const test::PlotCall& c) {
            if (c.point == rig.m().Plan.NumPoints && c.parameter == "S22")
                rig.m().Run.SweepRunning = false;
        };
        rig.m().Run.SweepStopped = false;
        MeasureAll(rig.s());
        for (int k = 0; k < rig.m().Plan.NumPoints; ++k) {
            const sim::SParams d = device(rig.Freq(k));
            EXPECT_LT(std::abs(rig.m().Meas.S21[k] - d.S21), 1e-5) << k;
            EXPECT_LT(std::abs(rig.m().Meas.S11[k] - d.S11), 1e-5) << k;
        }
    };
    sweepOnce();
    rig.Box(test::WithoutSwitchTerms(sim::DefaultErrorModel())); // terms on the next plan's points
    rig.Plan(9, 1.05e9, 1e8);
    rig.Box(test::WithoutSwitchTerms(sim::DefaultErrorModel()));
    sweepOnce();
    EXPECT_TRUE(rig.m().Emb.Port1NetOn);
    EXPECT_EQ(rig.m().Emb.NetTables[0].GridPoints, 9);

    // A plan beyond the fixture's file (0.9 to 2.1 GHz): its straight lines are extrapolated and the
    // device comes back at every point; the sweep starts without a word.
    rig.Plan(5, 0.5e9, 5e8);
    rig.Box(test::WithoutSwitchTerms(sim::DefaultErrorModel()));
    rig.ts.dialogs.Clear();
    sweepOnce();
    EXPECT_TRUE(rig.ts.dialogs.MessageTexts().empty());
    EXPECT_TRUE(rig.m().Emb.Port1NetOn);
    EXPECT_TRUE(rig.m().Emb.DeEmbedOn);
    EXPECT_EQ(rig.ts.settings.embeddingChanges, 0);
}

} // namespace
