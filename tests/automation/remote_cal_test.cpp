// Remote calibration: every type measured standard by standard against the virtual instrument's
// error box and then used on a mismatched device; the step marks and their types.

#include <tuple>

#include "caldialogs/core/kit_file.h"
#include "calibration/cal_rig.h"
#include "lib_rig.h"
#include "model/textfmt.h"
#include "platform/text_file.h"
#include "sim/standards.h"

namespace tam::test {
namespace {

// Connects a standard (or a pair of them) and measures it.
void Step(LibRig& r, const char* type, const char* standard, sim::DutModel dut) {
    r.vi.Dut = std::move(dut);
    ASSERT_EQ(r.t.MeasCal(type, standard), "OK") << type << " " << standard;
}

const cdouble kOpen = 1, kShort = -1, kLoad = 0;

double Value(LibRig& r, const char* p, const char* part, int pnt) {
    const std::string t = r.GetData(p, part, pnt);
    return std::stod(t.substr(t.find(',') + 1));
}

TEST(LibraryRemoteCal, EveryTypeCorrectsAMismatchedDevice) {
    // S11 and S22 mismatched, S21 = S12 at 6 dB.
    const sim::SParams device{cdouble(0.2, 0.1), cdouble(0.5, -0.05), cdouble(0.5, -0.05), cdouble(-0.1, -0.15)};
    // What each type can correct: a one-port one reflections with port 2 isolated, a response one a
    // matched device, an enhanced response one a device with a matched output.
    const sim::SParams oneport{device.S11, 0, 0, device.S22};
    const sim::SParams matched{0, device.S21, device.S12, 0};
    const sim::SParams outputMatched{device.S11, device.S21, device.S12, 0};
    struct Case {
        const char* type;
        sim::SParams dut;
        double tol;
        std::vector<std::pair<const char*, sim::DutModel>> steps;
        const char* measure;
        std::vector<std::pair<const char*, cdouble>> expect; // corrected parameters checked
    };
    const auto thru = sim::Thru();
    const Case cases[] = {
        {"S11", oneport, 1e-3,
         {{"OPEN", sim::Reflects(kOpen, 0)}, {"SHORT", sim::Reflects(kShort, 0)}, {"LOAD", sim::Reflects(kLoad, 0)}},
         "S11",
         {{"S11", device.S11}}},
        {"S21", matched, 0.01, {{"THRU", thru}, {"ISOLATION", sim::Reflects(kLoad, kLoad)}}, "S21", {{"S21", device.S21}}},
        {"S11+S21", outputMatched, 2e-3,
         {{"OPEN", sim::Reflects(kOpen, 0)},
          {"SHORT", sim::Reflects(kShort, 0)},
          {"LOAD", sim::Reflects(kLoad, 0)},
          {"THRU", thru}},
         "S11+S21",
         {{"S21", device.S21}}},
        {"ALL", device, 1e-3,
         {{"OPEN", sim::Reflects(kOpen, kOpen)},
          {"SHORT", sim::Reflects(kShort, kShort)},
          {"LOAD", sim::Reflects(kLoad, kLoad)},
          {"ISOLATION0", sim::Reflects(kLoad, kLoad)},
          {"THRU", thru}},
         "All",
         {{"S11", device.S11}, {"S21", device.S21}, {"S12", device.S12}, {"S22", device.S22}}},
        {"ALLN", device, 1e-3,
         {{"SHORTP1OPENP2", sim::Reflects(kShort, kOpen)},
          {"OPENP1SHORTP2", sim::Reflects(kOpen, kShort)},
          {"LOADP1SHORTP2", sim::Reflects(kLoad, kShort)},
          {"LOADP2SHORTP1", sim::Reflects(kShort, kLoad)},
          {"THRU", thru}},
         "All",
         {{"S11", device.S11}, {"S21", device.S21}, {"S12", device.S12}, {"S22", device.S22}}},
        {"ALLUT", device, 1e-3,
         {{"SHORTP1OPENP2", sim::Reflects(kShort, kOpen)},
          {"OPENP1SHORTP2", sim::Reflects(kOpen, kShort)},
          {"LOADP1SHORTP2", sim::Reflects(kLoad, kShort)},
          {"LOADP2SHORTP1", sim::Reflects(kShort, kLoad)},
          {"THRU", sim::Attenuator(1, 40e-12)}},
         "All",
         {{"S11", device.S11}, {"S21", device.S21}, {"S12", device.S12}, {"S22", device.S22}}},
    };
    for (const Case& c : cases) {
        LibRig r;
        // The error box without switch terms: the plain ratios are then the 12-term readings. An
        // unknown thru needs a box of eight terms: the load matches are the source matches and
        // the transmission tracking follows from the reflection tracking.
        const bool eightTerm = std::string(c.type) == "ALLUT";
        r.vi.Errors = [box = sim::DefaultErrorModel(), eightTerm](double f) {
            sim::TwelveTerms e = box(f);
            e.GammaF = e.GammaR = 0;
            if (eightTerm) {
                e.EL = e.ESRev;
                e.ELRev = e.ES;
                e.ETTRev = e.ERT * e.ERTRev / e.ETT;
            }
            return e;
        };
        r.Open(100, 20, 51); // 100 MHz to 1.1 GHz
        IdealKits(r);
        for (const auto& [standard, dut] : c.steps) Step(r, c.type, standard, dut);
        ASSERT_EQ(r.t.AppCal(c.type), "OK") << c.type;
        EXPECT_TRUE(r.m().Cal.CalOn);
        r.vi.Dut = [&](double) { return c.dut; };
        ASSERT_EQ(r.t.Measure(V(c.measure).get()), "OK") << c.type;
        const double tol = c.tol;
        for (const auto& [p, want] : c.expect)
            for (int pnt : {1, 26, 51}) {
                EXPECT_NEAR(Value(r, p, "REAL", pnt), want.real(), tol) << c.type << " " << p << " " << pnt;
                EXPECT_NEAR(Value(r, p, "IMAG", pnt), want.imag(), tol) << c.type << " " << p << " " << pnt;
            }
    }
}

// Above 2 GHz the instrument's transmission paths carry the factor of its stored high-band tables.
// An unknown-thru calibration divides it out of the device's transmissions (the thru keeps it), so
// it holds up to 6 GHz only with the corrections on. A 12-term one measures the factor with its
// thru; with switch terms its plain ratios meet the factor twice on the round trip through the
// port 2 termination, a small residual.
TEST(LibraryRemoteCal, HighBandPathsAreCorrectedAboveTwoGigahertz) {
    const sim::DutModel device = sim::MismatchedAttenuator(6);
    struct Case {
        const char* type;
        bool miscCorrOff, switchTerms;
        double tolAbove; // negative: the error above 2 GHz must exceed -tolAbove
    } cases[] = {{"ALLUT", false, true, 1e-4},
                 {"ALLUT", true, true, -5e-3},
                 {"ALL", false, false, 1e-4},
                 {"ALL", true, true, 1e-3}};
    for (const Case& c : cases) {
        LibRig r;
        // Switch-corrected an eight-term box, as an unknown thru needs.
        r.vi.Errors = [sw = c.switchTerms](double f) {
            sim::TwelveTerms e = sim::DefaultErrorModel()(f);
            if (!sw) e.GammaF = e.GammaR = 0;
            return e;
        };
        r.Open(1000, 100, 51); // 1 to 6 GHz
        IdealKits(r);
        r.m().Enh.MiscCorrOff = c.miscCorrOff;
        const bool ut = std::string(c.type) == "ALLUT";
        using Steps = std::vector<std::pair<const char*, sim::DutModel>>;
        const Steps steps = ut ? Steps{{"SHORTP1OPENP2", sim::Reflects(kShort, kOpen)},
                                       {"OPENP1SHORTP2", sim::Reflects(kOpen, kShort)},
                                       {"LOADP1SHORTP2", sim::Reflects(kLoad, kShort)},
                                       {"LOADP2SHORTP1", sim::Reflects(kShort, kLoad)},
                                       {"THRU", sim::AirLineThru(30)}}
                               : Steps{{"OPEN", sim::Reflects(kOpen, kOpen)},
                                       {"SHORT", sim::Reflects(kShort, kShort)},
                                       {"LOAD", sim::Reflects(kLoad, kLoad)},
                                       {"THRU", sim::Thru()}};
        for (const auto& [standard, dut] : steps) Step(r, c.type, standard, dut);
        ASSERT_EQ(r.t.AppCal(c.type), "OK") << c.type;
        r.vi.Dut = device;
        ASSERT_EQ(r.t.Measure(V("All").get()), "OK");
        double below = 0, above = 0;
        for (int pnt = 1; pnt <= 51; ++pnt) {
            const sim::SParams want = device(1e9 + (pnt - 1) * 100e6);
            double e = 0;
            for (const auto& [p, w] : {std::pair{"S11", want.S11}, {"S21", want.S21}, {"S12", want.S12}, {"S22", want.S22}})
                e = std::max(e, std::abs(cdouble(Value(r, p, "REAL", pnt), Value(r, p, "IMAG", pnt)) - w));
            double& worst = pnt <= 10 ? below : above; // 1 to 1.9 GHz, then 2 to 6 GHz
            worst = std::max(worst, e);
        }
        const std::string label = std::string(c.type) + (c.miscCorrOff ? ", corrections off" : "") +
                                  (c.switchTerms ? ", switch terms" : "");
        EXPECT_LT(below, 1e-4) << label;
        if (c.tolAbove > 0) EXPECT_LT(above, c.tolAbove) << label;
        else EXPECT_GT(above, -c.tolAbove) << label;
        if (!ut || !c.miscCorrOff) continue;
        // The corrections switched on after the calibration: its plan's factors are in place.
        r.m().Enh.MiscCorrOff = false;
        ASSERT_EQ(r.t.Measure(V("All").get()), "OK");
        for (int pnt = 11; pnt <= 51; ++pnt) {
            const sim::SParams want = device(1e9 + (pnt - 1) * 100e6);
            EXPECT_LT(std::abs(cdouble(Value(r, "S21", "REAL", pnt), Value(r, "S21", "IMAG", pnt)) - want.S21), 1e-4)
                << "corrections switched on, point " << pnt;
        }
    }
}

// An input box answered from a list.
struct AnsweringHost {
    std::vector<std::string> answers;
    static int32_t Input(void* ctx, const char*, const char*, const char*, char* answer, uint32_t size) {
        auto* h = static_cast<AnsweringHost*>(ctx);
        if (h->answers.empty()) return 0;
        std::snprintf(answer, size, "%s", h->answers.front().c_str());
        h->answers.erase(h->answers.begin());
        return 1;
    }
};

// A CW plan or one too short for the thru's delay estimate makes the solver ask for the thru's
// length. A thread without a host has nobody to ask: rather than choose the root by whatever
// length is in force (0 mm: a 60 mm thru then turns S21 and S12 over wherever its phase passes
// 90 degrees, at 3 GHz and at 5 of the 11 points from 1 to 6 GHz), AppCal
// answers "Error", the calibration in force stays, and the standards measured stay for an AppCal
// that can ask.
TEST(LibraryRemoteCal, UnknownThruWithNobodyToGiveItsLengthPutsNothingInForce) {
    const sim::DutModel device = sim::MismatchedAttenuator(6);
    for (const bool cw : {false, true}) {
        SCOPED_TRACE(cw ? "CW, 5 points" : "11 points");
        LibRig r;
        r.vi.Errors = [box = sim::DefaultErrorModel()](double f) {
            sim::TwelveTerms e = box(f);
            e.GammaF = e.GammaR = 0;
            e.EL = e.ESRev;
            e.ELRev = e.ES;
            e.ETTRev = e.ERT * e.ERTRev / e.ETT;
            return e;
        };
        r.Open(1000, 500, 11); // 1 to 6 GHz
        if (cw) {
            const auto answer = r.t.SetCWmode(V(3000).get(), V(5).get(), V(0).get(), V(2).get());
            ASSERT_EQ(com::VarText(answer.get()), "OK");
        }
        IdealKits(r);
        r.CalibrateS21();
        const ErrorTermSet terms = r.m().Terms;
        const CalState state = r.m().Cal;
        for (const auto& [standard, dut] : std::vector<std::pair<const char*, sim::DutModel>>{
                 {"SHORTP1OPENP2", sim::Reflects(kShort, kOpen)},
                 {"OPENP1SHORTP2", sim::Reflects(kOpen, kShort)},
                 {"LOADP1SHORTP2", sim::Reflects(kLoad, kShort)},
                 {"LOADP2SHORTP1", sim::Reflects(kShort, kLoad)},
                 {"THRU", sim::AirLineThru(60)}})
            Step(r, "ALLUT", standard, dut);
        EXPECT_EQ(r.t.AppCal("ALLUT"), "Error");
        for (const auto& d : r.host().shown) EXPECT_NE(d.kind, "InputBox") << d.text;
        EXPECT_EQ(r.m().Cal.CalType, "S21");
        EXPECT_TRUE(r.m().Cal.S21CalOn);
        EXPECT_FALSE(r.m().Cal.FullCalOn || r.m().Cal.UTCalOn);
        EXPECT_EQ(r.m().Cal.EnhIso, state.EnhIso);
        EXPECT_EQ(r.m().Cal.ThruApproxLen, state.ThruApproxLen);
        for (int i = 0; i < kNumTerms; ++i) EXPECT_TRUE(r.m().Terms.Term(i) == terms.Term(i)) << "term " << i;
        const CalibrationEngine& cal = r.st.Calibration();
        EXPECT_TRUE(cal.LoadDone && cal.ShortDone && cal.OpenDone && cal.ThruDone && cal.IsoDone);

        // Someone to ask: the same standards calibrate with the length given.
        AnsweringHost answers{{"60", "1"}};
        TambrelinkUiHost host{};
        host.context = &answers;
        host.InputBox = &AnsweringHost::Input;
        r.host().SetHost(&host);
        ASSERT_EQ(r.t.AppCal("ALLUT"), "OK");
        r.host().SetHost(nullptr);
        EXPECT_TRUE(answers.answers.empty());
        EXPECT_EQ(r.m().Cal.ThruApproxLen, 60);
        r.vi.Dut = device;
        ASSERT_EQ(r.t.Measure(V("All").get()), "OK");
        const int points = cw ? 5 : 11;
        for (int pnt = 1; pnt <= points; ++pnt) {
            const sim::SParams want = device(cw ? 3e9 : 1e9 + (pnt - 1) * 500e6);
            for (const auto& [p, w] : {std::pair{"S21", want.S21}, {"S12", want.S12}})
                EXPECT_LT(std::abs(cdouble(Value(r, p, "REAL", pnt), Value(r, p, "IMAG", pnt)) - w), 1e-3)
                    << p << " " << pnt;
        }
    }
}

TEST(LibraryRemoteCal, RequestsAndMarks) {
    LibRig r;
    EXPECT_EQ(r.t.MeasCal("S11", "OPEN"), "Error"); // not opened
    r.Open();
    IdealKits(r);
    r.m().ThruAvail = false;
    r.m().Cal.EnhIso = 0;
    struct Case {
        const char *type, *standard, *answer;
    } cases[] = {
        {"S11", "THRU", "Invalid request"},       {"s21", "load", "Invalid request"},
        {"S11", "SHORTP1OPENP2", "Error"},        {"ALL", "ISOLATION", "Error"},
        {"NONE", "OPEN", "Error"},                {"ALLN", "THRU", "Error"}, // no kit thru
    };
    for (const auto& c : cases) EXPECT_EQ(r.t.MeasCal(c.type, c.standard), c.answer) << c.type << c.standard;
    EXPECT_EQ(r.m().Cal.EnhIso, 0);
    // The insertable type's isolation step says which isolation it measures; the model in force
    // waits for AppCal.
    for (const auto& [standard, enh] : {std::pair{"ISOLATION0", 0}, {"ISOLATION1", 1}}) {
        ASSERT_EQ(r.t.MeasCal("ALL", standard), "OK");
        EXPECT_EQ(r.st.CalWindow().c.Check3.Value, enh == 1) << standard;
        EXPECT_EQ(r.m().Cal.EnhIso, 0) << standard;
    }

    // One load of a pair leaves the load step open; the second completes load and isolation.
    auto& cal = r.st.Calibration();
    ASSERT_EQ(r.t.MeasCal("ALLUT", "LOADP1SHORTP2"), "OK");
    EXPECT_FALSE(cal.LoadDone);
    ASSERT_EQ(r.t.MeasCal("ALLUT", "loadp2shortp1"), "OK");
    EXPECT_TRUE(cal.LoadDone && cal.IsoDone);
    EXPECT_EQ(r.t.AppCal("ALLUT"), "Error (incomplete cal)");

    // Standards of another type complete this one only where they hold what its solver reads:
    // the one-port type's reflections no leakage, the unknown thru's loads whole-record readings.
    ASSERT_EQ(r.t.MeasCal("S11", "OPEN"), "OK");
    ASSERT_EQ(r.t.MeasCal("S11", "SHORT"), "OK");
    ASSERT_EQ(r.t.MeasCal("ALL", "THRU"), "OK");
    EXPECT_EQ(r.t.AppCal("all"), "Error (incomplete cal)");
    EXPECT_EQ(r.t.AppCal("S11"), "Error (incomplete cal)");
    EXPECT_FALSE(r.m().Cal.CalOn);
    ASSERT_EQ(r.t.MeasCal("S11", "LOAD"), "OK");

    // S11 needs no thru; the planes are zeroed and the level rounded half to even.
    ASSERT_EQ(r.t.MeasCal("S11", "OPEN"), "OK");
    ASSERT_EQ(r.t.MeasCal("S11", "SHORT"), "OK");
    r.m().Ref.RefLenS21 = 3;
    r.m().Plan.TestLevel = -2.5f;
    EXPECT_EQ(r.t.AppCal("S11"), "OK");
    EXPECT_EQ(r.m().Cal.CalType, "S11");
    EXPECT_EQ(r.m().Ref.RefLenS21, 0);
    EXPECT_EQ(r.m().Plan.CalLevel, -2);
    // The marks are all cleared, the two-step ones with them.
    EXPECT_EQ(r.t.AppCal("S11"), "Error (incomplete cal)");
    ASSERT_EQ(r.t.MeasCal("ALLUT", "LOADP1SHORTP2"), "OK");
    EXPECT_FALSE(cal.LoadDone);
    // An unknown type changes nothing.
    EXPECT_EQ(r.t.AppCal("S22"), "Error");
    EXPECT_EQ(r.m().Cal.CalType, "S11");
}

// The defined-thru type solves its thru against the kit's thru data: with that data gone (a port 1
// kit without it selected after the steps) it had nothing to solve against and put in force a
// calibration reading every transmission as 0. AppCal refuses it and keeps the steps; with the
// data back they calibrate.
TEST(LibraryRemoteCal, DefinedThruTypeWithoutTheKitsThruDataIsRefused) {
    LibRig r;
    r.vi.Errors = [box = sim::DefaultErrorModel()](double f) {
        sim::TwelveTerms e = box(f);
        e.GammaF = e.GammaR = 0;
        return e;
    };
    r.Open(100, 20, 51);
    IdealKits(r);
    Step(r, "ALLN", "SHORTP1OPENP2", sim::Reflects(kShort, kOpen));
    Step(r, "ALLN", "OPENP1SHORTP2", sim::Reflects(kOpen, kShort));
    Step(r, "ALLN", "LOADP1SHORTP2", sim::Reflects(kLoad, kShort));
    Step(r, "ALLN", "LOADP2SHORTP1", sim::Reflects(kShort, kLoad));
    Step(r, "ALLN", "THRU", sim::Thru());
    KitFile noThru;
    noThru.port.KitName = "no thru";
    const std::string path = r.docs.path() + "/no thru.kit";
    ASSERT_TRUE(SaveTextFile(path, WriteKitFile(noThru, KitLayout::Store)).error.empty());
    ASSERT_EQ(r.t.SelectKit(path, 1), "OK");
    EXPECT_EQ(r.t.AppCal("ALLN"), "Error");
    EXPECT_FALSE(r.m().Cal.CalOn);
    const CalibrationEngine& cal = r.st.Calibration();
    EXPECT_TRUE(cal.LoadDone && cal.ShortDone && cal.OpenDone && cal.ThruDone);
    IdealKits(r);
    ASSERT_EQ(r.t.AppCal("ALLN"), "OK");
    const sim::DutModel device = sim::MismatchedAttenuator(6);
    r.vi.Dut = device;
    ASSERT_EQ(r.t.Measure(V("All").get()), "OK");
    for (int pnt : {1, 26, 51}) {
        const sim::SParams want = device(100e6 + (pnt - 1) * 20e6);
        const cdouble s21(Value(r, "S21", "REAL", pnt), Value(r, "S21", "IMAG", pnt));
        EXPECT_LT(std::abs(s21 - want.S21), 1e-3) << pnt;
    }
}

// A step that fails marks nothing, and its failure stays with it: once the instrument answers
// again the next step measures, as it does after the instrument is opened afresh.
TEST(LibraryRemoteCal, SilentStepMarksNothingAndLeavesTheNextStepFree) {
    LibRig r;
    r.Open();
    IdealKits(r);
    r.vi.Silent = true;
    EXPECT_EQ(r.t.MeasCal("S21", "THRU"), "Error");
    r.vi.Silent = false;
    EXPECT_FALSE(r.st.Calibration().ThruDone);
    EXPECT_EQ(r.t.AppCal("S21"), "Error (incomplete cal)");
    EXPECT_EQ(r.t.MeasCal("S21", "THRU"), "OK");
    EXPECT_EQ(r.t.AppCal("S21"), "OK");
    r.vi.Silent = true;
    EXPECT_EQ(r.t.MeasCal("S11", "OPEN"), "Error");
    r.vi.Silent = false;
    EXPECT_EQ(r.t.CloseVNA(), "OK");
    r.Open();
    EXPECT_EQ(r.t.MeasCal("S11", "OPEN"), "OK");
}

// AppCal is the window's own apply for its type: the window's steps start afresh, captions,
// dialog buttons and the impedance note with them, and every mark goes, the two-step ones too.
TEST(LibraryRemoteCal, AppCalStartsTheWindowsStepsAfresh) {
    LibRig r;
    r.Open();
    IdealKits(r);
    CalWindowEngine& w = r.st.CalWindow();
    Step(r, "ALLN", "SHORTP1OPENP2", sim::Reflects(kShort, kOpen));
    Step(r, "ALLN", "OPENP1SHORTP2", sim::Reflects(kOpen, kShort));
    Step(r, "ALLN", "LOADP1SHORTP2", sim::Reflects(kLoad, kShort));
    Step(r, "ALLN", "LOADP2SHORTP1", sim::Reflects(kShort, kLoad));
    Step(r, "ALLN", "THRU", sim::Thru());
    // What steps taken in the shown window leave behind.
    w.c.M_Cal.Caption = "Load *";
    w.c.Thru_Cal.Caption = "Through *";
    w.MatchCal.Command1.Caption = "Port 1 Load *";
    w.ShortCal.Command2.Measured = true;
    w.ZoNotePending = false;
    ASSERT_EQ(r.t.AppCal("alln"), "OK");
    EXPECT_EQ(r.m().Cal.CalType, "Alln");
    EXPECT_EQ(r.m().Cal.EnhIso, 1); // every MeasCal ticked "Enhanced isolation"
    EXPECT_TRUE(w.c.Check3.Value);
    EXPECT_EQ(w.c.M_Cal.Caption, "Load");
    EXPECT_EQ(w.c.S_Cal.Caption, "Short/Open");
    EXPECT_EQ(w.c.Thru_Cal.Caption, "Through");
    EXPECT_FALSE(w.c.O_Cal.Enabled);
    EXPECT_TRUE(w.c.Iso_Cal.Enabled);
    EXPECT_EQ(w.MatchCal.Command1.Caption, "Port 1 Load / Port 2 Short");
    EXPECT_EQ(w.MatchCal.Command2.Caption, "Port 2 Load / Port 1 Short");
    EXPECT_EQ(w.ShortCal.Command1.Caption, "Port 1 Short, Port 2 Open");
    EXPECT_EQ(w.OpenCal.Command2.Caption, "Port 2 Open");
    EXPECT_EQ(w.ThruCalForm.Command1.Caption, "Measure");
    EXPECT_FALSE(w.ShortCal.Command2.Measured);
    EXPECT_TRUE(w.ZoNotePending);
    ASSERT_EQ(r.t.MeasCal("ALLN", "LOADP1SHORTP2"), "OK");
    EXPECT_FALSE(w.cal().LoadDone);
}

// A measured standard reaches the calibration in force only through AppCal: a thru with a 10 dB
// pad on leaves the S21 calibration measuring a thru as 0 dB until it is applied.
TEST(LibraryRemoteCal, MeasuredStandardsChangeNothingInForceUntilAppCal) {
    LibRig r;
    r.Open();
    r.CalibrateS21();
    const CVec ett = r.m().Terms.ETT;
    auto thruReads = [&] {
        r.vi.Dut = sim::Thru();
        EXPECT_EQ(r.t.Measure(V("S21").get()), "OK");
        return std::abs(cdouble(Value(r, "S21", "REAL", 30), Value(r, "S21", "IMAG", 30)));
    };
    r.vi.Dut = sim::Attenuator(10);
    ASSERT_EQ(r.t.MeasCal("S21", "THRU"), "OK");
    EXPECT_TRUE(r.m().Terms.ETT == ett);
    EXPECT_NEAR(thruReads(), 1, 1e-3);
    ASSERT_EQ(r.t.AppCal("S21"), "OK");
    EXPECT_NEAR(thruReads(), std::pow(10.0, 0.5), 1e-2);
}

// The isolation model a step chooses is the next AppCal's, not the calibration's in force: under a
// full calibration made with the plain isolation step a 70 dB pad reads the same after any further
// step (switching the model in force moved it by about 3 dB), and a refused step leaves "Enhanced
// isolation" as it was.
TEST(LibraryRemoteCal, StepsLeaveTheIsolationInForceUntilAppCal) {
    struct Case {
        const char *type, *standard, *answer;
        sim::DutModel dut;
    };
    const Case cases[] = {
        {"ALL", "ISOLATION1", "OK", sim::Reflects(kLoad, kLoad)},
        {"ALLUT", "LOADP1SHORTP2", "OK", sim::Reflects(kLoad, kShort)},
        {"ALLN", "SHORTP1OPENP2", "OK", sim::Reflects(kShort, kOpen)},
        {"ALL", "LOAD", "OK", sim::Reflects(kLoad, kLoad)},
        {"ALLUT", "OPEN", "Error", sim::Reflects(kOpen, kOpen)},
        {"ALLN", "ISOLATION1", "Error", sim::Reflects(kLoad, kLoad)},
        {"NONE", "OPEN", "Error", sim::Reflects(kOpen, kOpen)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.standard);
        LibRig r;
        r.vi.Errors = sim::DefaultErrorModel();
        r.vi.LeakageScale = 1;
        r.Open();
        IdealKits(r);
        Step(r, "ALL", "OPEN", sim::Reflects(kOpen, kOpen));
        Step(r, "ALL", "SHORT", sim::Reflects(kShort, kShort));
        // The load step sees other leakage than the isolation step, whose reading is in force.
        r.vi.LeakageScale = 2;
        Step(r, "ALL", "LOAD", sim::Reflects(kLoad, kLoad));
        r.vi.LeakageScale = 1;
        Step(r, "ALL", "ISOLATION0", sim::Reflects(kLoad, kLoad));
        Step(r, "ALL", "THRU", sim::Thru());
        ASSERT_EQ(r.t.AppCal("ALL"), "OK");
        ASSERT_EQ(r.m().Cal.EnhIso, 0);
        // A plain isolation step taken again clears "Enhanced isolation", which AppCal ticked.
        Step(r, "ALL", "ISOLATION0", sim::Reflects(kLoad, kLoad));
        auto padReads = [&] {
            r.vi.Dut = sim::Attenuator(70);
            EXPECT_EQ(r.t.Measure(V("S21").get()), "OK");
            std::vector<double> db;
            for (int pnt = 1; pnt <= 51; ++pnt) db.push_back(Value(r, "S21", "LOGMAG", pnt));
            return db;
        };
        const std::vector<double> before = padReads();
        ASSERT_NEAR(before[25], -70, 0.01);
        ASSERT_FALSE(r.st.CalWindow().c.Check3.Value);
        r.vi.Dut = c.dut;
        EXPECT_EQ(r.t.MeasCal(c.type, c.standard), c.answer);
        EXPECT_EQ(r.m().Cal.EnhIso, 0);
        const std::vector<double> after = padReads();
        double moved = 0;
        for (size_t i = 0; i < after.size(); ++i) moved = std::max(moved, std::fabs(after[i] - before[i]));
        EXPECT_LT(moved, 1e-9) << "dB";
        if (std::string(c.answer) == "Error") {
            EXPECT_FALSE(r.st.CalWindow().c.Check3.Value);
        }
    }
}

// A second "ALL" calibration without its isolation step takes its isolation from its own load
// step, not from the isolation reading of the first.
TEST(LibraryRemoteCal, ACalibrationWithoutItsIsolationStepTakesNoneOfAnEarlierOne) {
    LibRig r;
    r.vi.Errors = sim::DefaultErrorModel();
    r.Open();
    IdealKits(r);
    auto calibrate = [&](bool isolation) {
        Step(r, "ALL", "OPEN", sim::Reflects(kOpen, kOpen));
        Step(r, "ALL", "SHORT", sim::Reflects(kShort, kShort));
        Step(r, "ALL", "LOAD", sim::Reflects(kLoad, kLoad));
        if (isolation) Step(r, "ALL", "ISOLATION0", sim::Reflects(kLoad, kLoad));
        Step(r, "ALL", "THRU", sim::Thru());
        ASSERT_EQ(r.t.AppCal("ALL"), "OK");
    };
    EXPECT_TRUE(calrig::SecondCalibrationTakesItsOwnIsolation(r.vi, r.m(), calibrate));
    // A device measured under the second calibration reads true with the leakage in force.
    r.vi.Dut = sim::MismatchedAttenuator(6);
    ASSERT_EQ(r.t.Measure(V("All").get()), "OK");
    const sim::SParams want = sim::MismatchedAttenuator(6)(100e6 + 29 * 10e6);
    EXPECT_NEAR(std::abs(cdouble(Value(r, "S21", "REAL", 30), Value(r, "S21", "IMAG", 30)) - want.S21), 0, 1e-4);
}

// The isolation readings are one pair for all types: an "ALL" calibration without its own
// isolation step takes the isolation of its load steps, not the reading a response type's
// isolation step left (which holds no reverse leakage at all).
TEST(LibraryRemoteCal, AnotherTypesIsolationStepIsNotTaken) {
    const sim::DutModel device = sim::MismatchedAttenuator(6);
    for (const char* other : {"S21", "S11+S21"}) {
        SCOPED_TRACE(other);
        LibRig r;
        r.vi.Errors = sim::DefaultErrorModel();
        r.vi.LeakageScale = 1;
        r.Open();
        IdealKits(r);
        Step(r, other, "ISOLATION", sim::Reflects(kLoad, kLoad));
        Step(r, "ALL", "OPEN", sim::Reflects(kOpen, kOpen));
        Step(r, "ALL", "SHORT", sim::Reflects(kShort, kShort));
        Step(r, "ALL", "LOAD", sim::Reflects(kLoad, kLoad));
        Step(r, "ALL", "THRU", sim::Thru());
        ASSERT_EQ(r.t.AppCal("ALL"), "OK");
        EXPECT_FALSE(r.m().Cal.IsoCalDone);
        const ErrorTermSet& t = r.m().Terms;
        ASSERT_GT(std::abs(t.IsoRev0[29]), 1e-5); // the leakage this calibration must correct
        bool loadStepLeakage = true;
        for (int k = 0; k < 51; ++k)
            loadStepLeakage = loadStepLeakage && t.EX[k] == t.IsoFwd0[k] && t.EXRev[k] == t.IsoRev0[k];
        EXPECT_TRUE(loadStepLeakage);
        r.vi.Dut = device;
        ASSERT_EQ(r.t.Measure(V("All").get()), "OK");
        double worst = 0;
        for (int pnt = 1; pnt <= 51; ++pnt) {
            const sim::SParams want = device(100e6 + (pnt - 1) * 10e6);
            for (const auto& [p, w] : {std::pair{"S21", want.S21}, {"S12", want.S12}})
                worst = std::max(worst,
                                 std::abs(cdouble(Value(r, p, "REAL", pnt), Value(r, p, "IMAG", pnt)) - w));
        }
        EXPECT_LT(worst, 2e-5);
    }
}

// Standards measured on one plan are no standards of another: a plan change (a new sweep plan,
// the CW mode, the defaults put back by opening the instrument again or by InitVar) starts the
// steps afresh, so AppCal finds the thru missing rather than solving readings of points that are
// no longer swept.
TEST(LibraryRemoteCal, APlanChangeStartsTheStepsAfresh) {
    struct Case {
        const char* name;
        std::function<bool(LibRig&)> change;
    } cases[] = {
        {"sweep plan", [](LibRig& r) { return r.Plan(1000, 80, 51) == "OK"; }}, // 1 to 5 GHz
        {"CW mode",
         [](LibRig& r) {
             return com::VarText(r.t.SetCWmode(V(3000).get(), V(51).get(), V(0).get(), V(2).get()).get()) == "OK";
         }},
        {"closed and opened", [](LibRig& r) { return r.t.CloseVNA() == "OK" && r.t.FND() == 42; }},
        {"opened again by serial", [](LibRig& r) { return r.t.FNDSN("TB000042") == 42; }},
        {"InitVar", [](LibRig& r) { return r.t.InitVar() == "OK"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibRig r;
        r.vi.Errors = sim::DefaultErrorModel();
        r.Open(100, 10, 51); // 100 to 600 MHz
        Step(r, "S21", "THRU", sim::Thru());
        ASSERT_TRUE(c.change(r));
        EXPECT_FALSE(r.st.Calibration().ThruDone);
        EXPECT_EQ(r.t.AppCal("S21"), "Error (incomplete cal)");
        EXPECT_FALSE(r.m().Cal.CalOn);
        // The defaults (101 points) wait for a plan to be set before anything is measured.
        if (!r.m().Plan.SweepSet) {
            EXPECT_EQ(r.m().Plan.NumPoints, 101);
            continue;
        }
        // The thru measured again on the plan in force calibrates it.
        Step(r, "S21", "THRU", sim::Thru());
        ASSERT_EQ(r.t.AppCal("S21"), "OK");
        ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
        for (int pnt : {1, 26, 51}) EXPECT_NEAR(Value(r, "S21", "REAL", pnt), 1, 1e-3) << pnt;
    }
}

// A calibration file brings its own plan: standards measured before it are not solved with it.
TEST(LibraryRemoteCal, ALoadedFileStartsTheStepsAfresh) {
    LibRig r;
    r.vi.Errors = sim::DefaultErrorModel();
    r.Open(1000, 80, 51); // 1 to 5 GHz
    const std::string path = r.docs.path() + "/other plan.cal";
    ASSERT_EQ(r.t.SaveCal(V(path.c_str()).get()), "OK");
    ASSERT_EQ(r.Plan(100, 10, 51), "OK");
    Step(r, "S21", "THRU", sim::Thru());
    ASSERT_EQ(r.t.LoadCal(V(path.c_str()).get()), "OK");
    EXPECT_EQ(r.m().Plan.StartFreq, 1e9);
    EXPECT_FALSE(r.st.Calibration().ThruDone);
    EXPECT_EQ(r.t.AppCal("S21"), "Error (incomplete cal)");
}

// A file on the plan in force leaves the standards measured on its points: the thru measured before
// it calibrates.
TEST(LibraryRemoteCal, AFileOnThePlanInForceKeepsTheSteps) {
    LibRig r;
    r.vi.Errors = sim::DefaultErrorModel();
    r.Open(100, 10, 51);
    const std::string path = r.docs.path() + "/same plan.cal";
    ASSERT_EQ(r.t.SaveCal(V(path.c_str()).get()), "OK");
    Step(r, "S21", "THRU", sim::Thru());
    ASSERT_EQ(r.t.LoadCal(V(path.c_str()).get()), "OK");
    EXPECT_TRUE(r.st.Calibration().ThruDone);
    ASSERT_EQ(r.t.AppCal("S21"), "OK");
    r.vi.Dut = sim::Thru();
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    for (int pnt : {1, 26, 51}) EXPECT_NEAR(Value(r, "S21", "REAL", pnt), 1, 1e-3) << pnt;
}

// Kits whose standards tell the types' steps apart: port 1 ideal, with a kit thru that is a line
// of |S21| 0.8 and 200 ps (1.94 dB and 43.2 degrees at 600 MHz), port 2 with its short 10 mm behind
// the plane. The flush-thru types connect a flush thru, "ALLN" the kit's line; "ALL" puts port 2's
// kit on port 2, the non-insertable types port 1's on both ports.
const double kLineLossDb = -20 * std::log10(0.8), kLineDelay = 200e-12;
const sim::KitStandards kKit1{};
const sim::KitStandards kKit2 = [] {
    sim::KitStandards k;
    k.ShortDelay = 0.01 / 299792458;
    return k;
}();
void TellingKits(LibRig& r) {
    std::string thru;
    for (int k = 0; k < kKitRows; ++k) {
        const double f = KitGridFreq(k);
        const cdouble s21 = std::polar(0.8, -2 * 3.141592653589793 * f * kLineDelay);
        char row[160];
        std::snprintf(row, sizeof row, "%.4f,0,0,%.9g,%.9g,%.9g,%.9g,0,0\n", f / 1e6, s21.real(), s21.imag(),
                      s21.real(), s21.imag());
        thru += row;
    }
    const std::string path = r.docs.path() + "/line.dat";
    ASSERT_TRUE(SaveTextFile(path, thru).error.empty());
    const Variant zero = V(0), ten = V(10);
    const auto& z = zero.get();
    const auto& mm10 = ten.get();
    ASSERT_EQ(r.t.SetKit("line", "Male", z, z, z, z, z, z, z, z, z, 1, "False", "", "True", path), "OK");
    ASSERT_EQ(r.t.SetKit("short", "Female", mm10, z, z, z, z, z, z, z, z, 2, "False", "", "False", ""), "OK");
}

// Another type's steps count where the same standard was connected and their procedures filled,
// read the same way, what the solver reads: the "S11+S21" and "ALL" reflections hold the port 1
// readings of the one-port type, the non-insertable types take the same short/open procedure; a
// one-port type's reflections lack the leakage that the enhanced response solver reads, and the
// unknown thru reads its loads and thru as whole two-port records. The kit's thru of "ALLN" is no
// flush thru, nor the other way round, and port 2's standards of "ALL" (its own kit's) are not
// those of the non-insertable types (port 1's kit). What is taken calibrates soundly.
TEST(LibraryRemoteCal, AnotherTypesStepsCountWhereTheyHoldWhatTheSolverReads) {
    const sim::SParams device{cdouble(0.2, 0.1), cdouble(0.5, -0.05), cdouble(0.5, -0.05),
                              cdouble(-0.1, -0.15)};
    struct Case {
        std::vector<std::tuple<const char*, const char*, sim::DutModel>> steps;
        const char* applied;
        const char* answer;
        sim::SParams dut;
        const char* measure;
        const char* checked;
    };
    const auto thru = sim::Thru();
    const auto line = sim::Attenuator(kLineLossDb, kLineDelay);
    using sim::Standard;
    const auto open2 = sim::Standards(kKit1, Standard::Open, kKit2, Standard::Open);
    const auto short2 = sim::Standards(kKit1, Standard::Short, kKit2, Standard::Short);
    const auto load2 = sim::Standards(kKit1, Standard::Load, kKit2, Standard::Load);
    const Case cases[] = {
        {{{"S11+S21", "OPEN", sim::Reflects(kOpen, 0)},
          {"S11+S21", "SHORT", sim::Reflects(kShort, 0)},
          {"S11+S21", "LOAD", sim::Reflects(kLoad, 0)}},
         "S11", "OK", {device.S11, 0, 0, 0}, "S11", "S11"},
        {{{"ALL", "OPEN", sim::Reflects(kOpen, kOpen)},
          {"ALL", "SHORT", sim::Reflects(kShort, kShort)},
          {"S11", "LOAD", sim::Reflects(kLoad, 0)}},
         "S11", "OK", {device.S11, 0, 0, 0}, "S11", "S11"},
        {{{"ALL", "THRU", thru}}, "S21", "OK", {0, device.S21, device.S12, 0}, "S21", "S21"},
        {{{"ALLN", "SHORTP1OPENP2", sim::Reflects(kShort, kOpen)},
          {"ALLN", "OPENP1SHORTP2", sim::Reflects(kOpen, kShort)},
          {"S11", "LOAD", sim::Reflects(kLoad, 0)}},
         "S11", "OK", {device.S11, 0, 0, 0}, "S11", "S11"},
        {{{"S11", "OPEN", sim::Reflects(kOpen, 0)},
          {"S11", "SHORT", sim::Reflects(kShort, 0)},
          {"S11", "LOAD", sim::Reflects(kLoad, 0)},
          {"S11+S21", "THRU", thru}},
         "S11+S21", "Error (incomplete cal)", {}, nullptr, nullptr},
        {{{"ALLN", "SHORTP1OPENP2", sim::Reflects(kShort, kOpen)},
          {"ALLN", "OPENP1SHORTP2", sim::Reflects(kOpen, kShort)},
          {"ALLUT", "LOADP1SHORTP2", sim::Reflects(kLoad, kShort)},
          {"ALLUT", "LOADP2SHORTP1", sim::Reflects(kShort, kLoad)},
          {"ALLN", "THRU", line}},
         "ALLN", "Error (incomplete cal)", {}, nullptr, nullptr},
        {{{"ALLUT", "LOADP1SHORTP2", sim::Reflects(kLoad, kShort)},
          {"ALLUT", "LOADP2SHORTP1", sim::Reflects(kShort, kLoad)},
          {"S11", "OPEN", sim::Reflects(kOpen, 0)},
          {"S11", "SHORT", sim::Reflects(kShort, 0)}},
         "S11", "Error (incomplete cal)", {}, nullptr, nullptr},
        {{{"ALLUT", "THRU", thru}}, "S21", "Error (incomplete cal)", {}, nullptr, nullptr},
        // Two halves of a pair: the short/open ones of either type complete each other, the load
        // ones of one type only.
        {{{"ALLN", "SHORTP1OPENP2", sim::Reflects(kShort, kOpen)},
          {"ALLUT", "OPENP1SHORTP2", sim::Reflects(kOpen, kShort)},
          {"S11", "LOAD", sim::Reflects(kLoad, 0)}},
         "S11", "OK", {device.S11, 0, 0, 0}, "S11", "S11"},
        {{{"ALLN", "LOADP1SHORTP2", sim::Reflects(kLoad, kShort)},
          {"ALLUT", "LOADP2SHORTP1", sim::Reflects(kShort, kLoad)},
          {"S11", "OPEN", sim::Reflects(kOpen, 0)},
          {"S11", "SHORT", sim::Reflects(kShort, 0)}},
         "S11", "Error (incomplete cal)", {}, nullptr, nullptr},
        // The kit's line thru against a flush one, both ways.
        {{{"ALL", "OPEN", open2}, {"ALL", "SHORT", short2}, {"ALL", "LOAD", load2}, {"ALLN", "THRU", line}},
         "ALL", "Error (incomplete cal)", {}, nullptr, nullptr},
        {{{"ALLN", "SHORTP1OPENP2", sim::Reflects(kShort, kOpen)},
          {"ALLN", "OPENP1SHORTP2", sim::Reflects(kOpen, kShort)},
          {"ALLN", "LOADP1SHORTP2", sim::Reflects(kLoad, kShort)},
          {"ALLN", "LOADP2SHORTP1", sim::Reflects(kShort, kLoad)},
          {"ALL", "THRU", thru}},
         "ALLN", "Error (incomplete cal)", {}, nullptr, nullptr},
        {{{"ALLN", "THRU", line}}, "S21", "Error (incomplete cal)", {}, nullptr, nullptr},
        {{{"S11+S21", "OPEN", sim::Reflects(kOpen, 0)},
          {"S11+S21", "SHORT", sim::Reflects(kShort, 0)},
          {"S11+S21", "LOAD", sim::Reflects(kLoad, 0)},
          {"ALLN", "THRU", line}},
         "S11+S21", "Error (incomplete cal)", {}, nullptr, nullptr},
        // Port 2's standards of the two kits, both ways ("ISOLATION0" leaves the enhanced isolation
        // off, so "ALLN" reads no leakage of "ALL"'s reflections).
        {{{"ALLN", "SHORTP1OPENP2", sim::Reflects(kShort, kOpen)},
          {"ALLN", "OPENP1SHORTP2", sim::Reflects(kOpen, kShort)},
          {"ALL", "LOAD", load2},
          {"ALL", "THRU", thru}},
         "ALL", "Error (incomplete cal)", {}, nullptr, nullptr},
        {{{"ALLN", "THRU", line},
          {"ALL", "OPEN", open2},
          {"ALL", "SHORT", short2},
          {"ALL", "LOAD", load2},
          {"ALL", "ISOLATION0", load2}},
         "ALLN", "Error (incomplete cal)", {}, nullptr, nullptr},
        // Its own standards calibrate "ALLN" on the same kits.
        {{{"ALLN", "SHORTP1OPENP2", sim::Reflects(kShort, kOpen)},
          {"ALLN", "OPENP1SHORTP2", sim::Reflects(kOpen, kShort)},
          {"ALLN", "LOADP1SHORTP2", sim::Reflects(kLoad, kShort)},
          {"ALLN", "LOADP2SHORTP1", sim::Reflects(kShort, kLoad)},
          {"ALLN", "THRU", line}},
         "ALLN", "OK", device, "All", "S21"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& [type, standard, dut] : c.steps) trace += std::string(type) + " " + standard + ", ";
        SCOPED_TRACE(trace + "applied " + c.applied);
        LibRig r;
        r.vi.Errors = [box = sim::DefaultErrorModel()](double f) {
            sim::TwelveTerms e = box(f);
            e.GammaF = e.GammaR = 0; // plain ratios are the 12-term readings
            return e;
        };
        r.Open(100, 20, 51);
        TellingKits(r);
        for (const auto& [type, standard, dut] : c.steps) Step(r, type, standard, dut);
        const std::string answer = r.t.AppCal(c.applied);
        EXPECT_EQ(answer, c.answer);
        if (answer != c.answer) continue;
        if (!c.measure) {
            EXPECT_FALSE(r.m().Cal.CalOn);
            continue;
        }
        r.vi.Dut = [&](double) { return c.dut; };
        ASSERT_EQ(r.t.Measure(V(c.measure).get()), "OK");
        const bool s11 = std::string(c.checked) == "S11";
        const cdouble want = s11 ? c.dut.S11 : c.dut.S21;
        const double tol = s11 ? 1e-3 : 0.01; // a response calibration leaves the matches uncorrected
        for (int pnt : {1, 26, 51}) {
            EXPECT_NEAR(Value(r, c.checked, "REAL", pnt), want.real(), tol) << pnt;
            EXPECT_NEAR(Value(r, c.checked, "IMAG", pnt), want.imag(), tol) << pnt;
        }
    }
}

// Calibration steps and their apply change no corrected trace: the read-out tables stay as the
// last measurement left them.
TEST(LibraryRemoteCal, CalibrationStepsLeaveTheReadOutTablesAsTheyWere) {
    LibRig r;
    r.Open(1, 5, 1024);
    r.CalibrateS21();
    r.vi.Dut = sim::Attenuator(6);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    const std::string td = r.GetData("S21", "TD", 5), gd = r.GetData("S21", "GD", 5);
    ASSERT_NE(td, "Error");
    Step(r, "S21", "THRU", sim::Thru());
    EXPECT_EQ(r.GetData("S21", "TD", 5), td);
    ASSERT_EQ(r.t.AppCal("S21"), "OK");
    EXPECT_EQ(r.GetData("S21", "TD", 5), td);
    EXPECT_EQ(Split(r.GetData("S21", "GD", 5))[1], Split(gd)[1]);
}

// The window's own resets and steps work on the same marks as MeasCal.
TEST(LibraryRemoteCal, WindowResetsAndStepsShareTheMarks) {
    LibRig r;
    r.Open();
    IdealKits(r);
    CalWindowEngine& w = r.st.CalWindow();
    // A type chosen in the window starts its steps afresh: half a load pair is gone with the rest.
    Step(r, "ALLN", "LOADP1SHORTP2", sim::Reflects(kLoad, kShort));
    w.SelectType(CalKind::S21);
    Step(r, "ALLN", "LOADP2SHORTP1", sim::Reflects(kShort, kLoad));
    EXPECT_FALSE(w.cal().LoadDone);
    // "ISOLATION0" clears the box and its handler gives the isolation step back.
    Step(r, "ALL", "ISOLATION0", sim::Reflects(kLoad, kLoad));
    EXPECT_FALSE(w.c.Check3.Value);
    EXPECT_TRUE(w.c.Iso_Cal.Enabled);

    // A step taken with the window's own button counts for the type selected there.
    r.vi.Dut = sim::Thru();
    w.StepClick(StepButton::Through);
    ASSERT_TRUE(w.cal().ThruDone);
    EXPECT_EQ(w.c.Thru_Cal.Caption, "Through *");
    EXPECT_EQ(w.c.Thru_Cal.BackColor, kLibraryDoneColour);
    // An unknown-thru flag of an earlier calibration does not outlive a response one.
    r.m().Cal.UTCalOn = true;
    ASSERT_EQ(r.t.AppCal("S21"), "OK");
    EXPECT_TRUE(r.m().Cal.S21CalOn);
    EXPECT_FALSE(r.m().Cal.UTCalOn);
    EXPECT_EQ(w.c.Thru_Cal.Caption, "Through");
}

} // namespace
} // namespace tam::test
