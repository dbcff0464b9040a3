// The library's own windows through its ABI: each window operation shows its window modally on
// the calling thread; a driver on that thread's event loop finds the window by its object name
// and works its controls as a user would, and the operation answers when the window is closed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/client/tl_client.h"
#include "../automation_abi/abi_env.h"

namespace fs = std::filesystem;

namespace {

const bool kEnvironmentSet = abitest::SetEnvironment(TAMBRELINK_TEST_ENV);

// The client's own application, made on first use on the main thread.
QApplication& ClientApp() {
    static int argc = 1;
    static char name[] = "client";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) app = new QApplication(argc, argv);
    return *app;
}

// What a user does, one step at a time, on whatever modal window is active: a step answers true
// once it has done its part. Polled from the event loop that the library's window runs.
class Driver {
public:
    using Step = std::function<bool(QWidget* active)>;
    Driver& Then(Step s) {
        steps_.push_back(std::move(s));
        return *this;
    }
    // The window `name` is up: click its button (or check box) with this caption.
    Driver& Click(const QString& name, const QString& caption) {
        return Then([name, caption](QWidget* w) {
            if (!w || w->objectName() != name) return false;
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
                if (b->text().trimmed() == caption && b->isVisible() && b->isEnabled()) {
                    // Outside this poll: what the click opens runs its own event loop, which must
                    // see the poll again.
                    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                    return true;
                }
            }
            return false;
        });
    }
    // A message box is up: press its button with this caption.
    Driver& Answer(const QString& caption) {
        return Then([caption](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return false;
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == caption) {
                    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                    return true;
                }
            return false;
        });
    }
    // Answers every message box with its first button (running `onBox` with its text first)
    // until the window `name` is active again after at least one box.
    Driver& Boxes(const QString& name, std::function<void(const QString&)> onBox) {
        auto seen = std::make_shared<int>(0);
        return Then([name, onBox, seen](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                if (box->property("answered").toBool()) return false;
                box->setProperty("answered", true);
                ++*seen;
                onBox(box->text());
                QMetaObject::invokeMethod(box->buttons().front(), "click", Qt::QueuedConnection);
                return false;
            }
            return *seen > 0 && w && w->objectName() == name;
        });
    }
    // The window `name` is up with its progress bar full: the run it started has ended, as a user
    // sees before the next click (a click during the run is refused).
    Driver& Done(const QString& name) {
        return Then([name](QWidget* w) {
            if (!w || w->objectName() != name) return false;
            auto* bar = w->findChild<QProgressBar*>();
            return !bar || bar->value() == bar->maximum();
        });
    }
    // Reads the window's read-only boxes (its results) into `out`.
    Driver& ReadResults(const QString& name, std::vector<std::string>& out) {
        return Then([name, &out](QWidget* w) {
            if (!w || w->objectName() != name) return false;
            for (QLineEdit* e : w->findChildren<QLineEdit*>())
                if (e->isReadOnly()) out.push_back(e->text().toStdString());
            return true;
        });
    }
    // A file dialog is up: choose this file.
    Driver& Choose(const std::string& path) {
        return Then([path](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d) return false;
            // Typed into the name box, then the dialog's own accept, as a user would.
            d->selectFile(QString::fromStdString(path));
            if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QString::fromStdString(path));
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
            return true;
        });
    }
    // The window `name` is up: save its picture when grabs are asked for.
    Driver& Grab(const QString& name) {
        return Then([name](QWidget* w) {
            if (!w || w->objectName() != name) return false;
            if (const char* dir = std::getenv("TAMBREL_GRAB_DIR"); dir && *dir) {
                fs::create_directories(dir);
                w->grab().save(QString::fromStdString(std::string(dir) + "/lib_") + name + ".png");
            }
            return true;
        });
    }
    // Starts polling on the calling thread's event loop.
    void Start() {
        auto* t = new QTimer;
        QObject::connect(t, &QTimer::timeout, t, [this, t] {
            if (steps_.empty()) {
                t->deleteLater();
                return;
            }
            if (steps_.front()(QApplication::activeModalWidget())) {
                steps_.pop_front();
                done_++;
            }
        });
        t->start(20);
    }
    bool Finished() const { return steps_.empty(); }

private:
    std::deque<Step> steps_;
    int done_ = 0;
};

class LibraryWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TLClientOpen("Tambrelink.Tambrex", &client), TL_S_OK);
        ASSERT_EQ(TLClientCreate(client, &obj), TL_S_OK);
        docs = std::getenv("TAMBREL_DOCS_DIR");
        fs::create_directories(docs);
    }
    void TearDown() override {
        if (obj) obj->lpVtbl->Release(obj);
        for (TLBSTR b : owned) TLClientFreeString(client, b);
        if (client) EXPECT_EQ(TLClientClose(client), TL_S_OK);
    }
    TLVARIANT Str(const std::string& t) {
        TLVARIANT v{};
        v.vt = TL_VT_BSTR;
        v.u.bstrVal = TLClientAllocString(client, t.c_str());
        owned.push_back(v.u.bstrVal);
        return v;
    }
    static TLVARIANT I2(int16_t i) { return abitest::I2(i); }
    static TLVARIANT R8(double d) { return abitest::R8(d); }
    // Calls an operation by name; "" for one without a result.
    std::string Call(const char* name, std::vector<TLVARIANT> args = {}) {
        TLVARIANT r{};
        TLEXCEPINFO ex{};
        const HRESULT h = TLClientInvokeByName(obj, name, args.data(), static_cast<uint32_t>(args.size()), nullptr, &r, &ex);
        TLClientFreeString(client, ex.bstrSource);
        TLClientFreeString(client, ex.bstrDescription);
        EXPECT_EQ(h, TL_S_OK) << name;
        std::string t = r.vt == TL_VT_BSTR ? std::string(r.u.bstrVal) : "";
        TLClientVariantClear(client, &r);
        return t;
    }
    void Open() {
        int16_t sn = 0;
        ASSERT_EQ(obj->lpVtbl->FND(obj, &sn), TL_S_OK);
        ASSERT_GT(sn, 0);
        ASSERT_EQ(Call("SetFreqPlan", {R8(100), R8(10), I2(51), I2(0), I2(10000)}), "OK");
    }
    void CalibrateS21() {
        ASSERT_EQ(TLClientVirtualBench(client, "dut thru"), 0);
        ASSERT_EQ(Call("MeasCal", {Str("S21"), Str("THRU")}), "OK");
        ASSERT_EQ(Call("AppCal", {Str("S21")}), "OK");
    }
    static std::string Read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    TLClient* client = nullptr;
    TLTambrex* obj = nullptr;
    std::vector<TLBSTR> owned;
    fs::path docs;
};

TEST_F(LibraryWindows, InsDiagAnswersWhetherTheTestsRan) {
    ClientApp();
    Open();
    Driver closeOnly;
    closeOnly.Grab("DiagnosticsTests").Click("DiagnosticsTests", "Close").Start();
    EXPECT_EQ(Call("InsDiag"), "Tests not performed");
    EXPECT_TRUE(closeOnly.Finished());
    ASSERT_EQ(TLClientVirtualBench(client, "dut thru"), 0);
    Driver run;
    run.Click("DiagnosticsTests", "Start Tests").Answer("OK").Answer("OK").Click("DiagnosticsTests", "Close").Start();
    EXPECT_EQ(Call("InsDiag"), "Tests completed");
    EXPECT_TRUE(run.Finished());
}

TEST_F(LibraryWindows, SaveLoadRoundTripsACalibration) {
    ClientApp();
    Open();
    CalibrateS21();
    const fs::path file = docs / "window_cal.cal";
    fs::remove(file);
    Driver save;
    save.Grab("SaveLoad").Click("SaveLoad", "Save Calibration").Choose(file.string()).Click("SaveLoad", "Exit").Start();
    EXPECT_EQ(Call("SaveCal", {Str("?")}), "OK");
    ASSERT_TRUE(save.Finished());
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(Read(file).substr(0, 11), "\"calfile04\"");
    EXPECT_EQ(Call("InitVar"), "OK");
    EXPECT_EQ(Call("GetInfo", {Str("CALTYPE")}), "UnCal");
    Driver load;
    load.Click("SaveLoad", "Load Calibration").Choose(file.string()).Click("SaveLoad", "Exit").Start();
    EXPECT_EQ(Call("LoadCal", {Str("?")}), "OK");
    ASSERT_TRUE(load.Finished());
    EXPECT_EQ(Call("GetInfo", {Str("CALTYPE")}), "S21");
}

TEST_F(LibraryWindows, SelectKitLoadsAKitInTheKitWindow) {
    ClientApp();
    Open();
    const fs::path kit = docs / "window_kit.kit";
    ASSERT_EQ(Call("SetKit", {Str("winkit"), Str("Male"), R8(0.001), R8(0), R8(1e-15), R8(0), R8(0), R8(0), R8(0),
                              R8(0), R8(0), I2(1), Str("False"), Str(""), Str("False"), Str("")}),
              "OK");
    ASSERT_EQ(Call("SaveKit", {Str(kit.string()), I2(1)}), "OK");
    ASSERT_EQ(Call("SetKit", {Str("other"), Str("Female"), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0), R8(0),
                              R8(0), I2(1), Str("False"), Str(""), Str("False"), Str("")}),
              "OK");
    ASSERT_EQ(Call("GetInfo", {Str("CALKIT1")}), "other");
    Driver d;
    d.Grab("CalKitForm").Click("CalKitForm", "Load P1 Kit").Choose(kit.string()).Click("CalKitForm", "Close").Start();
    EXPECT_EQ(Call("SelectKit", {Str("?"), I2(1)}), "OK");
    ASSERT_TRUE(d.Finished());
    EXPECT_EQ(Call("GetInfo", {Str("CALKIT1")}), "winkit");
    EXPECT_EQ(Call("GetInfo", {Str("KITSEX1")}), "Male");
}

TEST_F(LibraryWindows, SelectSaveMeasWritesATouchstoneFile) {
    ClientApp();
    Open();
    CalibrateS21();
    ASSERT_EQ(TLClientVirtualBench(client, "dut attenuator 6"), 0);
    ASSERT_EQ(Call("Measure", {Str("S21")}), "OK");
    const fs::path file = docs / "window_meas.s2p";
    fs::remove(file);
    Driver d;
    d.Grab("SaveMeas").Click("SaveMeas", "Save").Choose(file.string()).Click("SaveMeas", "Exit").Start();
    Call("SelectSaveMeas");
    ASSERT_TRUE(d.Finished());
    ASSERT_TRUE(fs::exists(file));
    // Read back the way any Touchstone reader would: 51 rows of a frequency and magnitude/angle pairs.
    std::istringstream in(Read(file));
    std::string line;
    int rows = 0;
    bool header = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '!') continue;
        if (line[0] == '#') {
            header = true;
            continue;
        }
        std::istringstream row(line);
        std::vector<double> v;
        for (double x; row >> x;) v.push_back(x);
        ASSERT_TRUE(v.size() == 3u || v.size() == 9u) << line;
        ++rows;
    }
    EXPECT_TRUE(header);
    EXPECT_EQ(rows, 51);
}

TEST_F(LibraryWindows, TheOtherWindowsShowAndCloseOnTheCallingThread) {
    ClientApp();
    Open();
    struct Case {
        const char* op;
        const char* window;
        const char* close;
        std::vector<TLVARIANT> args;
    } cases[] = {
        {"SelectCal", "Calibration", "Close Window", {Str("?")}},
        {"SelectSigGen", "FreqGen", "Close", {}},
        {"SelectAMPM", "AMtoPM", "Close", {}},
    };
    for (auto& c : cases) {
        Driver d;
        d.Grab(c.window).Click(c.window, c.close).Start();
        Call(c.op, c.args);
        EXPECT_TRUE(d.Finished()) << c.window;
    }
}

// The gain-compression window run as a user runs it: calibrate on a thru, start with the amplifier
// plugged in when asked for the device; the result boxes show the bench amplifier's P1dB.
TEST_F(LibraryWindows, SelectP1dBRunsTheTestOnTheBenchAmplifier) {
    ClientApp();
    int16_t sn = 0;
    ASSERT_EQ(obj->lpVtbl->FND(obj, &sn), TL_S_OK);
    ASSERT_EQ(Call("SetFreqPlan", {R8(1000), R8(100), I2(11), I2(0), I2(10000)}), "OK");
    CalibrateS21();
    TLClient* c = client;
    auto bench = [c](const QString& text) {
        if (text.startsWith("Connect DUT")) TLClientVirtualBench(c, "dut amplifier 15 10 0");
        if (text.startsWith("Connect through")) TLClientVirtualBench(c, "dut thru");
    };
    std::vector<std::string> results;
    Driver d;
    d.Click("P1dBForm", "Calibrate").Boxes("P1dBForm", bench).Done("P1dBForm").Click("P1dBForm", "Start")
        .Boxes("P1dBForm", bench).Done("P1dBForm").ReadResults("P1dBForm", results).Grab("P1dBForm")
        .Click("P1dBForm", "Close").Start();
    Call("SelectP1dB");
    ASSERT_TRUE(d.Finished());
    ASSERT_FALSE(results.empty());
    ASSERT_EQ(results.size(), 2u); // P1dB, gain
    EXPECT_FALSE(results[0].empty());
    EXPECT_NEAR(std::atof(results[1].c_str()), 15, 0.2) << results[1];
}

// The amplifier windows are faces of the thread's tests that the remote operations run: a
// calibration made in the window is the one the operation measures against, and the reverse.
class LibraryAmplifierWindows : public LibraryWindows {
protected:
    void SetUp() override {
        LibraryWindows::SetUp();
        ClientApp();
        int16_t sn = 0;
        ASSERT_EQ(obj->lpVtbl->FND(obj, &sn), TL_S_OK);
        ASSERT_EQ(Call("SetFreqPlan", {R8(1000), R8(100), I2(11), I2(0), I2(10000)}), "OK");
        CalibrateS21();
        bench = [this](const QString& text) {
            boxes.push_back(text.toStdString());
            if (text.startsWith("Connect DUT")) TLClientVirtualBench(client, "dut amplifier 15 10 0");
            if (text.startsWith("Connect through")) TLClientVirtualBench(client, "dut thru");
        };
    }
    bool Asked(const std::string& start) const {
        for (const std::string& b : boxes)
            if (b.rfind(start, 0) == 0) return true;
        return false;
    }
    static bool IsNumber(const std::string& t) {
        char* end = nullptr;
        std::strtod(t.c_str(), &end);
        return !t.empty() && end != t.c_str();
    }
    std::vector<std::string> boxes;
    std::function<void(const QString&)> bench;
};

TEST_F(LibraryAmplifierWindows, P1dBCalibratedInTheWindowIsMeasuredByTheOperation) {
    Driver d;
    d.Click("P1dBForm", "Use sweep plan").Click("P1dBForm", "Calibrate").Boxes("P1dBForm", bench)
        .Done("P1dBForm").Click("P1dBForm", "Close").Start();
    Call("SelectP1dB");
    ASSERT_TRUE(d.Finished());
    ASSERT_EQ(TLClientVirtualBench(client, "dut amplifier 15 10 0"), 0);
    const std::string r = Call("DoP1dBMeas");
    EXPECT_TRUE(IsNumber(r)) << r; // every point: "<MHz>, <P1dB>, " each
    EXPECT_NE(r.find("1000.000, "), std::string::npos) << r;
}

TEST_F(LibraryAmplifierWindows, P1dBCalibratedByTheOperationIsMeasuredInTheWindow) {
    ASSERT_EQ(TLClientVirtualBench(client, "dut thru"), 0);
    ASSERT_EQ(Call("DoP1dBCal", {R8(0), R8(0), R8(0)}), "OK");
    std::vector<std::string> results;
    Driver d;
    d.Click("P1dBForm", "Use sweep plan").Click("P1dBForm", "Start").Boxes("P1dBForm", bench)
        .Done("P1dBForm").ReadResults("P1dBForm", results)
        .Click("P1dBForm", "Close").Start();
    Call("SelectP1dB");
    ASSERT_TRUE(d.Finished());
    ASSERT_FALSE(boxes.empty());
    EXPECT_FALSE(Asked("Cal Not Done")) << boxes.front();
    EXPECT_TRUE(Asked("Connect DUT")) << boxes.front();
    ASSERT_EQ(results.size(), 2u); // P1dB, gain
    EXPECT_TRUE(IsNumber(results[0])) << results[0];
    EXPECT_NEAR(std::atof(results[1].c_str()), 15, 0.2) << results[1];
}

// What the operations leave in a test shows in its window when it is shown again: the
// every-point measurement ticks "Use sweep plan", and "Start" then measures every point.
TEST_F(LibraryAmplifierWindows, P1dBWindowShowsWhatTheOperationsLeft) {
    Driver first;
    first.Click("P1dBForm", "Close").Start();
    Call("SelectP1dB");
    ASSERT_TRUE(first.Finished());
    ASSERT_EQ(TLClientVirtualBench(client, "dut thru"), 0);
    ASSERT_EQ(Call("DoP1dBCal", {R8(0), R8(0), R8(0)}), "OK");
    ASSERT_EQ(TLClientVirtualBench(client, "dut amplifier 15 10 0"), 0);
    ASSERT_NE(Call("DoP1dBMeas").find("2000.000, "), std::string::npos);

    bool sweepPlan = false;
    std::vector<std::string> results;
    Driver d;
    d.Then([&sweepPlan](QWidget* w) {
         if (!w || w->objectName() != "P1dBForm") return false;
         for (QCheckBox* b : w->findChildren<QCheckBox*>())
             if (b->text() == "Use sweep plan") sweepPlan = b->isChecked();
         return true;
     })
        .Click("P1dBForm", "Start").Boxes("P1dBForm", bench).Done("P1dBForm").ReadResults("P1dBForm", results)
        .Click("P1dBForm", "Close").Start();
    Call("SelectP1dB");
    ASSERT_TRUE(d.Finished());
    EXPECT_TRUE(sweepPlan);
    EXPECT_EQ(boxes, std::vector<std::string>{"Connect DUT"});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_NEAR(std::atof(results[1].c_str()), 15, 0.2) << results[1];
}

TEST_F(LibraryAmplifierWindows, AmPmCalibratedInTheWindowIsMeasuredByTheOperation) {
    Driver d;
    d.Click("AMtoPM", "Calibrate").Boxes("AMtoPM", bench).Click("AMtoPM", "Close").Start();
    Call("SelectAMPM");
    ASSERT_TRUE(d.Finished());
    ASSERT_EQ(TLClientVirtualBench(client, "dut amplifier 15 10 0"), 0);
    const std::string r = Call("DoAMPMMeas", {R8(-6)});
    ASSERT_TRUE(IsNumber(r)) << r;
    EXPECT_NEAR(std::atof(r.c_str()), 0, 0.5) << r; // the bench amplifier has no AM-to-PM
}

// The title bar's close box unloads the window: the test it shows is loaded again, so the
// operations find no calibration; the window's own Close only hides it.
TEST_F(LibraryAmplifierWindows, AmPmWindowClosedByItsCloseBoxDropsTheCalibration) {
    ASSERT_EQ(TLClientVirtualBench(client, "dut thru"), 0);
    ASSERT_EQ(Call("DoAMPMCal", {R8(0), R8(0), R8(1500)}), "OK");
    Driver hide;
    hide.Click("AMtoPM", "Close").Start();
    Call("SelectAMPM");
    ASSERT_TRUE(hide.Finished());
    ASSERT_EQ(TLClientVirtualBench(client, "dut amplifier 15 10 0"), 0);
    EXPECT_TRUE(IsNumber(Call("DoAMPMMeas", {R8(-6)})));

    Driver unload;
    unload.Then([](QWidget* w) {
        if (!w || w->objectName() != "AMtoPM") return false;
        QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
        return true;
    }).Start();
    Call("SelectAMPM");
    ASSERT_TRUE(unload.Finished());
    EXPECT_EQ(Call("DoAMPMMeas", {R8(-6)}), "No calibration (AM to PM)");
}

// A client without a Qt application of its own: the library makes one on the thread's first
// window call and keeps it for that thread's windows.
Driver* gOwnAppDriver = nullptr;
void StartOwnAppDriver() {
    if (gOwnAppDriver) gOwnAppDriver->Start();
}

TEST_F(LibraryWindows, WithoutAClientApplicationTheLibraryMakesOne) {
    if (QCoreApplication::instance()) GTEST_SKIP() << "this process already runs an application";
    Driver d;
    d.Click("SaveMeas", "Exit");
    gOwnAppDriver = &d;
    qAddPreRoutine(StartOwnAppDriver);
    Call("SelectSaveMeas");
    EXPECT_TRUE(d.Finished());
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    // The second window call of the thread uses the same application.
    Driver again;
    again.Click("SaveMeas", "Exit").Start();
    Call("SelectSaveMeas");
    EXPECT_TRUE(again.Finished());
    gOwnAppDriver = nullptr;
}

// A window call from another thread while this thread's application is in use cannot show its
// window: it returns at once, as without a display.
TEST_F(LibraryWindows, AnotherThreadCannotShowWindowsWhileTheToolkitIsInUse) {
    ClientApp();
    HRESULT hr = 0;
    std::thread t([&] {
        TLTambrex* mine = nullptr;
        ASSERT_EQ(TLClientCreate(client, &mine), TL_S_OK);
        hr = mine->lpVtbl->SelectSaveMeas(mine);
        mine->lpVtbl->Release(mine);
    });
    t.join();
    EXPECT_EQ(hr, TL_S_OK);
}

void HostWindow(void* ctx, const char* name) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(name);
}

// Without a display, and with a host that takes windows, the library shows none of its own.
TEST_F(LibraryWindows, NoDisplayOrAHostKeepsTheHostPath) {
    Open();
    std::vector<std::string> names;
    TambrelinkUiHost host{};
    host.context = &names;
    host.ShowWindow = HostWindow;
    TLClientSetUiHost(client, &host);
    Call("SelectSaveMeas");
    EXPECT_EQ(Call("InsDiag"), "Tests not performed");
    EXPECT_EQ(names, (std::vector<std::string>{"SaveMeas", "DiagnosticsTests"}));
    TLClientSetUiHost(client, nullptr);
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(v);
    Call("SelectSaveMeas");
    EXPECT_EQ(Call("InsDiag"), "Tests not performed");
    EXPECT_EQ(Call("SaveCal", {Str("?")}), "OK");
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

} // namespace
