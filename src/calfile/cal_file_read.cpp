#include <cerrno>
#include <cfloat>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "calfile/cal_file.h"
#include "calfile/cal_file_sections.h"
#include "calibration/cal_engine.h"
#include "model/complex_math.h"

namespace tam {
namespace {

using namespace calfile;

// A value that the file holds but the model cannot take (out of range, no span): a read failure.
class CalFileFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sweep plan reaches above the instrument's range: the whole file is refused.
struct PlanRefused {};

[[noreturn]] void Fail(TextReadError::Kind kind, const char* what) { throw TextReadError(kind, what); }

float ToSingle(double v) {
    if (std::isnan(v) || std::fabs(v) > FLT_MAX) Fail(TextReadError::Kind::Overflow, "single overflow");
    return static_cast<float>(v);
}

class CalReader {
public:
    static constexpr bool kReading = true;

    CalReader(std::string content, bool library) : in_(std::move(content)), library_(library) {}

    bool AtEnd() const { return in_.AtEnd(); }
    int LineNumber() const { return in_.LineNumber(); }
    bool StatusFile() const { return status_; }
    void SetStatusFile(bool on) { status_ = on; }
    bool Late() const { return late_; }
    void EnterLatePhase() { late_ = true; }
    // The closing "EOF" has been read since the last section began (as an item between sections
    // or as the end of "[calkit]").
    bool Closed() const { return closed_; }
    void SetClosed(bool on) { closed_ = on; }

    std::string NextItem() { return in_.ReadText(); }
    void Text(std::string& v) { v = in_.ReadText(); }
    void Flag(bool& v) { v = in_.ReadFlag(); }
    void I16(int16_t& v) { v = in_.ReadInt16(); }
    void I16(int16_t& v, int lo, int hi, const char* what) {
        const int16_t x = in_.ReadInt16();
        Check(x >= lo && x <= hi, what);
        v = x;
    }
    void I32(int32_t& v) { v = in_.ReadInt32(); }
    void I32(int32_t& v, int lo, int hi, const char* what) {
        const int32_t x = in_.ReadInt32();
        Check(x >= lo && x <= hi, what);
        v = x;
    }
    void Single(float& v) { v = in_.ReadSingle(); }
    void Double(double& v) { v = in_.ReadDouble(); }
    void Pair(cdouble& v) {
        v.real(in_.ReadDouble());
        v.imag(in_.ReadDouble());
    }
    // Whole-number text: a number, rounded, that fits 16 bits.
    void WholeI16(int16_t& v, int lo, int hi, const char* what) {
        const std::optional<double> x = ParseNumber(in_.ReadText());
        if (!x) Fail(TextReadError::Kind::TypeMismatch, "not a number");
        const std::optional<int16_t> i = CInt(*x);
        if (!i) Fail(TextReadError::Kind::Overflow, "integer overflow");
        Check(*i >= lo && *i <= hi, what);
        v = *i;
    }
    // Real-number text.
    void RealSingle(float& v) {
        const std::optional<double> x = ParseNumber(in_.ReadText());
        if (!x) Fail(TextReadError::Kind::TypeMismatch, "not a number");
        v = ToSingle(*x);
    }
    // A leading number limited to lo..hi (below lo, or none, is lo) before it is held in single
    // precision: a number beyond that precision is limited like any other.
    void LeadingSingle(float& v, float lo, float hi) {
        const double x = in_.ReadLeadingNumber();
        v = !(x >= lo) ? lo : (x > hi ? hi : static_cast<float>(x));
    }
    // A check box state by its leading number: the boxes take 0 (clear) and 1 (ticked).
    void Tick(int& v) {
        const std::optional<int16_t> i = CInt(in_.ReadLeadingNumber());
        if (!i) Fail(TextReadError::Kind::Overflow, "integer overflow");
        Check(*i == 0 || *i == 1, "tick");
        v = *i;
    }
    int32_t LeadingColour(const std::string& item) {
        const std::optional<int32_t> i = CLng(LeadingNumber(item));
        if (!i) Fail(TextReadError::Kind::Overflow, "colour overflow");
        return *i;
    }
    void KitFrequency(float& hz) { hz = ToSingle(in_.ReadDouble() * 1000000); }
    void KitDelay(double& v) { v = library_ ? static_cast<double>(in_.ReadSingle()) : in_.ReadDouble(); }
    void Check(bool ok, const char* what) {
        if (!ok) throw CalFileFailure(std::string(what) + " out of range");
    }
    void End() {}
    [[noreturn]] void RefusePlan() { throw PlanRefused{}; }
    // A window control that the file sets: held back, so that a file that fails leaves every
    // window as it was, and set in file order once the whole file has been read.
    void Control(std::function<void()> set) { controls_.push_back(std::move(set)); }
    void SetControls() {
        for (const auto& set : controls_) set();
        controls_.clear();
    }

    // After EnhIso: the Short/Open flag and block of port 1, then of port 2; either may be
    // replaced by "EOF", which ends the section. The program clears a port's box and
    // availability before its flag is read; the library only clears what a flag read sets, and
    // only ever ticks the boxes.
    void ShortOpenBlocks(Session& s) {
        DataModel& m = s.m();
        CalWindowServices& kit = s.calWindow();
        std::string item = NextItem();
        m.P1.ShortOpenOn = false;
        if (!library_) {
            Control([&kit] { kit.SetCalKitCheck(4, 0); });
            m.P1.ShortOpenAvail = false;
        }
        closed_ = item == "EOF";
        if (closed_) return;
        ShortOpenPort(item, m.P1, 4, kit);
        if (!library_) {
            Control([&kit] { kit.SetCalKitCheck(5, 0); });
            m.P2.ShortOpenAvail = false;
        }
        item = NextItem();
        if (!library_) m.P2.ShortOpenOn = false;
        closed_ = item == "EOF";
        if (closed_) return;
        m.P2.ShortOpenOn = false;
        ShortOpenPort(item, m.P2, 5, kit);
    }

private:
    void ShortOpenPort(const std::string& flagItem, CalKitPort& k, int checkNo, CalWindowServices& kit) {
        const std::optional<bool> avail = ParseFlag(flagItem);
        if (!avail) Fail(TextReadError::Kind::TypeMismatch, "not a flag");
        k.ShortOpenAvail = *avail;
        if (!*avail) return;
        Control([&kit, checkNo] { kit.SetCalKitCheck(checkNo, 1); });
        KitRows(*this, k.ShortData);
        KitRows(*this, k.OpenData);
        k.ShortOpenOn = true;
        k.ShortOffset = OffsetFromData(k.ShortData, 200, 201);
        k.OpenOffset = OffsetFromData(k.OpenData, 100, 101);
        k.ShortLoss = 0;
        k.ShortL = 0;
        k.OpenLoss = 0;
        k.OpenC = {0, 0, 0, 0};
    }

    // Offset length (m) of a standard from the phase slope between two of its rows (1-based).
    float OffsetFromData(const KitTable<3>& t, int a, int b) {
        const auto& ra = t[a - 1];
        const auto& rb = t[b - 1];
        const Profile profile = library_ ? Profile::Library : Profile::Program;
        const float pa = PhaseDeg(cdouble(ra[1], ra[2]), profile);
        const float pb = PhaseDeg(cdouble(rb[1], rb[2]), profile);
        float d = pa - pb;
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        d = static_cast<float>(d * 3.141592654 / 180);
        const double span = static_cast<double>(rb[0]) - static_cast<double>(ra[0]);
        if (span == 0) throw CalFileFailure("division by zero");
        double sec = d / span;
        sec = sec / 12.566370616;
        return ToSingle(sec * 299792458);
    }

    ItemReader in_;
    bool library_;
    bool status_ = false;
    bool late_ = false;
    bool closed_ = false;
    std::vector<std::function<void()>> controls_;
};

// Whether a 12-term calibration's isolation terms came from an isolation step rather than from
// the load-step leakage (the intercepts), which is all the sweeps read the flag for: an
// isolation term that differs from the leakage came from an isolation step; where they agree
// the sweeps correct the same either way.
bool IsolationStepInTerms(const DataModel& m) {
    const ErrorTermSet& t = m.Terms;
    for (int k = 0; k < m.Plan.NumPoints && k < kMaxPoints; ++k)
        if (t.EX[k] != t.IsoFwd0[k] || t.EXRev[k] != t.IsoRev0[k]) return true;
    return false;
}

void ReportFailure(Session& s, bool late, const std::string& description) {
    if (late || s.IsLibrary())
        s.dialogs().MsgBox("Error reading last status data. Using default settings.", MsgButtons::OK,
                           MsgIcon::Information, "VNA Initialisation");
    else
        s.dialogs().MsgBox("Not a Valid Cal File (" + description + ")", MsgButtons::OK, MsgIcon::Exclamation,
                           "Load Cal");
}

} // namespace

CalReadResult ReadCalFile(Session& s, std::string content, std::string* headerOut, DataModel* aside) {
    const bool library = s.IsLibrary();
    CalReader r(std::move(content), s.IsLibrary());
    // Only a file read to its end is taken: the model as it was is kept aside and put back when
    // the read fails or is refused, and the window controls wait for the end.
    DataModel& m = s.m();
    std::optional<DataModel> own;
    const DataModel& before = aside ? (*aside = m) : own.emplace(m);
    std::string_view section = "header";
    auto where = [&] { return " in " + std::string(section) + ", line " + std::to_string(r.LineNumber()); };
    try {
        const std::string header = r.NextItem();
        if (library && header != kCalHeader) {
            if (headerOut) *headerOut = header;
            return CalReadResult::InvalidHeader;
        }
        if (header != kCalHeader && header != kStatusHeader) {
            s.dialogs().MsgBox("Not a Valid Cal File (invalid header)", MsgButtons::OK, MsgIcon::Exclamation,
                               "Load Cal");
            return CalReadResult::InvalidHeader;
        }
        r.SetStatusFile(header == kStatusHeader);
        bool terms = false, backup = false;
        // Keyword after keyword to the physical end; anything else between sections is skipped.
        while (!r.AtEnd()) {
            const std::string item = r.NextItem();
            if (item == "EOF") r.SetClosed(true);
            // The library has no limit windows: the section's items are passed over.
            if (library && item == "[limits]") {
                r.SetClosed(false);
                continue;
            }
            for (const auto& sec : kSections<CalReader>)
                if (item == sec.keyword) {
                    section = sec.keyword;
                    r.SetClosed(false);
                    sec.body(r, s);
                    terms |= item == "[errorterms]";
                    backup |= item == "[interpolation]";
                    break;
                }
        }
        // A file cut short at the end of a section would otherwise load as if it were whole: a
        // file is whole when it closes with "EOF" after its last section.
        if (!r.Closed()) {
            m = before;
            ReportFailure(s, r.Late(), "end of file reached before EOF");
            return CalReadResult::Failed;
        }
        if (terms) m.Cal.IsoCalDone = IsolationStepInTerms(m);
        // Terms without their backup (an older file whose "[display]" used up the backup's
        // keyword): a later plan change would re-grid the calibration loaded before this one, so
        // the backup is the loaded calibration as it stands.
        if (terms && !backup) CopyTerms(m);
        // Values the steps after the read cannot take fail the file as a whole: otherwise the
        // refresh stops part-way with the file's values in force, and a bandwidth index the
        // instrument does not have reaches it with the next plan upload.
        if (const std::string failure = RefreshFailure(s); !failure.empty()) {
            m = before;
            ReportFailure(s, r.Late(), failure);
            return CalReadResult::Failed;
        }
        r.SetControls();
        if (library) return CalReadResult::Loaded; // the caller's post-load steps follow
        const std::string failure = s.shell().RefreshAfterCalLoad();
        if (!failure.empty()) {
            ReportFailure(s, r.Late(), failure);
            return CalReadResult::RefreshFailed;
        }
        return CalReadResult::Loaded;
    } catch (const PlanRefused&) {
        m = before;
        s.dialogs().MsgBox("Cal file not for this instrument. No cal file will be read.");
        return CalReadResult::NotForInstrument;
    } catch (const TextReadError& e) {
        m = before;
        ReportFailure(s, r.Late(), e.what() + (" in " + std::string(section)));
    } catch (const CalFileFailure& e) {
        m = before;
        ReportFailure(s, r.Late(), e.what() + where());
    }
    return CalReadResult::Failed;
}

std::string RefreshFailure(Session& s) {
    const DataModel& m = s.m();
    // In the order of the refresh's steps, so that the report names the first that would fail.
    if (m.Enh.BWIndex < 0 || m.Enh.BWIndex > 10) return "Invalid property value";
    if (!s.IsLibrary() && (m.Disp.ActiveChannel < 1 || m.Disp.ActiveChannel > 4))
        return "Invalid property value";
    // The time-domain span divides by the frequency span, the time step by the point count less one.
    if (m.Plan.StopFreq == m.Plan.StartFreq || m.Plan.NumPoints == 1) return "Division by zero";
    // A plan of no points put in force a calibration over none, on which the amplifier tests
    // calibrated and reported nothing as done and the library's limit test answered "Pass"; a step
    // of 0 swept every point at the start frequency, corrected with the terms of the frequencies
    // the file was calibrated at.
    if (m.Plan.NumPoints < 1) return "no sweep points";
    if (m.Plan.StepFreq == 0) return "no frequency step";
    if (s.IsLibrary()) return "";
    const std::string& unit = m.Ref.RefPlaneUnits;
    const bool converted = unit == "cm" || unit == "mm" || unit == "ns" || unit == "ps";
    if (!converted && !ParseBoxNumber(s.settings().TimeInputText())) return "Type mismatch";
    if (!(m.Ref.EffEr > 0)) return "Division by zero";
    return "";
}

} // namespace tam
