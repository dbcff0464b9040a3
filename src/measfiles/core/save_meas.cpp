/*
 * Holds the Save Measurements window's state and turns it into a file. The four parameter ticks,
 * the format, the two mutually exclusive ticks for memory math and uncorrected data, and a
 * five-entry comment history all live in st_. Save first checks that each ticked parameter was
 * measured on the plan in force, then asks for a path starting from the last file saved. It moves
 * the comment history and writes FileText, and puts the history back if the write fails. FileText
 * fills a MeasWriteSpec from the state and the data model and hands MeasFileText a callback that
 * supplies each parameter's value at each point, corrected or raw, passed through GetSaveValue.
 */
#include "measfiles/core/save_meas.h"

#include <algorithm>
#include <QDateTime>
#include <filesystem>

#include "model/complex_math.h"
#include "model/measured_plan.h"
#include "model/memory_trace.h"
#include "platform/docs_folder.h"
#include "platform/text_file.h"

namespace tam {

SaveMeasEngine::SaveMeasEngine(Session& s) : s_(s) {}

void SaveMeasEngine::FormLoad() {
    if (library()) {
        st_.Format = SaveFormatOption::Touchstone;
        st_.Check = {true, false, false, false};
    } else {
        SelectFormat(SaveFormatOption::TouchstoneS2p);
        st_.Check[0] = true;
    }
    // Every history entry starts as a single blank, so the combo box's first text is " " rather
    // than empty.
    st_.CommentHistory.fill(" ");
    st_.Tcomment = st_.CommentHistory[0];
}

void SaveMeasEngine::SelectFormat(SaveFormatOption f) {
    st_.Format = f;
    if (f == SaveFormatOption::TouchstoneS2p) st_.Check = {true, true, true, true};
    if (f == SaveFormatOption::TouchstoneS1p) st_.Check = {true, true, false, false};
}

void SaveMeasEngine::Check5Click(bool ticked) {
    st_.Check5 = ticked;
    if (ticked) st_.Check6 = false;
}

void SaveMeasEngine::Check6Click(bool ticked) {
    st_.Check6 = ticked;
    if (ticked) st_.Check5 = false;
}

void SaveMeasEngine::UpdateCommentHistory() {
    auto& h = st_.CommentHistory;
    const std::string t = st_.Tcomment;
    // Moves the typed comment to the front and shifts the entries before it down one place; k
    // stays 4 for a new comment, so the oldest entry drops off. With history [a,b,c,d,e] and "c"
    // typed, k=2 and the result is [c,a,b,d,e]. If an entry appears twice, the later index wins.
    int k = 4;
    for (int i = 0; i <= 4; ++i)
        if (h[i] == t) k = i;
    for (int j = k; j >= 1; --j) h[j] = h[j - 1];
    h[0] = t;
    st_.Tcomment = h[0];
}

std::string SaveMeasEngine::Filter() const {
    switch (st_.Format) {
    case SaveFormatOption::TouchstoneS2p: return "All Files (*.*)|*.*|spara_files(*.s2p)|*.s2p|";
    case SaveFormatOption::TouchstoneS1p: return "All Files (*.*)|*.*|spara_files(*.s1p)|*.s1p|";
    case SaveFormatOption::Touchstone: return "All Files (*.*)|*.*|spara_files(*.s?p)|*.s?p|";
    default: return "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
    }
}

cdouble SaveMeasEngine::GetSaveValue(const std::string& param, int p, cdouble value) const {
    const DataModel& m = s_.m();
    // Outside "Memory+", without the memory-math tick, or in the library, the value is saved as
    // measured.
    if (library() || m.Disp.DisplayMode != "Memory+" || !st_.Check5) return value;
    cdouble result = value;
    // Each matching channel starts again from the measured value rather than from result, so two
    // channels showing this parameter do not stack: the last one visited decides. An operator
    // other than the three listed saves the plain value.
    for (int c = 1; c <= 4; ++c) {
        const DisplayChannel& ch = m.Disp.GraphSet[c];
        // A memory of another parameter, which the graph neither shows nor combines, stays out
        // of the file too: S11 is never saved plus a memory of S22.
        if (ch.Parameter != param || !MemoryShown(ch)) continue;
        const cdouble mem{m.Trace.MemData(c, p, 0), m.Trace.MemData(c, p, 1)};
        const std::string& op = m.Disp.MemMathOp;
        if (op == "Plus") result = value + mem;
        else if (op == "Subtract") result = value - mem;
        else if (op == "Divide") result = CDiv(value, mem);
        else result = value;
    }
    return result;
}

std::string SaveMeasEngine::FileText(const QDateTime& now) const {
    const DataModel& m = s_.m();
    MeasWriteSpec layout;
    const SaveFormatOption f = st_.Format;
    // The three Touchstone options take the magnitude/phase form, because they fall through to
    // MagPhase below.
    layout.touchstone = f == SaveFormatOption::TouchstoneS2p || f == SaveFormatOption::TouchstoneS1p ||
                      f == SaveFormatOption::Touchstone;
    layout.form = f == SaveFormatOption::LogMagPhase ? ValueForm::LogMagPhase
                : f == SaveFormatOption::RealImag  ? ValueForm::RealImag
                                                   : ValueForm::MagPhase;
    layout.params = st_.Check;
    layout.library = library();
    layout.comment = st_.CommentHistory[0];
    // The library never saves uncorrected data, whatever Check6 says.
    const bool raw = !library() && st_.Check6;
    layout.uncorrected = raw;
    layout.SysZo = m.Emb.SysZo;
    layout.RefPlaneLen = m.Ref.RefPlaneLen;
    layout.EffEr = m.Ref.EffEr;
    layout.NumPoints = std::clamp<int32_t>(m.Plan.NumPoints, 0, kMaxPoints);
    layout.StartFreq = m.Plan.StartFreq;
    layout.StepFreq = m.Plan.StepFreq;
    const CVec* corrected[4] = {&m.Meas.S11, &m.Meas.S21, &m.Meas.S12, &m.Meas.S22};
    const CVec* uncorrected[4] = {&m.Meas.S11Raw, &m.Meas.S21Raw, &m.Meas.S12Raw, &m.Meas.S22Raw};
    // k runs over S11, S21, S12 and S22 in that order; p counts from 1, so the vectors are indexed
    // at p - 1.
    return MeasFileText(layout, now, [&](int k, int p) {
        const CVec& src = raw ? *uncorrected[k] : *corrected[k];
        return GetSaveValue(kParamNames[k], p, src[p - 1]);
    });
}

SaveResult SaveMeasEngine::Save(const QDateTime& now) {
    namespace fs = std::filesystem;
    // Data of another plan would be written at this plan's frequencies: a file of wrong data.
    bool ofThisPlan = true;
    // Only ticked parameters are checked, so an unticked trace from an older plan does not block
    // the save.
    for (int k = 0; k < 4; ++k)
        if (st_.Check[k] && !TraceOnPlanInForce(s_.m(), kParamNames[k])) ofThisPlan = false;
    if (!ofThisPlan) {
        s_.dialogs().MsgBox(kMeasuredOnAnotherPlan, MsgButtons::OK, MsgIcon::Exclamation, "Save Measurements");
        return SaveResult::Failed;
    }
    std::string dir = DocsFolder(), name;
    // The dialog opens in the folder of the last saved file and offers its name; before any save
    // it opens in the documents folder.
    if (!st_.LastFile.empty()) {
        const fs::path last(st_.LastFile);
        dir = last.parent_path().string();
        name = last.filename().string();
    }
    // The second entry: the Touchstone or data files.
    const std::string path = s_.dialogs().ChooseFileToSave(
        {.title = "Save Measurements", .filter = Filter(), .initialDir = dir, .fileName = name, .filterIndex = 2});
    if (path.empty()) return SaveResult::Cancelled;
    st_.LastFile = path;
    const SaveFormatOption f = st_.Format;
    // The comment history moves only once the file is open; a save that fails leaves no file.
    const auto history = st_.CommentHistory;
    const std::string typed = st_.Tcomment;
    // Only the Touchstone formats record the comment in the history; the other formats leave it
    // untouched.
    if (f == SaveFormatOption::TouchstoneS2p || f == SaveFormatOption::TouchstoneS1p ||
        f == SaveFormatOption::Touchstone)
        UpdateCommentHistory();
    // FileText runs after the history update because the header takes CommentHistory[0], which is
    // the comment just typed.
    const SaveOutcome out = SaveTextFile(path, FileText(now));
    if (!out.error.empty()) {
        st_.CommentHistory = history;
        st_.Tcomment = typed;
        s_.dialogs().MsgBox(out.error, MsgButtons::OK, MsgIcon::Exclamation, "Save Measurements");
        return SaveResult::Failed;
    }
    return SaveResult::Saved;
}

} // namespace tam
