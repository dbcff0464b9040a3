#pragma once
// Hand-written kit and standard data files: a head of items 1 to 5, blocks of rows on the kit
// grid, and a folder to put them in.

#include <fstream>
#include <string>

#include "testsupport/fakes.h"

namespace tam::test {

// Items 1 to 5 as the editor writes them: name, male flag, the eight numbers, L, two losses.
inline std::string KitHead(const std::string& male = "\"True\"") {
    return "\"Test kit\"\r\n" + male +
           "\r\n0.001,3.33564095198152E-12,0.002,6.67128190396304E-12,2.5E-15,2.9E-25,-1E-35,2.4E-46\r\n"
           "1E-12\r\n0.5,0.25\r\n";
}

// `n` records of `cols` numbers on the kit grid (0.3 MHz + k x 30 MHz); the value columns hold
// `value` + k / 1000 (and its negative in every even column) so rows differ.
inline std::string Rows(int cols, int n = 201, double value = 0.5) {
    std::string out;
    for (int k = 0; k < n; ++k) {
        out += k == 200 ? "6000.300032" : k == 0 ? "0.3" : std::to_string(0.3 + 30.0 * k);
        for (int j = 1; j < cols; ++j) out += "," + std::to_string((j % 2 ? 1 : -1) * (value + k / 1000.0));
        out += "\r\n";
    }
    return out;
}

inline std::string WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace tam::test
