/*
 * Tests MovingAver, which keeps a separate window of the last N complex readings for each point of
 * a plan and returns their mean as each new reading arrives. init(points, N) sets the plan size
 * and factor and returns the factor actually used. The first test compares it with a plain deque
 * average over random data. The others cover counters, clamping of the factor, indexes outside the
 * plan and memory use.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "model/moving_aver.h"

using namespace tam;
using C = std::complex<double>;

TEST(MovingAver, MatchesAPlainWindowAverage) {
    // A fixed seed keeps the random readings the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-5, 5);
    for (int n : {1, 3, 7, 255}) {
        SCOPED_TRACE(n);
        const int points = 5;
        MovingAver av;
        ASSERT_EQ(av.init(points, static_cast<int16_t>(n)), n);
        std::vector<std::deque<C>> window(points + 1);
        for (int sweep = 0; sweep < 600; ++sweep) {
            for (int p = 1; p <= points; ++p) {
                // Some points are skipped on some sweeps, so their windows fill at different
                // rates.
                if ((sweep + p) % 4 == 0) continue; // points need not be fed alike
                const C x(u(rng), u(rng));
                window[p].push_back(x);
                if (static_cast<int>(window[p].size()) > n) window[p].pop_front();
                C ref = 0;
                for (const C& w : window[p]) ref += w;
                ref /= static_cast<double>(window[p].size());
                const C got = av.AverData(p, x);
                ASSERT_NEAR(got.real(), ref.real(), 1e-9);
                ASSERT_NEAR(got.imag(), ref.imag(), 1e-9);
                // The counter is one more than the number of readings held.
                ASSERT_EQ(av.CounterValue(p), static_cast<int>(window[p].size()) + 1);
            }
        }
    }
}

TEST(MovingAver, EdgeCases) {
    MovingAver av;
    EXPECT_EQ(av.init(2, 3), 3);
    EXPECT_EQ(av.CounterValue(1), 1);
    std::vector<double> outs;
    for (double x : {3.0, 6.0, 9.0, 12.0}) outs.push_back(av.AverData(1, {x, -x}).real());
    // The means are 3, (3+6)/2 = 4.5 and (3+6+9)/3 = 6; then 3 leaves the window, giving
    // (6+9+12)/3 = 9.
    EXPECT_EQ(outs, (std::vector<double>{3, 4.5, 6, 9}));
    EXPECT_EQ(av.CounterValue(1), 4); // N + 1 once the window is full
    av.AverData(2, {1, 0});
    EXPECT_EQ(av.CounterValue(2), 2); // each point has its own window

    struct {
        int16_t n, expected;
    } factors[] = {{0, 1}, {-4, 1}, {255, 255}, {300, 255}, {1, 1}};
    for (auto f : factors) EXPECT_EQ(av.init(1, f.n), f.expected) << f.n;
    av.init(1, 1);
    av.AverData(1, {2, 0});
    EXPECT_EQ(av.AverData(1, {5, 1}), C(5, 1)); // N = 1: always the latest reading
}

TEST(MovingAver, PointsOutsideThePlanAreNeverWritten) {
    MovingAver unused;
    EXPECT_EQ(unused.AverData(1, {1, 2}), C(1, 2)); // before init: passed through
    MovingAver av;
    av.init(101, 4);
    // Points are numbered from 1 to the plan size. Any other index passes the reading through and
    // reports a counter of 0.
    for (int32_t i : {0, -1, 102, 10002, 40000}) {
        EXPECT_EQ(av.AverData(i, {7, 7}), C(7, 7));
        EXPECT_EQ(av.CounterValue(i), 0);
    }
    EXPECT_EQ(av.CounterValue(101), 1);
}

TEST(MovingAver, MemoryFollowsTheAveragingFactor) {
    MovingAver av;
    av.init(10001, 4);
    // 10001 points at a factor of 4 must stay under 1 MiB.
    EXPECT_LT(av.Bytes(), 1u << 20); // under 1 MiB, where 257 slots would take 41 MB
    av.init(10001, 255);
    EXPECT_LT(av.Bytes(), 42u << 20);
    av.init(101, 2);
    EXPECT_LT(av.Bytes(), 8u << 10);
}
