#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/form1.h"
#include "service/amp_windows.h"
#include "service/info_windows.h"
#include "settings/markers_set.h"
#include "instrument/sim_rig.h"
#include "instrument/sweep_rig.h"
#include "main_window_rig.h"
#include "typed_keys.h"
#include "testsupport/fakes.h"
#include "testsupport/grab_as_shown.h"
#include "testsupport/printed_page.h"

using namespace tam;
using tam::test::MeanDifference;
using tam::test::Printed;
using tam::test::RenderedPage;

namespace {

struct ServiceWindow : test::MainWindowRig {
    std::string pdf = docs.path() + "window.pdf";
    std::vector<bool> landscape; // orientation of each printer made
    ServiceWindow() {
        w.printerFactory = [this](const Dialogs::PrinterChoice& c) {
            landscape.push_back(c.landscape);
            auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(QString::fromStdString(pdf));
            return std::unique_ptr<QPagedPaintDevice>(std::move(p));
        };
    }
};

Dialogs::PrinterChoice Choice(Dialogs::PrinterChoice::Result r, bool landscape = false, std::string error = "") {
    Dialogs::PrinterChoice c;
    c.result = r;
    c.landscape = landscape;
    c.error = std::move(error);
    return c;
}

// The amplifier tests' "Print" goes through the main window's printer: the window on a PDF page.
TEST(Form1ServiceWindows, AmplifierWindowsPrintThemselvesOnThePrinterChosen) {
    using R = Dialogs::PrinterChoice::Result;
    for (const char* name : {"P1dBForm", "AMtoPM"}) {
        SCOPED_TRACE(name);
        ServiceWindow f;
        QPushButton* print = nullptr;
        QWidget* window = f.w.registry().Get(name);
        if (auto* p = dynamic_cast<P1dBForm*>(window)) print = p->Command3;
        if (auto* a = dynamic_cast<AMtoPM*>(window)) print = a->Command3;
        ASSERT_NE(print, nullptr);
        window->show();

        f.ts.dialogs.printerChoices = {Choice(R::Chosen, true)};
        print->click();
        ASSERT_TRUE(std::filesystem::exists(f.pdf));
        EXPECT_GT(std::filesystem::file_size(f.pdf), 1000u); // a page with a picture on it
        std::ifstream in(f.pdf, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(bytes.find("/Image"), std::string::npos);
        EXPECT_EQ(f.landscape, std::vector<bool>{true});
        EXPECT_TRUE(f.ts.dialogs.MessageTexts().empty());
        tam::test::SaveGrab(*window, name);

        // A cancelled choice prints nothing and says nothing; a failed one shows why, no title.
        std::filesystem::remove(f.pdf);
        f.ts.dialogs.Clear();
        f.ts.dialogs.printerChoices = {Choice(R::Cancelled), Choice(R::Failed, false, "No printers are installed.")};
        print->click();
        EXPECT_TRUE(f.ts.dialogs.MessageTexts().empty());
        print->click();
        EXPECT_FALSE(std::filesystem::exists(f.pdf));
        EXPECT_EQ(f.landscape.size(), 1u);
        ASSERT_EQ(f.ts.dialogs.MessageTexts(), std::vector<std::string>{"No printers are installed."});
        EXPECT_EQ(f.ts.dialogs.shown.back().title, "");
        window->hide();
    }
}

// The page shows the window alone, as it draws itself, even while another window (the printer
// dialog on its way out, here a red one) still lies over it on the screen.
TEST(Form1ServiceWindows, AmplifierPrintoutShowsTheWindowNotWhatLiesOverIt) {
    for (const char* name : {"P1dBForm", "AMtoPM"}) {
        SCOPED_TRACE(name);
        ServiceWindow f;
        QWidget* window = f.w.registry().Get(name);
        QPushButton* print = nullptr;
        if (auto* p = dynamic_cast<P1dBForm*>(window)) print = p->Command3;
        if (auto* a = dynamic_cast<AMtoPM*>(window)) print = a->Command3;
        ASSERT_NE(print, nullptr);
        window->show();
        QWidget cover;
        cover.setWindowFlags(Qt::Dialog);
        QPalette pal = cover.palette();
        pal.setColor(QPalette::Window, Qt::red);
        cover.setPalette(pal);
        cover.setAutoFillBackground(true);
        cover.setGeometry(window->frameGeometry());
        cover.show();
        cover.raise();
        QApplication::processEvents();

        f.ts.dialogs.printerChoices = {Choice(Dialogs::PrinterChoice::Result::Chosen)};
        print->click();
        ASSERT_TRUE(f.ts.dialogs.MessageTexts().empty());
        const QImage page = RenderedPage(f.pdf, 60);
        ASSERT_FALSE(page.isNull());
        const QRect printed = Printed(page);
        ASSERT_FALSE(printed.isEmpty());
        const QImage onPage = page.copy(printed);
        const QImage own = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const double ratio = double(own.width()) / own.height();
        EXPECT_NEAR(double(printed.width()) / printed.height(), ratio, 0.03);
        int red = 0;
        for (int y = 0; y < onPage.height(); ++y)
            for (int x = 0; x < onPage.width(); ++x)
                if (qRed(onPage.pixel(x, y)) > 200 && qGreen(onPage.pixel(x, y)) < 60) ++red;
        EXPECT_EQ(red, 0);
        EXPECT_LT(MeanDifference(onPage, own.scaled(onPage.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
                  12.0);
        if (const char* dir = std::getenv("TAMBREL_GRAB_DIR"))
            page.save(QString::fromUtf8(dir) + "/" + name + "Printout.png");
        cover.hide();
        window->hide();
    }
}

// Each service menu entry is live: its window is registered under the name its handler opens.
TEST(Form1ServiceWindows, ServiceMenuEntriesReachRegisteredWindows) {
    ServiceWindow f;
    const std::pair<const char*, const char*> entries[] = {
        {"HardwareID", "HardwareInfo"}, {"Diagnostics", "DiagnosticsTests"}, {"SaveEEPROM", "EepromBk"},
        {"RestoreEEPROM", "EepromRest"}, {"P1dB", "P1dBForm"},          {"AMtoPMConversion", "AMtoPM"}};
    for (const auto& [item, form] : entries) {
        SCOPED_TRACE(item);
        ASSERT_NE(f.w.MenuItem(item), nullptr);
        EXPECT_TRUE(f.w.MenuItem(item)->isEnabled());
        EXPECT_TRUE(f.w.HasForm(form));
    }
}

TEST(Form1ServiceWindows, PrinterThatCannotBeOpenedIsReported) {
    ServiceWindow f;
    f.w.printerFactory = [](const Dialogs::PrinterChoice&) { return std::unique_ptr<QPagedPaintDevice>(); };
    auto* p = f.Form<P1dBForm>("P1dBForm");
    ASSERT_NE(p, nullptr);
    f.ts.dialogs.printerChoices = {Choice(Dialogs::PrinterChoice::Result::Chosen)};
    p->Command3->click();
    EXPECT_EQ(f.ts.dialogs.MessageTexts(), std::vector<std::string>{"The printer could not be opened."});
}

// In demo mode the start-up's identity text is what the identity window shows; showing it does not
// read over it.
TEST(Form1ServiceWindows, DemoIdentityTextReachesTheIdentityWindow) {
    ServiceWindow f;
    f.ts.m().Inst.DemoActive = true;
    const std::string text = " Model: GT58-72-61A\r\n Serial: 12345/00042";
    f.ts.s.shell().SetHardwareInfoText(text);
    auto* info = f.Form<HardwareInfo>("HardwareInfo");
    ASSERT_NE(info, nullptr);
    f.w.MenuItem("HardwareID")->trigger();
    EXPECT_TRUE(info->isVisible());
    EXPECT_FALSE(info->isModal());
    EXPECT_EQ(info->Text1->toPlainText(), QString::fromStdString(text).replace("\r\n", "\n"));
    tam::test::SaveGrab(*info, "HardwareInfoDemo");
    info->hide();
}

// A user's click as the window system delivers it (press and release at the button's centre).
void UserClick(QWidget* b) {
    const QPointF at(b->width() / 2.0, b->height() / 2.0);
    const QPointF global = b->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(b, &press);
    QApplication::sendEvent(b, &release);
}

// The main window on the virtual instrument, calibrated, with the identity window opened from
// its menu; `onSweep` runs at the start of each sweep with its number.
struct HardwareIdOpen {
    HardwareIdOpen() {
        r.ts.clock.SetStepPerRead(1);
        r.s().InitGlobals();
        r.Plan(51, 10e6, 15e6);
        r.m().Cal.CalOn = r.m().Cal.FullCalOn = true;
        w.show();
        w.MenuItem("HardwareID")->trigger();
        info = dynamic_cast<HardwareInfo*>(w.registry().Get("HardwareInfo"));
        const sim::VirtualInstrument::Command sweep = *r.vi.FindCommand("A");
        r.vi.AddCommand({"A", sweep.ArgLength, [this, sweep](sim::VirtualInstrument& vi, const sim::Bytes& args) {
                             if (onSweep) onSweep(++sweeps);
                             sweep.Run(vi, args);
                         }});
    }
    ~HardwareIdOpen() {
        if (info) info->hide();
    }
    int Count(const char* letters) {
        const auto sent = r.vi.CommandLetters();
        return static_cast<int>(std::count(sent.begin(), sent.end(), letters));
    }
    test::TempDocs docs;
    test::SweepRig r;
    Form1 w{r.s(), [](int) {}};
    HardwareInfo* info = nullptr;
    int sweeps = 0;
    std::function<void(int)> onSweep;
};

// Hardware ID is modeless: while its read-out recovers the link, START on the main window must
// not run a sweep inside it.
TEST(Form1ServiceWindows, TheMainWindowTakesNoInputWhileHardwareIdReads) {
    HardwareIdOpen h;
    ASSERT_NE(h.info, nullptr);
    h.r.vi.ClearTranscript();
    test::FailWriteAfter(h.r.vi, "P", 5);
    // Should a sweep start after all, it is stopped at once, so the test fails rather than hangs.
    h.onSweep = [&](int) { QTimer::singleShot(0, h.w.StopMeasurement, &QPushButton::click); };
    int fired = 0;
    QTimer::singleShot(0, h.info, [&] {
        ++fired;
        UserClick(h.w.StartMeasurement);
    });
    h.info->Command2->click();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(h.sweeps, 0);
    EXPECT_EQ(h.Count("V"), 1); // the read-out went through
    EXPECT_TRUE(h.r.m().Run.SweepStopped);
}

// Shortcuts are the user's input too: while the read-out recovers the link, Esc on the main
// window (STOP) and on the marker panel (Close) do nothing; once it has read, both work again.
TEST(Form1ServiceWindows, ShortcutsWaitForTheHardwareIdReadOut) {
    HardwareIdOpen h;
    ASSERT_NE(h.info, nullptr);
    h.w.Cursors->click();
    auto* markers = dynamic_cast<MarkersSet*>(h.w.registry().Get("MarkersSet"));
    ASSERT_TRUE(markers && markers->isVisible());
    int stops = 0;
    QObject::connect(h.w.StopMeasurement, &QPushButton::clicked, [&] { ++stops; });
    h.r.vi.ClearTranscript();
    test::FailWriteAfter(h.r.vi, "P", 5);
    int fired = 0;
    QTimer::singleShot(0, h.info, [&] {
        ++fired;
        test::TypeEsc(h.w);
        test::TypeEsc(*markers);
    });
    h.info->Command2->click();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(h.Count("V"), 1); // the read-out went through
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(markers->isVisible());
    test::TypeEsc(h.w);
    EXPECT_EQ(stops, 1);
    test::TypeEsc(*markers);
    EXPECT_FALSE(markers->isVisible());
}

// The identity window is not modal: opened before START, its Refresh is at hand while the sweep
// runs. Pressed then, it says "Stop Sweep First" as the menu entry does and leaves the link to
// the sweep, which goes on until STOP instead of ending on an instrument taken for lost.
TEST(Form1ServiceWindows, HardwareIdRefreshDuringASweepIsRefused) {
    HardwareIdOpen h;
    auto& r = h.r;
    auto& w = h.w;
    HardwareInfo* info = h.info;
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->isVisible());
    const QString text = info->Text1->toPlainText();
    ASSERT_TRUE(text.startsWith(" Model: "));
    r.ts.dialogs.Clear();
    r.vi.ClearTranscript();
    // The user presses Refresh during the second sweep and STOP during the third.
    h.onSweep = [&](int sweep) {
        if (sweep == 2) QTimer::singleShot(0, info->Command2, &QPushButton::click);
        if (sweep == 3) QTimer::singleShot(0, w.StopMeasurement, &QPushButton::click);
    };
    w.StartMeasurement->click();
    EXPECT_EQ(h.sweeps, 3);
    ASSERT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Stop Sweep First"});
    EXPECT_EQ(r.ts.dialogs.shown[0].title, "VNA Hardware Info");
    EXPECT_EQ(h.Count("V"), 0); // no identity read
    EXPECT_EQ(info->Text1->toPlainText(), text);
    EXPECT_FALSE(r.m().Inst.NoResponse);
    EXPECT_TRUE(r.m().Run.SweepStopped);
    EXPECT_EQ(w.PanelText(5), "Sweep Off");
    // Stopped, Refresh reads again.
    r.vi.ClearTranscript();
    info->Command2->click();
    EXPECT_EQ(r.vi.CommandLetters().back(), "V");
    info->hide();
}

} // namespace
