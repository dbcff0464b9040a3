/*
 * Tests the main window engine's commands against a CommandView that logs its side effects, the
 * session's scripted dialogs and a graph fake that counts redraws. Each test starts from a fixture
 * that builds the session and engine, installs the engine as the shell, sets the button faces,
 * marks the sweep as stopped and gives the view a 60×40 white picture and a PDF path in the
 * temporary documents folder. The tests cover opening windows, smoothing, saving the status,
 * saving and printing the graphics, and applying the colour scheme. In each, the dialog answers
 * are queued first, then the click is made, then the logs and files are checked.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPdfWriter>
#include <filesystem>
#include <fstream>
#include <regex>

#include "app/core/form1_engine.h"
#include "platform/shell_open.h"
#include "testsupport/fakes.h"

using namespace tam;
using O = Form1Option;

namespace {

// The window side: a picture, the label drawn onto it, PDF printers in the test's folder.
struct CommandView : Form1View {
    // An ordered log of view side effects: Updating2, DoEvents, the label, the hourglass and the
    // scheme.
    std::vector<std::string> calls;
    // Each form the engine opens, with its modal flag.
    std::vector<std::pair<std::string, bool>> shown;
    QImage picture;
    std::string pdfPath;
    std::function<void()> onPrinter; // runs as the printer is made
    bool ShowForm(const std::string& name, bool modal) override {
        shown.push_back({name, modal});
        return true;
    }
    void SetUpdating2Visible(bool on) override { calls.push_back(on ? "Updating2 on" : "Updating2 off"); }
    void ProcessEvents() override { calls.push_back("DoEvents"); }
    void PrintUserLabel(const std::string& text) override {
        calls.push_back("Label " + text);
        // Blackens row 0 so the saved image's pixel (5,0) shows whether the label was drawn before
        // the write.
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, 0, qRgb(0, 0, 0));
    }
    void SetHourglass(bool on) override { calls.push_back(on ? "Hourglass" : "Pointer"); }
    QImage GraphPicture() const override { return picture; }
    std::unique_ptr<QPagedPaintDevice> MakePrinter(const Dialogs::PrinterChoice& c) override {
        // Runs the hook before the printer exists, so a test captures the colour scheme as it is
        // at print time.
        if (onPrinter) onPrinter();
        auto w = std::make_unique<QPdfWriter>(QString::fromStdString(pdfPath));
        w->setPageOrientation(c.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        return w;
    }
    void ApplySchemeToWindows() override { calls.push_back("Scheme"); }
};

class Form1Commands : public ::testing::Test {
protected:
    test::TempDocs docs;
    test::TestSession t;
    CommandView view;
    // The exit callback ignores the code; no test here expects the engine to quit.
    Form1Engine e{t.s, view, [](int) {}};
    DataModel& m = t.m();
    ScriptedDialogs& dialogs = t.dialogs;

    void SetUp() override {
        // InitGlobals comes first so the model has its defaults before the engine's faces are
        // applied from it.
        t.s.InitGlobals();
        t.s.SetShell(&e);
        e.ApplyButtonFaces();
        // SweepStopped marks the instrument idle; Sweeping() below turns a test into the running
        // case.
        m.Run.SweepStopped = true;
        view.picture = QImage(60, 40, QImage::Format_RGB32);
        view.picture.fill(Qt::white);
        view.pdfPath = docs.path() + "graph.pdf";
    }
    void Sweeping() {
        m.Run.SweepStopped = false;
        m.Run.SweepRunning = true;
    }
    // Empty when no dialog has been shown yet.
    std::string LastTitle() const { return dialogs.shown.empty() ? "" : dialogs.shown.back().title; }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A printer choice answered "Chosen"; a default-constructed choice acts as a cancel (see
    // CancelAndDialogErrorRestoreColours).
    static Dialogs::PrinterChoice Chosen(bool landscape = false) {
        Dialogs::PrinterChoice c;
        c.result = Dialogs::PrinterChoice::Result::Chosen;
        c.landscape = landscape;
        return c;
    }
};

// ---- Windows ------------------------------------------------------------------------------------

TEST_F(Form1Commands, CalibrationOpensAtOnceWhenIdleAfterTheSweepOtherwise) {
    // When idle, the Calibration window opens at once as a modal, with no deferral flag set.
    e.SetCal_Click();
    EXPECT_EQ(view.shown.back(), std::make_pair(std::string("Calibration"), true));
    EXPECT_EQ(e.c.Faces["SetCal"], m.Col.DoneColour);
    EXPECT_FALSE(m.Run.CalFormAfterSweep);

    view.shown.clear();
    Sweeping();
    e.c.TriggerOptionsEnabled = false;
    // While sweeping, the click stops the sweep and defers the window. Trigger options are
    // re-enabled, and the Start and Stop faces switch to their idle colours.
    e.SetCal_Click();
    EXPECT_TRUE(view.shown.empty());
    EXPECT_FALSE(m.Run.SweepRunning);
    EXPECT_TRUE(m.Run.CalFormAfterSweep);
    EXPECT_TRUE(e.c.TriggerOptionsEnabled);
    EXPECT_EQ(e.c.Faces["StartMeasurement"], m.Col.ColButton);
    EXPECT_EQ(e.c.Faces["StopMeasurement"], m.Col.DoneColour);
    EXPECT_EQ(e.c.Faces["SetCal"], m.Col.DoneColour);
}

TEST_F(Form1Commands, PanelButtonsHighlightAndOpenTheirWindows) {
    struct Case {
        void (Form1Engine::*click)();
        const char* button;
        const char* form;
    };
    const Case cases[] = {{&Form1Engine::SetDisplay_Click, "SetDisplay", "DisplayPara"},
                          {&Form1Engine::SetDomain_Click, "SetDomain", "TDR_Opts"},
                          {&Form1Engine::SetEnhancement_Click, "SetEnhancement", "EnhancePara"},
                          {&Form1Engine::SetMemory_Click, "SetMemory", "MemoryPara"}};
    // Timer1 is enabled beforehand so that its disabling by a panel click can be seen.
    e.SetTimer(1, true, 10000);
    for (const Case& c : cases) {
        (e.*c.click)();
        EXPECT_EQ(e.c.Faces[c.button], m.Col.DoneColour) << c.button;
        EXPECT_EQ(view.shown.back(), std::make_pair(std::string(c.form), false));
    }
    EXPECT_FALSE(e.c.Timers[1].Enabled); // "Display" stops Timer1

    // These three open their windows without a face check; SaveMeas is the one opened as a modal.
    const std::pair<void (Form1Engine::*)(), std::pair<std::string, bool>> plain[] = {
        {&Form1Engine::SetColour_Click, {"Colours", false}},
        {&Form1Engine::UserLabel_Click, {"LabelGraphics", false}},
        {&Form1Engine::SaveMeasurements_Click, {"SaveMeas", true}}};
    for (const auto& [click, form] : plain) {
        (e.*click)();
        EXPECT_EQ(view.shown.back(), form);
    }
}

TEST_F(Form1Commands, InstrumentWindowsAskForAnIdleInstrument) {
    e.SaveEEPROM_Click();
    e.SigGen_Click();
    // When idle, both instrument windows open as modals.
    EXPECT_EQ(view.shown, (std::vector<std::pair<std::string, bool>>{{"EepromBk", true}, {"FreqGen", true}}));
    view.shown.clear();
    Sweeping();
    // While sweeping, each click shows "Stop Sweep First" under the command's own title and opens
    // nothing.
    e.SaveEEPROM_Click();
    EXPECT_EQ(LastTitle(), "BackUp EEPROM");
    e.SigGen_Click();
    EXPECT_EQ(LastTitle(), "Signal Generator");
    EXPECT_EQ(dialogs.shown.back().icon, MsgIcon::Exclamation);
    // Demo mode refuses the backup first, even while sweeping.
    m.Inst.DemoActive = true;
    e.SaveEEPROM_Click();
    EXPECT_EQ(dialogs.shown.back().text, "This function is not available in demo mode.");
    EXPECT_EQ(dialogs.shown.back().title, "");
    EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{"Stop Sweep First", "Stop Sweep First",
                                                                "This function is not available in demo mode."}));
    EXPECT_TRUE(view.shown.empty());
}

// Each document opens with the shell, whose answer is not examined: a document that cannot be
// opened shows nothing from the program.
TEST_F(Form1Commands, DocumentsOpenWithTheShellWhoseAnswerIsNotShown) {
    // Serial 42 gives the log name "0042-log.txt", padded to four digits.
    m.Inst.SerialNo = 42;
    std::vector<std::string> opened;
    std::string failure;
    // The hook records each path and returns the current failure text, which the commands ignore.
    SetShellOpenHook([&](const std::string& path) {
        opened.push_back(path);
        return failure;
    });
    e.UsersGuide_Click();
    e.ViewLog_Click();
    EXPECT_EQ(opened, (std::vector<std::string>{docs.path() + "UsersManual.pdf", docs.path() + "0042-log.txt"}));
    EXPECT_TRUE(dialogs.shown.empty());

    for (const char* f : {"File not found", "No program is installed that can open it"}) {
        failure = f;
        e.UsersGuide_Click();
        e.ViewLog_Click();
    }
    // Two opens on the first pass, plus two for each of the two failure texts, makes six.
    EXPECT_EQ(opened.size(), 6u);
    EXPECT_TRUE(dialogs.shown.empty());
    // Resets the hook so later tests use the real shell open.
    SetShellOpenHook({});
}

// ---- Smoothing ----------------------------------------------------------------------------------

TEST_F(Form1Commands, SmoothingDuringASweepUpTo2001Points) {
    Sweeping();
    // 2001 points is the largest sweep that smooths while sweeping; the engine shows Updating2
    // around one DoEvents and then redraws once.
    m.Plan.NumPoints = 2001;
    e.SelectOption(O::SmoothOn);
    EXPECT_TRUE(e.c.IsTicked(O::SmoothOn));
    EXPECT_EQ(view.calls, (std::vector<std::string>{"Updating2 on", "DoEvents", "Updating2 off"}));
    EXPECT_EQ(t.graph.redraws, std::vector<bool>{true});
    EXPECT_TRUE(dialogs.shown.empty());

    e.SelectOption(O::SmoothOff);
    // One point more is refused with a message; the option falls back to Off and one redraw
    // follows.
    m.Plan.NumPoints = 2002;
    t.graph.redraws.clear();
    e.SelectOption(O::SmoothOn);
    EXPECT_EQ(dialogs.MessageTexts(),
              std::vector<std::string>{"Using a large number of sweep points, please stop sweep first."});
    EXPECT_TRUE(e.c.IsTicked(O::SmoothOff));
    EXPECT_FALSE(e.SmoothLock); // the "Off" handler cleared it
    EXPECT_EQ(t.graph.redraws, std::vector<bool>{true});
}

TEST_F(Form1Commands, SmoothingLockedDuringASweepDoesNothing) {
    Sweeping();
    // A locked smoothing during a sweep returns before any redraw or view call.
    e.SmoothLock = true;
    e.SmoothOn_Click();
    EXPECT_TRUE(t.graph.redraws.empty());
    EXPECT_TRUE(view.calls.empty());
    // Idle, a large sweep smooths.
    m.Run.SweepRunning = false;
    // Idle, the 2001-point limit does not apply; 10001 points smooths and clears the lock.
    m.Plan.NumPoints = 10001;
    e.SmoothOn_Click();
    EXPECT_EQ(t.graph.redraws.size(), 1u);
    EXPECT_FALSE(e.SmoothLock);
}

// ---- Save Status --------------------------------------------------------------------------------

TEST_F(Form1Commands, SaveStatusWritesTheExactNameAndCancelWritesNothing) {
    // No file answer is queued, so the dialog cancels and nothing is written.
    e.SaveStatus_Click(); // cancelled
    EXPECT_EQ(dialogs.MessageTexts().size(), 0u);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const ShownDialog& d = dialogs.shown[0];
    EXPECT_EQ(d.kind, "FileSave");
    EXPECT_EQ(d.text, "All Files (*.*)|*.*|sta_files(*.sta)|*.sta|");
    // Index 2 picks the second filter, "sta_files(*.sta)".
    EXPECT_EQ(d.filterIndex, 2);
    EXPECT_TRUE(d.confirmOverwrite);
    EXPECT_EQ(d.initialDir, docs.path());
    EXPECT_TRUE(std::filesystem::is_empty(docs.path()));

    // The name has no extension and is written exactly as given, with no ".sta" added.
    const std::string name = docs.path() + "bench status";
    dialogs.fileAnswers.push_back(name);
    e.SaveStatus_Click();
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_NE(Read(name).find("[display]"), std::string::npos);
    // The dialog keeps the name for its next use.
    e.SaveStatus_Click();
    EXPECT_EQ(dialogs.shown.back().fileName, name);

    // A path into a missing folder fails with one message titled "Save Status".
    dialogs.fileAnswers.push_back(docs.path() + "no/such/folder.sta");
    e.SaveStatus_Click();
    ASSERT_EQ(dialogs.MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs.shown.back().title, "Save Status");
}

// ---- Save Graphics ------------------------------------------------------------------------------

TEST_F(Form1Commands, SaveGraphicsWithTheLabelThenRedraws) {
    e.label.c.Text1 = "DUT";
    // Check3 is the "Show" box; with it set, the Text1 label is drawn onto the picture before the
    // write.
    e.label.c.Check3 = true;
    const std::string name = docs.path() + "g.PNG";
    dialogs.fileAnswers.push_back(name);
    e.SaveGraphics_Click();
    const ShownDialog& d = dialogs.shown.at(0);
    EXPECT_EQ(d.text, "Bitmat (*.bmp)|*.bmp|PNG_files(*.png)|*.png|GIF_files(*.gif)|*.gif|TIF_files(*.tif)|"
                      "*.tif|JPEG_files(*.jpg)|*.jpg|");
    // The dialog opens on the fifth filter, the JPEG entry.
    EXPECT_EQ(d.filterIndex, 5);
    EXPECT_EQ(view.calls, std::vector<std::string>{"Label DUT"});
    const QImage saved(QString::fromStdString(name));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.pixel(5, 0), qRgb(0, 0, 0)); // the label is on the file
    EXPECT_EQ(saved.pixel(5, 1), qRgb(255, 255, 255));
    EXPECT_EQ(t.graph.redraws, std::vector<bool>{true}); // and gone from the screen

    // "Show" clear: no label drawn.
    e.label.c.Check3 = false;
    view.calls.clear();
    dialogs.fileAnswers.push_back(docs.path() + "h.bmp");
    e.SaveGraphics_Click();
    EXPECT_TRUE(view.calls.empty());
    EXPECT_TRUE(dialogs.MessageTexts().empty());
}

// A name without an image extension writes nothing and says so, under the command's title; the
// label is drawn and the graph redrawn as for any name. The dialog adds no extension to a typed
// name.
TEST_F(Form1Commands, SaveGraphicsWithoutAnImageExtensionWritesNothingAndSaysSo) {
    e.label.c.Text1 = "DUT";
    e.label.c.Check3 = true;
    // "dir.d/plot" checks that a dot in a folder name is not taken as the extension.
    const std::string names[] = {"plot", "plot.xyz", "dir.d/plot"};
    std::filesystem::create_directory(docs.path() + "dir.d");
    for (const std::string& n : names) {
        dialogs.fileAnswers.push_back(docs.path() + n);
        // Filter 2 (PNG) is chosen each time, but it does not supply an extension.
        dialogs.filterAnswers.push_back(2);
        e.SaveGraphics_Click();
        EXPECT_FALSE(std::filesystem::exists(docs.path() + n)) << n;
    }
    for (const char* f : {"plot.png", "plot.jpg", "dir.d/plot.png"})
        EXPECT_FALSE(std::filesystem::exists(docs.path() + f)) << f;
    std::vector<ShownDialog> boxes;
    for (const ShownDialog& d : dialogs.shown)
        if (d.kind == "MsgBox") boxes.push_back(d);
    ASSERT_EQ(boxes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(boxes[i].text, "The graph was not saved as " + docs.path() + names[i] +
                                     "\r\nIts extension names no image format.");
        EXPECT_EQ(boxes[i].title, "Save Graphics");
        EXPECT_EQ(boxes[i].icon, MsgIcon::Exclamation);
    }
    EXPECT_EQ(view.calls, (std::vector<std::string>{"Label DUT", "Label DUT", "Label DUT"}));
    EXPECT_EQ(t.graph.redraws, (std::vector<bool>{true, true, true}));
}

TEST_F(Form1Commands, SaveGraphicsReportsWriterFailures) {
    // The folder "gone" does not exist, so the writer fails and the message names the path.
    const std::string bad = docs.path() + "gone/plot.tif";
    dialogs.fileAnswers.push_back(bad);
    e.SaveGraphics_Click();
    ASSERT_EQ(dialogs.MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs.shown.back().title, "Save Graphics");
    EXPECT_EQ(dialogs.shown.back().icon, MsgIcon::Exclamation);
    EXPECT_NE(dialogs.shown.back().text.find(bad), std::string::npos);
    EXPECT_EQ(t.graph.redraws.size(), 1u); // the failed write still redraws the picture

    // A full disk: the earlier TIFF stays and the failure is shown.
    const std::string tif = docs.path() + "plot.tif";
    dialogs.fileAnswers.push_back(tif);
    // A first save makes the TIFF whose bytes must survive the failing save.
    e.SaveGraphics_Click();
    const std::string earlier = Read(tif);
    ASSERT_EQ(dialogs.MessageTexts().size(), 1u);
    // 200×200 blue as a TIFF exceeds the 4096-byte file size limit, so the write fails partway.
    view.picture = QImage(200, 200, QImage::Format_RGB32); // beyond 4 KiB as a TIFF
    view.picture.fill(Qt::blue);
    dialogs.fileAnswers.push_back(tif);
    {
        // The limit lasts only for this block and is lifted at its closing brace.
        test::FileSizeLimit full(4096);
        e.SaveGraphics_Click();
    }
    ASSERT_EQ(dialogs.MessageTexts().size(), 2u);
    EXPECT_EQ(dialogs.shown.back().title, "Save Graphics");
    // The message begins with the target, then the path again with the writer's error after ": ".
    EXPECT_EQ(dialogs.shown.back().text.rfind("The graph was not saved as " + tif + "\r\n" + tif + ": ", 0), 0u);
    EXPECT_EQ(Read(tif), earlier);
}

// ---- Print Graphics -----------------------------------------------------------------------------

int Pages(const std::string& pdf) {
    // The [^s] in the pattern keeps the "/Pages" tree node out of the count; only page objects
    // match.
    const std::regex page("/Type\\s*/Page[^s]");
    return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

// Width and height of the first media box.
std::pair<double, double> MediaBox(const std::string& pdf) {
    std::smatch mm;
    const std::regex box("/MediaBox\\s*\\[\\s*([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)");
    // Without a match it gives 0,0, so the orientation checks below fail.
    if (!std::regex_search(pdf, mm, box)) return {0, 0};
    return {std::stod(mm[3]) - std::stod(mm[1]), std::stod(mm[4]) - std::stod(mm[2])};
}

TEST_F(Form1Commands, PrintsOnePageInDefaultColoursThenRestoresTheUsers) {
    const SchemeColours user = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    SetScheme(m.Col, user);
    SchemeColours duringPrint{};
    view.onPrinter = [&] { duringPrint = SchemeOf(m.Col); };
    // The first print answers portrait and the second landscape.
    dialogs.printerChoices = {Chosen(), Chosen(true)};
    e.Printgraphics_Click();
    // With default print colours, the scheme is the default one while the printer is made. The
    // user's scheme comes back afterwards, with one redraw on the way in and one on the way out.
    EXPECT_EQ(duringPrint, DefaultScheme());
    EXPECT_EQ(SchemeOf(m.Col), user);
    const std::string pdf = Read(view.pdfPath);
    EXPECT_EQ(Pages(pdf), 1);
    const auto [w, h] = MediaBox(pdf);
    // A portrait page is narrower than it is tall.
    EXPECT_LT(w, h);
    EXPECT_EQ(t.graph.redraws, (std::vector<bool>{true, true}));
    EXPECT_EQ(view.calls, (std::vector<std::string>{"Hourglass", "Pointer"}));
    EXPECT_TRUE(dialogs.MessageTexts().empty());

    // A second print, in landscape, leaves the scheme as it was.
    e.Printgraphics_Click();
    EXPECT_EQ(SchemeOf(m.Col), user);
    const auto [w2, h2] = MediaBox(Read(view.pdfPath));
    EXPECT_GT(w2, h2);
}

TEST_F(Form1Commands, PrintInTheUsersColoursRedrawsOnlyAfterwards) {
    // Printing in the user's colours leaves ColData as it is at print time and redraws only once,
    // after the label is drawn between the hourglass and the pointer.
    m.Col.PrintDefaultColours = false;
    m.Col.ColData = 255;
    int32_t during = 0;
    view.onPrinter = [&] { during = m.Col.ColData; };
    e.label.c.Text1 = "L";
    e.label.c.Check3 = true;
    dialogs.printerChoices = {Chosen()};
    e.Printgraphics_Click();
    EXPECT_EQ(during, 255);
    EXPECT_EQ(t.graph.redraws, std::vector<bool>{true});
    EXPECT_EQ(view.calls, (std::vector<std::string>{"Hourglass", "Label L", "Pointer"}));
}

TEST_F(Form1Commands, CancelAndDialogErrorRestoreColours) {
    const SchemeColours user = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    SetScheme(m.Col, user);
    Dialogs::PrinterChoice failed;
    failed.result = Dialogs::PrinterChoice::Result::Failed;
    failed.error = "Printer driver missing";
    // The first print is cancelled by the default choice; the second fails with the error text,
    // which is shown as the message.
    dialogs.printerChoices = {Dialogs::PrinterChoice{}, failed};
    e.Printgraphics_Click(); // cancelled: no message
    EXPECT_EQ(SchemeOf(m.Col), user);
    EXPECT_TRUE(dialogs.MessageTexts().empty());
    e.Printgraphics_Click();
    EXPECT_EQ(SchemeOf(m.Col), user);
    EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"Printer driver missing"});
    EXPECT_EQ(dialogs.shown.back().title, "Print Graphics");
    EXPECT_FALSE(std::filesystem::exists(view.pdfPath));
    EXPECT_EQ(t.graph.redraws.size(), 4u); // default colours in and out, twice
    EXPECT_EQ(view.calls, (std::vector<std::string>{"Hourglass", "Pointer", "Hourglass", "Pointer"}));
}

TEST_F(Form1Commands, AFailingPrinterIsReportedAndColoursComeBack) {
    const SchemeColours user = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    SetScheme(m.Col, user);
    // The PDF's folder does not exist, so the printer fails. The failure is reported under "Print
    // Graphics", and the pointer and colours are restored.
    view.pdfPath = docs.path() + "missing/graph.pdf";
    dialogs.printerChoices = {Chosen()};
    e.Printgraphics_Click();
    EXPECT_EQ(SchemeOf(m.Col), user);
    ASSERT_EQ(dialogs.MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs.shown.back().title, "Print Graphics");
    EXPECT_EQ(view.calls.back(), "Pointer");
    EXPECT_EQ(t.graph.redraws.size(), 2u);
}

// ---- The scheme on the main window --------------------------------------------------------------

TEST_F(Form1Commands, SchemeSetsStartAndStopBySweepStateAndEndsHighlights) {
    // The SetDisplay highlight is made before the colours change, to check that the scheme returns
    // it to ColButton.
    e.SetDisplay_Click();
    m.Col.ColButton = 100;
    m.Col.DoneColour = 200;
    Sweeping();
    // While sweeping, Start takes DoneColour and Stop takes ColButton; once idle the two swap.
    e.SetDefaultScheme();
    EXPECT_EQ(e.c.Faces["SetDisplay"], 100);
    EXPECT_EQ(e.c.Faces["StartMeasurement"], 200);
    EXPECT_EQ(e.c.Faces["StopMeasurement"], 100);
    EXPECT_EQ(view.calls.back(), "Scheme");
    m.Run.SweepRunning = false;
    e.SetDefaultScheme();
    EXPECT_EQ(e.c.Faces["StartMeasurement"], 100);
    EXPECT_EQ(e.c.Faces["StopMeasurement"], 200);
}

} // namespace
