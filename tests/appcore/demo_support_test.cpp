// The generated demo data: a demo start-up on them reads the instrument's tables and identity,
// loads each demonstration's calibration, and START measures the demonstration's device.

#include <gtest/gtest.h>

#include <QDateTime>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "app/core/form1_engine.h"
#include "instrument/init_instrument.h"
#include "instrument/sim_rig.h"
#include "sim/demo_data.h"
#include "testsupport/fakes.h"
#include "testsupport/files.h"
#include "testsupport/users.h"
#include "tools/demo_support/support_files.h"

namespace tam {
namespace {

namespace fs = std::filesystem;

struct DemoView : Form1View {
    Session* s = nullptr;
    int choice = 2;
    bool ShowForm(const std::string& name, bool modal) override {
        if (name == "DemoSelect" && modal) s->m().Inst.DemoChoice = static_cast<int16_t>(choice);
        return true;
    }
};

// The main window, keeping what the start-up gives the Hardware Information window.
struct ReadoutEngine : Form1Engine {
    using Form1Engine::Form1Engine;
    std::string readout;
    void SetHardwareInfoText(const std::string& t) override { readout = t; }
};

// STOP once the sweep's last point is drawn.
struct StopAfterOneSweep : test::FakeGraph {
    std::function<void()> onLast;
    int lastPoint = 0;
    void PlotPoint(double, double, int point, const std::string&, int, bool) override {
        if (point == lastPoint && onLast) onLast();
    }
};

class DemoData : public ::testing::Test {
protected:
    static inline std::unique_ptr<test::ScratchFolder> scratch_;
    static inline std::string folder_;
    static inline bool currentFolderKept_ = false;
    static void SetUpTestSuite() {
        scratch_ = std::make_unique<test::ScratchFolder>("support");
        folder_ = scratch_->str();
        std::error_code ec;
        const fs::path current = fs::current_path(ec);
        ASSERT_EQ(sim::WriteSupportFiles(folder_), "");
        currentFolderKept_ = !current.empty() && fs::current_path(ec) == current;
    }
    static void TearDownTestSuite() { scratch_.reset(); }

    test::TempDocs docs;
    void SetUp() override {
        fs::create_directories(docs.path() + "/Support");
        for (const auto& f : fs::directory_iterator(folder_))
            fs::copy_file(f.path(), fs::path(docs.path()) / "Support" / f.path().filename());
    }
};

TEST_F(DemoData, DemoStartUpReadsTheInstrumentAndMeasuresEachDevice) {
    // What a start-up on the instrument itself reads.
    test::SimRig real;
    InitInstrument(real.s());

    for (int n = 1; n <= 4; ++n) {
        test::SimRig r{Profile::Program, false};
        r.vi.FailNextOpens = 1000;
        r.ts.clock.SetStepPerRead(1);
        DemoView view;
        view.s = &r.s();
        view.choice = n;
        std::vector<int> exits;
        ReadoutEngine e{r.s(), view, [&](int code) { exits.push_back(code); }};
        r.s().SetShell(&e);
        StopAfterOneSweep graph;
        r.s().SetGraph(&graph);
        r.ts.dialogs.msgAnswers = {MsgResult::Ignore};
        e.Form_Load();
        ASSERT_TRUE(exits.empty()) << n;
        EXPECT_EQ(r.ts.dialogs.MessageTexts(),
                  (std::vector<std::string>{"No instrument found. Check USB and power leads. Click ignore for demo mode.",
                                            "Going into demo mode."}))
            << n;
        const DataModel& m = r.m();
        EXPECT_EQ(m.Inst.SerialNo, 42);
        EXPECT_EQ(m.Inst.SerialText, "GT-58/00042");
        EXPECT_EQ(m.Inst.FirmwareVersion, "3.0");
        // In demo mode the identity window shows this read: the model first, the version as "V3.0".
        EXPECT_EQ(e.readout.rfind(" Model: \t\tGT58-72-61", 0), 0u) << n;
        EXPECT_NE(e.readout.find("\r\n Embedded S/W:\tV3.0\r\n"), std::string::npos) << n;
        EXPECT_EQ(m.Tables.LevelTables, real.m().Tables.LevelTables) << n;
        EXPECT_EQ(m.Tables.PwrTable, real.m().Tables.PwrTable) << n;
        EXPECT_EQ(m.Terms.HiBandTables1, real.m().Terms.HiBandTables1) << n;
        EXPECT_EQ(e.StatusPanel(3), "12 Term Cal") << n;
        // One active channel, whose markers the MARKERS panel reads out; the stepped line is
        // shown in the time domain over its round trip.
        for (int c = 1; c <= 4; ++c) EXPECT_EQ(m.Disp.GraphSet[c].Active, c == 1) << n << ", channel " << c;
        EXPECT_EQ(m.Disp.GraphSet[1].Format, n == 4 ? "TD" : "LogMag") << n;
        if (n == 4) {
            EXPECT_EQ(m.Disp.GraphSet[1].Units, "U");
            EXPECT_EQ(m.TD.TDStart, -1);
            EXPECT_EQ(m.TD.TDStop, 4);
        }
        const sim::DemoPlanSpec layout = sim::DemoPlan(n);
        ASSERT_EQ(m.Plan.NumPoints, layout.points) << n;
        EXPECT_DOUBLE_EQ(m.Plan.StartFreq, layout.start);

        // Receiver noise 1e-4 rms at 140 kHz, divided through the error box's tracking terms: a
        // device error of a few 1e-3 at most; a wrong term, plan or file misses by far more.
        const sim::DutModel device = sim::DemoDevice(n);
        for (int bw : {0, 6}) {
            r.m().Enh.BWIndex = static_cast<int16_t>(bw);
            graph.lastPoint = layout.points;
            graph.onLast = [&] { e.StopMeasurement_Click(); };
            e.StartMeasurement_Click();
            double worst = 0;
            for (int k = 0; k < layout.points; ++k) {
                const sim::SParams want = device(layout.start + k * layout.step);
                worst = std::max({worst, std::abs(m.Meas.S21[k] - want.S21), std::abs(m.Meas.S11[k] - want.S11),
                                  std::abs(m.Meas.S12[k] - want.S12), std::abs(m.Meas.S22[k] - want.S22)});
            }
            EXPECT_LT(worst, 5e-3) << "demo " << n << " bandwidth " << bw;
        }
    }
}

// The active flags of the four channels as a calibration file's display data write them: each two
// lines after the channel's parameter.
std::vector<std::string> ActiveFlagsWritten(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find('\r')));
    std::vector<std::string> flags;
    auto at = std::find(lines.begin(), lines.end(), "\"[displaydata]\"");
    for (const char* param : {"\"S11\"", "\"S21\"", "\"S12\"", "\"S22\""}) {
        at = std::find(at, lines.end(), param);
        if (lines.end() - at < 3) break;
        flags.push_back(at[2]);
    }
    return flags;
}

TEST_F(DemoData, CalibrationsMarkOneActiveChannel) {
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(ActiveFlagsWritten(sim::DemoCalText(n)),
                  (std::vector<std::string>{"\"True\"", "\"False\"", "\"False\"", "\"False\""}))
            << n;
}

// The start-up the generation runs makes its scratch documents folder the current one; the
// generation removes that folder and gives the caller its current folder back.
TEST_F(DemoData, GenerationLeavesTheCurrentFolderAsItWas) { EXPECT_TRUE(currentFolderKept_); }

TEST_F(DemoData, RegeneratingGivesTheSameBytes) {
    EXPECT_EQ(sim::DemoCalText(2), sim::DemoCalText(2));
    EXPECT_EQ(sim::DemoCalText(4), sim::DemoCalText(4));
    EXPECT_EQ(sim::DemoSweepText(3, 5), sim::DemoSweepText(3, 5));
    EXPECT_EQ(sim::DemoMemoryText(), sim::DemoMemoryText());
    EXPECT_EQ(sim::DemoVersionText(), "51,46,48\r\n");
}

// The names in a folder, its hidden ones included.
std::set<std::string> DemoFolderNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// The generation makes its folder, and removes and makes its start-up's documents folder
// (".startup"), through the writers' one walk and rule: root meeting another user's link in a
// sticky folder that anyone may write, as the folder to generate into, on the way to it or at
// ".startup", refuses it, naming it, and makes or removes nothing behind it (here a folder only
// root may enter). Root's own link there is followed.
TEST(DemoDataLinks, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    test::ScratchFolder base("demo-links");
    const std::string shared = base.str() + "/shared", closed = base.str() + "/closed";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_directories(closed + "/.startup");
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    test::Spit(closed + "/.startup/kept", "kept");
    const auto plant = [](const std::string& target, const std::string& link, uid_t owner) {
        fs::create_symlink(target, link);
        ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
    };
    constexpr uid_t kOther = test::OrdinaryUser::kId;
    const std::string refused = ": a link in a shared folder that belongs to another user is not followed";
    const std::string out = shared + "/out";
    ASSERT_NO_FATAL_FAILURE(plant(closed, out, kOther));

    // A folder to make behind the link.
    EXPECT_EQ(sim::WriteSupportFiles(out + "/made"), out + refused);
    // The folder behind the link itself, whose ".startup" a run removes.
    EXPECT_EQ(sim::WriteSupportFiles(out), out + refused);
    EXPECT_EQ(DemoFolderNames(closed), std::set<std::string>{".startup"});
    EXPECT_EQ(test::Slurp(closed + "/.startup/kept"), "kept");

    // The shared folder itself, where ".startup" is the other user's link.
    const std::string startup = shared + "/.startup";
    ASSERT_NO_FATAL_FAILURE(plant(closed + "/.startup", startup, kOther));
    EXPECT_EQ(sim::WriteSupportFiles(shared), startup + refused);
    EXPECT_EQ(DemoFolderNames(shared), (std::set<std::string>{".startup", "out"}));
    EXPECT_EQ(DemoFolderNames(closed + "/.startup"), std::set<std::string>{"kept"});
    EXPECT_TRUE(fs::is_symlink(out) && fs::is_symlink(startup));

    // Root's own link is followed: the files are generated behind it.
    const std::string mine = shared + "/mine";
    ASSERT_NO_FATAL_FAILURE(plant(closed, mine, 0));
    EXPECT_EQ(sim::WriteSupportFiles(mine + "/made"), "");
    EXPECT_TRUE(fs::exists(closed + "/made/DefCal1.cal"));
    EXPECT_FALSE(fs::exists(closed + "/made/.startup"));
    EXPECT_EQ(test::Slurp(closed + "/.startup/kept"), "kept");
}

// The install copies plain files only: a link in the generated folder is not followed, whatever
// it names (another user's link there to a file only root may read would otherwise be copied into
// Support/ for anyone to read), and neither it nor a folder or a FIFO is copied; their names are
// told, the hidden ones passed over.
TEST(DemoDataInstall, OnlyPlainFilesAreCopiedAndTheOthersNamed) {
    test::ScratchFolder base("demo-install");
    const std::string from = base.str() + "/generated", secret = base.str() + "/secret";
    test::Spit(secret, "secret");
    test::Spit(from + "/DefCal1.cal", "cal");
    test::Spit(from + "/.generated", "");
    fs::create_symlink(secret, from + "/Demo_dat1_0.dat");
    fs::create_symlink("DefCal1.cal", from + "/DefCal2.cal");
    fs::create_symlink(base.str() + "/missing", from + "/DefCal3.cal");
    fs::create_directory_symlink(base.str(), from + "/linked");
    fs::create_directory(from + "/folder");
    ASSERT_EQ(::mkfifo((from + "/fifo").c_str(), 0600), 0);
    test::TempDocs docs;
    std::vector<std::string> leftOut;
    EXPECT_EQ(sim::InstallSupportFiles(from, &leftOut), "");
    EXPECT_EQ(leftOut, (std::vector<std::string>{"DefCal2.cal", "DefCal3.cal", "Demo_dat1_0.dat", "fifo", "folder", "linked"}));
    const std::string support = docs.path() + "Support";
    EXPECT_EQ(DemoFolderNames(support), std::set<std::string>{"DefCal1.cal"});
    EXPECT_EQ(test::Slurp(support + "/DefCal1.cal"), "cal");
}

} // namespace
} // namespace tam
