/*
 * Tests the service layer's exports: the calibration error-term text, its save through a file
 * dialog, and the receiver raw-data file. Each test builds a rig, sets model state through m(),
 * runs the export, then checks the written text, the dialogs recorded by the rig's fake shell, and
 * the commands the virtual instrument received. ReceiverRig preloads a raw filter, a 101-point
 * plan and one queued file answer, so every receiver test starts from the same sweep.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "model/textfmt.h"
#include "platform/text_file.h"
#include "service/core/diagnostics.h"
#include "service_rig.h"

using namespace tam;
using test::ServiceRig;

namespace {

// With no calibration flag on, CalTermsFileText returns exactly these key lines, as the first
// check shows.
const char* const kKeyLines = "Key: Real and imaginary components, terms marked ' are reverse terms\r\n"
                              "ED = Forward directivity \r\n"
                              "ERT = Forward reflection tracking\r\n"
                              "ES = Forward source match\r\n"
                              "EX = Forward isolation\r\n"
                              "ETT = Forward transmission tracking\r\n"
                              "EL = Forward load match\r\n";

// A failed read fails the test but still returns the text, so the caller's comparison also reports
// the mismatch.
std::string Read(const std::string& path) {
    std::string text, err;
    EXPECT_TRUE(ReadTextFile(path, text, err)) << err;
    return text;
}

} // namespace

TEST(CalTermsFile, BlocksFollowTheFlagsInForce) {
    ServiceRig r;
    r.m().Plan.NumPoints = 2;
    ErrorTermSet& t = r.m().Terms;
    // The values show the number format: 0.5 is written " .5" and 0.125 ".125", per the expected
    // block.
    t.ED[0] = {0.5, -0.25}, t.ERT[0] = {1, 0}, t.ES[0] = {0, 2};
    t.ED[1] = {-1, 1}, t.ERT[1] = {0.125, 0}, t.ES[1] = {3, -3};
    t.EX[0] = {0.5, -0.25}, t.ETT[0] = {1, 0};

    EXPECT_EQ(CalTermsFileText(r.s()), kKeyLines);

    r.m().Cal.S11CalOn = true;
    const std::string s11Block = "EDr EDi   ERTr  ERTi  ESr  ESi\r\n"
                                 " .5 -.25       1  0          0  2 \r\n"
                                 "-1  1          .125  0       3 -3 \r\n";
    EXPECT_EQ(CalTermsFileText(r.s()), std::string(kKeyLines) + s11Block);

    // The combined header with EX and ETT columns must be present; the ordering check only
    // requires that it not come after the S11-only block.
    r.m().Cal.S11S21CalOn = true;
    const std::string text = CalTermsFileText(r.s());
    const size_t both = text.find("EDr EDi   ERTr  ERTi  ESr  ESi  EXr  EXi  ETTr  ETTi\r\n");
    ASSERT_NE(both, std::string::npos);
    EXPECT_LT(both, text.find(s11Block));
    EXPECT_NE(text.find(" .5 -.25       1  0          0  2          .5 -.25       1  0 \r\n"),
              std::string::npos);
}

TEST(CalTermsFile, SavedThroughTheDialogAndCancelHides) {
    ServiceRig r;
    test::TempDocs docs;
    r.m().Plan.NumPoints = 2;
    r.m().Cal.S21CalOn = true;
    const std::string path = docs.path() + "/terms.dat";
    // The first save takes this queued path; after Clear nothing is queued, so the next dialog
    // counts as cancelled.
    r.ts.dialogs.fileAnswers.push_back(path);
    SaveCalTerms(r.s(), r.w);
    EXPECT_EQ(Read(path), CalTermsFileText(r.s()));
    EXPECT_EQ(r.ts.dialogs.shown.back().filterIndex, 2);
    EXPECT_EQ(r.w.hides, 0);

    r.ts.dialogs.Clear();
    SaveCalTerms(r.s(), r.w); // cancelled dialog
    EXPECT_EQ(r.ts.dialogs.MessageTexts().size(), 1u);
    // A cancel shows one message and hides the window once; a save hides it never.
    EXPECT_EQ(r.w.hides, 1);
}

namespace {

struct ReceiverRig : ServiceRig {
    ReceiverRig() {
        InitRawFilter(s());
        // 101 points from 300 kHz in 1 MHz steps, so record 1 is at .3 MHz and record 2 at 1.3
        // MHz.
        LoadPlan(300e3, 300e3 + 100 * 1e6, 101);
        path = docs.path() + "/rx.dat";
        ts.dialogs.fileAnswers.push_back(path);
    }
    test::TempDocs docs;
    std::string path;
};

} // namespace

TEST(ReceiverDataFile, OneRecordPerPointAfterTheHeader) {
    ReceiverRig r;
    ASSERT_EQ(r.m().Plan.RawPointFlag[0], 1);
    SaveReceiverData(r.s());
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "Data saved to disk.");
    const std::string text = Read(r.path);
    std::vector<std::string> lines;
    // Splits on CRLF; any text after the last CRLF is dropped.
    for (size_t at = 0, next; (next = text.find("\r\n", at)) != std::string::npos; at = next + 2)
        lines.push_back(text.substr(at, next - at));
    // The fourteen header texts, then the points.
    ASSERT_EQ(lines.size(), 14u + 101u);
    EXPECT_EQ(lines[13], " ");
    // The raw-sample point at 300 kHz: frequency, then sixteen numbers; a thru shows a0 = b3 = 1.
    EXPECT_EQ(lines[14].substr(0, 14), " .3           ");
    // Reads from the first point record; the first ReadDouble consumes its frequency.
    ItemReader items(text.substr(text.find(lines[14])));
    items.ReadDouble();
    double v[16];
    for (double& x : v)
        x = items.ReadDouble();
    EXPECT_NEAR(v[0], 1, 1e-2);  // a0 re
    EXPECT_NEAR(v[6], 1, 1e-2);  // b3 re
    EXPECT_NEAR(v[8], 0, 1e-2);  // a0' re: the reverse direction drives port 2
    EXPECT_NEAR(v[12], 1, 1e-2); // a3' re
    EXPECT_EQ(lines[15].substr(0, 14), " 1.3          ");
    // Exactly one YE command is sent for the whole save.
    EXPECT_EQ(r.CommandsOf("YE").size(), 1u);
}

TEST(ReceiverDataFile, CablePulledMidSweepWritesNoFile) {
    ReceiverRig r;
    // The instrument drops out part-way through the sweep's output, armed when the capture prompt
    // shows.
    r.OnBox("Click to perform sweep and capture results",
            [&r] { r.vi.UnplugAfterOutput(1024 + 50 * 64, 100); });
    SaveReceiverData(r.s());
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "Unexpected error. Aborting.");
    // An aborted sweep leaves no partial file behind.
    EXPECT_FALSE(std::filesystem::exists(r.path));
    EXPECT_EQ(r.CommandsOf("O").size(), 1u);
}
