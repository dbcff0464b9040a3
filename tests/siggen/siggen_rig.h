#pragma once
// A virtual instrument that plays what the generator writes, with a PC that has read its tables.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "instrument/plan_upload.h"
#include "instrument/upload_rig.h"
#include "sim/siggen_player.h"

namespace tam::test {

struct GenRig : UploadRig {
    explicit GenRig(Profile p = Profile::Program) : UploadRig(p) {
        player = sim::InstallSigGenPlayer(vi);
        m().Inst.MaxFreq = p == Profile::Library ? 6010e6 : 6020e6;
        ts.shell.timer1 = true;
    }
    const sim::SigGenOutput& out() const { return player->Output(); }
    const sim::SigGenEntry& cw() const { return player->Output().Entries.at(0); }
    std::vector<std::string> Boxes() const { return ts.dialogs.MessageTexts(); }

    // Loads a measurement plan of n points up to 5 GHz through a 3 dB attenuator.
    void LoadMeasurement(int n = 5001, double start = 100e6) {
        Plan(start, 5e9, n);
        vi.Errors = sim::IdealErrorModel();
        vi.Dut = sim::Attenuator(3, 1.7e-9);
        LoadFreqSweep(s());
        ASSERT_TRUE(m().Plan.SweepSet);
    }
    // Points of the next sweep at the 0 dBm test level (after the reload every sweep makes) that measure the
    // device wrong.
    std::vector<int> WrongPoints() {
        EXPECT_TRUE(EnsurePlanLoaded(s()));
        const auto s21 = SweepS21();
        std::vector<int> bad;
        for (int i = 0; i < m().Plan.NumPoints; ++i)
            if (std::abs(s21[i] - vi.Dut(m().Plan.StartFreq + i * m().Plan.StepFreq).S21) > 1e-3 ||
                std::fabs(vi.Plan[i].Amplitude - 1) > 0.02)
                bad.push_back(i);
        return bad;
    }

    std::shared_ptr<sim::SigGenPlayer> player;
};

} // namespace tam::test
