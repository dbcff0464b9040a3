// Calibration files in the library: files of the program load and load back into it, refused
// files change nothing, the reader's clamps and window fields, the save and select operations.

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cfloat>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "appcore/cal_file_fixture.h"
#include "lib_rig.h"
#include "platform/text_file.h"

namespace tam::test {
namespace {

constexpr const char* kLate = "Error reading last status data. Using default settings.";

std::string Put(const LibRig& r, const std::string& name, const std::string& text) {
    const std::string path = r.docs.path() + "/" + name;
    EXPECT_TRUE(SaveTextFile(path, text).error.empty());
    return path;
}

std::string Slurp(const std::string& path) {
    std::string text, error;
    EXPECT_TRUE(ReadTextFile(path, text, error)) << error;
    return text;
}

// The file's text without the sections the library neither writes nor keeps.
std::string WithoutDisplaySections(const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    const int from = KeywordLine(lines, "[displaydata]");
    const int to = KeywordLine(lines, "[interpolation]");
    if (from >= 0 && to > from) lines.erase(lines.begin() + from, lines.begin() + to);
    return JoinLines(lines);
}

// A value as the library writes a single-precision field (7 significant digits), read back.
double AsWrittenSingle(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7G", static_cast<double>(static_cast<float>(v)));
    return std::strtod(text, nullptr);
}

// A program session whose kit delays already follow from the offsets and whose delays and losses
// hold what the library's single-precision fields give back.
void FillProgramState(CalFileSession& a, int points, int saved, bool ut) {
    FillCarriedState(a, points, saved, ut);
    for (CalKitPort* k : {&a.m().P1, &a.m().P2}) {
        k->ShortOffset = static_cast<float>(AsWrittenSingle(k->ShortOffset));
        k->OpenOffset = static_cast<float>(AsWrittenSingle(k->OpenOffset));
        k->ShortDelay = AsWrittenSingle(k->ShortOffset / 299792458.0);
        k->OpenDelay = AsWrittenSingle(k->OpenOffset / 299792458.0);
        k->ShortLoss = AsWrittenSingle(k->ShortLoss);
        k->OpenLoss = AsWrittenSingle(k->OpenLoss);
    }
}

TEST(LibraryCalFiles, ProgramFilesLoadAndTheLibrarysFilesLoadBackInTheProgram) {
    for (bool ut : {false, true}) {
        CalFileSession a;
        FillProgramState(a, 21, 5, ut);
        const std::string programFile = WriteCalFile(a.s);

        LibRig r;
        r.Open();
        const std::string in = Put(r, "prog.cal", programFile);
        r.st.Calibration().ThruDone = true;
        EXPECT_EQ(r.t.LoadCal(V(in.c_str()).get()), "OK");
        EXPECT_FALSE(r.st.ErrorFlag);
        // An unknown-thru file selects its option in the window, whose handler clears the marks.
        if (ut) {
            EXPECT_EQ(r.st.CalWindow().SelectedCalType(), "Option9");
            EXPECT_FALSE(r.st.Calibration().ThruDone);
        }
        EXPECT_EQ(r.st.kitWindow.Check[3], 1);
        const DataModel& m = r.m();
        // The display sections of the program's file are taken: traces, markers, label history.
        const double disp = a.m().Trace.DispValues(2, 21, 1);
        EXPECT_NEAR(m.Trace.DispValues(2, 21, 1), disp, 1e-13 * std::fabs(disp));
        EXPECT_EQ(m.Mark.MarkerSettings[4].IsActive, true);
        EXPECT_EQ(m.Col.LabelHistory, a.m().Col.LabelHistory);
        // ... but neither the "values on graph" flag nor the trailing colours.
        EXPECT_FALSE(m.Disp.ShowAxisValues);
        EXPECT_NE(m.Col.ColButton, a.m().Col.ColButton);
        // The loaded plan went to the instrument.
        EXPECT_EQ(m.Plan.NumPoints, 21);
        EXPECT_TRUE(m.Plan.SweepSet);

        const std::string out = r.docs.path() + "/lib.cal";
        ASSERT_EQ(r.t.SaveCal(V(out.c_str()).get()), "OK");
        const std::string libraryFile = Slurp(out);
        for (const char* k : {"[displaydata]", "[markers]", "[limits]", "[display]"})
            EXPECT_EQ(libraryFile.find(k), std::string::npos) << k;

        CalFileSession b;
        ASSERT_EQ(ReadCalFile(b.s, libraryFile), CalReadResult::Loaded);
        // Every field the library carries comes back to the program as it left it.
        const auto got = SplitLines(WithoutDisplaySections(WriteCalFile(b.s)));
        const auto want = SplitLines(WithoutDisplaySections(programFile));
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i << (ut ? " with" : " without") << " unknown thru";
    }
}

TEST(LibraryCalFiles, KitDelaysAreWrittenInSinglePrecision) {
    LibRig r;
    r.m().P1.ShortDelay = 3.33564095198152E-11;
    const std::string out = r.docs.path() + "/kit.cal";
    ASSERT_EQ(r.t.SaveCal(V(out.c_str()).get()), "OK");
    EXPECT_NE(Slurp(out).find(",3.335641E-11,"), std::string::npos);
    // A folder that does not exist: the writer's answer, no box.
    EXPECT_EQ(r.t.SaveCal(V("/no/such/folder/x.cal").get()), "Error reading data");
    EXPECT_TRUE(r.Boxes().empty());
}

// A file the client's user may not write: the writer's answer, no box, the file as it was.
TEST(LibraryCalFiles, SaveCalOverAFileTheUserMayNotWriteIsRefused) {
    namespace fs = std::filesystem;
    LibRig r;
    const std::string locked = Put(r, "locked.cal", "kept");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(r.docs.path(), fs::perms::all);
    OrdinaryUser user;
    EXPECT_EQ(r.t.SaveCal(V(locked.c_str()).get()), "Error reading data");
    EXPECT_TRUE(r.Boxes().empty());
    EXPECT_EQ(Slurp(locked), "kept");
}

// A FIFO and a device node (a null device, where the process may make one), as a client run as
// root saving to /dev/null would meet: the writer's answer, no box, and the node stays that node.
TEST(LibraryCalFiles, SaveCalOverAFifoOrADeviceIsRefusedAndTheNodeKept) {
    LibRig r;
    const std::string fifo = r.docs.path() + "f.cal", device = r.docs.path() + "n.cal";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    std::vector<std::string> nodes{fifo};
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        nodes.push_back(device);
    else
        std::cout << "a device node cannot be made here (" << std::strerror(errno) << "): that case is left out\n";
    for (const std::string& node : nodes) {
        struct stat was {}, is {};
        ASSERT_EQ(::stat(node.c_str(), &was), 0);
        EXPECT_EQ(r.t.SaveCal(V(node.c_str()).get()), "Error reading data") << node;
        ASSERT_EQ(::stat(node.c_str(), &is), 0);
        EXPECT_EQ(is.st_mode, was.st_mode) << node;
        EXPECT_EQ(is.st_ino, was.st_ino) << node;
        EXPECT_EQ(is.st_rdev, was.st_rdev) << node;
    }
    EXPECT_TRUE(r.Boxes().empty());
}

// What a refused load must leave as it was: every field the library's file carries, the window.
std::string Snapshot(LibRig& r) {
    const auto& w = r.st.CalWindow().c;
    return WriteCalFile(r.st.s()) + w.Text1.Text + w.Text2.Text + w.Text4.Text + w.Text6.Text +
           std::to_string(w.PntsComboIndex) + std::to_string(w.Check3.Value) + OptionName(w.Type) +
           std::to_string(w.Iso_Cal.Enabled) + r.st.kitWindow.Text[16] + std::to_string(r.st.kitWindow.Check[3]);
}

TEST(LibraryCalFiles, RefusedFilesChangeNothing) {
    CalFileSession a;
    FillProgramState(a, 11, 3, true);
    const std::vector<std::string> lines = SplitLines(WriteCalFile(a.s));
    auto planLine = [&](int field, const std::string& value) {
        std::vector<std::string> l = lines;
        const int at = KeywordLine(l, "[sweepplan]") + 1;
        std::vector<std::string> f = Split(l[at]);
        f[field] = value == "start" ? f[3] : value;
        std::string joined;
        for (size_t i = 0; i < f.size(); ++i) joined += (i ? "," : "") + f[i];
        l[at] = joined;
        return JoinLines(l);
    };
    struct Case {
        std::string name, text, answer;
        bool flagged;
    };
    std::vector<Case> cases = {
        {"status", WriteStatusFile(a.s), "Error (type)statusfile04", false},
        {"missing", "", "Error", true},
        {"start = stop", planLine(4, "start"), "Error", true},
        {"20000 points", planLine(0, "20000"), "Error", true},
        // One point leaves no time-domain step.
        {"one point",
         "\"calfile04\"\r\n\"[sweepplan]\"\r\n1,1000000,1,300000,6000000000,1\r\n\"False\"\r\n\"EOF\"\r\n", "Error",
         true},
    };
    {
        // The program's label switches are integer items to the library too.
        std::vector<std::string> l = lines;
        l.at(KeywordLine(l, "[display]") + 10) = "\"x\"";
        cases.push_back({"label switch not a number", JoinLines(l), "Error", true});
    }
    // A bandwidth index that is none of the instrument's eleven would reach it with the plan.
    for (const char* index : {"11", "-3"}) {
        std::vector<std::string> l = lines;
        l.at(KeywordLine(l, "[enhancement]") + 1) = index;
        cases.push_back({std::string("bandwidth index ") + index, JoinLines(l), "Error", true});
    }
    // Cut right after each section's name (the file ends inside the section), and right before it
    // (the file reads as a whole one up to there, and misses its closing "EOF").
    for (const char* k : {"[sweepplan]", "[calibration]", "[enhancement]", "[extrasynthsettling]",
                          "[systemimpedance]", "[TDR]", "[errorterms]", "[displaydata]", "[markers]", "[display]",
                          "[interpolation]", "[calkit]"}) {
        const int at = KeywordLine(lines, k);
        ASSERT_GE(at, 0) << k;
        for (int in : {0, 1})
            cases.push_back({std::string(in ? "cut in " : "cut before ") + k,
                             JoinLines(std::vector<std::string>(lines.begin(), lines.begin() + at + in)),
                             "Error", true});
    }
    // Cut before the closing "EOF": the kit window's boxes have been set by then.
    std::vector<std::string> noEof = lines;
    while (!noEof.empty() && noEof.back() != "EOF" && noEof.back() != "\"EOF\"") noEof.pop_back();
    ASSERT_FALSE(noEof.empty());
    noEof.pop_back();
    cases.push_back({"cut before EOF", JoinLines(noEof), "Error", true});
    for (const Case& c : cases) {
        LibRig r;
        r.Open();
        r.m().Cal.UTCalOn = true; // a state the files would change in every section
        r.m().P2.ShortOpenOn = true;
        const std::string before = Snapshot(r);
        const std::string path = c.name == "missing" ? r.docs.path() + "/none.cal" : Put(r, "bad.cal", c.text);
        r.vi.ClearTranscript();
        EXPECT_EQ(r.t.LoadCal(V(path.c_str()).get()), c.answer) << c.name;
        EXPECT_EQ(r.st.ErrorFlag, c.flagged) << c.name;
        EXPECT_EQ(Snapshot(r), before) << c.name;
        EXPECT_EQ(r.t.GetInfo("ERRFLAG"), c.flagged ? "Error" : "OK") << c.name;
        const auto boxes = r.Boxes();
        EXPECT_EQ(boxes.size(), c.flagged ? 1u : 0u) << c.name;
        if (c.flagged && !boxes.empty()) { EXPECT_EQ(boxes[0], kLate); }
        // The plan in force is uploaded again.
        EXPECT_FALSE(r.vi.Commands().empty()) << c.name;
        EXPECT_EQ(r.m().Plan.NumPoints, 51) << c.name;
    }
}

// The corrected S21 of a point, in dB.
double S21Db(LibRig& r, int pnt) {
    const std::string t = r.GetData("S21", "LOGMAG", pnt);
    return std::stod(t.substr(t.find(',') + 1));
}

// An S21 calibration's file with a plan of no points or no step is refused whole: no points put in
// force a calibration over none (a limit test over it answered "Pass"), a step of 0 swept every
// point at 100 MHz corrected with the terms of 100 to 600 MHz.
TEST(LibraryCalFiles, APlanOfNoPointsOrNoStepIsRefused) {
    const struct {
        size_t field;
        const char* value;
    } cases[] = {{0, "-5"}, {0, "0"}, {5, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " = " + c.value);
        LibRig r;
        r.Open();
        r.CalibrateS21();
        const std::string saved = r.docs.path() + "/s21.cal";
        ASSERT_EQ(r.t.SaveCal(V(saved.c_str()).get()), "OK");
        std::vector<std::string> l = SplitLines(Slurp(saved));
        const int at = KeywordLine(l, "[sweepplan]") + 1;
        ASSERT_GT(at, 0);
        std::vector<std::string> f = Split(l[at]);
        ASSERT_EQ(f.at(0), "51");
        f.at(c.field) = c.value;
        l[at].clear();
        for (size_t i = 0; i < f.size(); ++i) l[at] += (i ? "," : "") + f[i];
        const std::string path = Put(r, "edited.cal", JoinLines(l));
        const std::string before = Snapshot(r);
        r.host().shown.clear();
        EXPECT_EQ(r.t.LoadCal(V(path.c_str()).get()), "Error");
        EXPECT_EQ(r.Boxes(), std::vector<std::string>{kLate});
        EXPECT_EQ(Snapshot(r), before);
        EXPECT_EQ(r.t.GetInfo("FREQPLAN"), "100000000,600000000,10000000,51,0");
        r.vi.Dut = sim::Attenuator(6);
        EXPECT_EQ(r.t.Measure(V("S21").get()), "OK");
        const std::string last = r.GetData("S21", "LOGMAG", 51);
        const size_t comma = last.find(',');
        EXPECT_EQ(last.substr(0, comma), "600000000");
        if (comma != std::string::npos) {
            EXPECT_NEAR(std::stod(last.substr(comma + 1)), -6, 0.01);
        }
    }
}

// An S21 calibration file cut before its error terms puts no calibration in force (it would read a
// 6 dB pad at -200 dB): refused as a file cut inside them is, the thread uncalibrated as before.
TEST(LibraryCalFiles, AFileCutBeforeItsTermsIsNotPutInForce) {
    LibRig a;
    a.Open();
    a.CalibrateS21();
    const std::string saved = a.docs.path() + "/s21.cal";
    ASSERT_EQ(a.t.SaveCal(V(saved.c_str()).get()), "OK");
    const std::string whole = Slurp(saved);

    LibRig r;
    r.Open();
    const std::string cut = Put(r, "cut.cal", whole.substr(0, whole.find("\"[errorterms]\"")));
    EXPECT_EQ(r.t.LoadCal(V(cut.c_str()).get()), "Error");
    EXPECT_EQ(r.Boxes(), std::vector<std::string>{kLate});
    EXPECT_EQ(r.t.GetInfo("CALTYPE"), "UnCal");
    r.vi.Dut = sim::Attenuator(6);
    EXPECT_EQ(r.t.Measure(V("S21").get()), "No cal");
    // The whole file puts the calibration in force.
    const std::string copy = Put(r, "whole.cal", whole);
    EXPECT_EQ(r.t.LoadCal(V(copy.c_str()).get()), "OK");
    EXPECT_EQ(r.t.GetInfo("CALTYPE"), "S21");
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    for (int pnt : {1, 26, 51}) EXPECT_NEAR(S21Db(r, pnt), -6, 0.01) << pnt;
}

// A file corrects by its own terms alone: loaded after a calibration with an isolation step or
// after one without, a device reads the same, and as under the calibration the file was saved
// from. So does the file as an earlier build wrote it, with the isolation state in a section of
// its own after the error terms (passed over as an unknown keyword and its flag).
TEST(LibraryCalFiles, AFileCorrectsTheSameWhateverWasLoadedBefore) {
    LibRig r;
    r.vi.Errors = sim::DefaultErrorModel();
    r.Open();
    IdealKits(r);
    // The isolation step sees other leakage than the load step, so the two differ in their terms.
    auto calibrate = [&](bool isolation, const char* name) {
        for (const auto& [standard, dut] :
             std::vector<std::pair<const char*, sim::DutModel>>{{"OPEN", sim::Reflects(1, 1)},
                                                                {"SHORT", sim::Reflects(-1, -1)},
                                                                {"LOAD", sim::Reflects(0, 0)}}) {
            r.vi.Dut = dut;
            ASSERT_EQ(r.t.MeasCal("ALL", standard), "OK");
        }
        if (isolation) {
            r.vi.LeakageScale = 2;
            r.vi.Dut = sim::Reflects(0, 0);
            ASSERT_EQ(r.t.MeasCal("ALL", "ISOLATION0"), "OK");
            r.vi.LeakageScale = 1;
        }
        r.vi.Dut = sim::Thru();
        ASSERT_EQ(r.t.MeasCal("ALL", "THRU"), "OK");
        ASSERT_EQ(r.t.AppCal("ALL"), "OK");
        ASSERT_EQ(r.m().Cal.IsoCalDone, isolation);
        ASSERT_EQ(r.t.SaveCal(V((r.docs.path() + "/" + name).c_str()).get()), "OK");
    };
    auto measure = [&] {
        r.vi.Dut = sim::MismatchedAttenuator(6);
        EXPECT_EQ(r.t.Measure(V("All").get()), "OK");
        const MeasuredData& d = r.m().Meas;
        std::vector<cdouble> out;
        for (const CVec* v : {&d.S11, &d.S21, &d.S12, &d.S22})
            out.insert(out.end(), v->begin(), v->begin() + 51);
        return out;
    };
    auto load = [&](const std::string& name) {
        EXPECT_EQ(r.t.LoadCal(V((r.docs.path() + "/" + name).c_str()).get()), "OK") << name;
    };
    calibrate(true, "iso.cal");
    const std::vector<cdouble> reference = measure();
    std::vector<std::string> lines = SplitLines(Slurp(r.docs.path() + "/iso.cal"));
    const int at = KeywordLine(lines, "[interpolation]");
    ASSERT_GE(at, 0);
    EXPECT_EQ(KeywordLine(lines, "[isolation]"), -1);
    lines.insert(lines.begin() + at, {"\"[isolation]\"", "\"False\""});
    Put(r, "earlier.cal", JoinLines(lines));
    calibrate(false, "leakage.cal");

    for (const char* before : {"iso.cal", "leakage.cal"})
        for (const char* file : {"iso.cal", "earlier.cal"}) {
            SCOPED_TRACE(std::string(before) + " then " + file);
            load(before);
            load(file);
            EXPECT_TRUE(r.m().Cal.IsoCalDone);
            const std::vector<cdouble> got = measure();
            double worst = 0;
            for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - reference[i]));
            EXPECT_LT(worst, 1e-12);
        }
}

// The library's own file with one line replaced.
std::string Edited(LibRig& r, const std::string& keyword, int offset, const std::string& line) {
    std::vector<std::string> l = SplitLines(WriteCalFile(r.st.s()));
    const int at = KeywordLine(l, keyword) + offset;
    l[at] = line;
    return JoinLines(l);
}

// A loaded file replaces the corrected traces: group delay and time domain are read from its data,
// not from the tables of the traces it replaced.
TEST(LibraryCalFiles, GroupDelayAndTimeDomainReadTheLoadedTraces) {
    LibRig r;
    r.Open(1, 5, 1024);
    r.CalibrateS21();
    r.vi.Dut = sim::Attenuator(6, 2e-9);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    const std::string path = r.docs.path() + "/delay.cal";
    ASSERT_EQ(r.t.SaveCal(V(path.c_str()).get()), "OK");
    r.vi.Dut = sim::Thru();
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    const std::string gdThru = r.GetData("S21", "GD", 0), tdThru = r.GetData("S21", "TD", 0);
    ASSERT_EQ(r.t.LoadCal(V(path.c_str()).get()), "OK");
    const std::string gd = r.GetData("S21", "GD", 0), td = r.GetData("S21", "TD", 0);
    EXPECT_NE(gd, gdThru);
    EXPECT_NE(td, tdThru);
    r.st.MarkTablesStale();
    EXPECT_EQ(r.GetData("S21", "GD", 0), gd);
    EXPECT_EQ(r.GetData("S21", "TD", 0), td);
}

// The time-domain read-out always has 1024 points over the window TDTIME sets: a file of 51
// points leaves the step at a 1023rd of the window, and the last "TD" time of a later 1024-point
// measurement is the window's stop.
TEST(LibraryCalFiles, ALoadKeepsTheTimeDomainStepOfTheReadOut) {
    LibRig r;
    r.Open();
    r.CalibrateS21();
    ASSERT_EQ(r.t.SetEnhance(V("TDTIME").get(), V("0,10.23").get()), "OK");
    const std::string path = r.docs.path() + "/short.cal";
    ASSERT_EQ(r.t.SaveCal(V(path.c_str()).get()), "OK");
    ASSERT_EQ(r.t.LoadCal(V(path.c_str()).get()), "OK");
    const auto tdp = Split(r.t.GetInfo("TDP"));
    ASSERT_GE(tdp.size(), 3u);
    EXPECT_NEAR(std::stod(tdp[1]), 10.23, 1e-5);
    EXPECT_NEAR(std::stod(tdp[2]), 0.01, 1e-6);
    ASSERT_EQ(r.Plan(100, 0.4, 1024), "OK"); // inside the file's calibration
    r.vi.Dut = sim::Attenuator(6, 2e-9);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    const auto td = Split(r.GetData("S21", "TD", 0));
    ASSERT_EQ(td.size(), 2048u);
    EXPECT_NEAR(std::stod(td[2046]), 10.23, 1e-4);
}

TEST(LibraryCalFiles, ReaderClampsAndWindowFields) {
    struct Case {
        const char* keyword;
        int offset; // lines after the keyword; -1: the line before it
        const char* line;
        std::function<void(const DataModel&)> check;
    } cases[] = {
        {"[extrasynthsettling]", -1, "100", [](const DataModel& m) { EXPECT_EQ(m.Ref.EffEr, 50); }},
        {"[extrasynthsettling]", -1, "0.5", [](const DataModel& m) { EXPECT_EQ(m.Ref.EffEr, 1); }},
        // Beyond single precision, or beyond any number: limited like any other.
        {"[extrasynthsettling]", -1, "1e39", [](const DataModel& m) { EXPECT_EQ(m.Ref.EffEr, 50); }},
        {"[extrasynthsettling]", -1, "1e400", [](const DataModel& m) { EXPECT_EQ(m.Ref.EffEr, 50); }},
        {"[extrasynthsettling]", 1, "300", [](const DataModel& m) { EXPECT_EQ(m.Plan.ExtraSettle, 255); }},
        {"[extrasynthsettling]", 1, "-3", [](const DataModel& m) { EXPECT_EQ(m.Plan.ExtraSettle, 0); }},
        {"[systemimpedance]", 1, "75",
         [](const DataModel& m) {
             EXPECT_EQ(m.Emb.SysZo, 75);
             EXPECT_TRUE(m.Emb.ConvertZo);
         }},
        {"[systemimpedance]", 1, "50.5",
         [](const DataModel& m) {
             EXPECT_EQ(m.Emb.SysZo, 50);
             EXPECT_FALSE(m.Emb.ConvertZo);
         }},
        {"[systemimpedance]", 1, "250", [](const DataModel& m) { EXPECT_EQ(m.Emb.SysZo, 50); }},
        // No check against the instrument's range: an 8 GHz plan loads.
        {"[sweepplan]", 1, "51,1000000,1,1000000,8000000000,159980000",
         [](const DataModel& m) {
             EXPECT_EQ(m.Plan.StopFreq, 8e9);
             EXPECT_DOUBLE_EQ(m.Plan.FCentre, 4.0005e9);
             EXPECT_FLOAT_EQ(m.TD.TDMaxSpan, static_cast<float>(50 / (8e9 - 1e6) / 1e-9));
         }},
    };
    for (const auto& c : cases) {
        LibRig r;
        r.Open();
        const std::string path = Put(r, "c.cal", Edited(r, c.keyword, c.offset, c.line));
        ASSERT_EQ(r.t.LoadCal(V(path.c_str()).get()), "OK") << c.line;
        c.check(r.m());
    }
}

TEST(LibraryCalFiles, PostLoadStepsFillTheWindows) {
    struct Case {
        int points;
        double unit;
        int list;
        const char *start, *step;
    } cases[] = {
        {7001, 1e6, 15, "100.0000", "0.1000"}, {8001, 1e3, 16, "100000.0", "100.0"}, {1500, 1e9, -1, "", ""}};
    for (const auto& c : cases) {
        LibRig r;
        r.st.s().InitGlobals();
        auto& p = r.m().Plan;
        p.NumPoints = c.points;
        p.StartFreq = 100e6;
        p.StepFreq = 100e3;
        p.StopFreq = p.StartFreq + (c.points - 1) * p.StepFreq;
        p.FreqUnit = c.unit;
        p.TestLevel = -12.25f;
        r.m().Cal.EnhIso = 1;
        r.m().P1.KitName = "N 50";
        r.m().P1.ShortOffset = 0.0125f;
        r.m().P1.OpenC = {12e-15, 0, 0, 0};
        const std::string path = r.docs.path() + "/w.cal";
        ASSERT_EQ(r.t.SaveCal(V(path.c_str()).get()), "OK");

        LibRig b;
        // A count off the list and a unit other than kHz or MHz leave the boxes as they were.
        b.st.CalWindow().c.Text1.Text = "";
        const CalibrationControls before = b.st.CalWindow().c;
        ASSERT_EQ(b.t.LoadCal(V(path.c_str()).get()), "OK");
        const auto& w = b.st.CalWindow().c;
        EXPECT_EQ(w.PntsComboIndex, c.list < 0 ? before.PntsComboIndex : c.list) << c.points;
        EXPECT_EQ(w.Text1.Text, *c.start ? c.start : before.Text1.Text) << c.points;
        EXPECT_EQ(w.Text3.Text, *c.step ? c.step : before.Text3.Text) << c.points;
        EXPECT_EQ(w.Text6.Text, "-12.3");
        EXPECT_TRUE(w.Check3.Value);
        EXPECT_FALSE(w.Iso_Cal.Enabled);
        EXPECT_EQ(w.Text4.Text, "N 50");
        const auto& kit = b.st.kitWindow;
        EXPECT_EQ(kit.Text[1], "N 50");
        EXPECT_EQ(kit.Text[16], "12.500");
        EXPECT_EQ(kit.Text[4], "12.00");
        EXPECT_FLOAT_EQ(static_cast<float>(b.m().P1.ShortDelay), static_cast<float>(0.0125f / 299792458.0));
    }
}

// A load writes its plan texts in their own unit: the hidden window's next Apply makes the file's
// plan, whatever unit or centre/span form the window was on.
TEST(LibraryCalFiles, ALoadWritesThePlanInItsOwnUnit) {
    LibRig a;
    a.Open(100, 10, 51);
    const std::string path = a.docs.path() + "/unit.cal";
    ASSERT_EQ(a.t.SaveCal(V(path.c_str()).get()), "OK");
    for (const FreqUnitOption unit : {FreqUnitOption::kHz, FreqUnitOption::GHz, FreqUnitOption::MHz}) {
        for (const bool centreSpan : {false, true}) {
            LibRig b;
            b.Open(1000, 1, 11);
            CalWindowEngine& w = b.st.CalWindow();
            w.UnitClick(unit);
            w.Check1_Click(centreSpan);
            ASSERT_EQ(b.t.LoadCal(V(path.c_str()).get()), "OK");
            w.Command1_Click();
            EXPECT_DOUBLE_EQ(b.m().Plan.StartFreq, 100e6) << static_cast<int>(unit) << centreSpan;
            EXPECT_DOUBLE_EQ(b.m().Plan.StopFreq, 600e6) << static_cast<int>(unit) << centreSpan;
            EXPECT_EQ(b.m().Plan.NumPoints, 51);
        }
    }
}

// The library reads a port's Short/Open state only from an item that is there: a file that ends
// after port 1's block leaves port 2's flags and boxes as they were, one that ends after EnhIso
// clears only port 1's "on" flag, and a false flag clears its port's availability, never a box.
TEST(LibraryCalFiles, ShortOpenDataGivesOffsetsAndAMissingPortKeepsItsState) {
    LibRig r;
    r.st.s().InitGlobals();
    auto& k = r.m().P1;
    for (int i = 0; i < kKitRows; ++i) {
        k.ShortData[i] = {static_cast<float>(1e6 + i * 30e6), -1, 0};
        k.OpenData[i] = {static_cast<float>(1e6 + i * 30e6), 1, 0};
    }
    // The short's phase falls by 10 degrees from row 200 to row 201.
    const double rad = 170 * 3.141592653589793 / 180;
    k.ShortData[200] = {k.ShortData[200][0], static_cast<float>(std::cos(rad)), static_cast<float>(std::sin(rad))};
    k.ShortOpenOn = k.ShortOpenAvail = true;
    k.ShortLoss = 2;
    const std::string path = r.docs.path() + "/so.cal";
    ASSERT_EQ(r.t.SaveCal(V(path.c_str()).get()), "OK");

    // An earlier kit's data on port 2, its box ticked.
    auto earlier = [](LibRig& b) {
        b.st.CalWindow();
        b.m().P2.ShortOpenOn = b.m().P2.ShortOpenAvail = true;
        b.st.kitWindow.Check[5] = 1;
    };
    LibRig b;
    earlier(b);
    ASSERT_EQ(b.t.LoadCal(V(path.c_str()).get()), "OK");
    EXPECT_NEAR(b.m().P1.ShortOffset, 299792458 * (10 * 3.141592654 / 180) / 30000000 / 12.566370616, 1e-4);
    EXPECT_EQ(b.m().P1.ShortLoss, 0);
    EXPECT_TRUE(b.m().P1.ShortOpenOn);
    EXPECT_EQ(b.st.kitWindow.Check[4], 1);
    EXPECT_TRUE(b.m().P2.ShortOpenOn);
    EXPECT_TRUE(b.m().P2.ShortOpenAvail);
    EXPECT_EQ(b.st.kitWindow.Check[5], 1);

    // The same file ending after EnhIso: port 1's data is off, its availability and both boxes
    // stay; and with a false flag for port 1 and one for port 2, only the availabilities clear.
    std::vector<std::string> lines = SplitLines(Slurp(path));
    const int flag = KeywordLine(lines, "[calkit]") + 620;
    ASSERT_EQ(lines[flag], "\"True\"");
    const std::vector<std::string> head(lines.begin(), lines.begin() + flag);
    struct Case {
        const char* name;
        std::vector<std::string> tail;
        bool p1Avail, p2Avail, p2On;
    } cases[] = {{"EOF after EnhIso", {"\"EOF\""}, true, true, true},
                 {"false flags", {"\"False\"", "\"False\"", "\"EOF\""}, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibRig d;
        earlier(d);
        d.m().P1.ShortOpenOn = d.m().P1.ShortOpenAvail = true;
        d.st.kitWindow.Check[4] = 1;
        std::vector<std::string> file = head;
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        const std::string cut = Put(d, "cut.cal", JoinLines(file));
        ASSERT_EQ(d.t.LoadCal(V(cut.c_str()).get()), "OK") << ::testing::PrintToString(d.Boxes());
        EXPECT_FALSE(d.m().P1.ShortOpenOn);
        EXPECT_EQ(d.m().P1.ShortOpenAvail, c.p1Avail);
        EXPECT_EQ(d.m().P2.ShortOpenAvail, c.p2Avail);
        EXPECT_EQ(d.m().P2.ShortOpenOn, c.p2On);
        EXPECT_EQ(d.st.kitWindow.Check[4], 1);
        EXPECT_EQ(d.st.kitWindow.Check[5], 1);
    }
}

// Each deliverable takes the phases of the Short/Open rows with its own value of pi (the program
// 3.14159265, the library 3.1415927): the same two rows give offsets apart in the 6th digit.
TEST(LibraryCalFiles, ShortOffsetsTakeEachDeliverablesPhase) {
    CalFileSession a;
    FillCarriedState(a, 2, 0, false);
    a.m().P1.ShortOpenAvail = a.m().P1.ShortOpenOn = true;
    for (int row = 0; row < kKitRows; ++row) {
        const float hz = static_cast<float>(300000.0 + row * 30e6);
        a.m().P1.ShortData[row] = a.m().P1.OpenData[row] = {hz, 1, 0};
    }
    std::vector<std::string> lines = SplitLines(WriteCalFile(a.s));
    const int flag = KeywordLine(lines, "[calkit]") + 620; // port 1's Short/Open flag
    ASSERT_EQ(lines[flag], "\"True\"");
    lines[flag + 200] = "5970.3,-0.01745241,0.9998477"; // 91 degrees
    lines[flag + 201] = "6000.3,-0.05233596,0.9986295"; // 93 degrees
    const std::string text = JoinLines(lines);

    CalFileSession program;
    ASSERT_EQ(ReadCalFile(program.s, text), CalReadResult::Loaded);
    EXPECT_FLOAT_EQ(program.m().P1.ShortOffset, -0.02775844f);
    LibRig r;
    ASSERT_EQ(r.t.LoadCal(V(Put(r, "phase.cal", text).c_str()).get()), "OK")
        << ::testing::PrintToString(r.Boxes());
    EXPECT_FLOAT_EQ(r.m().P1.ShortOffset, -0.02775855f);
}

// A load ends with the plan's upload: where the instrument did not take the plan, the load answers
// the failure ("No Response" where it was silent, "Error" for a plan below its range), not "OK"
// over an instrument that measures nothing. SelectCal answers "Error" only. What the file brought
// stays in force; the error flag tells of files that could not be read, this one was; the next
// measurement says that no plan is set, and a load once the instrument answers measures.
TEST(LibraryCalFiles, ALoadWhosePlanTheInstrumentDidNotTakeAnswersTheFailure) {
    using Load = std::function<std::string(LibRig&, const std::string&)>;
    const Load loadCal = [](LibRig& r, const std::string& f) { return r.t.LoadCal(V(f.c_str()).get()); };
    const Load selectCal = [](LibRig& r, const std::string& f) { return r.t.SelectCal(f); };
    struct Case {
        const char* name;
        bool silent, playable;
        Load load;
        const char* answer;
        double start; // Hz, of the plan in force afterwards
    } cases[] = {
        {"LoadCal", true, true, loadCal, "No Response", 1e9},
        {"SelectCal", true, true, selectCal, "Error", 1e9},
        {"LoadCal ?", true, true, [&](LibRig& r, const std::string&) { return loadCal(r, "?"); },
         "No Response", 2e9},
        {"SelectCal ?", true, true, [&](LibRig& r, const std::string&) { return selectCal(r, "?"); }, "Error",
         2e9},
        {"LoadCal, plan below the range", false, false, loadCal, "Error", 100e3},
        {"SelectCal, plan below the range", false, false, selectCal, "Error", 100e3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibRig r;
        r.Open(1000, 80, 51); // 1 to 5 GHz
        r.CalibrateS21();
        if (!c.playable) {
            // A file's plan is taken as it stands; this one starts below what the instrument plays.
            r.m().Plan.StartFreq = 100e3;
            r.m().Plan.StopFreq = 100e3 + 50 * 80e6;
        }
        const std::string path = r.docs.path() + "/cal.cal";
        ASSERT_EQ(r.t.SaveCal(V(path.c_str()).get()), "OK");
        ASSERT_EQ(r.Plan(2000, 40, 51), "OK"); // 2 to 4 GHz, inside the calibration's span
        r.vi.Silent = c.silent;
        EXPECT_EQ(c.load(r, path), c.answer);
        r.vi.Silent = false;
        EXPECT_EQ(r.t.GetInfo("ERRFLAG"), "OK");
        EXPECT_EQ(r.m().Plan.StartFreq, c.start);
        EXPECT_EQ(r.t.Measure(V("S21").get()), "No sweep set");
        EXPECT_EQ(r.t.SetRXQ(), "No sweep set");
        if (!c.playable) continue;
        EXPECT_EQ(r.t.LoadCal(V(path.c_str()).get()), "OK");
        EXPECT_EQ(r.t.Measure(V("S21").get()), "OK");
    }
}

TEST(LibraryCalFiles, SelectCalAndTheQuestionMarkForms) {
    LibRig r;
    // Not connected: no window, no upload.
    EXPECT_EQ(r.t.LoadCal(V("?").get()), "Error");
    EXPECT_EQ(r.t.SaveCal(V("?").get()), "Error");
    EXPECT_EQ(r.t.SelectCal("?"), "Error");
    EXPECT_TRUE(r.host().windowsShown.empty());
    EXPECT_TRUE(r.vi.Commands().empty());

    r.Open();
    CalFileSession a;
    FillProgramState(a, 11, 0, false);
    const std::string status = Put(r, "s.sta", WriteStatusFile(a.s));
    r.vi.ClearTranscript();
    EXPECT_EQ(r.t.SelectCal(status), "Error");
    ASSERT_EQ(r.host().shown.size(), 1u);
    EXPECT_EQ(r.host().shown[0].title, "Load Cal");
    EXPECT_EQ(r.host().shown[0].text, "Error (type)statusfile04");
    EXPECT_FALSE(r.vi.Commands().empty()); // the plan in force is uploaded again

    const std::string good = Put(r, "g.cal", WriteCalFile(a.s));
    EXPECT_EQ(r.t.SelectCal(good), "OK");
    EXPECT_EQ(r.m().Plan.NumPoints, 11);
    // Only "?" itself asks for a window.
    EXPECT_EQ(r.t.LoadCal(V(" ?").get()), "Error"); // a file that is not there
    EXPECT_EQ(r.t.SaveCal(V("?").get()), "OK");
    EXPECT_EQ(r.t.SelectCal("?"), "OK");
    EXPECT_EQ(r.host().windowsShown, (std::vector<std::string>{"SaveLoad", "Calibration"}));
}

} // namespace
} // namespace tam::test

namespace tam::test {
namespace {

// The SaveLoad window's buttons with the host's file dialog answering.
struct FileHost {
    std::string answer; // "" cancels
    std::vector<std::string> filters;
    static int32_t Dialog(void* ctx, int32_t, const char*, const char* filter, char* path, uint32_t size) {
        auto* h = static_cast<FileHost*>(ctx);
        h->filters.push_back(filter);
        if (h->answer.empty()) return 0;
        std::snprintf(path, size, "%s", h->answer.c_str());
        return 1;
    }
};

TEST(LibraryCalFiles, SaveLoadWindowButtons) {
    LibRig r;
    r.Open();
    FileHost fh;
    TambrelinkUiHost host{};
    host.context = &fh;
    host.FileDialog = &FileHost::Dialog;
    r.host().SetHost(&host);
    r.t.SaveLoad_Command2_Click(); // cancelled: nothing written, no box
    ASSERT_EQ(r.host().shown.size(), 1u);
    EXPECT_EQ(r.host().shown[0].kind, "FileSave");
    fh.answer = r.docs.path() + "/button.cal";
    r.m().Enh.SmoothPercent = 7;
    r.t.SaveLoad_Command2_Click();
    r.m().Enh.SmoothPercent = 2;
    r.t.SaveLoad_Command1_Click();
    EXPECT_EQ(r.m().Enh.SmoothPercent, 7);
    EXPECT_EQ(fh.filters.back(), "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|");
    // A status file: the reader's answer in the "Load Cal1" box.
    CalFileSession a;
    FillProgramState(a, 11, 0, false);
    fh.answer = Put(r, "s.sta", WriteStatusFile(a.s));
    r.t.SaveLoad_Command1_Click();
    ASSERT_FALSE(r.host().shown.empty());
    EXPECT_EQ(r.host().shown.back().title, "Load Cal1");
    EXPECT_EQ(r.host().shown.back().text, "Error (type)statusfile04");
    fh.answer = "/no/such/folder/x.cal";
    r.t.SaveLoad_Command2_Click();
    EXPECT_EQ(r.host().shown.back().title, "Save Cal");
    EXPECT_EQ(r.host().shown.back().text, "Error reading data");
    r.host().SetHost(nullptr);
}

} // namespace
} // namespace tam::test
