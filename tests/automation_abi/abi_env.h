#pragma once
// What every client test of the library through its ABI shares: the test run's environment
// (registry, documents folder, instrument), and variants made as a client makes them.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/com/tambrelink.h"

namespace abitest {

// Sets "NAME=value|..." (from the build) in this process's environment.
inline bool SetEnvironment(const std::string& env) {
    size_t pos = 0;
    while (pos < env.size()) {
        size_t end = env.find('|', pos);
        if (end == std::string::npos) end = env.size();
        const std::string item = env.substr(pos, end - pos);
        const size_t eq = item.find('=');
        if (eq != std::string::npos) setenv(item.substr(0, eq).c_str(), item.substr(eq + 1).c_str(), 1);
        pos = end + 1;
    }
    return true;
}

inline TLVARIANT I2(int16_t i) {
    TLVARIANT v{};
    v.vt = TL_VT_I2;
    v.u.iVal = i;
    return v;
}

inline TLVARIANT R8(double d) {
    TLVARIANT v{};
    v.vt = TL_VT_R8;
    v.u.dblVal = d;
    return v;
}

} // namespace abitest
