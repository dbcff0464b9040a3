#pragma once
// The memory panel's logic on plain data: storing live traces into memory, the memory math
// operation, erasing, and the trace-hold choice that the sweep loops and the graph read. The
// window MemoryPara mirrors the options.

#include "services/session.h"

namespace tam {

enum class TraceHold { Off, Max, Min };

struct MemoryParaControls {
    int Channel = 0; // MCH1Select..MCH4Select as 1..4, MAllSelect as 5; 0 none
    int Math = 0;    // PlusSelect 1, SubtractSelect 2, DivideSelect 3; 0 none
    TraceHold Hold = TraceHold::Off;
};

class MemoryEngine {
  public:
    explicit MemoryEngine(Session& s) : s_(s) {}
    MemoryParaControls c;

    void FormLoad();
    void StoreData();
    void MathClick(int option); // 1 Plus, 2 Subtract, 3 Divide
    // The math options as MemMathOp stands (after a file load): none for another text.
    void ShowMathInForce();
    void EraseAll();            // Command2
    void Close();               // the window hides itself

  private:
    Session& s_;
};

} // namespace tam
