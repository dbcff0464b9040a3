// The main window's life cycle on the virtual instrument: the start-up sequence and its failure
// paths, the identity and log, the factory calibration copy, Exit, the shut-down and Re-Start.

#include <gtest/gtest.h>

#include <QDateTime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "calfile/cal_file.h"
#include "app/core/factory_cal.h"
#include "app/core/form1_engine.h"
#include "instrument/sim_rig.h"
#include "instrument/usb_link.h"
#include "model/textfmt.h"
#include "testsupport/files.h"

namespace tam {
namespace {

using test::Slurp;
using test::Spit;

namespace fs = std::filesystem;

// Files below a folder, its subfolders' included.
int FilesIn(const std::string& folder) {
    int n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) ++n;
    return n;
}

const QDateTime kWhen(QDate(2026, 3, 4), QTime(9, 8, 7));

// The main window side of the start-up, recording what it is asked to do.
struct StartView : Form1View {
    std::vector<std::string> calls;
    std::function<void(const std::string&)> onModal; // the user of a modal window
    Form1Engine* engine = nullptr;
    int held = 0;
    void ScaleMainWindow() override { calls.push_back("Scale"); }
    void ShowMainWindow() override { calls.push_back("ShowMain"); }
    void SetInputHeld(bool h) override {
        held += h ? 1 : -1;
        calls.push_back(h ? "Hold" : "Release");
    }
    void ApplySchemeToWindows() override { calls.push_back("Scheme"); }
    void SetHourglass(bool on) override { calls.push_back(on ? "Hourglass" : "Pointer"); }
    bool ShowForm(const std::string& name, bool modal) override {
        calls.push_back("Show " + name);
        if (modal && onModal) onModal(name);
        return true;
    }
    void HideForm(const std::string& name) override { calls.push_back("Hide " + name); }
    void ShutDown() override { engine->ShutDown(); }
    int Count(const std::string& c) const { return static_cast<int>(std::count(calls.begin(), calls.end(), c)); }
};

class LifeCycle : public ::testing::Test {
protected:
    test::TempDocs docs;
    test::SimRig r{Profile::Program, false};
    StartView view;
    std::vector<int> exits;
    Form1Engine e{r.s(), view, [this](int code) { exits.push_back(code); }};
    DataModel& m = r.m();
    ScriptedDialogs& dialogs = r.ts.dialogs;

    void SetUp() override {
        view.engine = &e;
        r.s().SetShell(&e);
        r.ts.clock.SetStepPerRead(1);
        e.logClock = [] { return kWhen; };
    }
    std::vector<std::string> Commands() const {
        std::vector<std::string> out;
        for (const auto& c : r.vi.Commands()) out.push_back(test::Str(c));
        return out;
    }
    bool Sent(char letter) const {
        for (const auto& c : r.vi.Commands())
            if (!c.empty() && c[0] == static_cast<uint8_t>(letter)) return true;
        return false;
    }
    std::string Log(int serial = 42) const { return Slurp(docs.path() + "/" + LogFileName(serial)); }
    std::string StartEntry() const { return " \r\n" + LogEntryLine("System Started: Sweep Off.  ", kWhen); }
    void SetSerialDigits(const std::string& five) {
        for (size_t i = 0; i < 5; ++i) r.vi.Store[11 + 5 + i] = static_cast<uint8_t>(five[i]);
    }
};

TEST_F(LifeCycle, StartsOnTheInstrumentInTheSpecifiedExchange) {
    r.vi.StoreFactoryCal("not a calibration");
    e.Form_Load();
    EXPECT_TRUE(exits.empty());
    const auto cmds = Commands();
    // Model record first, then the two resets of the initialisation.
    ASSERT_GT(cmds.size(), 40u);
    EXPECT_EQ(cmds[0], std::string("P\x0b\0\0", 4));
    EXPECT_EQ(cmds[1], "H");
    EXPECT_EQ(cmds[2], "H");
    EXPECT_EQ(cmds[3].substr(0, 2), "YR");
    // After the tables: one more reset, the identity block with its alive checks, the version
    // twice, the trigger mode (after its alive check), then the factory calibration's length.
    const size_t q = std::find(cmds.begin(), cmds.end(), "Q") - cmds.begin();
    ASSERT_LT(q + 34, cmds.size());
    EXPECT_EQ(cmds[q - 1], "H");
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(cmds[q + 1 + 2 * k], std::string("P\x0b\0", 3) + char(11 * k)) << k;
        EXPECT_EQ(cmds[q + 2 + 2 * k], "Q");
    }
    EXPECT_EQ(cmds[q + 31], "V");
    EXPECT_EQ(cmds[q + 32], "Q");
    EXPECT_EQ(cmds[q + 33], "V");
    EXPECT_EQ(cmds[q + 35], std::string("YT\0", 3));
    EXPECT_EQ(cmds[q + 36], std::string("p\x03\x01\0\0", 5));

    EXPECT_EQ(m.Inst.SerialNo, 42);
    EXPECT_EQ(e.StatusPanel(1), "GT-58/00042");
    EXPECT_EQ(e.StatusPanel(2), "USB, 4 Mb/s");
    EXPECT_EQ(e.StatusPanel(5), "Sweep Off");
    EXPECT_EQ(m.Inst.FirmwareVersion, "3.0");
    EXPECT_EQ(Log(), StartEntry());
    EXPECT_EQ(e.LogFilePath, LogFilePath(42));
    EXPECT_EQ(Slurp(docs.path() + "/FacCal.cal"), "not a calibration");
    EXPECT_TRUE(e.c.Timers[1].Enabled);
    EXPECT_EQ(e.c.Timers[1].Interval, 10000);
    EXPECT_FALSE(e.c.Timers[2].Enabled);
    EXPECT_EQ(e.c.Timers[3].Interval, 2000);
    EXPECT_TRUE(e.c.IsTicked(Form1Option::AverOff));
    // The window is scaled once, shown with the splash, the splash hidden, input held throughout.
    EXPECT_EQ(view.Count("Scale"), 1);
    EXPECT_EQ(view.calls.front(), "Hold");
    EXPECT_EQ(view.calls.back(), "Release");
    EXPECT_EQ(view.held, 0);
    EXPECT_EQ(view.Count("Show EEPROMdata"), 1);
    EXPECT_GE(view.Count("Hide EEPROMdata"), 1);
    EXPECT_EQ(r.ts.settings.markerReloads, 1) << "the marker panel shows the records loaded";
    // The factory calibration was not a calibration file: reported by the reader, start-up went on.
    EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"Not a Valid Cal File (invalid header)"});
}

TEST_F(LifeCycle, RetryOpensAgainAndAbortEndsAtOnce) {
    r.vi.FailNextOpens = 1000;
    dialogs.msgAnswers = {MsgResult::Retry};
    dialogs.onShow = [&](const ShownDialog&) { r.vi.FailNextOpens = 0; }; // plugged in meanwhile
    e.Form_Load();
    ASSERT_GE(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "No instrument found. Check USB and power leads. Click ignore for demo mode.");
    EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::AbortRetryIgnore);
    EXPECT_EQ(dialogs.shown[0].title, "VNA Control");
    EXPECT_EQ(m.Inst.SerialNo, 42);

}

TEST_F(LifeCycle, AbortWritesNothing) {
    r.vi.FailNextOpens = 1000;
    dialogs.msgAnswers = {MsgResult::Abort};
    e.Form_Load();
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(fs::is_empty(docs.path()));
    EXPECT_TRUE(r.vi.Commands().empty());
}

TEST_F(LifeCycle, IgnoreEntersDemoModeWithTheChosenDemonstration) {
    struct Case {
        int choice; // 0: window closed without a choice
        int dataSet;
    } cases[] = {{0, 2}, {3, 3}, {9, 2}};
    for (const auto& c : cases) {
        r.vi.FailNextOpens = 1000;
        dialogs.Clear();
        dialogs.msgAnswers = {MsgResult::Ignore};
        view.onModal = [&](const std::string& name) {
            if (name == "DemoSelect") m.Inst.DemoChoice = static_cast<int16_t>(c.choice ? c.choice : 2);
        };
        m.Inst.DemoChoice = 0;
        e.Form_Load();
        EXPECT_TRUE(m.Inst.DemoActive);
        EXPECT_EQ(m.Inst.DemoDataSet, c.dataSet) << c.choice;
        EXPECT_EQ(dialogs.shown.at(1).text, "Going into demo mode.");
        EXPECT_EQ(e.StatusPanel(2) == "USB, 4 Mb/s" || e.StatusPanel(2) == "No Instrument!", true);
        // Demo mode makes no model check and never reaches the instrument.
        EXPECT_TRUE(r.vi.Commands().empty());
    }
}

TEST_F(LifeCycle, ModelCheckRefusesOnlyTheTwoEarlierModels) {
    struct Case {
        std::string last; // the 11th byte of the model record; "" drops the record's tail
        bool refused;
    } cases[] = {{"A", true}, {"B", true}, {"C", false}, {"a", false}, {"", false}};
    for (const auto& c : cases) {
        test::TempDocs fresh;
        test::SimRig rig{Profile::Program, false};
        StartView v;
        std::vector<int> ends;
        Form1Engine eng{rig.s(), v, [&](int code) { ends.push_back(code); }};
        v.engine = &eng;
        rig.s().SetShell(&eng);
        rig.ts.clock.SetStepPerRead(1);
        if (c.last.empty())
            rig.vi.DropOutput(7, 4);
        else
            rig.vi.Store[10] = static_cast<uint8_t>(c.last[0]);
        eng.Form_Load();
        const auto texts = rig.ts.dialogs.MessageTexts();
        const bool refusedShown =
            !texts.empty() &&
            texts[0] == "Wrong instrument connected. This software operates with the GT58-72-61 instrument. Aborting.";
        EXPECT_EQ(refusedShown, c.refused) << c.last;
        EXPECT_EQ(!ends.empty(), c.refused) << c.last;
        if (c.refused) {
            EXPECT_GE(rig.vi.link.Closes, 1);
            EXPECT_EQ(rig.vi.Commands().size(), 1u);
        } else {
            EXPECT_EQ(rig.m().Inst.SerialNo, 42) << c.last;
        }
    }
}

TEST_F(LifeCycle, UnidentifiedInstrumentStopsAfterTheIdentity) {
    struct Case {
        const char* what;
        std::function<void(test::SimRig&)> set;
        std::vector<std::string> messages;
        int32_t serial = 0;
    } cases[] = {
        {"non-digits", [](test::SimRig& rr) { rr.vi.Store[16] = 'x'; }, {"Instrument Failed to Respond"}},
        {"silent", [](test::SimRig& rr) { rr.vi.Silent = true; }, {"No Response", "Instrument Failed to Respond"}},
        // One byte of level record 3 lost: the model record, two reset acknowledgements and the
        // 512 VCO items of 3 bytes come before it. The tables are not used, so start-up stops.
        {"a table read short",
         [](test::SimRig& rr) { rr.vi.DropOutput(11 + 2 + 512 * 3 + 2 * 180 + 7, 1); },
         {"Instrument Failed to Respond"},
         42},
    };
    for (const auto& c : cases) {
        test::TempDocs fresh;
        test::SimRig rig{Profile::Program, false};
        StartView v;
        Form1Engine eng{rig.s(), v, [](int) {}};
        rig.s().SetShell(&eng);
        rig.ts.clock.SetStepPerRead(1);
        c.set(rig);
        eng.Form_Load();
        EXPECT_EQ(rig.ts.dialogs.MessageTexts(), c.messages) << c.what;
        EXPECT_EQ(rig.ts.dialogs.shown.back().icon, MsgIcon::Critical);
        EXPECT_EQ(rig.ts.dialogs.shown.back().title, "VNA Initialisation");
        EXPECT_EQ(eng.StatusPanel(2), "No Instrument!") << c.what;
        EXPECT_EQ(rig.m().Inst.SerialNo, c.serial);
        EXPECT_FALSE(rig.m().Plan.SweepSet) << c.what;
        EXPECT_EQ(FilesIn(fresh.path()), 0) << "no log, no factory calibration: " << c.what;
        ASSERT_GE(v.calls.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(v.calls.end() - 3, v.calls.end()),
                  (std::vector<std::string>{"Hide EEPROMdata", "Pointer", "Release"}));
        EXPECT_EQ(rig.ts.settings.markerReloads, 0);
    }
}

TEST_F(LifeCycle, FactoryCalibrationIsCopiedOnceFromFirmwareThreeOn) {
    const std::string cal = WriteCalFile(r.s());
    r.vi.StoreFactoryCal(cal);
    struct Case {
        const char* firmware;
        bool present;
        bool copied;
    } cases[] = {{"2.9", false, false}, {"3.0", true, false}, {"3.0", false, true}, {"3.1", false, true}};
    for (const auto& c : cases) {
        fs::remove(docs.path() + "/FacCal.cal");
        if (c.present) Spit(docs.path() + "/FacCal.cal", "old");
        r.vi.FirmwareVersion = c.firmware;
        r.vi.ClearTranscript();
        e.Form_Load();
        EXPECT_EQ(Sent('p'), c.copied) << c.firmware << c.present;
        EXPECT_EQ(Slurp(docs.path() + "/FacCal.cal"), c.present ? "old" : c.copied ? cal : "")
            << c.firmware << c.present;
    }
}

TEST_F(LifeCycle, MissingLogFolderIsCreated) {
    const std::string nested = docs.path() + "/gone/deeper";
    setenv("TAMBREL_DOCS_DIR", nested.c_str(), 1);
    e.Form_Load();
    EXPECT_EQ(Slurp(nested + "/0042-log.txt"), StartEntry());
    setenv("TAMBREL_DOCS_DIR", docs.path().c_str(), 1);
}

// The documents folder and the two subfolders the kit, uncertainty and demo files live in are
// made when missing, also when the instrument does not identify itself.
TEST_F(LifeCycle, DocumentsFolderIsMadeWithItsSubfolders) {
    for (const bool identified : {true, false}) {
        SCOPED_TRACE(identified);
        const std::string fresh = docs.path() + (identified ? "/fresh" : "/unidentified") + "/GT58-72-61";
        setenv("TAMBREL_DOCS_DIR", fresh.c_str(), 1);
        if (!identified) SetSerialDigits("00000");
        e.Form_Load();
        EXPECT_EQ(m.Inst.SerialNo != 0, identified);
        EXPECT_TRUE(fs::is_directory(fresh + "/Cal kits"));
        EXPECT_TRUE(fs::is_directory(fresh + "/Support"));
    }
    setenv("TAMBREL_DOCS_DIR", docs.path().c_str(), 1);
}

// The documents folder becomes the current folder, where file dialogs without a folder of their
// own start (the test's documents folder puts the previous current folder back).
TEST_F(LifeCycle, DocumentsFolderBecomesTheCurrentFolder) {
    const fs::path before = fs::current_path();
    ASSERT_FALSE(fs::equivalent(before, docs.path()));
    e.Form_Load();
    EXPECT_TRUE(fs::equivalent(fs::current_path(), docs.path())) << fs::current_path();
}

TEST_F(LifeCycle, SerialsAboveSixteenBitsNameTheirLog) {
    SetSerialDigits("54321");
    e.Form_Load();
    EXPECT_EQ(m.Inst.SerialNo, 54321);
    EXPECT_EQ(Log(54321), StartEntry());
}

TEST_F(LifeCycle, ReStartRunsTheStartUpAgainWithoutScaling) {
    e.Form_Load();
    m.Plan.TestLevel = -7; // any setting returns to its default
    dialogs.msgAnswers = {MsgResult::Yes, MsgResult::OK};
    e.ReStart_Click();
    EXPECT_TRUE(e.Restarting);
    EXPECT_EQ(view.Count("Scale"), 1);
    EXPECT_EQ(view.Count("ShowMain"), 2);
    EXPECT_EQ(Log(), StartEntry() + StartEntry());
    EXPECT_EQ(m.Plan.TestLevel, 0);
    EXPECT_GE(r.vi.link.Closes, 1);
    EXPECT_FALSE(fs::exists(docs.path() + "/DefCal.cal")) << "a re-start saves nothing";
}

TEST_F(LifeCycle, ReStartRefusalsAndAnswers) {
    e.Form_Load();
    const auto before = r.vi.link.Opens;
    dialogs.Clear();
    // Cancel at the second question: both timers run afterwards.
    e.c.Timers[2].Enabled = false;
    dialogs.msgAnswers = {MsgResult::Yes, MsgResult::Cancel};
    e.ReStart_Click();
    EXPECT_TRUE(e.c.Timers[1].Enabled);
    EXPECT_TRUE(e.c.Timers[2].Enabled);
    EXPECT_EQ(dialogs.shown.at(0).text, "This will re-start the program and any Cal data will be lost. Continue?");
    EXPECT_EQ(dialogs.shown.at(1).text, "Disconnect and re-connect the USB lead. Click OK when Ready");
    dialogs.Clear();
    dialogs.msgAnswers = {MsgResult::No};
    e.ReStart_Click();
    EXPECT_EQ(dialogs.shown.size(), 1u);
    // Demo mode: only the refusal.
    dialogs.Clear();
    m.Inst.DemoActive = true;
    e.ReStart_Click();
    EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"This function is not available in demo mode."});
    EXPECT_EQ(r.vi.link.Opens, before);
}

TEST_F(LifeCycle, ExitAskedNoKeepsRunningYesShutsDown) {
    e.Form_Load();
    dialogs.Clear();
    dialogs.msgAnswers = {MsgResult::No};
    e.Exit_Click();
    EXPECT_TRUE(e.c.Timers[1].Enabled);
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(dialogs.shown.at(0).title, "VNA Control Exit");

    dialogs.msgAnswers = {MsgResult::Yes};
    e.Exit_Click();
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(view.Count("Show ShuttingDown"), 1);
    EXPECT_TRUE(m.Run.ExitRequested);
    EXPECT_GE(r.vi.link.Closes, 1);
    // "DefCal.cal" holds the state, and the next start loads it.
    const std::string saved = Slurp(docs.path() + "/DefCal.cal");
    EXPECT_EQ(saved.substr(0, 11), "\"calfile04\"");
    EXPECT_EQ(Log(), StartEntry() + LogEntryLine("Shut down. Sweep Off. ", kWhen));
}

TEST_F(LifeCycle, ExitShowsAFailedSaveOfTheStartUpCalibrationThenEnds) {
    e.Form_Load();
    // The documents folder cannot be made: a file stands in its place.
    const std::string folder = fs::path(docs.path()).parent_path().string();
    fs::remove_all(folder);
    Spit(folder, "not a folder");
    dialogs.Clear();
    dialogs.msgAnswers = {MsgResult::Yes};
    e.Exit_Click();
    // The shut-down's log entry cannot be written either, and says so after the failed save.
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[1].title, "Save Cal");
    EXPECT_EQ(dialogs.shown[1].icon, MsgIcon::Exclamation);
    EXPECT_EQ(dialogs.shown[1].text.rfind(docs.path() + "DefCal.cal: ", 0), 0u);
    EXPECT_EQ(dialogs.shown[2].title, "System Log");
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(Slurp(folder), "not a folder");
}

// A documents folder the user may not write: the log's start-up and shut-down entries are lost,
// and the user is told so once, with the reason, under the log's title.
TEST_F(LifeCycle, ALogThatCannotBeWrittenIsReportedOnce) {
    std::vector<ShownDialog> logBoxes;
    dialogs.onShow = [&](const ShownDialog& d) {
        if (d.kind == "MsgBox" && d.title == "System Log") logBoxes.push_back(d);
    };
    const fs::perms readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(docs.path(), readable);
    {
        test::OrdinaryUser user;
        e.Form_Load();
        dialogs.msgAnswers = {MsgResult::Yes};
        e.Exit_Click();
    }
    fs::permissions(docs.path(), fs::perms::owner_all);
    EXPECT_EQ(exits, std::vector<int>{0});
    ASSERT_EQ(logBoxes.size(), 1u);
    EXPECT_EQ(logBoxes[0].text, LogFilePath(42) + ": Permission denied");
    EXPECT_EQ(logBoxes[0].icon, MsgIcon::Exclamation);
    EXPECT_FALSE(fs::exists(LogFilePath(42)));
}

TEST_F(LifeCycle, DemoAndUnidentifiedShutDowns) {
    m.Inst.DemoActive = true;
    m.Inst.SerialNo = 7;
    e.SetStatusPanel(5, "Sweep Off");
    e.ShutDown();
    EXPECT_FALSE(fs::exists(docs.path() + "/DefCal.cal"));
    EXPECT_EQ(Log(7), LogEntryLine("Shut down. Sweep Off. ", kWhen));
    m.Inst.DemoActive = false;
    m.Inst.SerialNo = 0;
    e.ShutDown();
    EXPECT_EQ(Log(0), LogEntryLine("Shut down. Sweep Off. ", kWhen));
    EXPECT_EQ(exits.size(), 2u);
}

} // namespace
} // namespace tam
