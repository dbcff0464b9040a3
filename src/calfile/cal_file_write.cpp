#include <cfloat>
#include <cmath>

#include "calfile/cal_file.h"
#include "calfile/cal_file_sections.h"

namespace tam {
namespace {

using namespace calfile;

// A value that is not a finite number would make the whole file unreadable; it is written as 0.
template <class T>
T Finite(T v) {
    return std::isfinite(v) ? v : T(0);
}

class CalWriter {
public:
    static constexpr bool kReading = false;

    CalWriter(bool statusFile, bool library, size_t expectedLines)
        : status_(statusFile), library_(library) {
        out_.reserve(expectedLines * 40);
    }
    bool StatusFile() const { return status_; }

    void Text(std::string_view v) { rec_.Str(Quotable(v)); }
    void Flag(bool v) { rec_.Flag(v); }
    void I16(int16_t v) { rec_.Num(v); }
    void I16(int16_t v, int, int, const char*) { rec_.Num(v); }
    void I32(int32_t v) { rec_.Num(v); }
    void I32(int32_t v, int, int, const char*) { rec_.Num(v); }
    void Single(float v) { rec_.Num(Finite(v)); }
    void Double(double v) { rec_.Num(Finite(v)); }
    void Pair(cdouble v) {
        rec_.Num(Finite(v.real()));
        rec_.Num(Finite(v.imag()));
    }
    void WholeI16(int16_t v, int, int, const char*) { rec_.Num(v); }
    void RealSingle(float v) { Single(v); }
    void LeadingSingle(float v, float, float) { Single(v); }
    void Tick(int v) { rec_.Num(v); }
    void KitFrequency(float hz) { Double(static_cast<double>(hz) / 1000000); }
    // The library holds the kit delays and losses in single precision and writes them so.
    void KitDelay(double v) {
        if (library_)
            Single(std::fabs(v) <= FLT_MAX ? static_cast<float>(v) : 0.0f);
        else
            Double(v);
    }
    void Check(bool, const char*) {}
    void End() { rec_.AppendLine(out_); }
    void Keyword(std::string_view k) {
        rec_.Str(k);
        End();
    }

    // The Short/Open blocks after EnhIso. A block is written only while its data is in use, so
    // it is announced by "True". Port 2's block alone follows a "False" for port 1: a reader
    // takes the first flag after EnhIso for port 1's.
    void ShortOpenBlocks(Session& s) {
        DataModel& m = s.m();
        if (m.P1.ShortOpenOn) {
            ShortOpenBlock(m.P1);
        } else if (m.P2.ShortOpenOn) {
            Flag(false);
            End();
        }
        if (m.P2.ShortOpenOn) ShortOpenBlock(m.P2);
    }

    std::string Take() { return std::move(out_); }

private:
    void ShortOpenBlock(CalKitPort& k) {
        Flag(true);
        End();
        KitRows(*this, k.ShortData);
        KitRows(*this, k.OpenData);
    }

    bool status_;
    bool library_;
    WriteRecord rec_;
    std::string out_;
};

std::string WriteFile(Session& s, bool statusFile) {
    const DataModel& m = s.m();
    const bool library = s.IsLibrary() && !statusFile;
    const size_t lines = 1000 + 46 * static_cast<size_t>(std::max(0, m.Plan.NumPoints)) +
                         21 * static_cast<size_t>(std::max<int16_t>(0, m.Terms.SavedNumPoints)) + 806;
    CalWriter w(statusFile, library, lines);
    w.Keyword(statusFile ? kStatusHeader : kCalHeader);
    for (const auto& sec : kSections<CalWriter>) {
        if ((statusFile && !sec.inStatusFile) || (library && !sec.inLibraryFile)) continue;
        w.Keyword(sec.keyword);
        sec.body(w, s);
    }
    w.Keyword("EOF");
    return w.Take();
}

} // namespace

std::string WriteCalFile(Session& s) { return WriteFile(s, false); }

std::string WriteStatusFile(Session& s) { return WriteFile(s, true); }

} // namespace tam
