/*
 * Checks the byte packing helpers: joining bytes into 32- and 16-bit signed integers and singles
 * least significant byte first, splitting values into 2, 3 or 4 bytes most significant first,
 * clamping, round-half-even, and decoding receiver word pairs by a bandwidth divider. Joins read
 * only the leading bytes a width needs and treat bytes missing from a short buffer as 0.
 * Fractional splits round the low byte or word half to even on its own while higher bytes take the
 * floor, so no carry passes upward.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/byte_pack.h"

using namespace tam;

namespace {

using B2 = std::array<uint8_t, 2>;
using B3 = std::array<uint8_t, 3>;
using B4 = std::array<uint8_t, 4>;

// The top byte's high bit is the sign, so {0,0,0,128} is -2^31; singles are IEEE bit patterns,
// {0,0,128,63} being 0x3F800000, which is 1.0.
TEST(BytePack, JoinsLeastSignificantFirst) {
    EXPECT_EQ(BytesToLong(B4{255, 255, 255, 255}), -1);
    EXPECT_EQ(BytesToLong(B4{0, 0, 0, 128}), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(BytesToLong(B4{0x78, 0x56, 0x34, 0x12}), 0x12345678);
    EXPECT_EQ(BytesToLong(B4{255, 255, 255, 127}), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(BytesToInt(B2{0, 128}), -32768);
    EXPECT_EQ(BytesToInt(B2{255, 127}), 32767);
    EXPECT_EQ(BytesToInt(B2{44, 1}), 300);
    EXPECT_EQ(BytesToSingle(B4{0, 0, 128, 63}), 1.0f);
    EXPECT_EQ(BytesToSingle(B4{0, 0, 32, 193}), -10.0f);
}

TEST(BytePack, JoiningUsesOnlyTheLeadingBytes) {
    const std::vector<uint8_t> record{0x10, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    // Only the first four bytes are joined; the trailing 0xFF bytes are ignored.
    EXPECT_EQ(BytesToLong(record), 16);
    EXPECT_EQ(BytesToInt(std::span(record).subspan(4)), -1);
    // A short buffer reads its missing high bytes as 0 instead of past its end.
    EXPECT_EQ(BytesToLong(std::span(record).subspan(4)), 0xFFFF);
    EXPECT_EQ(BytesToInt(std::span<const uint8_t>()), 0);
}

// 130064 = 1·65536 + 252·256 + 16, and 1073741896 = 0x40000048.
TEST(BytePack, SplitsMostSignificantFirst) {
    EXPECT_EQ(Split2Bytes(300), (B2{1, 44}));
    EXPECT_EQ(Split2Bytes(65535), (B2{255, 255}));
    EXPECT_EQ(Split3Bytes(130064), (B3{1, 252, 16}));
    EXPECT_EQ(Split3Bytes(16777215), (B3{255, 255, 255}));
    EXPECT_EQ(Split4Bytes(1073741896), (B4{64, 0, 0, 72}));
    EXPECT_EQ(Split4Bytes(4294967295.0), (B4{255, 255, 255, 255}));
    EXPECT_EQ(Split4Bytes(0x12345678), (B4{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(Split2BytesDbl(300), (B2{1, 44}));
}

TEST(BytePack, FractionsRoundTheLowByteHalfToEvenAndTheHighBytesDown) {
    // 254.5 takes high byte floor(254.5/256) = 0 and rounds its low 254.5 half to even, 254; 255.5
    // rounds its low byte to 256, which wraps to 0 without carrying.
    EXPECT_EQ(Split2BytesDbl(254.5), (B2{0, 254}));
    EXPECT_EQ(Split2BytesDbl(255.5), (B2{0, 0}));
    EXPECT_EQ(Split2BytesDbl(253.5), (B2{0, 254}));
    EXPECT_EQ(Split2BytesDbl(511.7), (B2{1, 0}));
    EXPECT_EQ(Split4Bytes(255.5), (B4{0, 0, 1, 0}));   // the low word rounds to 256
    EXPECT_EQ(Split4Bytes(65535.5), (B4{0, 0, 0, 0}));   // low word rounds to 65536, wraps to 0
    EXPECT_EQ(Split4Bytes(65536.5), (B4{0, 1, 0, 0}));
    EXPECT_EQ(Split4Bytes(65537.5), (B4{0, 1, 0, 2}));
}

TEST(BytePack, RoundHalfEven) {
    const std::pair<double, double> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {2.4, 2}, {2.6, 3}, {7, 7}};
    for (auto [x, r] : cases) EXPECT_EQ(RoundHalfEven(x), r) << x;
}

// Negative values and NaN become all zeros, values above the width's maximum all 255.
TEST(BytePack, OutOfRangeArgumentsAreClamped) {
    EXPECT_EQ(Split2Bytes(-1), (B2{0, 0}));
    EXPECT_EQ(Split2Bytes(70000), (B2{255, 255}));
    EXPECT_EQ(Split3Bytes(std::numeric_limits<int32_t>::min()), (B3{0, 0, 0}));
    EXPECT_EQ(Split3Bytes(16777216), (B3{255, 255, 255}));
    EXPECT_EQ(Split2BytesDbl(-3), (B2{0, 0}));
    EXPECT_EQ(Split2BytesDbl(1e9), (B2{255, 255}));
    EXPECT_EQ(Split2BytesDbl(std::nan("")), (B2{0, 0}));
    EXPECT_EQ(Split4Bytes(-0.5), (B4{0, 0, 0, 0}));
    EXPECT_EQ(Split4Bytes(1e20), (B4{255, 255, 255, 255}));
    EXPECT_EQ(Split4Bytes(std::numeric_limits<double>::infinity()), (B4{255, 255, 255, 255}));
    EXPECT_EQ(Split4Bytes(std::nan("")), (B4{0, 0, 0, 0}));
}

TEST(BytePack, ReceiverWordsScaleWithTheBandwidth) {
    // Lays out a signed value's two's-complement bits least significant byte first.
    const auto word = [](int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        return B4{uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    };
    const B4 w32000 = word(32000), wMinus = word(-32000);
    // 32000 × 8.192 / 262144 is exactly 1, so at divider 1 words of ±32000 decode to ±1, the real
    // part from the first word.
    EXPECT_EQ(DecodeRxPair(w32000, wMinus, 0), cdouble(1.0, -1.0));
    // A word of 32000 decodes to 1 / N, N by the bandwidth index.
    const int dividers[11] = {1, 2, 4, 8, 12, 24, 120, 240, 1200, 2400, 12000};
    for (int bw = 0; bw <= 10; ++bw) {
        EXPECT_DOUBLE_EQ(DecodeRxPair(w32000, w32000, bw).real(), 1.0 / dividers[bw]) << bw;
        EXPECT_DOUBLE_EQ(DecodeRxPair(w32000, w32000, bw).imag(), 1.0 / dividers[bw]) << bw;
    }
    // A fourth argument of 2 halves the result again.
    EXPECT_DOUBLE_EQ(DecodeRxPair(w32000, w32000, 0, 2).real(), 0.5);
    // Indexes outside 0 to 10 use the nearest defined divider.
    EXPECT_EQ(DecodeRxPair(w32000, w32000, -3), DecodeRxPair(w32000, w32000, 0));
    EXPECT_EQ(DecodeRxPair(w32000, w32000, 11), DecodeRxPair(w32000, w32000, 10));
    const B4 wMin = word(std::numeric_limits<int32_t>::min());
    EXPECT_DOUBLE_EQ(DecodeRxPair(wMin, w32000, 0).real(), -2147483648.0 * 8.192 / 262144);
}

} // namespace
