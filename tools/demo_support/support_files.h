#pragma once
// The demo data files of the "Support" folder, generated from the virtual instrument: the stored
// memory replies of a demo start-up, the firmware version, a calibration per demonstration made
// by the start-up engine against the instrument, and sweeps of each demonstration's device at
// every bandwidth. Everything is seeded, so the same build gives the same bytes.

#include <string>
#include <vector>

namespace tam::sim {

struct DemoPlanSpec {
    int points = 0;
    double start = 0, step = 0; // Hz; above 900 kHz, so no raw-sample blocks
};
DemoPlanSpec DemoPlan(int dataSet);
std::vector<double> DemoPlanFrequencies(int dataSet);

// The texts of the files, by name.
std::string DemoMemoryText();              // "eeprom_read1.dat"
std::string DemoVersionText();             // "ver_read1.dat"
std::string DemoCalText(int dataSet);      // "DefCal<n>.cal"
std::string DemoSweepText(int dataSet, int bwIndex); // "Demo_dat<n>_<bw>.dat"

// Every file into `folder` (created when missing); a file whose bytes are already there is left
// untouched. The start-up that makes the calibrations gets a documents folder of its own,
// `folder`/.startup, removed before and after. Every folder made, tree removed and file saved goes
// the writers' one walk and rule (platform/path_walk.h): another user's link in a shared folder,
// in `folder` or at .startup, is refused and nothing behind it made or removed. Returns "" or the
// first failure.
std::string WriteSupportFiles(const std::string& folder);

// Installs the files generated into `folder` (every plain file whose name does not start with '.')
// into the "Support" folder of the documents folder, making the folders when missing: a file
// missing there or with other bytes is copied, every other file is left alone. Returns "" or the
// first failure.
std::string InstallSupportFiles(const std::string& folder);

} // namespace tam::sim
