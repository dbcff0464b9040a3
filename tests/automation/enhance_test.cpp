// Enhancement keywords and the trigger: answers, fields and the bytes sent; a silent instrument;
// de-embedding networks from Touchstone files.

#include <fstream>

#include "lib_rig.h"
#include "platform/text_file.h"
#include "sim/plan_decoder.h"

namespace tam::test {
namespace {

std::vector<std::string> Sent(const sim::VirtualInstrument& vi) {
    std::vector<std::string> out;
    for (const auto& c : vi.Commands()) out.push_back(Str(c));
    return out;
}

bool WasSent(const sim::VirtualInstrument& vi, const std::string& cmd) {
    for (const auto& c : Sent(vi))
        if (c == cmd) return true;
    return false;
}

TEST(LibraryEnhance, KeywordTable) {
    struct Case {
        const char* para;
        Variant k;
        const char* answer;
        std::function<void(LibRig&)> check;
    };
    const Case cases[] = {
        {"AVER", V(254), "OK", [](LibRig& r) { EXPECT_EQ(r.m().Enh.NumAverages, 254); }},
        {"aver", V(255), "Error", [](LibRig& r) { EXPECT_NE(r.m().Enh.NumAverages, 255); }},
        {"AVER", V(0), "Error", nullptr},
        {"EFFD", V("2.5"), "OK", [](LibRig& r) { EXPECT_EQ(r.m().Ref.EffEr, 2.5f); }},
        // A refused constant leaves the one in force (4): a reference plane set under it reads
        // back as set.
        {"EFFD", V(60), "Error",
         [](LibRig& r) {
             EXPECT_EQ(r.m().Ref.EffEr, 4.0f);
             EXPECT_EQ(r.t.SetRef(V("S21").get(), V("?").get()), "0.0500000007450581");
         }},
        {"EFFD", V("0.5"), "Error", [](LibRig& r) { EXPECT_EQ(r.m().Ref.EffEr, 4.0f); }},
        {"SMOO", V(0.4), "OK",
         [](LibRig& r) {
             EXPECT_EQ(r.m().Enh.SmoothPercent, 0);
             EXPECT_FALSE(r.m().Enh.SmoothingOn);
         }},
        {"SMOO", V(3), "OK", [](LibRig& r) { EXPECT_TRUE(r.m().Enh.SmoothingOn); }},
        {"SMOO", V(10.5), "Error", nullptr},
        {"BW", V(1000), "OK",
         [](LibRig& r) {
             EXPECT_TRUE(WasSent(r.vi, std::string("YW\x06", 3)));
             EXPECT_EQ(r.m().Enh.BWIndex, 6);
         }},
        {"BW", V(2000), "Invalid parameter", [](LibRig& r) { EXPECT_TRUE(r.vi.Commands().empty()); }},
        {"SYNDWELL", V(255), "OK",
         [](LibRig& r) {
             EXPECT_TRUE(WasSent(r.vi, std::string("Yd\xff", 3)));
             EXPECT_EQ(r.m().Plan.ExtraSettle, 255);
         }},
        {"SYNDWELL", V(256), "Invalid parameter", nullptr},
        {"POWR", V(-25), "Error", nullptr},
        {"POWR", V(-7), "OK", [](LibRig& r) { EXPECT_EQ(r.m().Plan.TestLevel, -7.0f); }},
        {"APPLYDEM", V("on"), "OK", [](LibRig& r) { EXPECT_TRUE(r.m().Emb.DeEmbedOn); }},
        {"APPLYDEM", V("yes"), "OK", [](LibRig& r) { EXPECT_FALSE(r.m().Emb.DeEmbedOn); }},
        {"TDTIME", V("-5,57.5"), "OK",
         [](LibRig& r) {
             EXPECT_EQ(r.m().TD.TDStart, -5);
             EXPECT_EQ(r.m().TD.TDStop, 57.5);
             EXPECT_DOUBLE_EQ(r.m().TD.TDStep, 62.5 / 1023);
         }},
        {"TDTIME", V("-6,10"), "Error", nullptr},
        {"TDTIME", V("10,10"), "Error", nullptr},
        {"TDTIME", V("0,200"), "Error", nullptr},
        {"TDTIME", V("0,10,20"), "Error", nullptr},
        {"TDP", V("Res,50,KaiserB,6"), "OK",
         [](LibRig& r) {
             EXPECT_EQ(r.m().TD.TDTermination, "Res");
             EXPECT_EQ(r.m().TD.TDTermRes, 50);
             EXPECT_EQ(r.m().TD.TDWindow, "KaiserB");
             EXPECT_EQ(r.m().TD.KaiserOrder, 6);
         }},
        {"TDP", V(" auto ,Rect,3"), "OK",
         [](LibRig& r) {
             EXPECT_EQ(r.m().TD.TDTermination, "Auto");
             EXPECT_EQ(r.m().TD.TDTermRes, 0);
             EXPECT_EQ(r.m().TD.TDWindow, "Rect");
             EXPECT_EQ(r.m().TD.KaiserOrder, 0);
         }},
        {"TDP", V("Auto,Rect"), "Error", nullptr},
        {"TDP", V("Auto, Rect,3"), "Error", nullptr},
        {"TDP", V("Auto,Hann,3"), "Error", nullptr},
        {"TDP", V("Res,-1,Rect,1"), "Error", nullptr},
        {"TDP", V("Open,KaiserB,11"), "Error", nullptr},
        {"GAIN", V(1), "Error", nullptr},
    };
    for (const Case& c : cases) {
        LibRig r;
        r.Open();
        ASSERT_EQ(r.t.SetEnhance(V("EFFD").get(), V(4).get()), "OK");
        ASSERT_EQ(r.t.SetRef(V("S21").get(), V(0.05).get()), "0");
        r.m().TD.TDWindow = "unchanged";
        r.vi.ClearTranscript();
        EXPECT_EQ(r.t.SetEnhance(V(c.para).get(), c.k.get()), c.answer) << c.para << " " << com::VarText(c.k.get());
        if (c.check) c.check(r);
        if (std::string(c.answer) != "OK" && std::string(c.para) == "TDP") { EXPECT_EQ(r.m().TD.TDWindow, "unchanged"); }
    }
}

TEST(LibraryEnhance, RefusalsBeforeAnythingIsSent) {
    LibRig r;
    EXPECT_EQ(r.t.SetEnhance(V("AVER").get(), V(4).get()), "Error"); // not opened
    r.Open(3500, 10, 51);
    r.vi.ClearTranscript();
    EXPECT_EQ(r.t.SetEnhance(V("POWR").get(), V(8).get()), "Error"); // above 6 dBm from 3.5 GHz
    EXPECT_TRUE(r.vi.Commands().empty());
    // A value that is no number ends the call as an automation error; so does a Kaiser window
    // without its order.
    EXPECT_THROW(r.t.SetEnhance(V("AVER").get(), V("many").get()), com::RunTimeError);
    EXPECT_THROW(r.t.SetEnhance(V("TDP").get(), V("Res,50,KaiserB").get()), com::RunTimeError);
}

TEST(LibraryEnhance, TriggerModes) {
    LibRig r;
    r.Open();
    EXPECT_EQ(r.t.SetTrig("free"), "Invalid argument");
    r.vi.ClearTranscript();
    EXPECT_EQ(r.t.SetTrig("Negative"), "OK");
    EXPECT_TRUE(WasSent(r.vi, std::string("YT\x02", 3)));
    EXPECT_EQ(r.m().Enh.TriggerMode, 2);
}

// A silent instrument: each setting that goes to the instrument answers "No Response" and
// changes nothing the client reads back; the routines with a box of their own show it.
TEST(LibraryEnhance, SilentInstrumentChangesNothing) {
    LibRig r;
    r.Open();
    ASSERT_EQ(r.t.SetEnhance(V("SYNDWELL").get(), V(20).get()), "OK");
    const auto before = r.m().Enh;
    const std::string plan = r.t.GetInfo("FREQPLAN");
    const std::string trig = r.t.GetInfo("TRIG");
    r.vi.Silent = true;
    EXPECT_EQ(r.t.SetEnhance(V("BW").get(), V(10).get()), "No Response");
    EXPECT_EQ(r.t.SetEnhance(V("POWR").get(), V(-5).get()), "No Response");
    EXPECT_EQ(r.t.SetEnhance(V("SYNDWELL").get(), V(200).get()), "No Response");
    EXPECT_EQ(r.t.SetTrig("Negative"), "No Response");
    r.vi.Silent = false;
    EXPECT_EQ(r.m().Enh.BWIndex, before.BWIndex);
    EXPECT_EQ(r.m().Enh.TriggerMode, before.TriggerMode);
    EXPECT_EQ(r.t.GetInfo("TRIG"), trig);
    EXPECT_EQ(r.t.GetInfo("FREQPLAN"), plan);
    EXPECT_EQ(r.m().Plan.ExtraSettle, 20);
    std::vector<std::string> titles;
    for (const auto& d : r.host().shown)
        if (d.text == "No Response" && d.icon == MsgIcon::Critical) titles.push_back(d.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Bandwidth set", "Port 1 Level Set", "Trigger mode"}));
}

// The instrument answers what comes before the setting but not the setting itself: no "OK", and
// nothing recorded that it may not have taken.
TEST(LibraryEnhance, UnacknowledgedSettingChangesNothing) {
    struct Case {
        const char* what;
        size_t replyBeforeAck; // bytes answered before the acknowledgement: the check or the version
        std::function<std::string(LibRig&)> set;
    } cases[] = {
        {"BW", 1, [](LibRig& r) { return r.t.SetEnhance(V("BW").get(), V(10).get()); }},
        {"SYNDWELL", 3, [](LibRig& r) { return r.t.SetEnhance(V("SYNDWELL").get(), V(200).get()); }},
        {"TRIG", 1, [](LibRig& r) { return r.t.SetTrig("Negative"); }},
    };
    for (const Case& c : cases) {
        LibRig r;
        r.Open();
        ASSERT_EQ(r.t.SetEnhance(V("SYNDWELL").get(), V(20).get()), "OK");
        const std::string bw = r.t.GetInfo("BWSET"), trig = r.t.GetInfo("TRIG");
        r.vi.DropOutput(c.replyBeforeAck, 1);
        EXPECT_EQ(c.set(r), "No Response") << c.what;
        EXPECT_EQ(r.t.GetInfo("BWSET"), bw) << c.what;
        EXPECT_EQ(r.t.GetInfo("TRIG"), trig) << c.what;
        EXPECT_EQ(r.m().Plan.ExtraSettle, 20) << c.what;
        EXPECT_EQ(r.m().Enh.TriggerModeReq, r.m().Enh.TriggerMode) << c.what;
    }
}

// "YW" taken, but not the plan's segment sent after it, which carries the bandwidth too: no "OK".
// The instrument measures at the bandwidth it took, which is the one read back, and the segment
// goes again with the plan before the next sweep plays it.
TEST(LibraryEnhance, BandwidthTakenButNotItsPlanSegment) {
    LibRig r;
    r.Open();
    r.CalibrateS21();
    sim::VirtualInstrument::Command w = *r.vi.FindCommand("W");
    w.Run = [lost = false, run = w.Run](sim::VirtualInstrument& vi, const sim::Bytes& args) mutable {
        if (!lost) {
            lost = true; // neither taken nor acknowledged
            return;
        }
        run(vi, args);
    };
    r.vi.AddCommand(w);
    EXPECT_EQ(r.t.SetEnhance(V("BW").get(), V(10).get()), "No Response");
    EXPECT_EQ(r.vi.settings.BWIndex, 10);
    EXPECT_EQ(r.t.GetInfo("BWSET"), "10");
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    const auto segments = sim::DecodeSegments(r.vi.PlanMemory);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].Bandwidth, 10);
    const std::string t = r.GetData("S21", "LOGMAG", 26);
    EXPECT_NEAR(std::stod(t.substr(t.find(',') + 1)), 0, 0.01) << t; // the thru, on its scale
}

// ---- De-embedding networks ----

std::string Write(LibRig& r, const std::string& name, const std::string& text) {
    const std::string path = r.docs.path() + "/" + name;
    EXPECT_TRUE(SaveTextFile(path, text).error.empty());
    return path;
}

// A two-port fixture whose every value is linear in frequency, so the spline gives it exactly.
std::string LinearTwoPort(const char* option, double unit, int rows, double from, double step) {
    std::string t = std::string(option) + "\n! fixture\n";
    for (int i = 0; i < rows; ++i) {
        const double f = from + i * step;
        char line[256];
        std::snprintf(line, sizeof line, "%g  %g %g  %g %g  %g %g  %g %g\n", f / unit, 0.1 + f * 1e-11, -f * 1e-11,
                      0.9, f * 1e-12, 0.8, 0.0, 0.05, 0.01);
        t += line;
    }
    return t;
}

TEST(LibraryDeEmbed, TwoPortFileResampledOntoThePlan) {
    LibRig r;
    r.Open(100, 10, 51); // 100 to 600 MHz
    const std::string f = Write(r, "fx.s2p", LinearTwoPort("# MHZ S RI R 50", 1e6, 30, 50e6, 25e6));
    EXPECT_EQ(r.t.SetEnhance(V("DEM1").get(), V(f.c_str()).get()), "OK");
    EXPECT_TRUE(r.m().Emb.Port1NetOn);
    EXPECT_EQ(r.t.GetInfo("DEM1"), "Loaded");
    const auto& e = r.m().Emb;
    for (int j : {0, 25, 50}) {
        const double fr = 100e6 + j * 10e6;
        EXPECT_NEAR(e.Port1NetS11[j].real(), 0.1 + fr * 1e-11, 1e-5) << j;
        EXPECT_NEAR(e.Port1NetS21[j].imag(), fr * 1e-12, 1e-5) << j;
        EXPECT_NEAR(e.Port1NetS22[j].real(), 0.05, 1e-6) << j;
    }
    // Port 2 is left as it was.
    EXPECT_EQ(e.Port2NetS21[10], cdouble(1, 0));
    EXPECT_FALSE(e.Port2NetOn);
}

// A one-port file of n rows from 50 MHz up, 1 MHz apart.
std::string OnePortRows(int n) {
    std::string t = "# MHZ S RI R 50\n";
    for (int i = 0; i < n; ++i) t += std::to_string(50 + i) + " 0.5 0\n";
    return t;
}

TEST(LibraryDeEmbed, FileVariants) {
    struct Case {
        const char* name;
        std::string text;
        const char* answer;
        bool splineBox = false; // "Cubic Spline data error" shown
    } cases[] = {
        // A one-port file with single blanks: runs of blanks split fields, S11 loads.
        {"one-port, single blanks", "# HZ S RI R 50\n50000000 0.5 0.1\n700000000 0.5 0.1\n", "OK"},
        {"one-port, tabs", "# MHZ S DB R 50\n50\t-6\t10\n700\t-6\t10\n", "OK"},
        // A falling frequency ends the data: the lines before it load.
        {"falling", LinearTwoPort("# MHZ S RI R 50", 1e6, 30, 50e6, 25e6) + "10 1 0 1 0 1 0 1 0\n", "OK"},
        // A line that begins with a blank is no data line, whatever frequency it holds.
        {"line beginning with a blank", "# MHZ S RI R 50\n50 0.5 0\n 10 0.5 0\n700 0.5 0\n", "OK"},
        // The last data line's value count says what the file holds; more than eight values, or
        // a count other than 2, 4, 6 or 8 there, fail.
        {"last line's count decides", "# MHZ S RI R 50\n50 0.5 0\n700 0.5 0 1 0\n", "OK"},
        {"three values on the last line", "# MHZ S RI R 50\n50 0.5 0 1 0\n700 0.5 0 1\n", "Error"},
        {"nine values", "# MHZ S RI R 50\n50 1 0 1 0 1 0 1 0 1\n700 1 0 1 0 1 0 1 0\n", "Error"},
        {"10002 data lines", OnePortRows(10002), "OK"},
        {"10003 data lines", OnePortRows(10003), "Error"},
        // Equal frequencies are read; the spline then has an interval of no width.
        {"two lines at one frequency", "# MHZ S RI R 50\n300 0.5 0\n300 0.4 0\n", "Error", true},
        {"a single data line", "# MHZ S RI R 50\n300 0.5 0\n", "Error", true},
        {"duplicate frequency", "# MHZ S RI R 50\n50 0.5 0\n300 0.5 0\n300 0.4 0\n700 0.5 0\n", "Error"},
        // The frequencies are held in single precision: 100 Hz apart at 6 GHz they are one.
        {"one frequency in single precision", "# MHZ S RI R 50\n50 0.5 0\n6000 0.5 0\n6000.0001 0.4 0\n", "Error"},
        {"no option line", "50 0.5 0\n700 0.5 0\n", "Error"},
        {"option line ending at its unit", "# MHZ\n50 0.5 0\n700 0.5 0\n", "Error"},
        {"option line of a \"#\" alone", "#\n50000000 0.5 0\n700000000 0.5 0\n", "Error"},
        {"missing", "", "Error"},
    };
    for (const Case& c : cases) {
        LibRig r;
        r.Open(100, 10, 51);
        r.m().Emb.Port2NetOn = true;
        const CVec before = r.m().Emb.Port2NetS11;
        const std::string path =
            std::string(c.name) == "missing" ? r.docs.path() + "/none.s1p" : Write(r, "f.s1p", c.text);
        EXPECT_EQ(r.t.SetEnhance(V("DEM2").get(), V(path.c_str()).get()), c.answer) << c.name;
        EXPECT_EQ(r.m().Emb.Port2NetOn, std::string(c.answer) == "OK") << c.name;
        if (std::string(c.answer) != "OK") { EXPECT_EQ(r.m().Emb.Port2NetS11, before) << c.name; }
        const bool box = !r.host().shown.empty() && r.host().shown.back().text == "Cubic Spline data error" &&
                         r.host().shown.back().title == "Load Measurements" &&
                         r.host().shown.back().icon == MsgIcon::Exclamation;
        EXPECT_EQ(box, c.splineBox) << c.name;
    }
}

// S11 and S21 from a line's first four values; the parameters a file does not cover keep theirs.
TEST(LibraryDeEmbed, ParametersTheFileDoesNotCoverKeepTheirValues) {
    LibRig r;
    r.Open(100, 10, 51);
    const std::string f = Write(r, "f.s2p", "# MHZ S RI R 50\n50 0.5 0\n700 0.5 0 1 0\n");
    ASSERT_EQ(r.t.SetEnhance(V("DEM1").get(), V(f.c_str()).get()), "OK");
    const auto& e = r.m().Emb;
    EXPECT_NEAR(e.Port1NetS11[25].real(), 0.5, 1e-9);
    EXPECT_NEAR(e.Port1NetS21[0].real(), 50.0 / 650, 1e-6); // 0 at 50 MHz, 1 at 700 MHz
    EXPECT_EQ(e.Port1NetS12[25], cdouble(1, 0));
    EXPECT_EQ(e.Port1NetS22[25], cdouble(0, 0));
}

// Pairs become real and imaginary parts in single precision, with pi taken as 3.1415927 for a
// magnitude and as 3.14159265 for a level in dB; the reference impedance is not used.
TEST(LibraryDeEmbed, PairsConvertedWithoutRenormalisation) {
    auto single = [](double v) { return static_cast<float>(v); };
    auto load = [](LibRig& r, const std::string& text) {
        const std::string f = Write(r, "f.s2p", text);
        EXPECT_EQ(r.t.SetEnhance(V("DEM1").get(), V(f.c_str()).get()), "OK") << text;
        return r.m().Emb.Port1NetS11[20];
    };
    LibRig r;
    r.Open(100, 10, 51);
    cdouble v = load(r, "# GHZ S MA R 50\n0.05 0.2 90\n0.7 0.2 90\n");
    EXPECT_NEAR(v.real(), 0, 1e-7);
    EXPECT_NEAR(v.imag(), 0.2, 1e-7);
    v = load(r, "# GHZ S MA R 50\n0.05 1 180\n0.7 1 180\n");
    EXPECT_EQ(single(v.imag()), single(std::sin(180 * 3.1415927 / 180)));
    v = load(r, "# GHZ S DB R 50\n0.05 -6.0206 90\n0.7 -6.0206 90\n");
    EXPECT_EQ(single(v.real()), single(std::pow(10.0, single(-6.0206) / 20.0) * std::cos(90 * 3.14159265 / 180)));
    EXPECT_NEAR(v.imag(), 0.5, 1e-6);
    // The file's numbers are held in single precision before they are converted.
    v = load(r, "# GHZ S MA R 50\n0.05 0.2969 -171.307\n0.7 0.2969 -171.307\n");
    const double mag = single(0.2969), rad = single(-171.307) * 3.1415927 / 180;
    EXPECT_EQ(single(v.real()), single(mag * std::cos(rad)));
    EXPECT_EQ(single(v.imag()), single(mag * std::sin(rad)));
    // A 75 ohm file is taken as it stands: a zero reflection stays zero, a half transmission half.
    const std::string two = "# GHZ S MA R 75\n0.05 0 0 0.5 0 0.5 0 0 0\n0.7 0 0 0.5 0 0.5 0 0 0\n";
    EXPECT_EQ(load(r, two), cdouble(0, 0));
    EXPECT_NEAR(r.m().Emb.Port1NetS21[20].real(), 0.5, 1e-9);
}

} // namespace
} // namespace tam::test

namespace tam::test {
namespace {

// A 3 dB fixture before a 6 dB device measures as 9 dB; de-embedding the fixture's file gives the
// device back.
TEST(LibraryDeEmbed, FixtureRemovedFromAMeasurement) {
    LibRig r;
    r.Open(100, 10, 51);
    r.CalibrateS21();
    const double fixture = std::pow(10.0, -3 / 20.0);
    std::string file = "# MHZ S RI R 50\n";
    for (int f = 50; f <= 700; f += 50)
        file += std::to_string(f) + " 0 0 " + std::to_string(fixture) + " 0 " + std::to_string(fixture) + " 0 0 0\n";
    const std::string path = Write(r, "fixture.s2p", file);
    ASSERT_EQ(r.t.SetEnhance(V("DEM1").get(), V(path.c_str()).get()), "OK");
    ASSERT_EQ(r.t.SetEnhance(V("APPLYDEM").get(), V("ON").get()), "OK");
    r.vi.Dut = sim::Attenuator(9);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    for (int pnt : {1, 26, 51}) {
        const std::string t = r.GetData("S21", "REAL", pnt);
        EXPECT_NEAR(std::stod(t.substr(t.find(',') + 1)), std::pow(10.0, -6 / 20.0), 1e-4) << pnt;
    }
}

// A fixture of -1 dB per 100 MHz read on 100 to 600 MHz, then a plan of 300 to 500 MHz: each
// point is de-embedded with the fixture at its own frequency.
TEST(LibraryDeEmbed, NetworkFollowsALaterPlan) {
    LibRig r;
    r.Open(100, 10, 51);
    std::string file = "# MHZ S RI R 50\n";
    for (int f = 50; f <= 700; f += 50) {
        const std::string t = std::to_string(std::pow(10.0, -f / 100.0 / 20));
        file += std::to_string(f) + " 0 0 " + t + " 0 " + t + " 0 0 0\n";
    }
    const std::string path = Write(r, "fixture.s2p", file);
    ASSERT_EQ(r.t.SetEnhance(V("DEM1").get(), V(path.c_str()).get()), "OK");
    ASSERT_EQ(r.t.SetEnhance(V("APPLYDEM").get(), V("ON").get()), "OK");
    ASSERT_EQ(r.Plan(300, 10, 21), "OK");
    r.CalibrateS21();
    r.vi.Dut = sim::Attenuator(6);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    const std::pair<int, double> want[] = {{1, -3}, {11, -2}, {21, -1}};
    for (auto [pnt, db] : want) {
        const std::string t = r.GetData("S21", "LOGMAG", pnt);
        EXPECT_NEAR(std::stod(t.substr(t.find(',') + 1)), db, 0.05) << pnt << ": " << t;
    }
}

// De-embedding switched on before any network is loaded stays on through the sweeps until one is:
// a sweep turned it off, and the network loaded next was never taken out under "OK".
TEST(LibraryDeEmbed, SwitchedOnBeforeANetworkStaysOnThroughSweeps) {
    LibRig r;
    r.Open(100, 10, 51);
    r.CalibrateS21();
    ASSERT_EQ(r.t.SetEnhance(V("APPLYDEM").get(), V("ON").get()), "OK");
    r.vi.Dut = sim::Attenuator(6);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    EXPECT_EQ(r.t.GetInfo("APPLYDEM"), "On");
    std::string file = "# MHZ S RI R 50\n";
    const std::string t = std::to_string(std::pow(10.0, -6 / 20.0));
    for (int f = 50; f <= 700; f += 50) file += std::to_string(f) + " 0 0 " + t + " 0 " + t + " 0 0 0\n";
    ASSERT_EQ(r.t.SetEnhance(V("DEM1").get(), V(Write(r, "pad.s2p", file).c_str()).get()), "OK");
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    const std::string d = r.GetData("S21", "LOGMAG", 26);
    EXPECT_NEAR(std::stod(d.substr(d.find(',') + 1)), 0, 0.05) << d;
}

} // namespace
} // namespace tam::test

