// A saved measurement read back: every value within the resolution of its format, in every format,
// with the items still in their print zones; and the loaded trace of a saved sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "measfiles/core/load_meas.h"
#include "measfiles/core/save_meas.h"
#include "measfiles/core/touchstone.h"
#include "measfiles_fixture.h"

namespace tam::test {
namespace {

// How far a value read back may lie from the value saved: half a unit in the last place that its
// format writes (5 decimals of a reflection's magnitude, 3 of a transmission's mantissa, 4 of a
// real or imaginary part's mantissa, 2 decimals of degrees), and the phase's own floor on a real
// part below 1e-9 (taken as 1e-9), which turns the angle of such a value.
double Tolerance(SaveFormatOption f, int k, cdouble want) {
    const double mag = std::abs(want), deg = std::numbers::pi / 180;
    if (f == SaveFormatOption::RealImag) return 1e-4 * mag;
    const bool reflection = k == 0 || k == 3;
    double magTol;
    if (f == SaveFormatOption::LogMagPhase) {
        const double db = std::fabs(20 * std::log10(mag));
        magTol = mag * (std::pow(10.0, (reflection ? 5e-6 : 5e-4 * db) / 20) - 1);
    } else {
        magTol = reflection ? 5e-6 : 5e-4 * mag;
    }
    const double floored = std::fabs(want.real()) < 1e-9
                               ? std::fabs(std::remainder(std::arg(want) - std::atan(want.imag() / 1e-9), 2 * std::numbers::pi))
                               : 0;
    const double phaseTol = 0.0051 * deg + floored;
    return magTol * 1.001 + mag * phaseTol;
}

// Values that the formats find hard: small magnitudes (an attenuator's match near -95 dB),
// angles near +-180 and +-90 with a real part below 1e-9, magnitudes above 1, and a spread of
// magnitudes from 1e-9 to 2 at every angle.
cdouble HardValue(int k, int i) {
    switch ((i + 3 * k) % 17) {
    case 0: return std::polar(std::pow(10.0, -94.69 / 20), 2.0);
    case 1: return {-0.25, 0.0};
    case 2: return {-0.25, -1e-12};
    case 3: return {-5e-10, 1.84e-5};
    case 4: return {4e-10, -3.3e-7};
    case 5: return std::polar(1.9, -0.3);
    default: break;
    }
    const double golden = std::fmod(i * 0.6180339887 + k * 0.25, 1.0), silver = std::fmod(i * 0.4142135624, 1.0);
    return std::polar(std::pow(10.0, -9 + 9.3 * golden), std::numbers::pi * (2 * silver - 1));
}

class SaveReload : public ::testing::Test {
protected:
    SaveReload() {
        ts.s.InitGlobals(); // 101 points from 300 kHz to 6 GHz
        auto& m = ts.m();
        CVec* s[4] = {&m.Meas.S11, &m.Meas.S21, &m.Meas.S12, &m.Meas.S22};
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < m.Plan.NumPoints; ++i) (*s[k])[i] = HardValue(k, i);
        eng.FormLoad();
    }
    cdouble Saved(int k, int i) {
        const auto& d = ts.m().Meas;
        return (k == 0 ? d.S11 : k == 1 ? d.S21 : k == 2 ? d.S12 : d.S22)[i];
    }
    TempDocs docs;
    TestSession ts;
    SaveMeasEngine eng{ts.s};
};

// The columns at which the items of a data line start.
std::vector<size_t> ItemColumns(const std::string& line) {
    std::vector<size_t> cols;
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] != ' ' && (i == 0 || line[i - 1] == ' ')) cols.push_back(i + 1);
    return cols;
}

TEST_F(SaveReload, EveryFormatGivesBackEachValueWithinItsResolutionInItsZones) {
    struct Form {
        SaveFormatOption option;
        const char* optionLine; // how a data export reads as Touchstone
    } forms[] = {{SaveFormatOption::TouchstoneS2p, ""},
                 {SaveFormatOption::RealImag, "# MHZ S RI R 50\n"},
                 {SaveFormatOption::MagPhase, "# MHZ S MA R 50\n"},
                 {SaveFormatOption::LogMagPhase, "# MHZ S DB R 50\n"}};
    for (const Form& f : forms) {
        SCOPED_TRACE(static_cast<int>(f.option));
        eng.SelectFormat(f.option);
        eng.st().Check = {true, true, true, true};
        const std::string text = eng.FileText(FixedStamp());
        const TouchstoneResult r = ReadTouchstone(f.optionLine + text, LoadMeasEngine::Options());
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.data.Rows(), 101);
        for (int i = 0; i < 101; ++i) {
            EXPECT_NEAR(r.data.Freq[i], 300000 + i * 59997000.0, 0.5) << i;
            for (int k = 0; k < 4; ++k) {
                const cdouble want = Saved(k, i);
                EXPECT_LE(std::abs(r.data.Param(i, k) - want), Tolerance(f.option, k, want))
                    << "point " << i + 1 << " S" << k << " " << want;
            }
        }
        // Nine items a line, each at the start of its print zone (a data export's frequency after
        // its sign blank).
        const size_t first = f.optionLine[0] ? 2 : 1;
        const std::vector<size_t> zones{first, 15, 29, 43, 57, 71, 85, 99, 113};
        size_t from = 0, lines = 0;
        for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
            const std::string line = text.substr(from, end - from);
            if (line[0] == '!' || line[0] == '#') continue;
            ++lines;
            EXPECT_EQ(ItemColumns(line), zones) << line;
            EXPECT_EQ(line.substr(line.size() - 1), " ");
        }
        EXPECT_EQ(lines, 101u);
    }
}

TEST_F(SaveReload, ASavedSweepLoadsBackOntoItsOwnPoints) {
    // An attenuator's sweep: -20 dB with delay in transmission, small matches down to -100 dB.
    auto& m = ts.m();
    for (int i = 0; i < 101; ++i) {
        const double f = m.Plan.StartFreq + i * m.Plan.StepFreq;
        const double turn = -2 * std::numbers::pi * f * 120e-12;
        m.Meas.S21[i] = m.Meas.S12[i] = std::polar(0.1, turn);
        m.Meas.S11[i] = std::polar(std::pow(10.0, (-75 - 25 * std::fmod(i * 0.618, 1.0)) / 20), 3.0 * i);
        m.Meas.S22[i] = std::polar(std::pow(10.0, -94.69 / 20), 1.0 - 2.0 * i);
    }
    const std::string path = docs.path() + "/atten.s2p";
    eng.SelectFormat(SaveFormatOption::TouchstoneS2p);
    ts.dialogs.fileAnswers.push_back(path);
    ASSERT_EQ(eng.Save(FixedStamp()), SaveResult::Saved);

    m.Disp.DisplayLayout = "all";
    const char* params[] = {"S11", "S21", "S12", "S22"};
    for (int c = 1; c <= 4; ++c) m.Disp.GraphSet[c].Parameter = params[c - 1];
    LoadMeasEngine load(ts.s);
    ASSERT_TRUE(load.LoadFile(path));
    EXPECT_TRUE(ts.dialogs.MessageTexts().empty());
    for (int c = 1; c <= 4; ++c)
        for (int p = 1; p <= 101; ++p) {
            const cdouble got{m.Trace.MemData(c, p, 0), m.Trace.MemData(c, p, 1)};
            const cdouble want = Saved(c - 1, p - 1);
            EXPECT_LE(std::abs(got - want), Tolerance(SaveFormatOption::TouchstoneS2p, c - 1, want))
                << params[c - 1] << " point " << p;
        }
}

} // namespace
} // namespace tam::test
