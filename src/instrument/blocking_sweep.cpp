/*
 * Runs a whole measurement sweep synchronously, polling the USB link until the plan's points are
 * processed or the instrument stays silent too long. A BlockingTraits record per sweep kind
 * supplies: the command sent, the function that consumes received data, how many moving-average
 * buffers to prepare, the two failure texts and which run-state counter measures progress.
 * Averaging repeats the sweep NumAverages times. After a timeout, StopAndDrain halts the
 * instrument and discards what it still sends.
 */
#include "instrument/blocking_sweep.h"

#include "instrument/plan_upload.h"
#include "instrument/point_processing.h"
#include "instrument/usb_link.h"
#include "model/embed_network.h"
#include "services/session.h"

namespace tam {

namespace {

struct BlockingTraits {
    const char* command;
    std::string (*processor)(Session&);
    int averagingObjects;
    const char* noCalText;
    const char* timeoutText;
    // A member pointer into SweepRunState, applied as m.Run.*counter, so each kind watches its own
    // point index with the same loop.
    int16_t SweepRunState::*counter;
};

// The "A" sweep's data goes to the UT processing whenever UT calibration is on.
std::string ProcessAll(Session& s) { return s.m().Cal.UTCalOn ? ProcessAllDataUT(s) : ProcessAllData(s); }



// Any kind other than S11, S21 and S11S21 gets the measure-all traits.
const BlockingTraits& Traits(BlockingSweepKind k) {
    static const BlockingTraits kS11{"F", ProcessS11Data, 1, "No Calibration (Measure S11)",
                                     "No Response (measure S11)", &SweepRunState::PointIndex};
    static const BlockingTraits kS21{"F", ProcessS21Data, 2, "No Calibration (measure S21)",
                                     "No Response (measure S21)", &SweepRunState::PointIndexS21};
    static const BlockingTraits kS11S21{"F", ProcessS11S21Data, 2, "No Calibration (Measure All)",
                                        "No Response (measure S11+S21)", &SweepRunState::PointIndex2};
    static const BlockingTraits kAll{"A", ProcessAll, 4, "No Calibration (Measure All)", "No Response (measure all)",
                                     &SweepRunState::PointIndex2};
    switch (k) {
    case BlockingSweepKind::S11: return kS11;
    case BlockingSweepKind::S21: return kS21;
    case BlockingSweepKind::S11S21: return kS11S21;
    default: return kAll;
    }
}

void Idle(DataModel& m) {
    m.Run.SweepStopped = true;
    m.Run.SweepStatusText = "Sweep Off";
    m.Run.SweepRunning = false;
}

} // namespace

void StopAndDrain(Session& s) {
    SendCommand(s, "O");
    Clock& clock = s.clock();
    const uint32_t start = clock.timeGetTime();
    std::string tail;
    // Reads one byte at a time until the last two bytes received are "XX" or the elapsed time
    // passes 1000; the USB buffers are purged either way.
    while (Clock::Elapsed(start, clock.timeGetTime()) <= 1000) {
        if (RxQueueCount(s) > 0) tail += ReadBytes(s, 1);
        if (tail.size() > 1 && tail.compare(tail.size() - 2, 2, "XX") == 0) break;
    }
    PurgeUSB(s);
}

std::string BlockingSweep(Session& s, BlockingSweepKind kind) {
    DataModel& m = s.m();
    const BlockingTraits& t = Traits(kind);
    std::string result = "OK";
    // Without calibration nothing is sent, and the running flag and status text are left as they
    // were.
    if (!m.Cal.CalOn) {
        m.Run.SweepStopped = true;
        return t.noCalText;
    }
    if (!EnsurePlanLoaded(s)) {
        Idle(m);
        return "No sweep set";
    }
    // Fixture networks read for another plan are resampled onto this one, as before the
    // program's sweeps: sampled on the other plan's points they would de-embed each point with
    // the network of another frequency.
    RegridNetworks(m.Emb, m.Plan);
    m.Run.SweepStatusText = "SWEEP ON";
    m.Run.SweepRunning = true;
    // With NumAverages 1 no buffers are touched; with 0 or less no pass runs and the result stays
    // "OK".
    const int16_t passes = m.Enh.NumAverages;
    if (passes > 1)
        for (int i = 0; i < t.averagingObjects; ++i) {
            auto& av = m.MovAvObjects[i];
            if (!av) av.emplace();
            av->init(m.Plan.NumPoints, passes);
        }
    Clock& clock = s.clock();
    int16_t& counter = m.Run.*t.counter;
    for (int pass = 1; pass <= passes; ++pass) {
        counter = 0;
        // The timeout grows with the bandwidth index and the point count: BWIndex 2 and 201 points
        // give 250·2 + 10·201 = 2510. It is measured from the last time data arrived, not from the
        // start of the pass.
        const uint32_t span = 250u * static_cast<uint32_t>(m.Enh.BWIndex) + 10u * static_cast<uint32_t>(m.Plan.NumPoints);
        uint32_t last = clock.timeGetTime();
        SendCommand(s, t.command);
        m.Inst.NoResponse = false;
        bool timedOut = false;
        // The loop ends only when the counter chosen by the traits reaches the plan's point count,
        // or on timeout; without a timeout, result is the processor's last return.
        while (counter < m.Plan.NumPoints) {
            if (RxQueueCount(s) > 0) {
                result = t.processor(s);
                last = clock.timeGetTime();
            }
            if (Clock::Elapsed(last, clock.timeGetTime()) > span) {
                m.Inst.NoResponse = true;
                result = t.timeoutText;
                // Whatever the instrument still sends of this sweep must not reach the next exchange:
                // the next measurement would take its records for points of its own.
                StopAndDrain(s);
                timedOut = true;
                break;
            }
        }
        // A timeout also skips every remaining averaging pass, not just the current one.
        if (timedOut) break;
    }
    Idle(m);
    return result;
}

} // namespace tam
