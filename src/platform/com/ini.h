/*
 * Turns the registry text into sections in file order, each keeping its key/value pairs in order,
 * and writes sections back in the same form. Lookups take the first matching section and key.
 * GUIDs go to and from the braced hexadecimal text used in section names and values, and
 * RegistryPath picks the file from the environment.
 */
#pragma once
// The registry file: an INI text of sections and key=value lines, read by the server's
// registration and by the client helper (header-only, so the helper needs no server code).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/tambrelink.h"

namespace tam::com {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
inline std::string GuidText(const TLGUID& g) {
    // 40 bytes hold the 38 characters of the braced form plus the NUL.
    char b[40];
    std::snprintf(b, sizeof b, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return b;
}

inline bool ParseGuid(const std::string& text, TLGUID& out) {
    unsigned d1, d2, d3, b[8];
    char close = 0;
    // Eleven hex fields plus the character after them: requiring 12 conversions and that character
    // to be '}' rejects truncated or unbraced text. Anything after the brace is ignored.
    if (std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &d1, &d2, &d3, &b[0], &b[1], &b[2],
                    &b[3], &b[4], &b[5], &b[6], &b[7], &close) != 12 ||
        close != '}')
        return false;
    // The scan widths keep each value within its field, so the narrowing casts lose nothing.
    out.Data1 = d1;
    out.Data2 = static_cast<uint16_t>(d2);
    out.Data3 = static_cast<uint16_t>(d3);
    for (int i = 0; i < 8; ++i) out.Data4[i] = static_cast<uint8_t>(b[i]);
    return true;
}

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> items;
};

// A trailing CR is dropped, so CRLF files read the same. Empty lines and lines starting with ';'
// or '#' are skipped, and duplicate sections or keys are kept.
inline std::vector<IniSection> ParseIni(const std::string& text) {
    std::vector<IniSection> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            out.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        const auto eq = line.find('=');
        // Splits at the first '=' with no trimming: "a = b" gives key "a " and value " b". Lines
        // before any section are dropped.
        if (eq == std::string::npos || out.empty()) continue;
        out.back().items.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return out;
}

// Each section is followed by a blank line; comments are not kept, so a parse and format round
// trip drops them.
inline std::string FormatIni(const std::vector<IniSection>& sections) {
    std::string t;
    for (const auto& s : sections) {
        t += "[" + s.name + "]\n";
        for (const auto& [k, v] : s.items) t += k + "=" + v + "\n";
        t += "\n";
    }
    return t;
}

// "" both for a missing key and for an empty value.
inline std::string IniValue(const std::vector<IniSection>& sections, const std::string& section,
                            const std::string& key) {
    for (const auto& s : sections)
        if (s.name == section)
            for (const auto& [k, v] : s.items)
                if (k == key) return v;
    return "";
}

// A file that cannot be opened reads as empty text.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// $TAMBRELINK_REGISTRY, else tambrelink/registry.ini under $XDG_CONFIG_HOME or ~/.config.
inline std::string RegistryPath() {
    // An empty variable counts as unset. With only HOME=/home/u set, the path is
    // /home/u/.config/tambrelink/registry.ini; with neither HOME nor XDG_CONFIG_HOME it is
    // relative to the working directory.
    if (const char* p = std::getenv("TAMBRELINK_REGISTRY"); p && *p) return p;
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.config";
    else
        base = ".config";
    return base + "/tambrelink/registry.ini";
}

} // namespace tam::com
