// Atomic saves: any name the file system takes is saved, and a failed save leaves the previous
// file as it was with nothing beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <linux/limits.h>

#include "platform/text_file.h"
#include "testsupport/fakes.h"

using namespace tam;
namespace fs = std::filesystem;

namespace {

std::string Repeat(const std::string& unit, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += unit;
    return out;
}

std::string Read(const std::string& path) {
    std::string text, error;
    EXPECT_TRUE(ReadTextFile(path, text, error)) << error;
    return text;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

// Names up to the file system's limit of 255 bytes, in one- to three-byte letters, and one
// whose 32nd byte falls inside a letter.
TEST(SaveTextFile, NamesUpToTheLongestTheFileSystemTakes) {
    const std::string names[] = {Repeat("a", 251) + ".cal", Repeat("\xC3\xA9", 127), Repeat("\xE2\x82\xAC", 85),
                                 "a" + Repeat("\xC3\xA9", 127), "x.cal"};
    for (const std::string& name : names) {
        test::TempDocs docs;
        const std::string path = docs.path() + name;
        ASSERT_EQ(SaveTextFile(path, "first\r\n").error, "") << name.size();
        ASSERT_EQ(SaveTextFile(path, "second\r\n").error, "") << name.size();
        EXPECT_EQ(Read(path), "second\r\n");
        EXPECT_EQ(Entries(docs.path()), std::vector<std::string>{name});
    }
}

// A folder so deep that the target's path is as long as a path may be.
TEST(SaveTextFile, PathsUpToTheLongestTheSystemTakes) {
    test::TempDocs docs;
    std::string folder = docs.path();
    while (folder.size() < PATH_MAX - 300) folder += Repeat("d", 200) + "/";
    const std::string name = "p.sta";
    folder += Repeat("e", PATH_MAX - 1 - folder.size() - name.size() - 1) + "/";
    fs::create_directories(folder);
    const std::string path = folder + name;
    ASSERT_EQ(path.size(), size_t(PATH_MAX - 1));
    ASSERT_EQ(SaveTextFile(path, "status\r\n").error, "");
    EXPECT_EQ(Read(path), "status\r\n");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{name});
}

TEST(SaveTextFile, AFailedSaveKeepsTheOldFileAndLeavesNothingBeside) {
    const std::string longName = Repeat("\xC3\xA9", 120) + ".s2p";
    const std::string big(10000, 'x');
    {
        test::TempDocs docs; // the disk fills up while the new file is written
        const std::string path = docs.path() + longName;
        ASSERT_EQ(SaveTextFile(path, "old").error, "");
        {
            test::FileSizeLimit full(4096);
            EXPECT_EQ(SaveTextFile(path, big).error.find(path), 0u);
        }
        EXPECT_EQ(Read(path), "old");
        EXPECT_EQ(Entries(docs.path()), std::vector<std::string>{longName});
    }
    {
        test::TempDocs docs; // the target is a folder: the file is written, the rename fails
        const std::string path = docs.path() + longName;
        fs::create_directory(path);
        std::ofstream(path + "/inside") << "kept";
        EXPECT_NE(SaveTextFile(path, big).error, "");
        EXPECT_EQ(Entries(docs.path()), std::vector<std::string>{longName});
        EXPECT_EQ(Read(path + "/inside"), "kept");
    }
}

} // namespace
