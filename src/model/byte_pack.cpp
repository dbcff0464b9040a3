/*
 * Packs and unpacks integers for the instrument link. JoinLsbFirst joins bytes least significant
 * first for the readers, while the Split functions clamp a value and break it into bytes, most
 * significant first. DecodeRxPair turns two received words into a scaled complex value.
 */
#include "model/byte_pack.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tam {

namespace {

uint32_t JoinLsbFirst(std::span<const uint8_t> b, size_t count) {
    uint32_t v = 0;
    // Walks from the last byte down, so b[0] ends up lowest: {0x34, 0x12} gives 0x1234, and
    // BytesToInt's cast then turns 0xFFFF into -1.
    for (size_t i = std::min(count, b.size()); i-- > 0;) v = (v << 8) | b[i];
    return v;
}

// Keeps x within 0 to below limit: negatives and NaN become 0, values at or above the limit limit - 1.
double ClampBelow(double x, double limit) {
    if (!(x >= 0)) return 0;
    return x >= limit ? limit - 1 : x;
}

} // namespace

int32_t BytesToLong(std::span<const uint8_t> b) { return static_cast<int32_t>(JoinLsbFirst(b, 4)); }

int16_t BytesToInt(std::span<const uint8_t> b) { return static_cast<int16_t>(JoinLsbFirst(b, 2)); }

float BytesToSingle(std::span<const uint8_t> b) { return std::bit_cast<float>(JoinLsbFirst(b, 4)); }

double RoundHalfEven(double x) {
    const double r = std::round(x); // halves away from zero
    // An exact half is rounded as half the value and then doubled: 2.5 gives 2 × round(1.25) = 2,
    // 3.5 gives 4 and -2.5 gives -2.
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2 * std::round(x / 2);
    return r;
}

std::array<uint8_t, 2> Split2Bytes(int32_t v) {
    v = std::clamp<int32_t>(v, 0, 65535);
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF)};
}

std::array<uint8_t, 3> Split3Bytes(int32_t v) {
    v = std::clamp<int32_t>(v, 0, 16777215);
    return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>((v >> 8) & 0xFF), static_cast<uint8_t>(v & 0xFF)};
}

std::array<uint8_t, 2> Split2BytesDbl(double x) {
    x = ClampBelow(x, 65536);
    const auto high = static_cast<int32_t>(std::floor(x / 256));
    const auto low = static_cast<int32_t>(RoundHalfEven(x)) % 256;
    return {static_cast<uint8_t>(high), static_cast<uint8_t>(low)};
}

std::array<uint8_t, 4> Split4Bytes(double x) {
    x = ClampBelow(x, 4294967296.0);
    const double b3 = std::floor(x / 16777216);
    const double rest = (x / 16777216 - b3) * 16777216;
    const double b2 = std::floor(rest / 65536);
    // 70000 gives b3 0, b2 1 and c 4464, so the bytes are {0, 1, 17, 112}.
    const auto c = static_cast<int64_t>(RoundHalfEven(rest)) % 65536;
    return {static_cast<uint8_t>(b3), static_cast<uint8_t>(b2), static_cast<uint8_t>(c / 256),
            static_cast<uint8_t>(c % 256)};
}

cdouble DecodeRxPair(std::span<const uint8_t> word1, std::span<const uint8_t> word2, int bwIndex, double scale) {
    const double n = kRxBandwidthDivider[std::clamp(bwIndex, 0, 10)];
    // Word / (scale × divider) × 8.192 / 262144: 32000 at index 0 gives 1.0, and at index 1
    // (divider 2) gives 0.5.
    const auto decode = [&](std::span<const uint8_t> w) { return BytesToLong(w) / (scale * n) * 8.192 / 262144; };
    return {decode(word1), decode(word2)};
}

} // namespace tam
