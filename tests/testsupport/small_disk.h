#pragma once
// A small file system of a test's own, to fill as a disk fills: the test program runs the current
// test again in a child process with a mount namespace of its own (within a user namespace of its
// own where the user may not make one otherwise: testsupport/namespaces.h), in which a tmpfs is
// mounted on a fresh folder. The test tells the two runs apart by SmallDiskFolder():
//
//     const std::string disk = test::SmallDiskFolder();
//     if (disk.empty()) return test::RunOnSmallDisk(256 * 1024);
//     ... the test, on the small disk ...
#include <cstddef>
#include <string>

namespace tam::test {

// In the run on the small disk: its folder, ending in a slash (the run is the same user's, in the
// folder's namespace, and the folder that user's); elsewhere "".
std::string SmallDiskFolder();

// Runs the current test again on a small disk of `bytes`, its failures reported here. Skips the
// test where this system lets no such mount be made (a container that forbids namespaces), saying
// which was missing. A
// run that hangs (still, or going on for `seconds`: testsupport/hang_watch.h) is ended and fails the
// test, saying what was seen.
void RunOnSmallDisk(std::size_t bytes, int seconds = 120);

// Writes into `path` until the disk is full: nothing more can be written on it afterwards.
void FillDisk(const std::string& path);

} // namespace tam::test
