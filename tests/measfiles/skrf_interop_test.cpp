// Interoperability with scikit-rf in both directions: our files read by it, its files read by us.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "measfiles/core/load_meas.h"
#include "measfiles/core/save_meas.h"
#include "measfiles_fixture.h"

namespace tam::test {
namespace {

// The helper script is found under the test data directory given at build time.
const std::string kScript = std::string(TAMBREL_TEST_DATA) + "/measfiles/skrf_io.py";

// The "V" lines a helper run prints, each as numbers; its other output (notices) is ignored.
std::vector<std::vector<double>> RunSkrf(const std::string& args) {
    std::vector<std::vector<double>> rows;
    // The script path and arguments are single-quoted so that blanks in a path survive the shell,
    // and stderr is discarded so that only stdout is scanned.
    FILE* p = popen(("/usr/bin/python3 '" + kScript + "' " + args + " 2>/dev/null").c_str(), "r");
    // A failed start yields no rows, which the callers' size assertions then report.
    if (!p) return rows;
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) {
        // Only lines beginning "V " carry values; each is parsed up to the first piece that is not
        // a number.
        if (buf[0] != 'V' || buf[1] != ' ') continue;
        std::istringstream in(buf + 2);
        std::vector<double> row;
        for (double v; in >> v;) row.push_back(v);
        rows.push_back(row);
    }
    pclose(p);
    return rows;
}

// The exit status is 0 only when python3 could import skrf.
bool SkrfAvailable() { return std::system("/usr/bin/python3 -c 'import skrf' >/dev/null 2>&1") == 0; }

class SkrfInterop : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body, so nothing below runs without scikit-rf.
        if (!SkrfAvailable()) GTEST_SKIP() << "/usr/bin/python3 has no scikit-rf (Debian python3-scikit-rf)";
        ts.s.InitGlobals();
        auto& m = ts.m();
        m.Plan.NumPoints = 21;
        m.Plan.StartFreq = 300000;
        // Over 21 points the step is 299,985,000 Hz, so point 21 falls at 6 GHz.
        m.Plan.StepFreq = (6e9 - 300000) / 20;
        for (int i = 0; i < 21; ++i) {
            const double t = i / 20.0;
            m.Meas.S11[i] = std::polar(0.05 + 0.4 * t, -3.0 * t);
            m.Meas.S21[i] = std::polar(0.9 - 0.5 * t, 1.0 - 9.0 * t);
            // S12 stays between 0.002 and 0.012, which tests the transmission resolution relative
            // to a small magnitude.
            m.Meas.S12[i] = std::polar(0.002 + 0.01 * t, 2.0 - 8.0 * t);
            m.Meas.S22[i] = std::polar(0.3 - 0.2 * t, 0.5 + 4.0 * t);
        }
        eng.FormLoad();
    }
    std::string Save(SaveFormatOption f, const std::string& name) {
        eng.SelectFormat(f);
        ts.dialogs.fileAnswers.push_back(docs.path() + "/" + name);
        EXPECT_EQ(eng.Save(FixedStamp()), SaveResult::Saved);
        return docs.path() + "/" + name;
    }
    TempDocs docs;
    TestSession ts;
    SaveMeasEngine eng{ts.s};
};

// The resolution of our Touchstone file: 5 decimals of a reflection's magnitude, 3 of a
// transmission's mantissa, 2 decimals of degrees (half a unit in the last place each).
double Resolution(int k, cdouble want) {
    const double mag = std::abs(want);
    // Example: a reflection of magnitude 0.3 gives 5.005e-6 + 0.3*0.0051*pi/180 = 3.17e-5; a
    // transmission of 0.9 gives 4.5045e-4 + 8.01e-5 = 5.31e-4.
    return (k == 0 || k == 3 ? 5e-6 : 5e-4 * mag) * 1.001 + mag * 0.0051 * M_PI / 180;
}

TEST_F(SkrfInterop, OurFilesReadBySkrfGiveOurValuesWithinTheirResolution) {
    for (float zo : {50.0f, 75.0f}) {
        ts.m().Emb.SysZo = zo;
        const std::string path = Save(SaveFormatOption::TouchstoneS2p, "dut" + std::to_string(int(zo)) + ".s2p");
        const auto rows = RunSkrf("read '" + path + "'");
        ASSERT_EQ(rows.size(), 21u) << path;
        const CVec* src[4] = {&ts.m().Meas.S11, &ts.m().Meas.S21, &ts.m().Meas.S12, &ts.m().Meas.S22};
        for (int i = 0; i < 21; ++i) {
            // Each row holds the frequency followed by real and imaginary parts of S11, S21, S12
            // and S22.
            ASSERT_EQ(rows[i].size(), 9u);
            EXPECT_NEAR(rows[i][0], 300000 + i * ts.m().Plan.StepFreq, 0.5) << i; // to the hertz
            for (int k = 0; k < 4; ++k) {
                const cdouble want = (*src[k])[i];
                // Pair k sits at columns 1+2k and 2+2k, matching the order of src.
                const cdouble got{rows[i][1 + 2 * k], rows[i][2 + 2 * k]};
                // As written (scikit-rf keeps R).
                EXPECT_NEAR(std::abs(got - want), 0, Resolution(k, want)) << "zo " << zo << " point " << i << " S" << k;
            }
        }
    }
    // A one-port file as scikit-rf takes it: S21, which the S1p option also ticks, unticked.
    ts.m().Emb.SysZo = 50;
    eng.SelectFormat(SaveFormatOption::TouchstoneS1p);
    // With S21 unticked, only S11 is written, so each row reads back as frequency, real and
    // imaginary.
    eng.st().Check[1] = false;
    ts.dialogs.fileAnswers.push_back(docs.path() + "/dut.s1p");
    ASSERT_EQ(eng.Save(FixedStamp()), SaveResult::Saved);
    const std::string one = docs.path() + "/dut.s1p";
    const auto rows = RunSkrf("read '" + one + "'");
    ASSERT_EQ(rows.size(), 21u);
    for (int i = 0; i < 21; ++i) {
        ASSERT_EQ(rows[i].size(), 3u);
        EXPECT_NEAR(std::abs(cdouble(rows[i][1], rows[i][2]) - ts.m().Meas.S11[i]), 0, Resolution(0, ts.m().Meas.S11[i]))
            << i;
    }
}

TEST_F(SkrfInterop, SkrfFilesReadByUsGiveItsValuesAt50Ohm) {
    struct Case {
        const char* form;
        int ports;
        double z0;
    } cases[] = {{"ri", 2, 50}, {"ma", 2, 75}, {"db", 2, 75}, {"ri", 1, 75}, {"ma", 1, 50}, {"db", 1, 75}};
    for (const auto& c : cases) {
        const std::string name = std::string("sk_") + c.form + std::to_string(c.ports) + "_" + std::to_string(int(c.z0));
        // The script writes the file into the temporary directory with 31 points and prints the
        // values at 50 ohm that the reader must reproduce.
        const auto want = RunSkrf("write '" + docs.path() + "' " + name + " " + c.form + " " +
                                  std::to_string(c.ports) + " " + std::to_string(c.z0) + " 31");
        ASSERT_EQ(want.size(), 31u) << name;
        const auto got = ReadTouchstoneFile(docs.path() + "/" + name + (c.ports == 1 ? ".s1p" : ".s2p"),
                                            LoadMeasEngine::Options());
        ASSERT_TRUE(got.ok) << name << ": " << got.error;
        ASSERT_EQ(got.data.Rows(), 31);
        // A one-port row carries one pair (2 values), and a two-port row carries four pairs (8
        // values).
        EXPECT_EQ(got.data.ValueCount, c.ports == 1 ? 2 : 8);
        for (int i = 0; i < 31; ++i) {
            // Frequencies must match exactly, while values may differ by up to 2e-7 to allow for
            // renormalisation from 75 ohm.
            EXPECT_DOUBLE_EQ(got.data.Freq[i], want[i][0]);
            for (int v = 0; v < got.data.ValueCount; ++v)
                EXPECT_NEAR(got.data.Values[i][v], want[i][1 + v], 2e-7) << name << " row " << i << " value " << v;
        }
    }
}

} // namespace
} // namespace tam::test
