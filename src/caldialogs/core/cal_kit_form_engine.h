#pragma once
#include "model/textfmt.h"
// The kit window's logic on plain data: its boxes under the controls' names, the port loaders,
// "Apply" and the display of a port's kit.

#include <array>
#include <string>

#include "services/session.h"

namespace tam {

// Control state of CalKitForm. The "Female" options (Option1, Option3) are the complements of
// the "Male" ones; check boxes hold true when ticked.
struct CalKitFormControls {
    // Port 1
    std::string Text1;                      // kit name
    bool Option2 = true;                    // "Male"
    std::string Text2, Text16;              // open and short offset (mm)
    std::string Text18, Text19;             // open and short loss (display only)
    std::string Text4, Text5, Text6, Text7; // C0 to C3
    std::string Text13;                     // L (pH)
    bool Check1 = false;                    // "Load data available"
    bool Check3 = false;                    // "Thru data available"
    bool Check4 = false;                    // "Short and Open data avaiable" (display only)
    std::string Text15;                     // thru length (mm) or "No data"
    // Port 2
    std::string Text3;
    bool Option4 = false;
    std::string Text8, Text17;
    std::string Text21, Text20;
    std::string Text9, Text10, Text11, Text12;
    std::string Text14;
    bool Check2 = false;
    bool Check5 = false;
};

// The boxes of one port, in one shape for both.
struct KitPortBoxes {
    std::string& name;
    bool& male;
    std::string &openOffset, &shortOffset, &openLoss, &shortLoss;
    std::array<std::string*, 4> c;
    std::string& l;
    bool& load;
    bool& shortOpen;
};

class CalKitFormEngine {
public:
    explicit CalKitFormEngine(Session& s) : s_(s) {}

    CalKitFormControls c;
    KitPortBoxes Port(int port);

    // Window load: both ports shown.
    void FormLoad();
    // Fills every box of one port from its kit (port 1 also the thru box and length); the losses
    // with the window's own format unless the caller gives another.
    void ShowPortKit(int port, const char* lossFormat = "#0.0");
    // "Load P1 Kit" / "Load P2 Kit": true when a kit was loaded. A cancelled dialog changes
    // nothing; a failed read shows why and changes neither the kit in use nor the boxes.
    bool LoadKit(int port);
    // "Apply": the boxes into both kits. False (nothing changed) when a value leaves its field.
    bool Apply();
    // "Cal Kit Editor".
    void OpenEditor();
    // The file readers set the kit boxes through the calibration window's services: 3 "Thru
    // data available", 4 and 5 "Short and Open data available".
    void SetCheck(int checkNo, bool tick);

    static constexpr const char* kKitFilter = "All Files (*.*)|*.*|kit_files(*.kit)|*.kit|";

private:
    Session& s_;
};

// An offset box (mm) whose value a single-precision field can hold in mm and in metres.
bool OffsetBoxFits(const std::string& text);

} // namespace tam
