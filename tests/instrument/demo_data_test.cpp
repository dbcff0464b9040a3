/*
 * Records stored-memory reads, a version string and two sweeps from a simulated instrument into
 * the support files. It then starts demo mode in a fresh session and checks that the session plays
 * back the same bytes and S21 values. The recorded sweeps play back in a loop, and no dialog is
 * shown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "instrument/demo_sim.h"
#include "instrument/point_reader.h"
#include "instrument/sim_rig.h"
#include "platform/docs_folder.h"
#include "sim/demo_data.h"

using namespace tam;
using test::SimRig;

namespace {

// Makes sure the support folder exists, then writes the values in the demo file's text form.
void WriteSupportFile(const std::string& name, const sim::Bytes& values) {
    std::filesystem::create_directories(SupportFolder());
    std::ofstream(SupportFolder() + name, std::ios::binary) << sim::DemoFileText(values);
}

std::vector<std::string> IdentityReads(Session& s) {
    std::vector<std::string> r;
    for (int k = 0; k < 15; ++k) {
        // Each command is 'P', a count of 11 and two address bytes; only the low address byte
        // varies (0, 11, 22 and so on). The 15 replies are kept in order.
        SendCommand(s, std::string{'P', 11, 0, char(11 * k)});
        r.push_back(ReadBytes(s, 11));
    }
    return r;
}

} // namespace

TEST(DemoData, FileTextIsEightValuesALine) {
    EXPECT_EQ(sim::DemoFileText({1, 2, 3, 4, 5, 6, 7, 8, 255, 0}), "1,2,3,4,5,6,7,8\r\n255,0\r\n");
}

TEST(DemoData, RecordedFilesPlayTheInstrumentBackInDemoMode) {
    test::TempDocs docs;
    SimRig r;
    r.vi.NoiseAt140k = 1e-4;
    std::vector<std::string> live;
    // The memory file holds exactly what the live identity reads returned during the recording.
    WriteSupportFile(kDemoMemoryFile, sim::RecordStoredReads(r.vi, [&] { live = IdentityReads(r.s()); }));
    WriteSupportFile(kDemoVersionFile, {'3', '.', '0'});

    r.vi.Errors = sim::IdealErrorModel();
    r.vi.Dut = sim::DemoDevice(2);
    r.vi.settings.BWIndex = 5;
    std::vector<double> freqs;
    // 101 points starting at 1 MHz in steps of 29.99 MHz; the last one is 1e6 + 100 * 29.99e6 = 3
    // GHz.
    for (int i = 0; i < 101; ++i) freqs.push_back(1e6 + i * 29.99e6);
    r.vi.SetPlanFrequencies(freqs);
    WriteSupportFile(DemoSweepFileName(2, 5), sim::RecordDemoSweeps(r.vi, 2));

    test::TestSession demo;
    demo.m().Plan.NumPoints = 101;
    demo.m().Enh.BWIndex = 5;
    // Point count and bandwidth index match the recording, so demo mode opens the sweep file that
    // was just written.
    StartDemoMode(demo.s);
    EXPECT_EQ(IdentityReads(demo.s), live);
    SendCommand(demo.s, "V");
    EXPECT_EQ(ReadBytes(demo.s, 3), "3.0");

    std::vector<cdouble> first;
    // Two sweeps were recorded, so the third sweep wraps round to the start of the file and must
    // equal the first exactly.
    for (int sweep = 0; sweep < 3; ++sweep) {
        SendCommand(demo.s, "A");
        for (size_t i = 0; i < freqs.size(); ++i) {
            cdouble s11, s21, s12, s22;
            ReadFullPoint(demo.s, s11, s21, s12, s22, 5, 0);
            EXPECT_NEAR(std::abs(s21 - r.vi.Dut(freqs[i]).S21), 0, 1e-3);
            if (sweep == 0) first.push_back(s21);
            if (sweep == 2) {
                EXPECT_EQ(s21, first[i]); // the recording loops
            }
        }
    }
    EXPECT_TRUE(demo.dialogs.shown.empty());
}
