#pragma once
// A file's bytes read and written whole, to set up and check what the program reads and writes.

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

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

// A fresh folder in the temporary folder ("tambrel-<what>-<random>"), removed with all it holds when
// the object goes, however the test ends: a failed assertion, a skip or an exception included.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& what) {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("tambrel-" + what + "-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace tam::test
