/*
 * Keeps the label window's history and preview. Form_Load clears the option flags and fills the
 * colour scheme's history with single blanks. FillList then copies the history into the list and
 * selects entry 0. Command1_Click takes the edit text into the history, refills the list and
 * composes the preview from the history's head.
 */
#include "app/core/label_graphics_engine.h"

namespace tam {

// p ends at the last index holding text, else 4; entries before it shift down one, overwriting p.
// History {a,b,c,d,e} with "c" gives {c,a,b,d,e}.
void AddToLabelHistory(std::array<std::string, 5>& history, const std::string& text) {
    int p = 4;
    for (int i = 0; i <= 4; ++i)
        if (history[i] == text) p = i;
    for (int j = p; j >= 1; --j) history[j] = history[j - 1];
    history[0] = text;
}

std::string ComposeLabel(const std::string& text, bool status, bool date, const std::array<std::string, 3>& panels,
                         const std::string& dateText) {
    std::string out = text;
    if (status) out += "  (" + panels[0] + "  " + panels[1] + "  " + panels[2];
    if (date) out += (status ? "  " : "  (") + dateText;
    if (status || date) out += ")";
    return out;
}

void LabelGraphicsEngine::Form_Load() {
    c.Check1 = c.Check2 = c.Check3 = false;
    // Assigned as a count and a character: from a string literal GCC 12 warns of a copy overlap that
    // cannot happen.
    for (auto& h : col_.LabelHistory) h.assign(1, ' ');
    FillList();
}

void LabelGraphicsEngine::FillList() {
    c.LabList.assign(col_.LabelHistory.begin(), col_.LabelHistory.end());
    SelectListEntry(0);
}

void LabelGraphicsEngine::ClearList() {
    c.LabList.clear();
    c.LabListText.clear();
}

void LabelGraphicsEngine::SelectListEntry(int index) {
    if (index >= 0 && index < static_cast<int>(c.LabList.size())) c.LabListText = c.LabList[index];
}

void LabelGraphicsEngine::Command1_Click(const std::array<std::string, 3>& panels, const std::string& dateText) {
    const std::string text = c.LabListText;
    AddToLabelHistory(col_.LabelHistory, text);
    FillList();
    // Check2 ("Status") adds the panels and Check1 ("Date") the date.
    c.Text1 = ComposeLabel(col_.LabelHistory[0], c.Check2, c.Check1, panels, dateText);
}

} // namespace tam
