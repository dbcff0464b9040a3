#pragma once
// Building command strings: letters followed by argument bytes, most significant first.

#include <array>
#include <cstdint>
#include <string>

namespace tam {

template <size_t N>
void AppendBytes(std::string& cmd, const std::array<uint8_t, N>& bytes) {
    for (uint8_t b : bytes) cmd += static_cast<char>(b);
}

inline void AppendByte(std::string& cmd, int value) { cmd += static_cast<char>(static_cast<uint8_t>(value)); }

} // namespace tam
