/*
 * Copies the live S-parameter traces of one channel, or of channels 1 to 4, into the display
 * records' memory arrays, keeps the memory math choice and the model's MemMathOp text in step, and
 * clears memory flags. The controls struct c holds the panel's choices: StoreData reads Channel
 * and Math, MathClick and ShowMathInForce move between Math and MemMathOp, and FormLoad and
 * EraseAll reset Hold. Steps that change the picture end with a graph redraw.
 */
#include "settings/core/memory_engine.h"

#include <algorithm>

#include "model/measured_plan.h"

namespace tam {

namespace {
// Index 0 pads the table so Math 1 to 3 indexes it directly; ShowMathInForce starts at 1, so index
// 0 is never matched.
constexpr const char* kMathOps[4] = {"", "Plus", "Subtract", "Divide"};
}

void MemoryEngine::FormLoad() {
    c.Hold = TraceHold::Off;
}

void MemoryEngine::StoreData() {
    DataModel& m = s_.m();
    if (c.Channel < 1 || c.Channel > 5) {
        s_.dialogs().MsgBox("No Channel Selected.", MsgButtons::OK, MsgIcon::Exclamation, "");
        return;
    }
    // Channel 5 spans channels 1 to 4; any other valid choice is a single channel, e.g. Channel 3
    // gives first = last = 3.
    const int first = c.Channel == 5 ? 1 : c.Channel, last = c.Channel == 5 ? 4 : c.Channel;
    // Data of another plan stored as this plan's memory would show, and enter the memory math, at
    // the wrong frequencies.
    for (int ch = first; ch <= last; ++ch)
        if (!TraceOnPlanInForce(m, m.Disp.GraphSet[ch].Parameter)) {
            // Every channel is checked before anything is written, so a refusal leaves all memory
            // untouched.
            s_.dialogs().MsgBox(kMeasuredOnAnotherPlan, MsgButtons::OK, MsgIcon::Exclamation, "");
            return;
        }
    // Keeps the copy inside the memory arrays; a negative point count copies nothing.
    const int n = std::clamp<int>(m.Plan.NumPoints, 0, kMaxPoints);
    for (int ch = first; ch <= last; ++ch) {
        DisplayChannel& rec = m.Disp.GraphSet[ch];
        rec.MemValid = true;
        // Records which parameter the memory holds, since Parameter itself can change later.
        rec.MemParameter = rec.Parameter;
        const std::string& p = rec.Parameter;
        // Any parameter other than S21, S12 or S22 stores S11.
        const CVec& live = p == "S21"   ? m.Meas.S21
                           : p == "S12" ? m.Meas.S12
                           : p == "S22" ? m.Meas.S22
                                        : m.Meas.S11;
        for (int pt = 1; pt <= n; ++pt) {
            // Memory points are 1-based while the live vector is 0-based, so point 1 reads
            // live[0]; real part in slot 0, imaginary in slot 1.
            m.Trace.MemData(ch, pt, 0) = live[pt - 1].real();
            m.Trace.MemData(ch, pt, 1) = live[pt - 1].imag();
        }
    }
    m.Disp.MemLoaded = true;
    // With no math option chosen (0) the operation in force is left as it is.
    if (c.Math >= 1 && c.Math <= 3)
        m.Disp.MemMathOp = kMathOps[c.Math];
    s_.graph().RedrawGraphs(true);
}

void MemoryEngine::MathClick(int option) {
    // Anything outside 1 to 3 changes neither Math nor the model.
    if (option < 1 || option > 3)
        return;
    c.Math = option;
    s_.m().Disp.MemMathOp = kMathOps[option];
    s_.graph().RedrawGraphs(true);
}

void MemoryEngine::ShowMathInForce() {
    const std::string& op = s_.m().Disp.MemMathOp;
    // Starting from 0 means a MemMathOp matching none of Plus, Subtract or Divide shows no option
    // selected.
    c.Math = 0;
    for (int i = 1; i <= 3; ++i)
        if (op == kMathOps[i])
            c.Math = i;
}

void MemoryEngine::EraseAll() {
    DataModel& m = s_.m();
    // Only the valid flags are cleared; the stored points stay in MemData.
    for (int ch = 1; ch <= 4; ++ch)
        m.Disp.GraphSet[ch].MemValid = false;
    m.Disp.MemLoaded = false;
    s_.shell().SelectDisplayData();
    c.Hold = TraceHold::Off;
}

void MemoryEngine::Close() {
    s_.shell().SetButtonFace("SetMemory", s_.m().Col.ColButton);
}

} // namespace tam
