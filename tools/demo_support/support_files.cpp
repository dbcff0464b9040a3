#include "tools/demo_support/support_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "calfile/cal_file.h"
#include "app/core/form1_engine.h"
#include "calibration/cal_engine.h"
#include "instrument/demo_sim.h"
#include "instrument/identity_reader.h"
#include "instrument/init_instrument.h"
#include "instrument/plan_upload.h"
#include "instrument/usb_link.h"
#include "model/textfmt.h"
#include "platform/docs_folder.h"
#include "platform/path_walk.h"
#include "platform/text_file.h"
#include "sim/demo_data.h"

namespace tam::sim {

namespace {

constexpr int kSweepsPerFile = 2;

// A session on its own virtual instrument, driven by a test clock and boxes that take their
// first button: nothing waits on a person or on real time.
struct Bench {
    TestClock clock{0, 1};
    ScriptedDialogs dialogs;
    Session s{Profile::Program, &clock, &dialogs};
    VirtualInstrument vi{clock};
    Bench() {
        s.ftdi().SetBackend(&vi.Backend());
        vi.SeedNoise(20260101);
        // The demonstrations' instrument is the twelve-term box alone: no switch terms, which
        // an insertable calibration does not model.
        vi.Errors = [box = vi.Errors](double f) {
            TwelveTerms t = box(f);
            t.GammaF = t.GammaR = 0;
            return t;
        };
    }
    void Open() {
        OpenUSB(s, kUSBDescription);
        s.m().Inst.InstrumentOpen = true;
    }
};

struct NoWindow : Form1View {};

bool SameBytes(const std::string& path, const std::string& text) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream all;
    all << f.rdbuf();
    return all.str() == text;
}

} // namespace

DemoPlanSpec DemoPlan(int dataSet) {
    switch (dataSet) {
    case 1: return {401, 100e6, 14.75e6};         // attenuator: 100 MHz to 6 GHz
    case 2: return {401, 1e9, 2.5e6};             // band-pass around 1.5 GHz
    case 3: return {401, 10e6, 5e6};              // low-pass to 2.01 GHz
    default: return {1024, 5.859375e6, 5.859375e6}; // time domain: harmonic grid to 6 GHz
    }
}

std::vector<double> DemoPlanFrequencies(int dataSet) {
    const DemoPlanSpec p = DemoPlan(dataSet);
    std::vector<double> f(static_cast<size_t>(p.points));
    for (int k = 0; k < p.points; ++k) f[static_cast<size_t>(k)] = p.start + k * p.step;
    return f;
}

std::string DemoMemoryText() {
    Bench b;
    b.Open();
    // A demo start-up reads the tables and then the identity; the model check is not made.
    const Bytes replies = RecordStoredReads(b.vi, [&] {
        InitInstrument(b.s);
        int32_t serial = 0;
        ReadHardwareInfo(b.s, serial);
    });
    return DemoFileText(replies);
}

std::string DemoVersionText() { return DemoFileText(Bytes{'3', '.', '0'}); }

std::string DemoCalText(int dataSet) {
    Bench b;
    NoWindow view;
    Form1Engine e(b.s, view, [](int) {});
    b.s.SetShell(&e);
    e.logClock = [] { return QDateTime(QDate(2026, 1, 1), QTime(0, 0)); };
    e.Form_Load();
    b.s.SetShell(nullptr);

    DataModel& m = b.s.m();
    const DemoPlanSpec layout = DemoPlan(dataSet);
    SweepPlan& plan = m.Plan;
    plan.NumPoints = layout.points;
    plan.StartFreq = layout.start;
    plan.StepFreq = layout.step;
    plan.StopFreq = layout.start + (layout.points - 1) * layout.step;
    plan.FreqUnit = 1000000;
    plan.SweepSet = true;
    LoadFreqSweep(b.s);

    // The 12-term insertable calibration of the instrument's error box at every plan point (its
    // transmission terms carry the high-band paths' factor, as a measured thru would show).
    ErrorTermSet& t = m.Terms;
    for (int k = 0; k < layout.points; ++k) {
        const double f = layout.start + k * layout.step;
        TwelveTerms e12 = b.vi.Errors(f);
        const cdouble h = HiBandFactor(f);
        e12.EX *= h, e12.ETT *= h, e12.EXRev *= h, e12.ETTRev *= h;
        t.ED[k] = e12.ED, t.ES[k] = e12.ES, t.ERT[k] = e12.ERT, t.EX[k] = e12.EX, t.EL[k] = e12.EL,
        t.ETT[k] = e12.ETT;
        t.EDRev[k] = e12.EDRev, t.ESRev[k] = e12.ESRev, t.ERTRev[k] = e12.ERTRev, t.EXRev[k] = e12.EXRev,
        t.ELRev[k] = e12.ELRev, t.ETTRev[k] = e12.ETTRev;
    }
    CalState& cal = m.Cal;
    cal.S11CalOn = cal.S21CalOn = cal.S11S21CalOn = cal.UTCalOn = false;
    cal.FullCalOn = cal.CalOn = cal.ThruCalDone = true;
    cal.CalType = "All";
    cal.EnhIso = 0;
    cal.KeepCal = false;
    plan.CalLevel = static_cast<int16_t>(RoundHalfEven(static_cast<double>(plan.TestLevel), 0));
    CalibrationEngine(b.s).CopyTerms();

    // The display: the four parameters in log magnitude, reflections at 10 dB and transmissions
    // at 10 dB a division (20 dB for the filters' deep stop bands); channel 1 is the active one,
    // whose markers the MARKERS panel reads out.
    DisplayState& d = m.Disp;
    d.DisplayLayout = "all";
    d.ActiveChannel = 1;
    const char* params[] = {"", "S11", "S21", "S12", "S22"};
    for (int c = 1; c <= 4; ++c) {
        DisplayChannel& ch = d.GraphSet[c];
        ch.Parameter = params[c];
        ch.Format = "LogMag";
        ch.Units = "dB";
        ch.Active = c == 1;
        ch.RefValue = 0;
        ch.RefPos = 1;
        ch.ScalePerDiv = (c == 2 || c == 3) && (dataSet == 2 || dataSet == 3) ? 20 : 10;
    }
    if (dataSet == 4) {
        // The stepped line is a time-domain demonstration: S11's step response over the line's
        // round trip (its 25 ohm section reflects from 1 to 1.6 ns), a tenth of a unit a division.
        DisplayChannel& ch = d.GraphSet[1];
        ch.Format = "TD";
        ch.Units = "U";
        ch.RefPos = 4;
        ch.ScalePerDiv = 0.1;
        m.TD.TDStart = -1;
        m.TD.TDStop = 4;
    }
    return WriteCalFile(b.s);
}

std::string DemoSweepText(int dataSet, int bwIndex) {
    Bench b;
    b.vi.SetPlanFrequencies(DemoPlanFrequencies(dataSet));
    b.vi.Dut = DemoDevice(dataSet);
    b.vi.settings.BWIndex = bwIndex;
    b.vi.SeedNoise(static_cast<uint64_t>(1000 * dataSet + bwIndex));
    return DemoFileText(RecordDemoSweeps(b.vi, kSweepsPerFile));
}

std::string WriteSupportFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    // Every folder made and every tree removed here goes the writers' one walk, by its rule
    // (platform/path_walk.h), as the saves below do: another user's link in a sticky folder that
    // anyone may write, not the folder owner's, is refused, naming it, and nothing behind it made
    // or removed.
    if (std::string why = paths::MakeFolders(folder); !why.empty()) return why;
    // The calibrations come from a start-up, which writes its log and looks for calibrations in
    // the documents folder: give it one of its own, never the user's.
    const std::string scratch = (fs::path(folder) / ".startup").string();
    if (std::string why = paths::RemoveTree(scratch); !why.empty()) return why;
    if (std::string why = paths::MakeFolders(scratch); !why.empty()) return why;
    std::vector<std::pair<std::string, std::string>> files;
    {
        // The caller's documents folder again afterwards, however the generation ends, and its
        // current folder: the start-up makes its documents folder, removed below, the current one.
        struct DocsFolderAside {
            const char* before = std::getenv("TAMBREL_DOCS_DIR");
            const std::string previous = before ? before : "";
            std::error_code ec;
            const fs::path current = fs::current_path(ec);
            explicit DocsFolderAside(const std::string& to) { setenv("TAMBREL_DOCS_DIR", to.c_str(), 1); }
            ~DocsFolderAside() {
                if (before)
                    setenv("TAMBREL_DOCS_DIR", previous.c_str(), 1);
                else
                    unsetenv("TAMBREL_DOCS_DIR");
                if (!current.empty()) fs::current_path(current, ec);
            }
        } aside(scratch);
        files = {{kDemoMemoryFile, DemoMemoryText()}, {kDemoVersionFile, DemoVersionText()}};
        for (int n = 1; n <= 4; ++n) {
            files.push_back({"DefCal" + std::to_string(n) + ".cal", DemoCalText(n)});
            for (int bw = 0; bw < static_cast<int>(kDemoBandwidthNames.size()); ++bw)
                files.push_back({DemoSweepFileName(n, bw), DemoSweepText(n, bw)});
        }
    }
    if (std::string why = paths::RemoveTree(scratch); !why.empty()) return why;
    for (const auto& [name, text] : files) {
        const std::string path = (fs::path(folder) / name).string();
        if (SameBytes(path, text)) continue; // unchanged files keep their time stamps
        const SaveOutcome r = SaveTextFile(path, text);
        if (!r.error.empty()) return name + ": " + r.error;
    }
    return "";
}

std::string InstallSupportFiles(const std::string& folder, std::vector<std::string>* leftOut) {
    namespace fs = std::filesystem;
    if (std::string why; !EnsureDocsFolder(&why)) return why;
    // Each name is opened in the folder as listed, never following a link: one put there (by
    // another user, to a file only the installing user may read) would copy what it names into
    // Support/, for anyone to read.
    struct Folder {
        int fd;
        ~Folder() {
            if (fd >= 0) ::close(fd);
        }
    } dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) return paths::Message(folder, errno);
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (std::string name = entry.path().filename().string(); name.front() != '.') names.push_back(std::move(name));
    if (ec) return folder + ": " + ec.message();
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        int fd = -1;
        struct stat st {};
        bool created = false;
        int err = paths::OpenRegular(dir.fd, name, O_RDONLY, 0, fd, st, created);
        // A link (or one put at the name meanwhile), a folder, a device, a FIFO: no plain file.
        if (err == paths::kChanged || err == paths::kFolder || err == paths::kNotRegular) {
            if (leftOut) leftOut->push_back(name);
            continue;
        }
        if (!err && fd < 0) continue; // gone meanwhile
        std::string text;
        if (!err) err = ReadOpenFile(fd, st.st_size, text);
        if (fd >= 0) ::close(fd);
        if (err) return paths::Message((fs::path(folder) / name).string(), err);
        const std::string target = SupportFolder() + name;
        if (SameBytes(target, text)) continue;
        const SaveOutcome r = SaveTextFile(target, text);
        if (!r.error.empty()) return name + ": " + r.error;
    }
    return "";
}

} // namespace tam::sim
