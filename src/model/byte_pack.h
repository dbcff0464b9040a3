#pragma once
// Byte packing of the instrument protocol: command arguments go out most significant byte first,
// point records and stored tables come back least significant byte first.

#include <array>
#include <cstdint>
#include <span>

#include "model/data_model.h"

namespace tam {

// Joining received bytes, least significant first. Only the leading bytes are read; a span shorter
// than the value reads the missing high bytes as 0.
int32_t BytesToLong(std::span<const uint8_t> b);
int16_t BytesToInt(std::span<const uint8_t> b);
float BytesToSingle(std::span<const uint8_t> b); // the four bytes as an IEEE 754 single

// Splitting arguments, most significant byte first. Values outside a function's range (0 to 65535,
// 0 to 16777215, 0 to below 65536, 0 to below 4294967296) are clamped into it, NaN to 0.
std::array<uint8_t, 2> Split2Bytes(int32_t v);
std::array<uint8_t, 3> Split3Bytes(int32_t v);
// High byte by rounding down, low byte by rounding to nearest (halves to even): for a value with a
// fraction the two need not agree (255.5 gives 0, 0). Callers pass whole numbers.
std::array<uint8_t, 2> Split2BytesDbl(double x);
std::array<uint8_t, 4> Split4Bytes(double x);

// x rounded to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double x);

// The dividers of the IF bandwidth indexes 0 to 10.
inline constexpr std::array<int32_t, 11> kRxBandwidthDivider{1, 2, 4, 8, 12, 24, 120, 240, 1200, 2400, 12000};

// One receiver's complex value from its two 32-bit words (re, im; four bytes each, as received),
// scaled for the IF bandwidth index (0 to 10; outside that range the nearest index is used). A word
// of 32000 at index 0 decodes to 1.0.
cdouble DecodeRxPair(std::span<const uint8_t> word1, std::span<const uint8_t> word2, int bwIndex,
                     double scale = 1);

} // namespace tam
