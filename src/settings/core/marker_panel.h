#pragma once
// The marker set-up panel MarkersSet as plain data, and its handlers: re-read, option clicks,
// Apply, the "Ref" and band boxes, Close, and the peak and minimum searches of the active channel.
// A control set from code runs its click action, as on the panel: SetCheck and SelectOption do so.

#include <array>
#include <string>

#include "services/session.h"

namespace tam {

struct MarkersSetControls {
    // Check boxes by control number: display boxes Check1-4 and Check13-16 (markers 1 to 8),
    // "Ref" boxes Check5-8 and Check17-20, band boxes Check9-12. Values 0 or 1.
    std::array<int, 21> Check{};
    std::array<bool, 21> CheckEnabled = [] {
        std::array<bool, 21> a{};
        a.fill(true);
        return a;
    }();
    // Option buttons by control number: 1 "On", 2 "Off", 3 to 10 active marker 1 to 8,
    // 13 "MHz", 14 "ns".
    std::array<bool, 15> Option{};
    bool Option13Enabled = true, Option14Enabled = true;
    std::string Text1;
    std::string Label2 = "Ch 1, measuring S11";
    bool PanelLoading = false;
    bool BandPeak3dB = false, BandPeak6dB = false, BandMin3dB = false, BandMin6dB = false;
};

// Control numbers of marker k's (1 to 8) display and "Ref" boxes.
constexpr int DisplayBox(int k) {
    return k <= 4 ? k : k + 8;
}
constexpr int RefBox(int k) {
    return k <= 4 ? k + 4 : k + 12;
}

class MarkerPanel {
  public:
    explicit MarkerPanel(Session& session);

    MarkersSetControls c;

    // MarkersSet.Form_Load: the records into the controls.
    void FormLoad();
    void UpdateRefMkCheckBoxes();
    // Sets a check box; its click action runs when the value changes.
    void SetCheck(int checkNo, int value);
    // Selects an option; the click action of a marker option runs when it becomes selected.
    void SelectOption(int optionNo);
    // Click actions.
    void OptionClick(int marker);
    void Apply();
    void Close();
    void PeakSearch();
    void MinSearch();

    // Marker k (1 to 8) whose option is selected.
    int SelectedMarker() const;
    // The panel works in time mode (an active channel shows "TD").
    bool TimeMode() const;
    std::string StimulusText(int point, bool ns) const;

  private:
    void CheckClick(int checkNo);
    void ShowPosition(int point, bool ns);
    void Search(bool peak);
    Session& s;
};

} // namespace tam
