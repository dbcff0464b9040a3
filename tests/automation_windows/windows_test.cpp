// The library's own windows through its ABI: each window operation shows its window modally on
// the calling thread; a driver on that thread's event loop finds the window by its object name
// and works its controls as a user would, and the operation answers when the window is closed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/com/client/tl_client.h"
#include "../automation_abi/abi_env.h"
#include "../testsupport/caption_check.h"
#include "../testsupport/environment_locale.h"
#include "../testsupport/printed_page.h"
#include "save_operator.h"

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
        steps_->push_back(std::move(s));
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
    // A message box with this text is up: `act` (what the user does before answering, such as
    // moving a cable), then press its first button.
    Driver& AnswerAfter(const QString& text, std::function<void()> act) {
        return Then([text, act](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || box->text() != text) return false;
            act();
            QMetaObject::invokeMethod(box->buttons().front(), "click", Qt::QueuedConnection);
            return true;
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
            tam::test::ChooseInFileDialog(*d, QString::fromStdString(path));
            return true;
        });
    }
    // The printer dialog that the window `name` opens: print into the PDF file `pdf`, as a user
    // picks "Print to File". A window that goes on for two seconds without one fails the test.
    Driver& PrintToFile(const QString& name, const std::string& pdf) {
        auto waited = std::make_shared<int>(0);
        return Then([name, pdf, waited](QWidget* w) {
            auto* d = qobject_cast<QPrintDialog*>(w);
            if (!d) {
                if (!w || w->objectName() != name || ++*waited < 100) return false;
                ADD_FAILURE() << "no printer dialog";
                return true;
            }
            auto* printers = d->findChild<QComboBox*>("printers");
            auto* file = d->findChild<QLineEdit*>("filename");
            const int toFile = printers ? printers->findText("Print to File (PDF)") : -1;
            if (toFile < 0 || !file) {
                ADD_FAILURE() << "the printer dialog offers no PDF file";
                QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
                return true;
            }
            printers->setCurrentIndex(toFile);
            file->setText(QString::fromStdString(pdf));
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
            return true;
        });
    }
    // The window `name` is up: its picture, as it draws itself, into `out`.
    Driver& Picture(const QString& name, QImage& out) {
        return Then([name, &out](QWidget* w) {
            if (!w || w->objectName() != name) return false;
            out = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return true;
        });
    }
    // The window `name` is up: its captions that a user cannot read whole, or that lie on a
    // background of their own, into `faults`.
    Driver& CheckCaptions(const QString& name, std::vector<std::string>& faults) {
        return Then([name, &faults](QWidget* w) {
            if (!w || w->objectName() != name) return false;
            for (const std::string& f : tam::test::UnreadableCaptions(w)) faults.push_back(f);
            for (const std::string& f : tam::test::StrayBackgrounds(w)) faults.push_back(f);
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
    // Starts polling on the calling thread's event loop. The poll stops with the last step, so a
    // driver on the library's own toolkit thread is done with once its window has answered.
    void Start() {
        auto* t = new QTimer;
        QObject::connect(t, &QTimer::timeout, t, [steps = steps_, t] {
            if (!steps->empty() && steps->front()(QApplication::activeModalWidget())) steps->pop_front();
            if (steps->empty()) {
                t->stop();
                t->deleteLater();
            }
        });
        t->start(20);
    }
    bool Finished() const { return steps_->empty(); }

private:
    std::shared_ptr<std::deque<Step>> steps_ = std::make_shared<std::deque<Step>>();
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
        if (client) {
            EXPECT_EQ(TLClientClose(client), TL_S_OK);
        }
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
    std::string Call(const char* name, std::vector<TLVARIANT> args = {}) { return CallOn(obj, name, std::move(args)); }
    std::string CallOn(TLTambrex* o, const char* name, std::vector<TLVARIANT> args = {}) {
        TLVARIANT r{};
        TLEXCEPINFO ex{};
        const HRESULT h = TLClientInvokeByName(o, name, args.data(), static_cast<uint32_t>(args.size()), nullptr, &r, &ex);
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

    // The operations that show a window, the window and the button that closes it.
    struct WindowOp {
        const char* op;
        const char* window;
        const char* close;
        std::vector<TLVARIANT> args;
    };
    std::vector<WindowOp> WindowOps() {
        return {
            {"SelectCal", "Calibration", "Close Window", {Str("?")}},
            {"SaveCal", "SaveLoad", "Exit", {Str("?")}},
            {"SelectKit", "CalKitForm", "Close", {Str("?"), I2(1)}},
            {"SelectSigGen", "FreqGen", "Close", {}},
            {"SelectP1dB", "P1dBForm", "Close", {}},
            {"SelectAMPM", "AMtoPM", "Close", {}},
            {"InsDiag", "DiagnosticsTests", "Close", {}},
            {"SelectSaveMeas", "SaveMeas", "Exit", {}},
        };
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
    std::vector<std::string> results;
    run.Click("DiagnosticsTests", "Start Tests").Answer("OK").Answer("OK").ReadResults("DiagnosticsTests", results)
        .Click("DiagnosticsTests", "Close").Start();
    EXPECT_EQ(Call("InsDiag"), "Tests completed");
    EXPECT_TRUE(run.Finished());
    // The bench's receivers read a thru as the instrument's do: synthesisers, level steps and
    // receiver levels pass (the crosstalk fails: the thru stays connected).
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0], "OK");
    EXPECT_EQ(results[1], " OK");
    EXPECT_EQ(results[2], " OK");
}

// The README's example, then "Start Tests": the bench is what the diagnostics read, whatever
// their boxes ask, so they pass once it is set as each box asks, and otherwise fail exactly as the
// README says.
TEST_F(LibraryWindows, DiagnosticsAfterTheReadmesExamplePassWithTheBenchSetAsTheyAsk) {
    ClientApp();
    Open();
    CalibrateS21();
    ASSERT_EQ(TLClientVirtualBench(client, "dut attenuator 6"), 0);
    ASSERT_EQ(Call("Measure", {Str("S21")}), "OK");
    const QString cable = "Connect Port1 to Port2 with Low Loss Cable", remove = "Remove Connection from Port1 to Port2";
    auto bench = [this](const char* command) {
        return [this, command] { EXPECT_EQ(TLClientVirtualBench(client, command), 0) << command; };
    };
    auto nothing = [] {};
    struct Case {
        const char* what;
        std::function<void()> atCable, atRemove;
        std::vector<std::string> results; // Synthesiser Range, Test Signal Levels, Receiver Levels, Receiver Crosstalk
    } cases[] = {
        {"the attenuator left in place", nothing, nothing, {"OK", " OK", "> Limit (6GHz)", "> Limit (6GHz)"}},
        {"a thru left in place", bench("dut thru"), nothing, {"OK", " OK", " OK", "> Limit (6GHz)"}},
        {"the bench set as each box asks", bench("dut thru"), bench("connect open open"), {"OK", " OK", " OK", " OK"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> results;
        Driver run;
        run.Click("DiagnosticsTests", "Start Tests").AnswerAfter(cable, c.atCable).AnswerAfter(remove, c.atRemove)
            .ReadResults("DiagnosticsTests", results).Click("DiagnosticsTests", "Close").Start();
        EXPECT_EQ(Call("InsDiag"), "Tests completed") << c.what;
        EXPECT_TRUE(run.Finished()) << c.what;
        EXPECT_EQ(results, c.results) << c.what;
        ASSERT_EQ(TLClientVirtualBench(client, "dut attenuator 6"), 0);
    }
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

// A client in another locale (CI runs this case again in a German and a Turkish one) gets the very
// answers and files that a client in the C locale gets, and names and keywords in any letter case.
TEST_F(LibraryWindows, AnswersAndFilesAreTheSameInEveryLocale) {
    ClientApp();
    ASSERT_TRUE(tam::test::EnvironmentLocaleInForce());
    Open();
    CalibrateS21();
    ASSERT_EQ(TLClientVirtualBench(client, "dut attenuator 6"), 0);
    ASSERT_EQ(Call("Measure", {Str("S21")}), "OK");
    auto answers = [&](const std::string& run) {
        std::vector<std::string> a;
        for (const char* type : {"LOGMAG", "PHASE", "REAL"}) a.push_back(Call("GetData", {Str("S21"), Str(type), I2(0)}));
        a.push_back(Call("GetInfo", {Str("FREQPLAN")}));
        const fs::path file = docs / ("locale_" + run + ".cal");
        a.push_back(Call("SaveCal", {Str(file.string())}));
        a.push_back(Read(file));
        return a;
    };
    const auto here = answers("here");
    EXPECT_EQ(here, tam::test::InCLocale([&] { return answers("c"); }));
    EXPECT_NE(here[0].find('.'), std::string::npos) << here[0];
    EXPECT_EQ(Call("getinfo", {Str("freqplan")}), here[3]);
    EXPECT_EQ(Call("GetData", {Str("s21"), Str("imag"), I2(0)}), Call("GetData", {Str("S21"), Str("IMAG"), I2(0)}));
}

TEST_F(LibraryWindows, TheOtherWindowsShowAndCloseOnTheCallingThread) {
    ClientApp();
    Open();
    for (const WindowOp& c : WindowOps()) {
        Driver d;
        d.Grab(c.window).Click(c.window, c.close).Start();
        Call(c.op, c.args);
        EXPECT_TRUE(d.Finished()) << c.window;
    }
}

// Every window the operations show: its captions readable, whole, and on the window's background.
TEST_F(LibraryWindows, EveryWindowsCaptionsAreReadable) {
    ClientApp();
    Open();
    std::vector<std::string> faults;
    for (const WindowOp& c : WindowOps()) {
        Driver d;
        d.CheckCaptions(c.window, faults).Click(c.window, c.close).Start();
        Call(c.op, c.args);
        EXPECT_TRUE(d.Finished()) << c.window;
    }
    std::string seen;
    for (const std::string& f : faults) seen += f + "\n";
    EXPECT_TRUE(faults.empty()) << seen;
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

// "Print" in the amplifier windows asks for a printer and puts the window, alone and whole, on
// the page of the file chosen in the printer dialog, as the program's windows do.
TEST_F(LibraryAmplifierWindows, PrintPutsTheWindowOnThePageChosen) {
    for (const auto& [op, name] : {std::pair{"SelectP1dB", "P1dBForm"}, std::pair{"SelectAMPM", "AMtoPM"}}) {
        SCOPED_TRACE(name);
        const fs::path pdf = docs / (std::string(name) + "_printout.pdf");
        fs::remove(pdf);
        QImage window;
        Driver d;
        d.Click(name, "Print").PrintToFile(name, pdf.string()).Picture(name, window).Click(name, "Close").Start();
        Call(op);
        ASSERT_TRUE(d.Finished());
        ASSERT_TRUE(fs::exists(pdf));
        const QImage page = tam::test::RenderedPage(pdf.string(), 60);
        ASSERT_FALSE(page.isNull());
        const QRect printed = tam::test::Printed(page);
        ASSERT_FALSE(printed.isEmpty());
        // Fitted on the page: most of its width, in the window's proportions, and showing it.
        EXPECT_GT(printed.width(), page.width() / 2);
        EXPECT_NEAR(double(printed.width()) / printed.height(), double(window.width()) / window.height(), 0.03);
        const QImage onPage = page.copy(printed);
        EXPECT_LT(tam::test::MeanDifference(
                      onPage, window.scaled(onPage.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
                  12.0);
        if (const char* dir = std::getenv("TAMBREL_GRAB_DIR"); dir && *dir)
            page.save(QString::fromStdString(std::string(dir) + "/lib_") + name + "Printout.png");
    }
}

// ---- Windows of a client without a Qt application of its own: the library keeps one on a
// thread of its own for the life of the process and shows there the windows of every client
// thread, while the calling thread waits. Drivers run on that thread.

// Starts a driver on the thread that shows the library's own windows: when the library makes its
// application, or at once on the one it has.
Driver* gPending = nullptr;
void StartPending() {
    if (gPending) gPending->Start();
    gPending = nullptr;
}
void StartOnLibraryThread(Driver& d) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, [&d] { d.Start(); }, Qt::QueuedConnection);
        return;
    }
    static const bool hooked = (qAddPreRoutine(StartPending), true);
    (void)hooked;
    gPending = &d;
}

// What Qt says when its application, or an object of its own, lives on a thread that cannot serve
// it: windows then show unpainted and take no input, or its timers are stopped from the wrong
// thread at exit.
class QtThreadFaults {
public:
    QtThreadFaults() : previous_(qInstallMessageHandler(&Handler)) { current_ = this; }
    ~QtThreadFaults() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    std::vector<std::string> Seen() const {
        std::lock_guard lk(m_);
        return seen_;
    }

private:
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (QtThreadFaults* f = current_; f && (text.contains("main() thread") || text.contains("Timers can"))) {
            std::lock_guard lk(f->m_);
            f->seen_.push_back(text.toStdString());
        }
        if (current_ && current_->previous_) current_->previous_(type, context, text);
    }
    static inline QtThreadFaults* current_ = nullptr;
    QtMessageHandler previous_;
    mutable std::mutex m_;
    std::vector<std::string> seen_;
};

// The library's application outlives the client thread that asked for the first window: a window
// asked for after that thread has ended, from the main thread or from another one, is shown and
// answers, and Qt finds nothing on a thread that cannot serve it.
TEST_F(LibraryWindows, AWindowAfterTheThreadOfTheFirstOneHasEnded) {
    if (QCoreApplication::instance()) GTEST_SKIP() << "this process already runs an application";
    QtThreadFaults faults;
    auto showAndClose = [](TLTambrex* o) {
        Driver d;
        d.Grab("SaveMeas").Click("SaveMeas", "Exit");
        StartOnLibraryThread(d);
        EXPECT_EQ(o->lpVtbl->SelectSaveMeas(o), TL_S_OK);
        return d.Finished();
    };
    auto onAThreadOfItsOwn = [&] {
        bool shown = false;
        std::thread t([&] {
            TLTambrex* mine = nullptr;
            ASSERT_EQ(TLClientCreate(client, &mine), TL_S_OK);
            shown = showAndClose(mine);
            mine->lpVtbl->Release(mine);
        });
        t.join();
        return shown;
    };
    EXPECT_TRUE(onAThreadOfItsOwn());
    EXPECT_TRUE(showAndClose(obj));
    EXPECT_TRUE(onAThreadOfItsOwn());
    EXPECT_EQ(faults.Seen(), std::vector<std::string>{});
}

// Two client threads ask for a window at once: the second waits for its turn, shows its own
// window, and answers only once the user has closed it.
TEST_F(LibraryWindows, ASecondThreadsWindowWaitsForItsTurn) {
    if (QCoreApplication::instance()) GTEST_SKIP() << "this process already runs an application";
    Open();
    std::promise<void> firstShown;
    std::atomic<bool> secondCalled{false}, secondAnswered{false}, answeredEarly{false};
    std::string second;
    std::thread t([&] {
        TLTambrex* mine = nullptr;
        ASSERT_EQ(TLClientCreate(client, &mine), TL_S_OK);
        int16_t sn = 0;
        ASSERT_EQ(mine->lpVtbl->FND(mine, &sn), TL_S_OK);
        firstShown.get_future().wait();
        secondCalled = true;
        second = CallOn(mine, "SelectCal", {Str("?")});
        secondAnswered = true;
        mine->lpVtbl->Release(mine);
    });
    Driver d;
    d.Then([&](QWidget* w) {
         if (!w || w->objectName() != "SaveLoad") return false;
         firstShown.set_value();
         return true;
     })
        .Then([&](QWidget*) { return secondCalled.load(); })
        // A poll later, while the first window is still open, the second call has not answered.
        .Then([&](QWidget*) {
            answeredEarly = secondAnswered.load();
            return true;
        })
        .Click("SaveLoad", "Exit")
        .Grab("Calibration")
        .Click("Calibration", "Close Window");
    StartOnLibraryThread(d);
    EXPECT_EQ(Call("SaveCal", {Str("?")}), "OK");
    t.join();
    EXPECT_FALSE(answeredEarly);
    EXPECT_TRUE(d.Finished());
    EXPECT_EQ(second, "OK");
}

// The library's application ends with the process on the library's own thread, also while the
// client thread that showed a window is still running: Qt finds no timer of it stopped from
// another thread.
TEST_F(LibraryWindows, TheLibrarysApplicationEndsQuietlyWithTheProcess) {
    if (QCoreApplication::instance()) GTEST_SKIP() << "this process already runs an application";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::promise<bool> shown;
            std::thread([&] {
                TLTambrex* mine = nullptr;
                TLClientCreate(client, &mine);
                Driver d;
                d.Click("SaveMeas", "Exit");
                StartOnLibraryThread(d);
                mine->lpVtbl->SelectSaveMeas(mine);
                shown.set_value(d.Finished());
                for (;;) pause(); // still running when the process ends
            }).detach();
            std::exit(shown.get_future().get() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("Timers can")));
}

// A display that is named but cannot be reached, in every form: the window operations answer as
// without a display and the client lives on. Each form in a process of its own, as a client
// starts with its environment.
TEST_F(LibraryWindows, AnUnreachableDisplayAnswersAsWithoutOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path runtime = docs / "runtime"; // holds no compositor's socket
    fs::create_directories(runtime);
    int n = 90;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
    const std::string noServer = ":" + std::to_string(n);
    struct Form {
        const char* what;
        std::vector<std::pair<const char*, std::string>> env;
    } forms[] = {
        {"DISPLAY naming no server", {{"DISPLAY", noServer}}},
        {"DISPLAY on a host that does not answer", {{"DISPLAY", "127.0.0.1" + noServer}}},
        {"an unknown QT_QPA_PLATFORM", {{"QT_QPA_PLATFORM", "nosuchplatform"}}},
        {"a plug-in that cannot start without its hardware", {{"QT_QPA_PLATFORM", "eglfs"}}},
        {"WAYLAND_DISPLAY without a compositor", {{"WAYLAND_DISPLAY", "wayland-tambrel"}, {"XDG_RUNTIME_DIR", runtime}}},
        {"a Wayland session without a compositor",
         {{"WAYLAND_DISPLAY", "wayland-tambrel"}, {"XDG_RUNTIME_DIR", runtime}, {"XDG_SESSION_TYPE", "wayland"}}},
    };
    for (const Form& f : forms) {
        EXPECT_EXIT(
            {
                for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) unsetenv(v);
                for (const auto& [name, value] : f.env) setenv(name, value.c_str(), 1);
                int16_t sn = 0;
                obj->lpVtbl->FND(obj, &sn);
                const bool headless = sn > 0 && obj->lpVtbl->SelectSaveMeas(obj) == TL_S_OK &&
                                      CallOn(obj, "SaveCal", {Str("?")}) == "OK" &&
                                      CallOn(obj, "InsDiag") == "Tests not performed" &&
                                      QCoreApplication::instance() == nullptr;
                std::exit(headless ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << f.what;
    }
}

// With the client's own application, the library's windows show on its thread only: a window
// call from another thread shows nothing and answers as the operation answers when it fails,
// never as if a user had closed a window.
TEST_F(LibraryWindows, AnotherThreadOfAClientWithItsOwnApplicationGetsTheFailureAnswers) {
    ClientApp();
    Open();
    std::vector<std::string> answers;
    Driver d;
    d.Then([&](QWidget* w) {
         if (!w || w->objectName() != "SaveLoad") return false;
         std::thread t([&] {
             TLTambrex* mine = nullptr;
             ASSERT_EQ(TLClientCreate(client, &mine), TL_S_OK);
             int16_t sn = 0;
             ASSERT_EQ(mine->lpVtbl->FND(mine, &sn), TL_S_OK);
             for (const char* op : {"SaveCal", "LoadCal", "SelectCal"}) answers.push_back(CallOn(mine, op, {Str("?")}));
             answers.push_back(CallOn(mine, "SelectKit", {Str("?"), I2(1)}));
             answers.push_back(CallOn(mine, "InsDiag"));
             EXPECT_EQ(mine->lpVtbl->SelectSaveMeas(mine), TL_S_OK);
             mine->lpVtbl->Release(mine);
         });
         t.join();
         return true;
     }).Click("SaveLoad", "Exit").Start();
    EXPECT_EQ(Call("SaveCal", {Str("?")}), "OK");
    EXPECT_TRUE(d.Finished());
    EXPECT_EQ(answers, (std::vector<std::string>{"Error", "Error", "Error", "Error", "Tests not performed"}));
}

// The client's own event handler that runs while an operation pumps events (a calibration step,
// an amplifier test) cannot call into the library: its call is refused and the operation ends as
// it would alone. A measurement lets nothing in at all, even on a plan long enough to be read in
// batches.
TEST_F(LibraryWindows, TheClientsEventHandlersCannotEnterARunningOperation) {
    ClientApp();
    int16_t sn = 0;
    ASSERT_EQ(obj->lpVtbl->FND(obj, &sn), TL_S_OK);
    ASSERT_EQ(Call("SetFreqPlan", {R8(1000), R8(1), I2(1601), I2(0), I2(10000)}), "OK");
    const std::string plan = Call("GetInfo", {Str("FREQPLAN")});
    struct Nested {
        std::string during;
        std::string op;
        HRESULT hr;
    };
    std::vector<Nested> nested;
    std::string running;
    QTimer handler; // fires at the first pump of each operation
    handler.setSingleShot(true);
    handler.setInterval(0);
    QObject::connect(&handler, &QTimer::timeout, [&] {
        TLVARIANT stat = Str("STAT");
        TLVARIANT replan[] = {R8(500), R8(10), I2(51), I2(0), I2(10000)};
        for (auto [op, args, n] : {std::tuple{"GetInfo", &stat, 1u}, std::tuple{"SetFreqPlan", replan, 5u}}) {
            TLVARIANT r{};
            TLEXCEPINFO ex{};
            const HRESULT h = TLClientInvokeByName(obj, op, args, n, nullptr, &r, &ex);
            TLClientVariantClear(client, &r);
            nested.push_back({running, op, h});
        }
    });
    auto run = [&](const char* op, std::vector<TLVARIANT> args) {
        running = op;
        handler.start();
        const std::string r = Call(op, std::move(args));
        handler.stop();
        running.clear();
        return r;
    };
    ASSERT_EQ(TLClientVirtualBench(client, "dut thru"), 0);
    EXPECT_EQ(run("MeasCal", {Str("S21"), Str("THRU")}), "OK");
    EXPECT_EQ(run("AppCal", {Str("S21")}), "OK");
    ASSERT_EQ(TLClientVirtualBench(client, "dut attenuator 6"), 0);
    EXPECT_EQ(run("Measure", {Str("S21")}), "OK");
    ASSERT_EQ(TLClientVirtualBench(client, "dut thru"), 0);
    EXPECT_EQ(run("DoP1dBCal", {I2(0), I2(0), R8(1500)}), "OK");
    ASSERT_EQ(TLClientVirtualBench(client, "dut amplifier 15 10 0"), 0);
    const std::string p1db = run("DoP1dBMeas", {});
    EXPECT_NEAR(std::atof(p1db.c_str()), 10, 0.2) << p1db;
    std::set<std::string> during;
    for (const Nested& c : nested) {
        during.insert(c.during);
        EXPECT_EQ(c.hr, TL_RPC_E_CALL_REJECTED) << c.op << " during " << c.during;
    }
    EXPECT_EQ(during, (std::set<std::string>{"MeasCal", "DoP1dBCal", "DoP1dBMeas"}));
    EXPECT_EQ(Call("GetInfo", {Str("FREQPLAN")}), plan);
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
