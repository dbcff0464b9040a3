// The factory calibration copy from the instrument's flash memory into "FacCal.cal".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/factory_cal.h"
#include "instrument/sim_rig.h"
#include "platform/docs_folder.h"
#include "testsupport/files.h"

namespace tam {
namespace {

using test::Slurp;

namespace fs = std::filesystem;

// Records each splash progress value in call order, so a test can check the first, the last and
// the largest.
struct Progress : test::FakeShell {
    std::vector<int> values;
    void SetSplashProgress(int v) override { values.push_back(v); }
};

struct Download : ::testing::Test {
    test::TempDocs docs;
    test::SimRig r;
    Progress shell;
    void SetUp() override {
        r.s().SetShell(&shell);
        r.ts.clock.SetStepPerRead(1);
    }
    std::string File() const { return DocsPath(kFactoryCalFile); }
    // Counts the block read requests in the transcript: five-byte commands starting 'p' and then
    // 250, the block size. A 251-byte copy gives two, because the last block is partly filled.
    int Blocks() const {
        int n = 0;
        for (const auto& c : r.vi.Commands()) n += c.size() == 5 && c[0] == 'p' && c[1] == 250;
        return n;
    }
};

std::string Text(size_t n) {
    std::string t(n, '\0');
    // The i / 251 term shifts the sequence by one every 251 bytes, so a block read from the wrong
    // offset shows up as a mismatch.
    for (size_t i = 0; i < n; ++i) t[i] = static_cast<char>(i * 7 + i / 251); // every byte value, no pattern of 250
    return t;
}

TEST_F(Download, CopiesExactlyTheStoredLengthInBlocksOf250) {
    struct Case {
        size_t length;
        int blocks;
    } cases[] = {{0, 0}, {250, 1}, {251, 2}, {1000000, 4000}};
    for (const auto& c : cases) {
        fs::remove(File());
        r.vi.ClearTranscript();
        shell.values.clear();
        const std::string text = Text(c.length);
        r.vi.StoreFactoryCal(text);
        DownloadFactoryCal(r.s(), true);
        ASSERT_TRUE(fs::exists(File())) << c.length;
        EXPECT_EQ(Slurp(File()), text) << c.length;
        EXPECT_EQ(Blocks(), c.blocks) << c.length;
        // The first block starts right after the length, the next one 250 bytes on.
        if (c.blocks >= 2) {
            EXPECT_EQ(test::Str(r.vi.Commands()[1]), std::string("p\xfa\x01\x00\x03", 5));
            EXPECT_EQ(test::Str(r.vi.Commands()[2]), std::string("p\xfa\x01\x00\xfd", 5));
        }
        ASSERT_FALSE(shell.values.empty());
        EXPECT_EQ(shell.values.front(), 0);
        // Progress ends at 100 once any block is read; an empty copy reads no block and stays at
        // 0.
        EXPECT_EQ(shell.values.back(), c.blocks ? 100 : 0);
        EXPECT_LE(*std::max_element(shell.values.begin(), shell.values.end()), 100) << "251 reads 500 bytes";
    }
}

TEST_F(Download, ImplausibleLengthsAreRefused) {
    // Both lengths are above 1000000, so each is refused after the length read, before any block
    // request.
    for (uint32_t length : {1000001u, 0xFFFFFFu}) {
        r.ts.dialogs.Clear();
        r.vi.ClearTranscript();
        r.vi.StoreFactoryCal("x", length);
        DownloadFactoryCal(r.s(), true);
        EXPECT_FALSE(fs::exists(File()));
        EXPECT_EQ(r.ts.dialogs.MessageTexts(),
                  std::vector<std::string>{"Factory cal data appears corrupt. Aborting cal read."});
        EXPECT_EQ(Blocks(), 0);
    }
    // An erased flash reads as the largest length.
    test::SimRig fresh;
    fresh.ts.clock.SetStepPerRead(1);
    DownloadFactoryCal(fresh.s(), false);
    EXPECT_EQ(fresh.ts.dialogs.MessageTexts().size(), 1u);
}

TEST_F(Download, SilenceEndsTheCopyWithoutAFileSoTheNextStartTriesAgain) {
    r.vi.StoreFactoryCal(Text(600));
    // The cut comes after 3 + 250 + 100 bytes: a 3-byte length, the whole first block and 100
    // bytes of the second. The second request has already gone out, so two blocks are counted, but
    // no file is left.
    r.vi.UnplugAfterOutput(3 + 250 + 100); // mid second block
    DownloadFactoryCal(r.s(), true);
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_EQ(Blocks(), 2);
    // Silent from the start: not even the length arrives.
    test::SimRig quiet;
    quiet.ts.clock.SetStepPerRead(1);
    quiet.vi.Silent = true;
    DownloadFactoryCal(quiet.s(), false);
    EXPECT_FALSE(fs::exists(File()));
    // A copy that gets no length shows no message, unlike a corrupt length.
    EXPECT_TRUE(quiet.ts.dialogs.shown.empty());
}

TEST_F(Download, WithoutProgressTheSplashIsLeftAlone) {
    r.vi.StoreFactoryCal(Text(700));
    DownloadFactoryCal(r.s(), false);
    // With progress off, SetSplashProgress is never called, but the file is still written in full.
    EXPECT_TRUE(shell.values.empty());
    EXPECT_EQ(Slurp(File()).size(), 700u);
}

} // namespace
} // namespace tam
