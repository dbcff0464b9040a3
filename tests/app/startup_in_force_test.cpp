// What the program shows once its start-up calibration load has ended, whichever way it ended
// (read, missing, cut short, the factory calibration, demo mode), at the first start and at a
// Re-Start after the user changed the windows: every status panel and the enhancement and
// calibration windows show the settings in force, the same as after a first start with that
// file, and a plan Apply afterwards keeps the bandwidth the enhancement window offers.
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/form1.h"
#include "app/label_graphics_window.h"
#include "app/startup_windows.h"
#include "caldialogs/calibration.h"
#include "calfile/cal_file.h"
#include "instrument/instrument_settings.h"
#include "instrument/sim_rig.h"
#include "model/textfmt.h"
#include "platform/docs_folder.h"
#include "platform/text_file.h"
#include "settings/settings_windows.h"
#include "tools/demo_support/support_files.h"

using namespace tam;

namespace startup_in_force {
namespace {

namespace fs = std::filesystem;

enum class StartUpFile { Read, Missing, CutShort, Factory };
const char* FileName(StartUpFile f) {
    switch (f) {
    case StartUpFile::Read: return "DefCal.cal read";
    case StartUpFile::Missing: return "DefCal.cal missing";
    case StartUpFile::CutShort: return "DefCal.cal cut short";
    case StartUpFile::Factory: return "FacCal.cal";
    }
    return "";
}

// A start-up calibration unlike the defaults: 10-2008 MHz in 201 points, 10kHz, 2 averages,
// -3 dBm, an S21 calibration taken at that level.
std::string StartUpCalText() {
    test::TestSession t;
    t.s.InitGlobals();
    DataModel& m = t.m();
    m.Plan.StartFreq = 10e6, m.Plan.StopFreq = 2008e6, m.Plan.NumPoints = 201, m.Plan.StepFreq = 9.99e6;
    m.Plan.SweepSet = true;
    m.Enh.BWIndex = m.Enh.BWIndexReq = 4;
    m.Enh.NumAverages = 2;
    m.Plan.TestLevel = -3, m.Plan.CalLevel = -3;
    m.Cal.CalOn = m.Cal.S21CalOn = true;
    m.Cal.CalType = "S21";
    for (int k = 0; k < 201; ++k) m.Terms.ETT[k] = cdouble(1, 0);
    return WriteCalFile(t.s);
}

// The status panels and the controls of the two windows, opened now if they were not.
struct Shown {
    std::array<std::string, 10> panels;
    std::vector<std::string> enhance, cal, label;
    bool operator==(const Shown&) const = default;
    friend void PrintTo(const Shown& s, std::ostream* os) {
        for (const auto* part : {&s.enhance, &s.cal, &s.label}) {
            *os << "\n ";
            for (const auto& t : *part) *os << " [" << t << "]";
        }
        *os << "\n ";
        for (int k = 1; k <= 9; ++k) *os << " [" << s.panels[k] << "]";
    }
};

std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

Shown WhatIsShown(Form1& w) {
    Shown s;
    for (int k = 1; k <= 9; ++k) s.panels[k] = w.PanelText(k).toStdString();
    auto* enh = dynamic_cast<EnhancePara*>(w.registry().Get("EnhancePara"));
    auto* cal = dynamic_cast<Calibration*>(w.registry().Get("Calibration"));
    auto* label = dynamic_cast<LabelGraphics*>(w.registry().Get("LabelGraphics"));
    if (!enh || !cal || !label) return s;
    for (int k = 0; k < label->LabList->count(); ++k) s.label.push_back(label->LabList->itemText(k).toStdString());
    s.enhance = {Text(enh->InputAverages), Text(enh->InputSmoothing), Text(enh->SmoothAper),
                 enh->ListDwell->currentText().toStdString(), Text(enh->Text2), Text(enh->Text3), Text(enh->Text5)};
    std::string type;
    for (QRadioButton* o : {cal->Option3, cal->Option4, cal->Option6, cal->Option5, cal->Option7, cal->Option9})
        if (o->isChecked()) type += o->text().toStdString();
    s.cal = {Text(cal->Text1), Text(cal->Text2), Text(cal->Text3), cal->PntsCombo->currentText().toStdString(),
             Text(cal->Text6), Text(cal->Text7), type, std::to_string(cal->ProgressBar1->value()),
             cal->M_Cal->text().toStdString(), cal->Thru_Cal->text().toStdString()};
    return s;
}

double Number(const std::string& t) { return std::stod(t); }

// Each panel and control against the model in force.
void ExpectShowsTheModel(const Shown& s, const DataModel& m) {
    const auto& p = m.Plan;
    const auto& c = m.Cal;
    std::string cal = c.FullCalOn ? "12 Term Cal" : c.S11CalOn ? "S11 Cal" : c.S21CalOn ? "S21 Cal"
                    : c.S11S21CalOn ? "S11+S21 Cal" : "UNCAL";
    if (cal != "UNCAL" && (p.TestLevel != static_cast<float>(p.CalLevel) || c.KeepCal)) cal = "?" + cal;
    const std::array<std::string, 10> panels = {"",
                                                "GT-58/00042",
                                                "USB, 4 Mb/s",
                                                cal,
                                                "P1 Level: " + Format(p.TestLevel, "#0") + "dBm",
                                                "Sweep Off",
                                                StepPanelText(p),
                                                "Pts: " + std::to_string(p.NumPoints),
                                                BandwidthText(m.Enh.BWIndex),
                                                "Averages: " + std::to_string(m.Enh.NumAverages)};
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(s.panels[k], panels[k]) << "panel " << k;
    ASSERT_EQ(s.enhance.size(), 7u);
    EXPECT_EQ(s.enhance[0], std::to_string(m.Enh.NumAverages)) << "averages";
    EXPECT_EQ("BW: " + s.enhance[3], BandwidthText(m.Enh.BWIndex)) << "bandwidth";
    EXPECT_EQ(Number(s.enhance[4]), p.TestLevel) << "enhancement level";
    ASSERT_EQ(s.cal.size(), 10u);
    EXPECT_NEAR(Number(s.cal[0]) * 1e6, p.StartFreq, 1) << "start";
    EXPECT_NEAR(Number(s.cal[1]) * 1e6, p.StopFreq, 1) << "stop";
    EXPECT_NEAR(Number(s.cal[2]) * 1e6, p.StepFreq, 100) << "step";
    EXPECT_EQ(s.cal[3], std::to_string(p.NumPoints)) << "points";
    EXPECT_EQ(Number(s.cal[4]), p.TestLevel) << "calibration level";
    if (c.S21CalOn) {
        EXPECT_EQ(s.cal[6], "S21") << "type";
    }
    EXPECT_EQ(s.label, std::vector<std::string>(m.Col.LabelHistory.begin(), m.Col.LabelHistory.end())) << "labels";
}

struct StartUpRun {
    test::TempDocs docs;
    test::SimRig r{Profile::Program, false};
    Form1 w{r.s(), [this](int code) { exits.push_back(code); }};
    std::vector<int> exits;
    StartUpRun() { r.ts.clock.SetStepPerRead(1); }

    void Place(StartUpFile f, const std::string& file) {
        // From firmware 3.0 the start-up copies the factory calibration out of the instrument and
        // falls back on it; before 2.0 nothing stands in for a missing "DefCal.cal".
        r.vi.FirmwareVersion = f == StartUpFile::Factory ? "3.0" : "1.7";
        fs::remove(DocsPath("DefCal.cal"));
        if (f == StartUpFile::Read || f == StartUpFile::CutShort) {
            const std::string text = f == StartUpFile::Read ? file : file.substr(0, 30000);
            ASSERT_EQ(SaveTextFile(DocsPath("DefCal.cal"), text).error, "");
        }
    }

    // The user's own values in both windows, and a plan of 1200-1800 MHz in force that the
    // calibration window's boxes no longer show.
    void ChangeTheWindows() {
        auto* enh = dynamic_cast<EnhancePara*>(w.registry().Get("EnhancePara"));
        auto* cal = dynamic_cast<Calibration*>(w.registry().Get("Calibration"));
        ASSERT_TRUE(enh && cal);
        w.registry().Show("EnhancePara", false);
        auto type = [](QLineEdit* e, const char* t) {
            e->setText(t);
            emit e->textEdited(t);
        };
        type(cal->Text1, "1200");
        type(cal->Text2, "1800");
        cal->Command1->click();
        ASSERT_EQ(r.m().Plan.StartFreq, 1200e6);
        type(enh->InputAverages, "4");
        enh->ListDwell->setCurrentIndex(6); // 1kHz
        type(enh->Text2, "-5.0");
        enh->ApplyEnhance->click();
        w.AverOn->click();
        ASSERT_EQ(r.m().Enh.NumAverages, 4);
        ASSERT_EQ(r.m().Enh.BWIndex, 6);
        type(cal->Text1, "1000");
        type(cal->Text2, "2000");
        type(cal->Text6, "-5.0");
        cal->Option4->click(); // S21
        CalWindowOf(r.s())->SetProgress(100);
        ASSERT_EQ(cal->ProgressBar1->value(), 100);
        auto* label = dynamic_cast<LabelGraphics*>(w.registry().Get("LabelGraphics"));
        ASSERT_TRUE(label);
        w.registry().Show("LabelGraphics", false);
        label->LabList->setEditText("DUT 7");
        label->Command1->click();
        ASSERT_EQ(label->LabList->itemText(0), "DUT 7");
    }
};

// First start and Re-Start x the start-up calibration read, missing, cut short, or the factory
// calibration x the windows not opened before, or opened and changed: afterwards each shows the
// model in force, and the Re-Start shows what the first start with the same file shows.
TEST(StartUpInForce, EveryPanelAndWindowShowsTheSettingsInForceHoweverTheLoadEnded) {
    const std::string file = StartUpCalText();
    ASSERT_GT(file.size(), 30000u);
    for (const StartUpFile f :
         {StartUpFile::Read, StartUpFile::Missing, StartUpFile::CutShort, StartUpFile::Factory}) {
        SCOPED_TRACE(FileName(f));
        Shown first;
        {
            StartUpRun a;
            a.Place(f, file);
            a.w.engine().Form_Load();
            ASSERT_TRUE(a.exits.empty());
            const auto texts = a.r.ts.dialogs.MessageTexts();
            if (f == StartUpFile::CutShort) {
                EXPECT_EQ(texts, std::vector<std::string>{"Not a Valid Cal File (end of file reached in [errorterms])"});
            }
            if (f == StartUpFile::Read) {
            EXPECT_TRUE(a.r.m().Cal.S21CalOn);
        }
            first = WhatIsShown(a.w);
            SCOPED_TRACE("first start");
            ExpectShowsTheModel(first, a.r.m());
        }
        for (const bool opened : {false, true}) {
            SCOPED_TRACE(opened ? "Re-Start, the windows opened and changed" : "Re-Start, no window opened");
            StartUpRun b;
            b.Place(StartUpFile::Missing, file);
            b.w.engine().Form_Load();
            if (opened) b.ChangeTheWindows();
            b.Place(f, file);
            b.r.ts.dialogs.Clear();
            b.w.engine().ReStart_Click(); // Yes, then OK
            ASSERT_TRUE(b.exits.empty());
            ASSERT_TRUE(b.w.engine().Restarting);
            const Shown again = WhatIsShown(b.w);
            ExpectShowsTheModel(again, b.r.m());
            EXPECT_EQ(again, first);

            // A plan applied afterwards keeps the bandwidth the enhancement window offers.
            auto* enh = dynamic_cast<EnhancePara*>(b.w.registry().Get("EnhancePara"));
            auto* cal = dynamic_cast<Calibration*>(b.w.registry().Get("Calibration"));
            cal->Command1->click();
            EXPECT_EQ(b.w.PanelText(8).toStdString(), "BW: " + enh->ListDwell->currentText().toStdString());
            EXPECT_EQ(b.r.m().Enh.BWIndex, enh->ListDwell->currentIndex());
        }
    }
}

// Demo mode (no Re-Start there): the demonstration's calibration read, the windows opened after.
TEST(StartUpInForce, DemoModeShowsTheDemonstrationsSettings) {
    StartUpRun a;
    fs::create_directories(SupportFolder());
    ASSERT_EQ(sim::WriteSupportFiles(SupportFolder()), "");
    a.r.vi.FailNextOpens = 1000;
    a.r.ts.dialogs.msgAnswers = {MsgResult::Ignore};
    // The user takes the demonstration offered in the modal chooser.
    QTimer picker;
    picker.setInterval(0);
    QObject::connect(&picker, &QTimer::timeout, [&] {
        auto* d = qobject_cast<DemoSelectWindow*>(a.w.registry().Existing("DemoSelect"));
        if (d && d->isVisible()) d->Command1->click();
    });
    picker.start();
    a.w.engine().Form_Load();
    picker.stop();
    ASSERT_TRUE(a.exits.empty());
    ASSERT_TRUE(a.r.m().Inst.DemoActive);
    ExpectShowsTheModel(WhatIsShown(a.w), a.r.m());
}

} // namespace
} // namespace startup_in_force
