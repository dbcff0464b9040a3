// The library's bench: what "connect ..." puts on the virtual instrument's ports, from the kit in
// force.

#include <gtest/gtest.h>

#include <cstdlib>
#include <numbers>

#include "automation/core/library_state.h"
#include "sim/virtual_instrument.h"
#include "testsupport/fakes.h"

namespace tam::test {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

struct BenchRig {
    BenchRig() {
        setenv("TAMBRELINK_INSTRUMENT", "virtual", 1);
        st.UseInstrumentFromEnvironment();
        unsetenv("TAMBRELINK_INSTRUMENT");
    }
    sim::SParams At(double f) { return st.Virtual()->Dut(f); }
    TestClock clock;
    automation::LibraryState st{&clock};
};

TEST(LibraryBench, StandardsComeFromTheKitInForceOnEachPort) {
    BenchRig r;
    DataModel& m = r.st.s().m();
    // Port 1: a lossless short 40 ps behind its plane, no load data. Port 2: measured open data of
    // 0.9, and load data of 0.05 - 0.02j.
    m.P1.ShortDelay = 40e-12;
    for (int k = 0; k < kKitRows; ++k) {
        const auto f = static_cast<float>(300000.0 + k * 30e6);
        m.P2.OpenData[k] = {f, 0.9f, 0};
        m.P2.ShortData[k] = {f, -1, 0};
        m.P2.LoadData[k] = {f, 0.05f, -0.02f};
    }
    m.P2.ShortOpenOn = m.P2.LoadAvail = true;
    ASSERT_TRUE(r.st.Bench("connect short open"));
    for (const double f : {1e9, 4.5e9}) {
        EXPECT_LT(std::abs(r.At(f).S11 + std::polar(1.0, -2 * kTwoPi * f * 40e-12)), 1e-12) << f;
        EXPECT_LT(std::abs(r.At(f).S22 - 0.9), 1e-6) << f;
        EXPECT_EQ(r.At(f).S21, cdouble(0));
    }
    ASSERT_TRUE(r.st.Bench("connect load load"));
    EXPECT_EQ(r.At(2e9).S11, cdouble(0)) << "no load data: ideal";
    EXPECT_LT(std::abs(r.At(2e9).S22 - cdouble(0.05, -0.02)), 1e-6);
    // The kit is read when the standard is connected: a later kit change needs a new connection.
    m.P2.LoadAvail = false;
    EXPECT_LT(std::abs(r.At(2e9).S22 - cdouble(0.05, -0.02)), 1e-6);
}

TEST(LibraryBench, ThruIsTheKitsThruOrFlushAndALineIsAnUnknownThru) {
    BenchRig r;
    DataModel& m = r.st.s().m();
    ASSERT_TRUE(r.st.Bench("connect thru"));
    EXPECT_EQ(r.At(3e9).S21, cdouble(1));
    EXPECT_EQ(r.At(3e9).S11, cdouble(0));
    for (int k = 0; k < kKitRows; ++k) {
        const double f = 300000.0 + k * 30e6;
        const cdouble t = std::polar(0.98, -kTwoPi * f * 70e-12);
        m.ThruData[k] = {static_cast<float>(f), 0.03f, 0, static_cast<float>(t.real()), static_cast<float>(t.imag()),
                         static_cast<float>(t.real()), static_cast<float>(t.imag()), 0.02f, 0};
    }
    m.ThruAvail = true;
    ASSERT_TRUE(r.st.Bench("connect thru"));
    EXPECT_LT(std::abs(r.At(3e9).S21 - std::polar(0.98, -kTwoPi * 3e9 * 70e-12)), 1e-5);
    EXPECT_NEAR(r.At(3e9).S11.real(), 0.03, 1e-7);
    ASSERT_TRUE(r.st.Bench("connect line 45"));
    const sim::SParams line = r.At(3e9);
    EXPECT_EQ(line.S21, line.S12);
    EXPECT_NEAR(std::arg(line.S21 / std::polar(1.0, -kTwoPi * 3e9 * 0.045 / 299792458)), 0, 1e-12);
    for (const char* bad : {"connect line", "connect line -1", "connect line x", "connect open", "connect open thru",
                            "connect"})
        EXPECT_FALSE(r.st.Bench(bad)) << bad;
}

} // namespace
} // namespace tam::test
