/*
 * Compares a full calibration's measured S-parameters with the four memory traces, point by point,
 * and judges each difference against combined uncertainties. The uncertainties come from an
 * instrument table and, unless Check1 is ticked, a reference table. Compare fills ResultLines for
 * each parameter and point and records ResultPoints, which N() uses for paging and saving.
 * ShowNextPage and ShowPrevPage use PagePos and PageBack to lay those lines into Text1 a page at a
 * time. ResultsText and SaveResults write all lines to a file.
 */
#include "measfiles/core/compare.h"

#include <algorithm>
#include <QDateTime>
#include <cmath>

#include "measfiles/core/touchstone.h"
#include "model/complex_math.h"
#include "model/measured_plan.h"
#include "model/textfmt.h"
#include "platform/docs_folder.h"
#include "platform/text_file.h"

namespace tam {

namespace {

// A page holds 27 line slots; each block heading takes four of them and a gap between two blocks
// takes two.
constexpr int kPageSlots = 27;

// The user's heading with its line breaks as CR LF, whatever the text box gave.
std::string CrLfText(const std::string& t) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        // A lone CR, a lone LF and a CR LF pair each become one CR LF; in "a\rb\nc\r\nd" the
        // pair's LF is skipped by the extra ++i, giving three breaks.
        if (t[i] == '\r') {
            out += "\r\n";
            if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
        } else if (t[i] == '\n') {
            out += "\r\n";
        } else {
            out += t[i];
        }
    }
    return out;
}

// The heading has four lines (title, dashes, column names, dashes), matching the four slots
// BuildPage charges; previous changes only the column spacing of blocks 2 and 3.
std::string BlockHeading(int block, bool previous) {
    const std::string p = kParamNames[block];
    std::string h = p + " Measurement\r\n" + std::string(29, '-') + "\r\n";
    h += "Freq (MHz)\t" + p + " Mg\t" + p + " ph\tRef " + p + " Mg\tRef " + p + " ph\t";
    h += "Delta Mg\tDelta ph\tU(Mg)\tU(ph)\t         Ref U(Mg)\t";
    if (previous && block == 3) h += "\t";
    h += "Ref U(ph)\t";
    if (previous && block >= 2) h += "            Total U(Mg)\t       Total U(ph)\t";
    else h += "          Total U(Mg)\t         Total U(ph)\t";
    h += " Pass/Fail\r\n" + std::string(322, '-') + "\r\n";
    return h;
}

// kLegend heads the results file; the two block legends head each parameter's section there.
const char* kLegend =
    "Freq (MHz), Measured Mag & phase, Reference Mag & phase, Delta Mag & phase, Instrument Mag & phase uncty, "
    "Reference Mag & phase uncty, Combined Mag & phase uncty Test result";
const char* kBlockLegend1 = "                Measurement      ----- Reference ---        ----- Delta  ------  "
                            "Uncertainty             Uncertainty            ----- Uncertainy ----";
const char* kBlockLegend2 = "(MHz)           Mag dB   Ph      Mag dB           Ph        delta dB  delta Ph  Un dB   "
                            "Un Ph           Un dB   Un Ph           Un dB           Un Ph   Result";

} // namespace

CompareDataEngine::CompareDataEngine(Session& s) : s_(s) {
    // Lines are indexed by point number from 1, so entry 0 of each vector stays unused.
    for (auto& lines : st_.ResultLines) lines.assign(kMaxPoints + 1, std::string());
}

namespace {
// Clamping keeps every point index within the kMaxPoints + 1 entries of ResultLines.
int32_t PlanPoints(const DataModel& m) { return std::clamp<int32_t>(m.Plan.NumPoints, 0, kMaxPoints); }
} // namespace

// The pages and the results file show the last comparison's lines: counted by a plan applied since,
// they would lose its last points or take in stale lines of an earlier one.
int32_t CompareDataEngine::N() const { return st_.ResultPoints > 0 ? st_.ResultPoints : PlanPoints(s_.m()); }

void CompareDataEngine::FormLoad() {
    st_.Text1 = "- no data -\r\n";
    st_.Command5Enabled = st_.Command7Enabled = false;
    st_.PagePos = 1;
    st_.InstUncTable.Loaded = false;
    st_.PageBack = 42;
}

void CompareDataEngine::Check1Click(bool ticked) {
    st_.Check1 = ticked;
    // With Check1 ticked the reference uncertainty drops out of the verdict, so its load button
    // (Command2, coloured when which is 2) is disabled.
    st_.Command2Enabled = !ticked;
}

void CompareDataEngine::LoadUncertainty(int which) {
    // A which of 1 selects the instrument table; any other value selects the reference table.
    const std::string title = which == 1 ? "Load uncertainty" : "Load Ref uncertainty";
    const std::string path = s_.dialogs().ChooseFileToOpen({.title = title,
                                                            .filter = "All Files (*.*)|*.*|dat_files(*.dat)|*.dat|",
                                                            .initialDir = CalKitsFolder(),
                                                            .filterIndex = 2});
    // An empty path means the dialog was cancelled, and nothing is read.
    if (path.empty()) return;
    ReadUncertaintyFile(path, which);
}

bool CompareDataEngine::ReadUncertaintyFile(const std::string& path, int which) {
    const std::string title = which == 1 ? "Load uncertainty" : "Load Ref uncertainty";
    std::string content, error;
    if (!ReadTextFile(path, content, error)) {
        s_.dialogs().MsgBox(error, MsgButtons::OK, MsgIcon::Exclamation, title);
        return false;
    }
    UncTable& table = which == 1 ? st_.InstUncTable : st_.RefUncTable;
    const UncReadResult r = ReadUncertaintyText(content, table);
    // A keyword error is checked before the general status so that it gets its own untitled
    // message.
    if (r.status == UncReadResult::Status::KeywordError) {
        s_.dialogs().MsgBox(kUncKeywordMessage, MsgButtons::OK, MsgIcon::None, "");
        return false;
    }
    if (!r.ok()) {
        s_.dialogs().MsgBox(r.error, MsgButtons::OK, MsgIcon::Exclamation, title);
        return false;
    }
    (which == 1 ? st_.Command1BackColour : st_.Command2BackColour) = s_.m().Col.DoneColour;
    return true;
}

std::string CompareDataEngine::ResultLine(int param, double freq, cdouble meas, cdouble ref, const UncLookup& inst,
                                          const UncLookup& refUnc, bool& pass) {
    const float pm = PhaseDeg(meas), pr = PhaseDeg(ref);
    const float dM = static_cast<float>(MagdB(meas) - MagdB(ref));
    // The phase difference is wrapped into -180..180: measured 170 and reference -170 give 340,
    // reported as -20.
    float dP = pm - pr;
    if (dP < -180) dP += 360;
    else if (dP > 180) dP -= 360;
    // The uncertainties combine as a root sum of squares: 0.3 dB and 0.4 dB give 0.5 dB.
    const double um = std::sqrt(static_cast<double>(inst.mag) * inst.mag + static_cast<double>(refUnc.mag) * refUnc.mag);
    const double up =
        std::sqrt(static_cast<double>(inst.phase) * inst.phase + static_cast<double>(refUnc.phase) * refUnc.phase);
    // A value outside every row of a table in use has no uncertainty to pass within: judged against
    // the 200 dB and 360 degrees it would pass whatever its difference (a wrong result).
    pass = std::fabs(dM) < static_cast<float>(um) && std::fabs(dP) < static_cast<float>(up) && inst.covered &&
           refUnc.covered;
    std::string l = Format(freq / 1e6, "#0.00") + "\t\t";
    l += Format(MagdB(meas), "#0.00") + "\t" + Format(pm, "#0.00") + "\t";
    l += Format(MagdB(ref), "#0.00") + "\t\t" + Format(pr, "#0.00") + "\t\t";
    l += Format(dM, "*0.00") + "\t" + Format(dP, "*0.00") + "\t";
    l += Format(inst.mag, "#0.00") + "\t" + Format(inst.phase, "#0.0") + "\t\t";
    // Only parameter 3's reference phase uncertainty shows two decimals.
    l += Format(refUnc.mag, "#0.00") + "\t" + Format(refUnc.phase, param == 3 ? "#0.00" : "#0.0") + "\t\t";
    l += Format(um, "#0.00") + "\t\t" + Format(up, "#0.0") + "\t";
    l += pass ? "Pass\r\n" : "Fail\r\n";
    return l;
}

bool CompareDataEngine::Compare() {
    DataModel& m = s_.m();
    Dialogs& dlg = s_.dialogs();
    if (!m.Cal.FullCalOn && !m.Cal.UTCalOn) {
        dlg.MsgBox(kCompareNeedsFullCal, MsgButtons::OK, MsgIcon::None, "");
        return false;
    }
    // With the reference uncertainty in use, no reference file read would make every reference
    // uncertainty 200 dB and 360 degrees, and every point pass: a failure reported as success.
    if (!st_.InstUncTable.Loaded || (!st_.Check1 && !st_.RefUncTable.Loaded)) {
        dlg.MsgBox(kCompareNoUncertainty, MsgButtons::OK, MsgIcon::None, "");
        return false;
    }
    // Channel ch must hold a valid memory trace of kParamNames[ch - 1], which the loop below reads
    // as MemData(k + 1, ...).
    for (int ch = 1; ch <= 4; ++ch) {
        const DisplayChannel& c = m.Disp.GraphSet[ch];
        if (c.MemParameter != kParamNames[ch - 1] || !c.MemValid) {
            dlg.MsgBox(kCompareNoReference, MsgButtons::OK, MsgIcon::None, "");
            return false;
        }
    }
    // Data of another plan would be judged against references and uncertainties of other
    // frequencies: every verdict wrong.
    if (!MeasuredOnPlanInForce(m)) {
        dlg.MsgBox(kMeasuredOnAnotherPlan, MsgButtons::OK, MsgIcon::None, "");
        return false;
    }
    st_.AllPassed = true;
    const int32_t n = PlanPoints(m);
    // Fixing the count here keeps paging and saving on this comparison's points even after a new
    // plan is applied.
    st_.ResultPoints = n;
    const CVec* measured[4] = {&m.Meas.S11, &m.Meas.S21, &m.Meas.S12, &m.Meas.S22};
    for (int32_t i = 1; i <= n; ++i) {
        // The frequency is derived from the plan: start 1 MHz and step 0.5 MHz give 2 MHz at point
        // 3.
        const double f = m.Plan.StartFreq + (i - 1) * m.Plan.StepFreq;
        for (int k : {0, 3, 1, 2}) { // S11, S22, S21, S12
            const cdouble meas = (*measured[k])[i - 1];
            // Index 0 of the memory data is the real part and index 1 the imaginary part.
            const cdouble ref{m.Trace.MemData(k + 1, i, 0), m.Trace.MemData(k + 1, i, 1)};
            const bool reflection = k == 0 || k == 3;
            const UncLookup inst = reflection ? ReflUnc(st_.InstUncTable, f, meas) : TransUnc(st_.InstUncTable, f, meas);
            // With Check1 ticked, the zero uncertainty marked as covered leaves the verdict to the
            // instrument table alone.
            UncLookup refUnc{0, 0, true}; // ignored: 0, and no row needed
            if (!st_.Check1)
                refUnc = reflection ? ReflUnc(st_.RefUncTable, f, ref) : TransUnc(st_.RefUncTable, f, ref);
            bool pass = false;
            st_.ResultLines[k][i] = ResultLine(k, f, meas, ref, inst, refUnc, pass);
            if (!pass) st_.AllPassed = false;
        }
    }
    // Each comparison restarts paging at its first line.
    st_.PagePos = 1;
    ShowNextPage();
    st_.Command5Enabled = st_.Command7Enabled = true;
    return true;
}

void CompareDataEngine::BuildPage(bool previous) {
    const int32_t n = N();
    st_.Text1 = CrLfText(st_.Text2) + (st_.AllPassed ? " [Test passed]" : " [Test failed]") + "\r\n\r\n";
    std::array<bool, 4> marked{};
    for (int slot = 1; slot <= kPageSlots; ++slot) {
        const int32_t pos = st_.PagePos;
        const int block = pos <= n ? 0 : pos <= 2 * n ? 1 : pos <= 3 * n ? 2 : pos <= 4 * n ? 3 : -1;
        // Positions past 4n fill nothing, so the last page ends short.
        if (block < 0) continue;
        if (!marked[block]) {
            // A block that follows one already on this page gets a blank gap first.
            if (block > 0 && marked[block - 1]) {
                st_.Text1 += "\r\n\r\n";
                slot += 2;
            }
            st_.Text1 += BlockHeading(block, previous);
            marked[block] = true;
            slot += 4;
        }
        // A heading can use up the last slots. The line is then left for the next page, and
        // PagePos does not move.
        if (slot < kPageSlots) {
            st_.Text1 += st_.ResultLines[block][pos - block * n];
            ++st_.PagePos;
        }
    }
}

void CompareDataEngine::ShowNextPage() {
    // At the end of the lines, the page and the counters stay as they are.
    if (st_.PagePos > 4 * N()) return;
    const int32_t s = st_.PagePos;
    BuildPage(false);
    // PageBack is one less than the number of lines just shown; ShowPrevPage steps back by twice
    // it.
    st_.PageBack = st_.PagePos - s - 1;
}

void CompareDataEngine::ShowPrevPage() {
    const int32_t n = N();
    // Stepping back twice PageBack from just past the shown page lands near the start of the page
    // before it.
    if (st_.PagePos < 2 * st_.PageBack) st_.PagePos = 1;
    else st_.PagePos -= 2 * st_.PageBack;
    // The step back is clamped to no later than 4n - 6 and no earlier than 1, so a backward page
    // always has lines to show.
    if (st_.PagePos > 4 * n - 6) st_.PagePos = 4 * n - 6;
    if (st_.PagePos < 1) st_.PagePos = 1;
    const int32_t s = st_.PagePos;
    BuildPage(true);
    st_.PageBack = st_.PagePos - s - 1;
    if (st_.PageBack < 2) st_.PageBack = 1;
}

std::string CompareDataEngine::ResultsText(const QDateTime& now) const {
    const int32_t n = N();
    std::string t = CrLfText(st_.Text2) + "\r\n";
    t += std::string(st_.AllPassed ? "Test passed. " : "Test failed. ") + DateTimeText(now) + "\r\n";
    t += " \r\n" + std::string(kLegend) + "\r\n \r\n";
    bool first = true;
    // The file lists the parameters as S11, S22, S21, S12, the order Compare fills them, while
    // pages follow index order.
    for (int k : {0, 3, 1, 2}) {
        if (!first) t += " \r\n";
        first = false;
        t += std::string(kParamNames[k]) + " Results\r\n" + kBlockLegend1 + "\r\n" + kBlockLegend2 + "\r\n" +
             std::string(158, '-') + "\r\n";
        for (int32_t i = 1; i <= n; ++i) t += st_.ResultLines[k][i];
    }
    return t;
}

void CompareDataEngine::SaveResults(const QDateTime& now) {
    const std::string path = s_.dialogs().ChooseFileToSave({.title = "Save results",
                                                            .filter = "All Files (*.*)|*.*|text_files(*.txt)|*.txt|",
                                                            .initialDir = DocsFolder(),
                                                            .filterIndex = 2});
    if (path.empty()) return;
    // The file is written only if a path was chosen, and any save error is shown in a message box.
    const SaveOutcome out = SaveTextFile(path, ResultsText(now));
    if (!out.error.empty()) s_.dialogs().MsgBox(out.error, MsgButtons::OK, MsgIcon::Exclamation, "Save results");
}

} // namespace tam
