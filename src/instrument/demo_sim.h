#pragma once
// The demo simulator: stands in for the instrument in the program's demo mode, answering "P",
// "V", "A" and "O" from the recorded data files of the "Support" folder. Every other command is
// accepted without a reply.

#include <array>
#include <cstdint>
#include <string>

#include "services/session.h"

namespace tam {

inline constexpr const char* kDemoMemoryFile = "eeprom_read1.dat";
inline constexpr const char* kDemoVersionFile = "ver_read1.dat";
// Bandwidth parts of the sweep file names, by bandwidth index 0 to 10.
inline constexpr std::array<const char*, 11> kDemoBandwidthNames = {
    "140k", "70k", "35k", "15k", "10k", "5k", "1k", "500", "100", "50", "10"};
// "Demo_dat<dataSet>_<bandwidth>.dat"; empty when either number is out of range.
std::string DemoSweepFileName(int dataSet, int bwIndex);

// Entering demo mode: no reply, no file open.
void DemoInit(Session& s);
// After a calibration load: no reply, sweep file closed (the next "A" opens the new data set's).
void DemoReset(Session& s);
// "OK", or "Error" for an empty command or when the data files failed (the program is ended).
std::string DemoSend(Session& s, const std::string& command);
// At most n bytes of the pending reply: never more than the reply still holds.
std::string DemoRead(Session& s, int32_t n);
int32_t DemoQueueCount(Session& s);
std::string DemoPurge(Session& s);

// The logic of the "Select Demo" window; the window shows these texts and forwards its events.
struct DemoSelect {
    static constexpr const char* kCaption = "Select Demo";
    static constexpr const char* kFrame = "Available demonstrations";
    static constexpr std::array<const char*, 4> kOptions = {
        "1: Attenuator", "2: Bandpass filter", "3: Lowpass filter", "4: Stepped impedance line  (time domain)"};
    static constexpr const char* kButton = "Select value and click";

    int Selected = 2; // the option button that is on (1 to 4)

    // On loading: DemoChoice = 2 and option 2 selected.
    void Load(Session& s);
    // The button: DemoChoice = the selected option (the window then hides).
    void ButtonClick(Session& s);
};

// After the window: demo mode on, DemoDataSet from DemoChoice (2 when outside 1 to 4), DemoInit,
// and the instrument counts as open.
void StartDemoMode(Session& s);

} // namespace tam
