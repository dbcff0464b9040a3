#pragma once
// What a save left behind: a file's text and status, and a folder's names.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_file.h"

namespace tam::test {

inline std::string Read(const std::string& path) {
    std::string text, error;
    EXPECT_TRUE(ReadTextFile(path, text, error)) << error;
    return text;
}

// Sorted, so that a listing compares whatever order the file system gives.
inline std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline struct stat Status(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

}  // namespace tam::test
