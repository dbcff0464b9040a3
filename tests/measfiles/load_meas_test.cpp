// The measurement loader: which channels a file reaches, memory against live trace, resampling,
// and the refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "measfiles/core/load_meas.h"
#include "measfiles/core/save_meas.h"
#include "measfiles_fixture.h"

namespace tam::test {
namespace {

// A file with `count` values per row at 100, 200, ... MHz; value v of row r is r + v/10 (RI).
std::string RIFile(int count, int rows = 5) {
    std::string t = "# MHZ S RI R 50\n";
    for (int r = 1; r <= rows; ++r) {
        t += std::to_string(r * 100);
        for (int v = 1; v <= count; ++v) t += " " + std::to_string(r + v / 10.0);
        t += "\n";
    }
    return t;
}

class LoadMeasTest : public ::testing::Test {
protected:
    LoadMeasTest() {
        ts.s.InitGlobals();
        auto& m = ts.m();
        m.Plan.NumPoints = 5;
        m.Plan.StartFreq = 100e6;
        m.Plan.StepFreq = 100e6;
        for (int c = 1; c <= 4; ++c) m.Disp.GraphSet[c].MemValid = false;
        m.Disp.MemLoaded = false;
    }
    std::string File(const std::string& name, const std::string& text) {
        const std::string p = docs.path() + "/" + name;
        WriteAll(p, text);
        return p;
    }
    // The real part at sweep point 1 of a channel's memory.
    double Mem(int ch) { return ts.m().Trace.MemData(ch, 1, 0); }
    // Layout "one", channel 1 showing S11, on a sweep of `points` from `start` by `step` Hz.
    void ChannelOneS11(int32_t points, double start, double step) {
        auto& m = ts.m();
        m.Disp.DisplayLayout = "one";
        m.Disp.GraphSet[1].Parameter = "S11";
        m.Plan.NumPoints = points;
        m.Plan.StartFreq = start;
        m.Plan.StepFreq = step;
    }
    TempDocs docs;
    TestSession ts;
    LoadMeasEngine eng{ts.s};
};

struct MatrixCase {
    const char* name;
    const char* layout;
    std::array<const char*, 4> params;
    int count;
    std::array<double, 5> memAtPoint1; // channel 1..4 (index 1..4): real part stored, 0 untouched
};

void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.name; }

class LoadMatrix : public LoadMeasTest, public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(LoadMatrix, ReachesTheChannelsShowingParametersTheFileHolds) {
    const MatrixCase& c = GetParam();
    auto& m = ts.m();
    m.Disp.DisplayLayout = c.layout;
    for (int ch = 1; ch <= 4; ++ch) m.Disp.GraphSet[ch].Parameter = c.params[ch - 1];
    ASSERT_TRUE(eng.LoadFile(File("f.s2p", RIFile(c.count))));
    int stored = 0;
    for (int ch = 1; ch <= 4; ++ch) {
        EXPECT_NEAR(Mem(ch), c.memAtPoint1[ch], 1e-6) << "channel " << ch;
        const bool expect = c.memAtPoint1[ch] != 0;
        EXPECT_EQ(m.Disp.GraphSet[ch].MemValid, expect) << ch;
        if (expect) { EXPECT_EQ(m.Disp.GraphSet[ch].MemParameter, c.params[ch - 1]); }
        stored += expect;
    }
    EXPECT_EQ(m.Disp.MemLoaded, stored > 0);
    EXPECT_EQ(ts.graph.redraws.size(), static_cast<size_t>(stored));
    EXPECT_TRUE(ts.dialogs.shown.empty());
}

// Row 1 holds S11 = 1.1, S21 = 1.3, S12 = 1.5, S22 = 1.7 (real parts).
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadMatrix,
    ::testing::Values(
        MatrixCase{"NineColumnsAll", "all", {"S11", "S21", "S12", "S22"}, 8, {0, 1.1, 1.3, 1.5, 1.7}},
        MatrixCase{"ThreeColumnsOnOtherParameter", "one", {"S21", "S11", "S11", "S11"}, 2, {0, 0, 0, 0, 0}},
        MatrixCase{"FiveColumnsMixed", "all", {"S11", "S11", "S21", "S22"}, 4, {0, 1.1, 1.1, 1.3, 0}},
        MatrixCase{"SevenColumnsGiveNoS12", "all", {"S11", "S21", "S12", "S22"}, 6, {0, 1.1, 1.3, 0, 0}},
        MatrixCase{"OneTwo", "one-two", {"S22", "S12", "S11", "S21"}, 8, {0, 1.7, 1.5, 0, 0}},
        MatrixCase{"ThreeFour", "three-four", {"S11", "S11", "S21", "S11"}, 8, {0, 0, 0, 1.3, 1.1}},
        MatrixCase{"UnknownLayout", "none", {"S11", "S11", "S11", "S11"}, 8, {0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadMeasTest, LiveTraceLeavesTheMemoryFlags) {
    auto& m = ts.m();
    m.Disp.DisplayLayout = "one";
    m.Disp.GraphSet[1].Parameter = "S22";
    eng.st().Option1 = false;
    ASSERT_TRUE(eng.LoadFile(File("f.s2p", RIFile(8))));
    for (int p = 1; p <= 5; ++p) {
        EXPECT_NEAR(m.Meas.S22[p - 1].real(), p + 0.7, 1e-5);
        EXPECT_NEAR(m.Meas.S22[p - 1].imag(), p + 0.8, 1e-5);
    }
    EXPECT_FALSE(m.Disp.GraphSet[1].MemValid);
    EXPECT_FALSE(m.Disp.MemLoaded);
    EXPECT_EQ(Mem(1), 0);
}

TEST_F(LoadMeasTest, ResamplesAndExtendsTheEndIntervals) {
    auto& m = ts.m();
    ChannelOneS11(101, 300000, (6e9 - 300000) / 100);
    // A straight line in frequency: the natural spline reproduces it, also beyond its ends.
    std::string t = "# HZ S RI R 50\n";
    for (int r = 0; r <= 9; ++r) {
        const double f = 100e6 + r * 100e6;
        t += std::to_string(f) + " " + std::to_string(f / 1e10) + " -0.25\n";
    }
    ASSERT_TRUE(eng.LoadFile(File("line.s1p", t)));
    for (int p = 1; p <= 101; ++p) {
        const double f = 300000 + (p - 1) * m.Plan.StepFreq;
        // Beyond the file's ends the end intervals' cubics carry on (no clamping): a straight line
        // stays nearly straight there, its tiny curvature magnified by the distance.
        const bool inside = f >= 100e6 && f <= 1e9;
        EXPECT_NEAR(ts.m().Trace.MemData(1, p, 0), f / 1e10, inside ? 1e-6 : 1e-3) << p;
        EXPECT_NEAR(ts.m().Trace.MemData(1, p, 1), -0.25, 1e-6) << p;
    }
}

// The spline is asked at the sweep point's frequency as it is, not as single precision rounds it:
// between rows at 0 and 2^33 Hz the point 2^32 + 1 Hz (2^32 in single precision) lies just past
// the middle.
TEST_F(LoadMeasTest, TheSplineIsAskedAtThePointsOwnFrequency) {
    ChannelOneS11(2, 4294967297.0, 1e6);
    ASSERT_TRUE(eng.LoadFile(File("two.s1p", "# HZ S RI R 50\n0 0 0\n8589934592 1 0\n")));
    EXPECT_NEAR(Mem(1), 0.5 + 1 / 8589934592.0, 1e-14);
}

TEST_F(LoadMeasTest, SavedFileLoadsBackAsTheSameTrace) {
    auto& m = ts.m();
    m.Plan.NumPoints = 51;
    m.Plan.StartFreq = 300000;
    m.Plan.StepFreq = (6e9 - 300000) / 50;
    for (int i = 0; i < 51; ++i) {
        m.Meas.S11[i] = std::polar(0.2 + 0.005 * i, -0.1 * i);
        m.Meas.S21[i] = std::polar(0.8, 0.5 - 0.2 * i);
        m.Meas.S12[i] = std::polar(0.7, 0.4 - 0.2 * i);
        m.Meas.S22[i] = std::polar(0.1 + 0.002 * i, 0.05 * i);
    }
    SaveMeasEngine save(ts.s);
    save.FormLoad();
    const std::string path = docs.path() + "/dut.s2p";
    ts.dialogs.fileAnswers.push_back(path);
    ASSERT_EQ(save.Save(FixedStamp()), SaveResult::Saved);
    m.Disp.DisplayLayout = "all";
    const char* params[] = {"S11", "S21", "S12", "S22"};
    for (int c = 1; c <= 4; ++c) m.Disp.GraphSet[c].Parameter = params[c - 1];
    ts.dialogs.fileAnswers.push_back(path);
    eng.SelectDataFile();
    ASSERT_TRUE(ts.dialogs.MessageTexts().empty());
    const CVec* src[4] = {&m.Meas.S11, &m.Meas.S21, &m.Meas.S12, &m.Meas.S22};
    for (int c = 1; c <= 4; ++c)
        for (int p = 1; p <= 51; ++p) {
            const cdouble mem{m.Trace.MemData(c, p, 0), m.Trace.MemData(c, p, 1)};
            EXPECT_NEAR(std::abs(mem - (*src[c - 1])[p - 1]), 0, 5e-3) << c << " " << p;
        }
}

// The S1p option's file holds S11 and S21 in five columns: the loader takes both back.
TEST_F(LoadMeasTest, AOnePortFileOfTheSaveWindowLoadsItsTwoParameters) {
    auto& m = ts.m();
    for (int i = 0; i < 5; ++i) {
        m.Meas.S11[i] = std::polar(0.25, 0.5);
        m.Meas.S21[i] = std::polar(0.5, -1.0);
    }
    SaveMeasEngine save(ts.s);
    save.FormLoad();
    save.SelectFormat(SaveFormatOption::TouchstoneS1p);
    const std::string path = docs.path() + "/dut.s1p";
    ts.dialogs.fileAnswers.push_back(path);
    ASSERT_EQ(save.Save(FixedStamp()), SaveResult::Saved);
    m.Disp.DisplayLayout = "one-two";
    m.Disp.GraphSet[1].Parameter = "S11";
    m.Disp.GraphSet[2].Parameter = "S21";
    ASSERT_TRUE(eng.LoadFile(path));
    for (int p = 1; p <= 5; ++p) {
        EXPECT_NEAR(std::abs(cdouble(m.Trace.MemData(1, p, 0), m.Trace.MemData(1, p, 1)) - std::polar(0.25, 0.5)), 0, 1e-4);
        EXPECT_NEAR(std::abs(cdouble(m.Trace.MemData(2, p, 0), m.Trace.MemData(2, p, 1)) - std::polar(0.5, -1.0)), 0, 1e-4);
    }
}

TEST_F(LoadMeasTest, FailuresShowTheBoxAndStoreNothing) {
    auto& m = ts.m();
    m.Disp.DisplayLayout = "all";
    for (int c = 1; c <= 4; ++c) m.Disp.GraphSet[c].Parameter = "S11";
    const std::string bad = File("bad.s1p", "# MHZ S RI R 50\n100 1 2\n200 1 2\n200 3 4\n");
    ts.dialogs.fileAnswers.push_back(bad);
    eng.SelectDataFile();
    ASSERT_EQ(ts.dialogs.shown.size(), 2u); // the file dialog, then the box
    const ShownDialog& box = ts.dialogs.shown[1];
    EXPECT_EQ(box.title, "Load Data");
    EXPECT_EQ(box.icon, MsgIcon::Exclamation);
    EXPECT_EQ(box.text, std::string(kInvalidTouchstone) + "Rows 2 and 3 lie at one frequency in single precision");
    EXPECT_TRUE(ts.graph.redraws.empty());
    EXPECT_FALSE(m.Disp.MemLoaded);
    // A file without an option line, or whose unit is not followed by a blank.
    for (const char* text : {"100 1 2\n200 1 2\n", "# MHZ\n100 1 2\n200 1 2\n"}) {
        ts.dialogs.Clear();
        EXPECT_FALSE(eng.LoadFile(File("no.s1p", text))) << text;
        ASSERT_EQ(ts.dialogs.MessageTexts().size(), 1u) << text;
        EXPECT_EQ(ts.dialogs.MessageTexts()[0].rfind(kInvalidTouchstone, 0), 0u);
    }
    EXPECT_TRUE(ts.graph.redraws.empty());
    // Cancel: nothing at all.
    ts.dialogs.Clear();
    eng.SelectDataFile();
    EXPECT_EQ(ts.dialogs.shown.size(), 1u);
    EXPECT_TRUE(ts.graph.redraws.empty());
}

// The count of the last row decides what every row holds; a count other than 2, 4, 6 and 8
// fails at the first channel visited, storing nothing.
TEST_F(LoadMeasTest, ValueCounts) {
    auto& m = ts.m();
    m.Disp.DisplayLayout = "all";
    for (int c = 1; c <= 4; ++c) m.Disp.GraphSet[c].Parameter = "S11";
    // Four values on the last row make S11 and S21 of every row.
    m.Disp.GraphSet[2].Parameter = "S21";
    ASSERT_TRUE(eng.LoadFile(File("mixed.s2p", "# MHZ S RI R 50\n100 1 0\n200 2 0 5 0\n")));
    EXPECT_NEAR(Mem(2), 0, 1e-6); // row 1 has no S21: 0 there
    EXPECT_NEAR(m.Trace.MemData(2, 2, 0), 5, 1e-6);
    EXPECT_TRUE(ts.dialogs.MessageTexts().empty());
    // A channel showing S21 first: nothing stored, the box at once.
    m.Disp.GraphSet[1].Parameter = "S21";
    m.Trace.MemData(1, 1, 0) = 7;
    EXPECT_FALSE(eng.LoadFile(File("odd.s2p", RIFile(5))));
    EXPECT_EQ(Mem(1), 7);
    EXPECT_EQ(ts.dialogs.MessageTexts().size(), 1u);
}

// A load that fails stores nothing, into the memory or into the live traces: channels filled
// before the failure would otherwise show a file that was refused, their memory marked valid.
// A single row is refused where it would be stored: its spline gives nothing, read as 0 + j0.
TEST_F(LoadMeasTest, AFailedLoadLeavesEveryValueAsItWas) {
    const struct {
        const char* name;
        const char* text;
        const char* error;
    } files[] = {
        {"three values on the last row", "# MHZ S RI R 50\n100 0.5 0.1\n200 0.5 0.1 7\n",
         "3 values on the last data row; a row holds 2, 4, 6 or 8"},
        {"no data rows", "# MHZ S RI R 50\n", "0 values on the last data row; a row holds 2, 4, 6 or 8"},
        {"one value on the last row", "# MHZ S RI R 50\n100 0.5 0.1\n200 0.5 0.1\n300 0.5\n",
         "1 values on the last data row; a row holds 2, 4, 6 or 8"},
        {"one row", "# MHZ S RI R 50\n300 0.5 0.1\n", "1 data row; at least 2 are needed"},
    };
    auto& m = ts.m();
    m.Disp.DisplayLayout = "all";
    const char* params[] = {"S11", "S21", "S12", "S22"};
    CVec* live[4] = {&m.Meas.S11, &m.Meas.S21, &m.Meas.S12, &m.Meas.S22};
    const cdouble before{0.25, -0.25};
    for (bool toMemory : {true, false})
        for (const auto& f : files) {
            SCOPED_TRACE(std::string(f.name) + (toMemory ? ", to memory" : ", to the live trace"));
            for (int c = 1; c <= 4; ++c) {
                m.Disp.GraphSet[c].Parameter = params[c - 1];
                for (int p = 1; p <= 5; ++p) {
                    m.Trace.MemData(c, p, 0) = before.real();
                    m.Trace.MemData(c, p, 1) = before.imag();
                    (*live[c - 1])[p - 1] = before;
                }
            }
            ts.dialogs.Clear();
            eng.st().Option1 = toMemory;
            EXPECT_FALSE(eng.LoadFile(File("bad.s2p", f.text)));
            EXPECT_EQ(ts.dialogs.MessageTexts(), std::vector<std::string>{std::string(kInvalidTouchstone) + f.error});
            for (int c = 1; c <= 4; ++c) {
                EXPECT_FALSE(m.Disp.GraphSet[c].MemValid) << c;
                for (int p = 1; p <= 5; ++p) {
                    EXPECT_EQ(cdouble(m.Trace.MemData(c, p, 0), m.Trace.MemData(c, p, 1)), before) << c << " " << p;
                    EXPECT_EQ((*live[c - 1])[p - 1], before) << c << " " << p;
                }
            }
            EXPECT_FALSE(m.Disp.MemLoaded);
            EXPECT_TRUE(ts.graph.redraws.empty());
        }
}

// The table takes 10002 rows; the spline takes one fewer and fails on the first parameter stored.
// Rows at one frequency, and a single row, fail there too, so a layout that stores nothing shows
// nothing.
TEST_F(LoadMeasTest, WhatTheSplineCannotTakeFailsWhereItIsStored) {
    auto& m = ts.m();
    m.Disp.DisplayLayout = "one";
    m.Disp.GraphSet[1].Parameter = "S11";
    std::string rows = "# HZ S RI R 50\n";
    for (int i = 1; i <= 10002; ++i) rows += std::to_string(i * 1000) + " 0.5 0\n";
    const std::string big = File("big.s1p", rows);
    const std::string twice = File("twice.s1p", "# MHZ S RI R 50\n100 1 2\n100 1 2\n");
    const std::string one = File("one.s1p", "# MHZ S RI R 50\n300 0.5 0.1\n");
    for (const std::string& path : {big, twice, one}) {
        ts.dialogs.Clear();
        EXPECT_FALSE(eng.LoadFile(path)) << path;
        EXPECT_EQ(ts.dialogs.MessageTexts().size(), 1u) << path;
    }
    EXPECT_FALSE(m.Disp.GraphSet[1].MemValid);
    m.Disp.GraphSet[1].Parameter = "S21";
    for (const std::string& path : {big, twice, one}) {
        ts.dialogs.Clear();
        EXPECT_TRUE(eng.LoadFile(path)) << path;
        EXPECT_TRUE(ts.dialogs.shown.empty()) << path;
    }
}

TEST_F(LoadMeasTest, RowsThatFallTogetherInSinglePrecisionFail) {
    auto& m = ts.m();
    m.Disp.DisplayLayout = "one";
    m.Disp.GraphSet[1].Parameter = "S11";
    // 6 GHz and 200 Hz above it are one single-precision frequency (512 Hz apart there).
    const std::string close = File("close.s1p", "# HZ S RI R 50\n5.9E9 0.1 0\n6E9 0.2 0\n6000000200 0.3 0\n");
    EXPECT_FALSE(eng.LoadFile(close));
    EXPECT_EQ(ts.dialogs.MessageTexts(),
              std::vector<std::string>{std::string(kInvalidTouchstone) +
                                       "Rows 2 and 3 lie at one frequency in single precision"});
    EXPECT_EQ(ts.dialogs.shown[0].title, "Load Data");
    EXPECT_TRUE(ts.graph.redraws.empty());
    EXPECT_FALSE(m.Disp.GraphSet[1].MemValid);
    // 600 Hz apart they stay two rows.
    ts.dialogs.Clear();
    EXPECT_TRUE(eng.LoadFile(File("apart.s1p", "# HZ S RI R 50\n5.9E9 0.1 0\n6E9 0.2 0\n6000000600 0.3 0\n")));
    EXPECT_TRUE(ts.dialogs.shown.empty());
}

TEST_F(LoadMeasTest, SeventyFiveOhmFileLoadsAt50Ohm) {
    auto& m = ts.m();
    m.Disp.DisplayLayout = "one";
    m.Disp.GraphSet[1].Parameter = "S11";
    ASSERT_TRUE(eng.LoadFile(File("z.s1p", "# MHZ S MA R  75\n100 0 0\n500 0 0\n")));
    EXPECT_NEAR(Mem(1), 0.2, 1e-6); // 75 ohm seen from 50 ohm
    // 300 ohm lies outside 10 to 200: the values as read.
    ASSERT_TRUE(eng.LoadFile(File("z.s1p", "# MHZ S MA R 300\n100 0 0\n500 0 0\n")));
    EXPECT_EQ(Mem(1), 0);
}

} // namespace
} // namespace tam::test
