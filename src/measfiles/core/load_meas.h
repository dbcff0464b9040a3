#pragma once
// The Load Measurements window's engine: a Touchstone file into the memory or live traces of the
// channels shown, resampled onto the sweep.
#include <string>

#include "measfiles/core/touchstone.h"
#include "services/session.h"

namespace tam {

inline constexpr const char* kInvalidTouchstone = "Invalid data. Check data is in Touchstone format.";

struct LoadMeasState {
    bool Option1 = true; // "Load to memory"; else "Load to live trace"
};

class LoadMeasEngine {
public:
    explicit LoadMeasEngine(Session& s) : s_(s) {}
    LoadMeasState& st() { return st_; }

    // The measurement loader's reading options.
    static TouchstoneOptions Options();
    // "Select Data File": dialog, then LoadFile.
    void SelectDataFile();
    // Reads and stores a file; shows the failure box. True when loaded.
    bool LoadFile(const std::string& path);
    // Stores a read table into the channels of the layout; the failure's description, empty when
    // stored. A failure stores nothing.
    std::string StoreTable(const TouchstoneData& d);
    // Why the spline cannot take the table's rows; empty when it can.
    static std::string SplineRowsError(const TouchstoneData& d);
    // Resamples one parameter of the table onto the sweep into a channel's memory or the live
    // data; the failure's description, empty when stored.
    std::string StoreLoadedParam(int channel, const std::string& param, const TouchstoneData& d, bool toMemory);

private:
    Session& s_;
    LoadMeasState st_;
};

} // namespace tam
