#pragma once
// A file's bytes read and written whole, to set up and check what the program reads and writes.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tam::test {

// Empty when the file cannot be read.
inline std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Makes the file's folders first.
inline void Spit(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace tam::test
