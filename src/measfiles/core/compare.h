#pragma once
// The Compare Data window's engine: the comparison of the four corrected S-parameters with the
// reference in the memory traces under the uncertainty tables, the result pages and the results
// file.
#include <array>
#include <string>
#include <vector>

#include "measfiles/core/uncertainty.h"
#include "services/session.h"

class QDateTime;

namespace tam {

// Control state of the window and its members, under the controls' names.
struct CompareDataState {
    UncTable InstUncTable, RefUncTable;
    // Result lines per parameter in page order (S11, S21, S12, S22), entry i for point i.
    std::array<std::vector<std::string>, 4> ResultLines;
    bool AllPassed = false;
    int32_t ResultPoints = 0; // the points of the last comparison; 0 before the first
    int32_t PagePos = 1;
    int32_t PageBack = 42;
    std::string Text1; // the page shown
    std::string Text2; // the user's heading
    bool Check1 = true; // "Ignore reference uncertainty"
    bool Command2Enabled = true;
    bool Command5Enabled = false, Command7Enabled = false; // Page down, Page up
    int32_t Command1BackColour = 0, Command2BackColour = 0; // 0: the buttons' own colour
};

inline constexpr const char* kCompareNeedsFullCal =
    "This utility requires a full s-parameter calibration. Aborting.";
inline constexpr const char* kCompareNoUncertainty = "No uncerrtainty data has been loaded. Aborting.";
inline constexpr const char* kCompareNoReference =
    "Reference measurement (all 4 s-parameter) not loaded into memory or display not set as expected. Aborting.";

class CompareDataEngine {
public:
    explicit CompareDataEngine(Session& s);

    CompareDataState& st() { return st_; }
    const CompareDataState& st() const { return st_; }

    // The load handler: first showing, and again after the window was closed by its close box.
    void FormLoad();
    // "Select file holding data" of either column (1 this instrument, 2 reference).
    void LoadUncertainty(int which);
    // Reads a definition file into a table; shows the failure boxes. True when read to its end.
    bool ReadUncertaintyFile(const std::string& path, int which);
    void Check1Click(bool ticked);
    // "Compare"; false when refused.
    bool Compare();
    void ShowNextPage();
    void ShowPrevPage();
    // "Save results": dialog, then the file.
    void SaveResults(const QDateTime& now);
    // The results file's text.
    std::string ResultsText(const QDateTime& now) const;

    // One result line of the comparison (exposed for tests of its fields).
    static std::string ResultLine(int param, double freq, cdouble meas, cdouble ref, const UncLookup& inst,
                                  const UncLookup& refUnc, bool& pass);

private:
    void BuildPage(bool previous);
    int32_t N() const;

    Session& s_;
    CompareDataState st_;
};

} // namespace tam
