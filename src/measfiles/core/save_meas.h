#pragma once
// The Save Measurements window's engine: ticks, format, comment history and the save.
#include <array>
#include <string>

#include "measfiles/core/touchstone.h"
#include "services/session.h"

class QDateTime;

namespace tam {

// The five format options; the library has one "Touchstone" option in place of S2p and S1p.
enum class SaveFormatOption { LogMagPhase, MagPhase, RealImag, TouchstoneS2p, TouchstoneS1p, Touchstone };

struct SaveMeasState {
    std::array<bool, 4> Check{};        // Check1 to Check4: S11, S21, S12, S22
    bool Check5 = false;                // "Apply memory math"
    bool Check5Enabled = true;          // set by the main window's display mode
    bool Check6 = false;                // "Save uncorrected data"
    SaveFormatOption Format = SaveFormatOption::TouchstoneS2p;
    std::string Tcomment;               // the combo box's text
    std::array<std::string, 5> CommentHistory;
    std::string LastFile;               // initial name of the next save
};

enum class SaveResult { Saved, Cancelled, Failed };

class SaveMeasEngine {
public:
    explicit SaveMeasEngine(Session& s);
    SaveMeasState& st() { return st_; }
    const SaveMeasState& st() const { return st_; }
    bool library() const { return s_.IsLibrary(); }

    void FormLoad();
    void SelectFormat(SaveFormatOption f); // an option clicked
    void Check5Click(bool ticked);
    void Check6Click(bool ticked);
    void UpdateCommentHistory();

    // "Save ": dialog, comment history, file. The window hides unless Saved.
    SaveResult Save(const QDateTime& now);
    // The file for the current settings (no dialog, no history change).
    std::string FileText(const QDateTime& now) const;
    // The value saved for a parameter ("S11".."S22") at point p: memory math applied in "Memory+".
    cdouble GetSaveValue(const std::string& param, int p, cdouble value) const;
    std::string Filter() const;

private:
    Session& s_;
    SaveMeasState st_;
};

} // namespace tam
