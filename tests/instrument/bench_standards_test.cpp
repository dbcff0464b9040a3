// The bench's calibration standards: the physics of offset standards and what a kit's numbers and
// data turn into.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/kit_standards.h"
#include "sim/standards.h"

using namespace tam;
using sim::cdouble;

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

TEST(BenchStandards, LosslessOffsetsTurnTheLumpedTerminationByTheTwoWayDelay) {
    sim::KitStandards k;
    k.ShortL = 20e-12;
    k.ShortDelay = 33e-12;
    k.OpenC = {40e-15, 0, 0, 0};
    k.OpenDelay = 17e-12;
    for (const double f : {1e6, 1e9, 6e9}) {
        const cdouble xl(0, kTwoPi * f * k.ShortL), xc(0, -1 / (kTwoPi * f * 40e-15));
        const cdouble shortAt = (xl - 50.0) / (xl + 50.0) * std::polar(1.0, -2 * kTwoPi * f * k.ShortDelay);
        const cdouble openAt = (xc - 50.0) / (xc + 50.0) * std::polar(1.0, -2 * kTwoPi * f * k.OpenDelay);
        EXPECT_LT(std::abs(sim::ShortReflection(k, f, 50) - shortAt), 1e-12) << f;
        EXPECT_LT(std::abs(sim::OpenReflection(k, f, 50) - openAt), 1e-12) << f;
        EXPECT_EQ(sim::LoadReflection(k, f), cdouble(0)) << "no data: an ideal load";
    }
    // Loss takes magnitude, more at higher frequencies (skin effect).
    k.ShortLoss = 2.0;
    const double at1 = std::abs(sim::ShortReflection(k, 1e9, 50)), at4 = std::abs(sim::ShortReflection(k, 4e9, 50));
    EXPECT_LT(at1, 1 - 5e-4);
    EXPECT_LT(at4, at1);
}

TEST(BenchStandards, KitDataTakesThePlaceOfTheDefinitionAndIsInterpolatedSmoothly) {
    CalKitPort kit;
    kit.ShortL = 1e-9; // far from the data: shows which one is used
    auto load = [](double f) { return cdouble(0.02 + 0.01 * std::sin(f / 1e9), -0.01 * std::cos(f / 7e8)); };
    auto open = [](double f) { return std::polar(1.0, -kTwoPi * f * 2 * 20e-12); };
    for (int r = 0; r < kKitRows; ++r) {
        const double f = 300000.0 + r * 30e6;
        kit.LoadData[r] = {static_cast<float>(f), static_cast<float>(load(f).real()), static_cast<float>(load(f).imag())};
        kit.ShortData[r] = {static_cast<float>(f), -1, 0};
        kit.OpenData[r] = {static_cast<float>(f), static_cast<float>(open(f).real()), static_cast<float>(open(f).imag())};
    }
    kit.LoadAvail = kit.ShortOpenOn = true;
    const sim::KitStandards k = sim::KitStandardsOf(kit);
    for (const double f : {300000.0, 10e6, 1234.5e6, 5999e6}) {
        EXPECT_LT(std::abs(sim::LoadReflection(k, f) - load(f)), 1e-6) << f;
        EXPECT_LT(std::abs(sim::OpenReflection(k, f, 50) - open(f)), 1e-5) << f;
        EXPECT_LT(std::abs(sim::ShortReflection(k, f, 50) + 1.0), 1e-12) << f;
    }
    // Switched off, the data plays no part.
    kit.LoadAvail = kit.ShortOpenOn = false;
    const sim::KitStandards d = sim::KitStandardsOf(kit);
    EXPECT_EQ(sim::LoadReflection(d, 1e9), cdouble(0));
    const cdouble x(0, kTwoPi * 1e9 * 1e-9);
    EXPECT_LT(std::abs(sim::ShortReflection(d, 1e9, 50) - (x - 50.0) / (x + 50.0)), 1e-12);
    // A table without rising frequencies (a kit whose data rows were never filled) gives a value, not NaN.
    kit.LoadAvail = true;
    kit.LoadData = {};
    EXPECT_FALSE(std::isnan(std::abs(sim::LoadReflection(sim::KitStandardsOf(kit), 1e9))));
}

TEST(BenchStandards, KitThruDataAndAirLine) {
    KitTable<9> data{};
    for (int r = 0; r < kKitRows; ++r) {
        const double f = 300000.0 + r * 30e6;
        const cdouble t = std::polar(0.99, -kTwoPi * f * 50e-12);
        data[r] = {static_cast<float>(f), 0.01f, 0, static_cast<float>(t.real()), static_cast<float>(t.imag()),
                   static_cast<float>(t.real()), static_cast<float>(t.imag()), 0, -0.02f};
    }
    const sim::DutModel thru = sim::TableThru(sim::ThruTableOf(data));
    const sim::SParams s = thru(2.5e9);
    EXPECT_LT(std::abs(s.S21 - std::polar(0.99, -kTwoPi * 2.5e9 * 50e-12)), 1e-5);
    EXPECT_EQ(s.S21, s.S12);
    EXPECT_NEAR(s.S11.real(), 0.01, 1e-7);
    EXPECT_NEAR(s.S22.imag(), -0.02, 1e-7);
    // The air line: reciprocal, a little loss, its length's delay in free space.
    const sim::SParams l = sim::AirLine(3e9, 30);
    EXPECT_EQ(l.S21, l.S12);
    EXPECT_LT(std::abs(l.S21), 1.0);
    EXPECT_NEAR(std::arg(l.S21 / std::polar(1.0, -kTwoPi * 3e9 * 0.030 / 299792458)), 0, 1e-12);
}

} // namespace
