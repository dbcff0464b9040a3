#pragma once
// Sliding average over sweeps, kept per point: each reading of a point is averaged with that point's
// readings of the previous N - 1 sweeps. The history holds only the N + 1 readings the window
// needs per point (the new one is stored before the oldest leaves), so memory follows N.

#include <complex>
#include <cstdint>
#include <vector>

namespace tam {

class MovingAver {
public:
    // Starts anew for points 1..points with the factor n (below 1 gives 1, above 255 gives 255);
    // returns the factor in use.
    int16_t init(int32_t points, int16_t n);
    // 1 + the number of readings in the window of a point (at most N + 1); 0 outside the points.
    int16_t CounterValue(int32_t index) const;
    // Adds a reading of a point and returns the average over its window. A point outside
    // 1..points (or before init) is returned unchanged and changes nothing.
    std::complex<double> AverData(int32_t index, std::complex<double> reading);

    int16_t N() const { return n_; }
    int32_t Points() const { return points_; }
    // Heap bytes held.
    size_t Bytes() const;

private:
    int16_t n_ = 0;
    int32_t points_ = 0;
    std::vector<std::complex<double>> hist_; // per point, ring slots 1..N+1
    std::vector<std::complex<double>> sum_;
    std::vector<int16_t> writeSlot_, counter_;
};

} // namespace tam
