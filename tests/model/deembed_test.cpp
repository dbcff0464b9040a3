/*
 * Tests the de-embedding routines, which take the measured S-parameters at one point index and
 * strip off the port 1 and port 2 fixture networks held in the embedding arrays. Chain builds a
 * known measurement from two fixtures and a device using the signal-flow formulas. The tests write
 * that measurement at index k and check that the device comes back. Further tests cover thru
 * fixtures, the single-parameter forms, the floor on small transmissions and indexes outside the
 * arrays.
 */
#include <gtest/gtest.h>

#include <memory>

#include "model/deembed.h"
#include "model/twoport.h"

using namespace tam;

namespace {

// Two networks in a chain, from the signal-flow graph (independent of the cascade matrices).
SParams Chain(const SParams& a, const SParams& b) {
    // The denominator sums the reflections bouncing between a's port 2 and b's port 1.
    const cdouble loop = 1.0 - a.m22 * b.m11;
    return {a.m11 + a.m12 * a.m21 * b.m11 / loop, a.m12 * b.m12 / loop, a.m21 * b.m21 / loop,
            b.m22 + b.m21 * b.m12 * a.m22 / loop};
}

void ExpectNear(cdouble a, cdouble b, double tol, const char* what) {
    EXPECT_NEAR(std::abs(a - b), 0, tol) << what << ": " << a << " vs " << b;
}

class DeEmbed : public ::testing::Test {
protected:
    // A single interior index is used, so the neighbouring points can show that nothing else
    // changes.
    static constexpr int k = 123;
    std::unique_ptr<DataModel> model = std::make_unique<DataModel>();
    DataModel& m = *model;

    // The fixtures are reciprocal (S12 = S21), while the device has gain and is not reciprocal, so
    // a swapped port or parameter would show in the result.
    const SParams fixture1{{0.05, -0.1}, {0.8, -0.3}, {0.8, -0.3}, {-0.12, 0.04}};
    const SParams fixture2{{0.02, 0.07}, {0.6, 0.5}, {0.6, 0.5}, {0.1, 0.1}};
    const SParams device{{0.3, 0.2}, {0.05, -0.01}, {1.8, -2.2}, {-0.25, 0.4}};

    void SetPort1(const SParams& s) {
        m.Emb.Port1NetOn = true;
        m.Emb.Port1NetS11[k] = s.m11, m.Emb.Port1NetS12[k] = s.m12;
        m.Emb.Port1NetS21[k] = s.m21, m.Emb.Port1NetS22[k] = s.m22;
    }
    void SetPort2(const SParams& s) {
        m.Emb.Port2NetOn = true;
        m.Emb.Port2NetS11[k] = s.m11, m.Emb.Port2NetS12[k] = s.m12;
        m.Emb.Port2NetS21[k] = s.m21, m.Emb.Port2NetS22[k] = s.m22;
    }
    void SetMeasured(const SParams& s) {
        m.Meas.S11[k] = s.m11, m.Meas.S12[k] = s.m12, m.Meas.S21[k] = s.m21, m.Meas.S22[k] = s.m22;
    }
    void ExpectMeasured(const SParams& e, double tol) const {
        ExpectNear(m.Meas.S11[k], e.m11, tol, "S11");
        ExpectNear(m.Meas.S12[k], e.m12, tol, "S12");
        ExpectNear(m.Meas.S21[k], e.m21, tol, "S21");
        ExpectNear(m.Meas.S22[k], e.m22, tol, "S22");
    }
};

TEST_F(DeEmbed, AllParametersOfTheChainGiveBackTheDevice) {
    SetPort1(fixture1);
    SetPort2(fixture2);
    // The device sits between fixture 1 on port 1 and fixture 2 on port 2.
    SetMeasured(Chain(Chain(fixture1, device), fixture2));
    DeEmbedAll(m, k);
    ExpectMeasured(device, 1e-12);
    // Other points are untouched.
    EXPECT_EQ(m.Meas.S11[k + 1], cdouble(0, 0));
}

TEST_F(DeEmbed, PerfectThruNetworksLeaveTheDataAlone) {
    // An all-thru network has no reflection and unit transmission both ways.
    SetPort1({0, 1, 1, 0});
    SetPort2({0, 1, 1, 0});
    SetMeasured(device);
    DeEmbedAll(m, k);
    ExpectMeasured(device, 1e-14);
    DeEmbedS11S21(m, k);
    DeEmbedS21(m, k);
    DeEmbedS11(m, k);
    ExpectMeasured(device, 1e-14);
}

TEST_F(DeEmbed, ReflectionIsMovedToTheFarSideOfThePort1Network) {
    const cdouble meas(0.4, -0.3);
    const SParams f = fixture1;
    m.Meas.S11[k] = meas;
    DeEmbedS11(m, k); // network off: nothing at all happens
    EXPECT_EQ(m.Meas.S11[k], meas);
    SetPort1(f);
    // An all-zero port 2 network would zero any result it took part in, so an unchanged formula
    // below shows S11 ignores port 2.
    SetPort2({0, 0, 0, 0}); // never applies to S11
    DeEmbedS11(m, k);
    // Solves the one-port relation meas = f11 + f12·f21·Γ/(1 − f22·Γ) for Γ.
    ExpectNear(m.Meas.S11[k], (meas - f.m11) / (f.m12 * f.m21 + f.m22 * (meas - f.m11)), 1e-12, "S11");
}

TEST_F(DeEmbed, TransmissionAlonePassesBothNetworks) {
    // Matched fixtures: the measured transmission is their product with the device's.
    SetPort1({0, {0.5, 0.5}, {0.5, 0.5}, 0});
    SetPort2({0, 0.8, 0.8, 0});
    m.Meas.S21[k] = cdouble(0.5, 0.5) * device.m21 * 0.8;
    DeEmbedS21(m, k);
    ExpectNear(m.Meas.S21[k], device.m21, 1e-12, "S21");
    // S11 and S21 together: exact for a one-way device when the port 2 fixture is matched on the
    // device side (the unmeasured S22 is taken as 0).
    SetPort1(fixture1);
    const SParams fixture2Matched{0, fixture2.m12, fixture2.m21, fixture2.m22};
    SetPort2(fixture2Matched);
    const SParams oneWay{device.m11, 0, device.m21, 0};
    const SParams chain = Chain(Chain(fixture1, oneWay), fixture2Matched);
    m.Meas.S11[k] = chain.m11, m.Meas.S21[k] = chain.m21;
    DeEmbedS11S21(m, k);
    ExpectNear(m.Meas.S11[k], device.m11, 1e-12, "S11");
    ExpectNear(m.Meas.S21[k], device.m21, 1e-12, "S21");
}

TEST_F(DeEmbed, TinyTransmissionsMeetTheDivisionFloor) {
    // No network is switched on here, so only the floor acts. For 1e-7 it gives 1e-11 × 1e-7 /
    // 1e-14 = 1e-4, while 1e-5 passes unchanged, and an exact zero stays zero.
    const std::pair<cdouble, cdouble> cases[] = {
        {{0.3, -0.4}, {0.3, -0.4}},
        {{1e-5, 0}, {1e-5, 0}},
        {{1e-7, 0}, {1e-4, 0}},   // 1e-11 x S21 / |S21|^2
        {{0, -1e-7}, {0, -1e-4}},
        {{0, 0}, {0, 0}},
    };
    for (auto [in, out] : cases) {
        m.Meas.S21[k] = in;
        DeEmbedS21(m, k);
        // The tolerance grows with the size of the expected value.
        ExpectNear(m.Meas.S21[k], out, 1e-12 + 1e-9 * std::abs(out), "S21");
    }
    // A fixture without transmission turns the result to 0.
    SetPort1({0, 0, 0, 0});
    m.Meas.S21[k] = 0.5;
    DeEmbedS21(m, k);
    EXPECT_EQ(m.Meas.S21[k], cdouble(0, 0));
}

TEST_F(DeEmbed, IndexesOutsideTheArraysAreIgnored) {
    SetPort1(fixture1);
    // Both indexes lie just outside the arrays. Reaching the end of the test without a crash is
    // the check.
    for (int bad : {-1, kMaxPoints}) {
        DeEmbedS21(m, bad);
        DeEmbedS11(m, bad);
        DeEmbedS11S21(m, bad);
        DeEmbedAll(m, bad);
    }
    DeEmbedAll(m, kMaxPoints - 1); // the last point is inside
    SUCCEED();
}

} // namespace
