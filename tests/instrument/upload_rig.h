#pragma once
// A virtual-instrument rig whose PC has read the instrument's tables, as start-up does.

#include <string>
#include <vector>

#include "instrument/instrument_tables.h"
#include "instrument/point_reader.h"
#include "sim_rig.h"

namespace tam::test {

struct UploadRig : test::SimRig {
    explicit UploadRig(Profile p = Profile::Program) : SimRig(p) {
        InitRawFilter(s());
        ReadVCOTables(s());
        ReadLevelTables(s());
        vi.ClearTranscript();
        m().Plan.TestLevel = 0;
        m().Plan.LevelMode = 1;
    }
    void Plan(double start, double stop, int points) {
        m().Plan.StartFreq = start;
        m().Plan.StopFreq = stop;
        m().Plan.NumPoints = points;
        m().Plan.StepFreq = (stop - start) / (points - 1);
    }
    std::vector<sim::Bytes> CommandsOf(const std::string& letters) const {
        const auto all = vi.CommandLetters();
        std::vector<sim::Bytes> out;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == letters) out.push_back(vi.Commands()[i]);
        return out;
    }
    // One forward sweep of the uploaded plan as the PC reads it.
    std::vector<cdouble> SweepS21() {
        SendCommand(s(), "F");
        std::vector<cdouble> out;
        for (int i = 0; i < m().Plan.NumPoints; ++i) {
            cdouble s11, s21;
            ReadFwdPoint(s(), s11, s21, 0, m().Plan.RawPointFlag[i]);
            out.push_back(s21);
        }
        return out;
    }
};

} // namespace tam::test
