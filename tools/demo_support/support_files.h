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
// the writers' one walk and rule (platform/path_walk.h): a link in a sticky folder that anyone may
// write (the temporary folder, a shared one) is followed only when it is the running user's or the
// folder owner's; another user's link there, wherever it stands (as `folder`, on the way to it, at
// `folder`/.startup), is refused, naming it, and nothing behind it made or removed. Every other
// link is followed, as a plain write follows it: another user's link in a folder that is not such
// a shared one (one that user made and owns) among them. Returns "" or the first failure.
std::string WriteSupportFiles(const std::string& folder);

// Installs the files generated into `folder` into the "Support" folder of the documents folder,
// making the folders when missing: a file missing there or with other bytes is copied, every other
// file is left alone. Only plain files are copied, each opened as the name it is in `folder`: a
// link is never followed (whoever's, to whatever file), and it, a folder, a device or a FIFO is
// left out, its name added to `leftOut` (in order); names starting with '.' are passed over
// unsaid. Returns "" or the first failure.
std::string InstallSupportFiles(const std::string& folder, std::vector<std::string>* leftOut = nullptr);

} // namespace tam::sim
