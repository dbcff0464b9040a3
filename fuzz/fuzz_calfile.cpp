// libFuzzer target: the calibration and status file reader on arbitrary content. Besides the
// sanitizers it checks that a load never leaves a value out of its range, and that whatever a
// load leaves behind is written as a file that reads back to the same file. A load derives the
// kits' Short/Open offsets from the rows as the file gives them, which a written file keeps to 7
// digits: the calibration file is compared from its second writing on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calfile/cal_file.h"
#include "tests/appcore/cal_file_invariants.h"

using namespace tam;

namespace {

// Calls f(a.table, b.table) for each per-point table of the model. A load never reads these
// tables back and the checks below do not depend on what they held before, so they are kept
// from one input to the next instead of being copied afresh (the copy would cost most of the run).
template <class F>
void ForEachTable(DataModel& a, DataModel& b, F f) {
    for (CVec MeasuredData::*v : {&MeasuredData::S11Raw, &MeasuredData::S22Raw, &MeasuredData::S21Raw,
                                  &MeasuredData::S12Raw, &MeasuredData::S11, &MeasuredData::S22, &MeasuredData::S21,
                                  &MeasuredData::S12, &MeasuredData::MemConvS11, &MeasuredData::MemConvS12,
                                  &MeasuredData::MemConvS21, &MeasuredData::MemConvS22})
        f(a.Meas.*v, b.Meas.*v);
    for (CVec EmbeddingNetworks::*v :
         {&EmbeddingNetworks::Port1NetS11, &EmbeddingNetworks::Port1NetS21, &EmbeddingNetworks::Port1NetS12,
          &EmbeddingNetworks::Port1NetS22, &EmbeddingNetworks::Port2NetS11, &EmbeddingNetworks::Port2NetS21,
          &EmbeddingNetworks::Port2NetS12, &EmbeddingNetworks::Port2NetS22})
        f(a.Emb.*v, b.Emb.*v);
    for (int i = 0; i < kNumTerms; ++i) {
        f(a.Terms.Term(i), b.Terms.Term(i));
        f(a.Terms.SavedTerms[i], b.Terms.SavedTerms[i]);
    }
    f(a.Trace.DispValues.data, b.Trace.DispValues.data);
    f(a.Trace.DispValuesSmooth.data, b.Trace.DispValuesSmooth.data);
    f(a.Trace.MemData.data, b.Trace.MemData.data);
    f(a.Trace.ReflValues.data, b.Trace.ReflValues.data);
    f(a.Trace.LimitValues.data, b.Trace.LimitValues.data);
    f(a.Trace.DispReserved.data, b.Trace.DispReserved.data);
}

struct Fixture {
    ScriptedDialogs dialogs;
    Session s{Profile::Program, nullptr, &dialogs};
    DataModel pristine; // the defaults, without the per-point tables
    DataModel spare;    // holds the tables while the rest is reset
    // Where each read keeps the model as it was: one for every read, so its tables are not
    // allocated afresh per read (under the sanitizers that allocation was most of the run).
    DataModel aside;
    Fixture() {
        s.InitGlobals();
        s.m().Inst.MaxFreq = 6020000000.0;
        pristine = s.m();
        ForEachTable(pristine, spare, [](auto& x, auto&) { x = {}; });
        spare = pristine;
    }
    void Reset() {
        auto swap = [](auto& x, auto& y) { x.swap(y); };
        ForEachTable(s.m(), spare, swap);
        s.m() = pristine;
        ForEachTable(s.m(), spare, swap);
        dialogs.Clear();
    }
};

std::string LastMessage(const ScriptedDialogs& d) {
    const auto texts = d.MessageTexts();
    return texts.empty() ? "" : texts.back();
}

[[noreturn]] void Stop(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture f;
    f.Reset();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const CalReadResult result = ReadCalFile(f.s, input, nullptr, &f.aside);
    const std::string bad = test::CalFileValueOutOfRange(f.s.m());
    if (!bad.empty()) Stop("value out of range after a load", bad);

    // Round trip of what a load left, for the small plans that fuzzed files hold (large ones only
    // cost time). A read that did not load left the model as it was: nothing new to write.
    const DataModel& m = f.s.m();
    if (result != CalReadResult::Loaded || m.Plan.NumPoints > 200 || m.Terms.SavedNumPoints > 200)
        return 0;
    const int points = m.Plan.NumPoints;
    std::string cal = WriteCalFile(f.s);
    const std::string sta = WriteStatusFile(f.s);
    for (int pass = 1; pass <= 2; ++pass) {
        f.Reset();
        if (ReadCalFile(f.s, cal, nullptr, &f.aside) != CalReadResult::Loaded)
            Stop("written file not read back", LastMessage(f.dialogs));
        const std::string again = WriteCalFile(f.s);
        if (pass == 2 && again != cal) Stop("calibration file changed by a round trip", "");
        cal = again;
    }
    f.Reset();
    f.s.m().Plan.NumPoints = points;
    if (ReadCalFile(f.s, sta, nullptr, &f.aside) != CalReadResult::Loaded)
        Stop("written status file not read back", LastMessage(f.dialogs));
    if (WriteStatusFile(f.s) != sta) Stop("status file changed by a round trip", "");
    return 0;
}
