#pragma once
// The "Add Label" window's logic: the five-entry history, the preview composed by "Add" and the
// three option boxes. The window is never unloaded, so this state lasts while the program runs.

#include <array>
#include <string>
#include <vector>

#include "model/data_model.h"

namespace tam {

// Puts text at the head of the history; the last entry equal to it (or else the oldest) drops out.
void AddToLabelHistory(std::array<std::string, 5>& history, const std::string& text);

// The preview: the label, then "(" status panels 3, 4, 5 and/or the date ")", two blanks apart.
std::string ComposeLabel(const std::string& text, bool status, bool date, const std::array<std::string, 3>& panels,
                         const std::string& dateText);

struct LabelGraphicsControls {
    std::vector<std::string> LabList; // entries of the drop-down list
    std::string LabListText;          // the list's edit text
    bool Check1 = false;              // "Date"
    bool Check2 = false;              // "Status"
    bool Check3 = false;              // "Show"
    std::string Text1;                // preview: the label in use
};

class LabelGraphicsEngine {
public:
    explicit LabelGraphicsEngine(ColourScheme& col) : col_(col) {}

    LabelGraphicsControls c;

    // Creation: boxes cleared, history of single blanks, entry 0 selected.
    void Form_Load();
    // "Add": panels are status panels 3, 4 and 5 of the main window at this moment.
    void Command1_Click(const std::array<std::string, 3>& panels, const std::string& dateText);
    // The list rebuilt from the history, entry 0 selected.
    void FillList();
    void ClearList();
    void AddListEntry(const std::string& text) { c.LabList.push_back(text); }
    void SelectListEntry(int index);

private:
    ColourScheme& col_;
};

} // namespace tam
