#pragma once
// The kit editor's logic on plain data: its boxes under the controls' names, the working kit
// with its three marks, loading a kit file, the save flow with its standard data readers, the
// ideal thru and the loss curve.

#include <string>
#include <vector>

#include "caldialogs/core/kit_file.h"
#include "services/session.h"

namespace tam {

// Control state of NewCalKit; check boxes hold true when ticked.
struct NewCalKitControls {
    std::string Text1;                      // kit name, default name of the saved file
    bool Option2 = true;                    // "Male" ("Female", Option1, is its complement)
    std::string Text2 = "0.0";              // open offset (mm)
    std::string Text11 = "0.0";             // short offset (mm)
    std::string Text12 = "0.0";             // open loss
    std::string Text13 = "0.0";             // short loss
    std::string Text4, Text5, Text6, Text7; // C0 to C3
    std::string Text3 = "0.0";              // L (pH)
    bool Check1 = false;                    // "Load data available"
    bool Check2 = false;                    // "Thru data available"
    bool Check3 = false;                    // "Use ideal Thru model"
    bool Check4 = false;                    // "Short/Open data available" (not in the library)
    std::string Text8 = "5";                // thru electrical length (mm)
    std::string Text9 = "2.0";              // thru loss (Gohm/s)
    std::string Text10 = "1";               // loss value frequency (GHz)
};

class NewCalKitEngine {
public:
    explicit NewCalKitEngine(Session& s) : s_(s) {}

    NewCalKitControls c;
    // The working kit: model values, losses and the four tables. Name and sex live in their
    // controls until a save.
    KitFile kit;
    bool LoadPresent = false, ThruPresent = false, ShortOpenPresent = false;

    void FormLoad();
    void NewKit();
    void LoadExistingKit();
    // "Save Kit": true when a file was written.
    bool WriteKitFile();
    // "Calculate": the loss curve, or nothing after showing why not.
    std::vector<PlotPoint2> Calculate();

    // Ticks or unticks a check box (1 to 4) and runs its handler: unticking clears its mark.
    void Tick(int checkNo, bool tick);
    // The handler of a box the user clicked (its state already set in c).
    void CheckClick(int checkNo);

    // Standard data readers and the ideal model: 0 on success, 1 on failure (a cancelled
    // dialog included).
    int ReadLoadStdFile();
    int ReadThruStdFile();
    int ReadShortStdFile();
    int ReadOpenStdFile();
    int CalcIdealThru();

    IdealThruInput ThruInput() const;
    bool HasShortOpen() const { return !s_.IsLibrary(); }

    static constexpr const char* kDatFilter = "All Files (*.*)|*.*|dat_files(*.dat)|*.dat|";

private:
    template <int Cols>
    int ReadStdFile(KitTable<Cols>& table, const char* title);
    void ShowKitValues();

    Session& s_;
};

} // namespace tam
