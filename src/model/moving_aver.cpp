/*
 * Keeps, for every point, a ring of N + 1 readings and their running sum, so each AverData call
 * updates that point's window average in constant time. init must come first: it sizes all four
 * arrays for points 1..points and sets every slot and counter to 1.
 */
#include "model/moving_aver.h"

#include <algorithm>

namespace tam {

int16_t MovingAver::init(int32_t points, int16_t n) {
    n_ = static_cast<int16_t>(std::clamp<int>(n, 1, 255));
    points_ = std::max(points, 0);
    // One more cell than points, so a point's 1-based index addresses its cell directly.
    const size_t cells = static_cast<size_t>(points_) + 1;
    // New arrays, so that a smaller factor also gives the memory of a larger one back.
    hist_ = std::vector<std::complex<double>>(cells * static_cast<size_t>(n_ + 1));
    sum_ = std::vector<std::complex<double>>(cells);
    writeSlot_ = std::vector<int16_t>(cells, 1);
    counter_ = std::vector<int16_t>(cells, 1);
    return n_;
}

size_t MovingAver::Bytes() const {
    return (hist_.capacity() + sum_.capacity()) * sizeof(std::complex<double>) +
           (writeSlot_.capacity() + counter_.capacity()) * sizeof(int16_t);
}

int16_t MovingAver::CounterValue(int32_t index) const {
    return (index >= 1 && index <= points_) ? counter_[static_cast<size_t>(index)] : int16_t{0};
}

std::complex<double> MovingAver::AverData(int32_t index, std::complex<double> reading) {
    if (index < 1 || index > points_) return reading;
    const size_t i = static_cast<size_t>(index);
    // The -1 offset makes ring[1..N+1] cover hist_[i(N+1)] to hist_[i(N+1)+N]; for example, with N
    // = 2, point 1 uses hist_[3..5].
    std::complex<double>* ring = hist_.data() + i * static_cast<size_t>(n_ + 1) - 1; // ring[1..N+1]
    std::complex<double>& sum = sum_[i];
    int16_t& slot = writeSlot_[i];
    int16_t& count = counter_[i];
    sum += reading;
    ring[slot] = reading;
    std::complex<double> out;
    // Window full: the slot after the one just written holds the reading from N sweeps ago. With N
    // = 2, readings r1, r2 and r3 fill slots 1 to 3; at r3 slot 1 (r1) is subtracted, leaving (r2
    // + r3) / 2.
    if (count > n_) {
        const int oldSlot = slot == n_ + 1 ? 1 : slot + 1;
        sum -= ring[oldSlot];
        out = sum / static_cast<double>(n_);
    } else {
        // Still filling: count is the number of readings so far, including this one.
        out = sum / static_cast<double>(count);
    }
    if (count <= n_) ++count;
    if (++slot > n_ + 1) slot = 1;
    return out;
}

} // namespace tam
